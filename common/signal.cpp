/*
 * Finds the suite's running programs by window class and title and posts messages to their hidden
 * windows. An ostrel instance claims its number by creating a mutex named with the same text as
 * its window title, so ChooseInstanceNumber and FindOstrelWindow must both build it through
 * OstrelWindowTitle. Posting does not wait for an answer: a true result means that a message was
 * queued, not handled. Texts travel as global atoms, made by PostWithAtom and released by
 * TakeAtomText at the receiver.
 */
#include "common/signal.h"

#include "common/langtext.h"
#include "platform/atoms.h"

#include <cstdio>
#include <stdexcept>

using namespace platform;

int InstanceNumber = 0;

bool CreateNamedMutex(const char* name, HANDLE* out)
{
    HANDLE h = CreateMutex(true, name);
    // The error code is read straight after CreateMutex, before another call can replace it; a
    // mutex that already existed still yields a valid handle.
    bool existed = h && GetLastError() == ERROR_ALREADY_EXISTS;
    if (out) {
        *out = h;
        return existed;
    }
    if (!h) throw std::runtime_error("No Resource!");
    CloseHandle(h);
    return existed;
}

std::string OstrelWindowTitle(int n)
{
    char title[300];
    std::snprintf(title, sizeof title, "%s #%d", LangText(28), n);
    return title;
}

int ChooseInstanceNumber()
{
    for (int n = 0; n < kMaxInstances; ++n) {
        HANDLE h = nullptr;
        bool existed = CreateNamedMutex(OstrelWindowTitle(n).c_str(), &h);
        if (h && !existed) return n;   // held for the life of the process
        // Closed at once, because an open handle here would keep the name taken after its owner
        // exits.
        if (h) CloseHandle(h);
    }
    return -1;
}

HWND FindOstrelWindow(int n) { return FindWindow(kDummyClass, OstrelWindowTitle(n).c_str()); }

static HWND FindNamed(int text)
{
    const char* title = LangText(text);
    // An empty language text counts as no window, so FindWindow is not asked for an untitled one.
    return *title ? FindWindow(kDummyClass, title) : nullptr;
}

HWND FindMirelWindow() { return FindNamed(26); }
HWND FindLurvenWindow() { return FindNamed(29); }

static bool PostTo(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return window && PostMessage(window, msg, wParam, lParam);
}

bool PostToOstrel(int n, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (n >= 0 && n < 32) return PostTo(FindOstrelWindow(n), msg, wParam, lParam);
    bool any = false;
    for (int i = 0; i < 32; ++i) any |= PostTo(FindOstrelWindow(i), msg, wParam, lParam);
    return any;
}

std::vector<HWND> FindProgramWindows(const char* title)
{
    std::vector<HWND> found;
    if (HWND window = FindWindow(kDummyClass, title)) found.push_back(window);
    for (int i = 0; i < kMaxInstances; ++i)
        if (HWND window = FindWindow(kDummyClass, (std::string(title) + " #" + std::to_string(i)).c_str()))
            found.push_back(window);
    return found;
}

bool PostToOstrels(UINT msg, WPARAM wParam, LPARAM lParam)
{
    bool any = false;
    for (int i = 0; i < kMaxInstances; ++i) any |= PostTo(FindOstrelWindow(i), msg, wParam, lParam);
    return any;
}

bool PostToMirel(UINT msg, WPARAM wParam, LPARAM lParam) { return PostTo(FindMirelWindow(), msg, wParam, lParam); }
bool PostToLurven(UINT msg, WPARAM wParam, LPARAM lParam) { return PostTo(FindLurvenWindow(), msg, wParam, lParam); }

bool PostToSuite(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Three separate calls, because joining them with || would stop at the first program reached.
    bool a = PostToOstrels(msg, wParam, lParam);
    bool b = PostToLurven(msg, wParam, lParam);
    bool c = PostToMirel(msg, wParam, lParam);
    return a || b || c;
}

bool PostWithAtom(HWND window, UINT msg, WPARAM wParam, const std::string& text)
{
    if (!window) return false;
    ATOM atom = GlobalAddAtom(text.c_str());
    if (!atom) return false;
    // Once posted, the atom belongs to the receiver; deleting it here could remove the text before
    // it is read.
    if (PostMessage(window, msg, wParam, atom)) return true;
    GlobalDeleteAtom(atom);
    return false;
}

std::string TakeAtomText(LPARAM atom)
{
    char name[260] = {};
    GlobalGetAtomName(static_cast<ATOM>(atom), name, sizeof name);
    GlobalDeleteAtom(static_cast<ATOM>(atom));
    return name;
}
