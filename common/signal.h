#pragma once
// Signalling between the suite's programs: named mutexes, the hidden windows of
// class "TFormDummy" and the messages posted to them.
#include "platform/kernelobj.h"
#include "platform/winmsg.h"

#include <string>
#include <vector>

enum : platform::UINT {
    WM_SUITE = 0x1953,          // wParam: low word command code, high word parameter
    WM_OSTREL_OPENFILE = 0x1101,
    WM_MIREL_OPENFILE = 0x1202,
    WM_LURVEN_ACTIVATE = 0xD88,
    WM_LURVEN_OPENFILES = 0xD89,
    WM_PELLIX_OPENPATH = 0xEB6F,
    WM_MIREL_NEWDISC = 7077,
    WM_ENDSESSION = 0x0016,
    // mirel's own: a blank disc for a drive, a disc offered for a drive (the drive's
    // index in wParam's high word), a drive named by a global atom ("-Open X:",
    // "-Play X:"), its tray icon's callback.
    WM_MIREL_BLANKDISC = 0x1021,
    WM_MIREL_SELECTDISC = 0x1023,
    WM_MIREL_OPENDRIVE = 7076,
    WM_MIREL_TRAYICON = 7078,
};

// Command codes of WM_SUITE (the low word of wParam).
enum : unsigned {
    SUITE_CLOSE = 0x41,              // mirel closes
    SUITE_CLOSE_RESTART = 0x42,      // high word 0: closes and restarts the computer; n: after n timer ticks
    SUITE_CLOSE_SHUTDOWN = 0x43,     // closes and shuts the computer down
    SUITE_HIDE_NO_TRAY = 0x81,       // hides the windows and the tray icon
    SUITE_HIDE = 0x82,
    SUITE_REOPEN = 0x83,             // hides, then shows the windows anew
    SUITE_SHOW = 0x84,
    SUITE_LAUNCHER = 0x88,
    SUITE_INSTANCE_UP = 0x101,       // between ostrel instances; high word the sender
    SUITE_INSTANCE_DOWN = 0x102,
    SUITE_BUSY = 0x201,
    SUITE_IDLE = 0x202,
    SUITE_SHOW_MIREL_ON_EXIT = 0x301,
    SUITE_KEEP_MIREL_HIDDEN = 0x302,
    SUITE_OFFER_DISC = 0x401,        // high word the drive's index; lParam an atom "folder|name|blocks"
    SUITE_MEDIA_SETTINGS = 0x810,
};

inline constexpr const char* kDummyClass = "TFormDummy";
inline constexpr const char* kPellixWindowTitle = "KAVRIN Pellix Xfer";
inline constexpr int kMaxInstances = 16;

// The ostrel instance number (0-15) of this process; 0 in the other programs.
extern int InstanceNumber;

// Creates the named mutex, initially owned; true when it already existed. With out
// the handle (null on failure) stays open there; without, it is closed at once and a
// failure throws std::runtime_error("No Resource!").
bool CreateNamedMutex(const char* name, platform::HANDLE* out);

// For n from 0 to 15 takes the mutex "%s #%d" (text 28, n) that did not exist yet and
// keeps it for the life of the process; -1 when all 16 exist.
int ChooseInstanceNumber();
// The signalling name of ostrel instance n: "%s #%d" of text 28.
std::string OstrelWindowTitle(int n);

platform::HWND FindOstrelWindow(int n);
// The hidden windows of a program known by its title: the one titled so, and each of
// its numbered instances ("title #n", as ostrel's are).
std::vector<platform::HWND> FindProgramWindows(const char* title);
platform::HWND FindMirelWindow();
platform::HWND FindLurvenWindow();

// n from 0 to 31 posts to that instance; any other n to all of 0 to 31.
bool PostToOstrel(int n, platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam);
bool PostToOstrels(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam);
bool PostToMirel(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam);
bool PostToLurven(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam);
bool PostToSuite(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam);

// Hands a text to a window through a global atom; the atom is deleted again when the
// post fails. False when the text cannot be an atom or the window is gone.
bool PostWithAtom(platform::HWND window, platform::UINT msg, platform::WPARAM wParam, const std::string& text);
// The receiving side: reads the atom's name (260 bytes at most) and deletes it.
std::string TakeAtomText(platform::LPARAM atom);
