#pragma once
// The class library's helpers around windows and the shell: window snapshots, the
// stack of modal forms, the folder picker, shortcut reading, file icons, list-view
// and path-caption helpers, the developer's debug box, the computer name and the
// start-up of the network share functions.
//
// A window handle is the window's QWidget, passed as void* as the platform passes it.
#include <QFontMetrics>
#include <QIcon>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/form.h"
#include "platform/vcl/listview.h"
#include "rvl/rvstr.h"
#include "rvl/rvsys.h"

// A snapshot of window handles: the top-level windows of this program, or the
// child windows of a parent.
class RVEnumWindows {
public:
    static constexpr int kMaxWindows = 1024;
    explicit RVEnumWindows(void* parent = nullptr) { Enumerate(parent); }
    // Empties and refills the snapshot; false when it stopped at kMaxWindows.
    bool Enumerate(void* parent = nullptr);
    int Count() const { return count_; }
    void* Item(int i) const { return handles_[static_cast<size_t>(i)]; }

private:
    std::array<void*, kMaxWindows> handles_{};
    int count_ = 0;
};

// The title and class name of a window (the class of a form is its C++ class).
std::string RVGetWindowText(void* window);
std::string RVGetClassName(void* window);
// True when the development environment's main window is open.
bool RVIsDevelopmentIdeRunning();

// The stack of modal forms: the form on top is usable, the one below it disabled
// with the hourglass cursor until the top one goes.
class RVFormStack {
public:
    static constexpr int kMaxForms = 128;
    RVFormStack() = default;
    ~RVFormStack() = default;

    // Forgets every entry without touching the forms, then pushes form when given.
    void Reset(vcl::TForm* form = nullptr);
    bool Push(vcl::TForm* form);
    // Removes form, or the top form when none is given.
    bool Pop(vcl::TForm* form = nullptr);
    // Removes every entry of form; true when it was on the stack.
    bool Remove(vcl::TForm* form);
    bool EnableTop(bool enable);
    // The top form enabled, shown and brought to the foreground; false when empty.
    bool ShowTop();
    vcl::TForm* Top() const;
    // The top form's window; the main window when the top entry's form is gone;
    // null for an empty stack.
    void* TopHandle();
    int Count() const { return count_; }

private:
    struct Entry {
        QPointer<vcl::TForm> form;
        bool visible = false;
        bool enabled = false;
    };
    std::array<Entry, kMaxForms> entries_{};
    int count_ = 0;
    RVCriticalSection lock_;
};

// The folder picker. Its dialog goes through the forms layer's dialog service.
class RVBrowseFolder {
public:
    enum : DWORD { BIF_RETURNONLYFSDIRS = 0x1, BIF_STATUSTEXT = 0x4, BIF_EDITBOX = 0x10, BIF_VALIDATE = 0x20 };
    // Roots of the tree.
    enum : int { CSIDL_DESKTOP = 0, CSIDL_DRIVES = 17, CSIDL_NETWORK = 18 };
    using Check = std::function<bool(const char* path)>;

    explicit RVBrowseFolder(void* owner = nullptr) : owner_(owner) {}
    // True when a folder was chosen or a typed name accepted; Folder holds it.
    bool Execute(void* owner = nullptr);
    // Closes an open dialog as Escape would; true when one was open.
    bool Cancel();
    bool Accepted() const { return accepted_; }
    bool DialogOpen() const { return open_; }
    DWORD EffectiveFlags() const { return effectiveFlags_; }

    RVStr Caption;        // the dialog's window title; empty keeps the default
    RVStr Title;          // the text above the folder tree
    RVStr StatusPrefix;   // put before the path in the status line
    DWORD Flags = 0;
    Check SelectionCheck; // may OK be pressed for this folder
    Check TypedNameCheck; // is a typed folder name acceptable
    std::function<std::string(const char* path)> Refusal;   // why a folder cannot be taken
    int Root = CSIDL_DESKTOP;
    RVStr Folder;         // preselected on entry, chosen on return

private:
    void SelectionChanged(vcl::FolderDialogControl& dialog, const std::string& path);
    void* owner_;
    bool accepted_ = false;
    bool open_ = false;
    DWORD effectiveFlags_ = 0;
};

// The folder picker whose dialog is open, null otherwise.
extern RVBrowseFolder* ActiveBrowseFolder;

// Reads shortcut files (desktop entries): the target of a link.
class RVShellLink {
public:
    explicit RVShellLink(const char* path = nullptr);
    bool Load(const char* path, DWORD mode = 0);
    // The target path, cut to size - 1 bytes; false when nothing is loaded.
    bool GetPath(char* buffer, int size) const;
    bool Loaded() const { return loaded_; }

private:
    bool loaded_ = false;
    std::string target_;
};

// Icons of files and programs, owned by the caller; null when there is none.
std::unique_ptr<QIcon> RVExtractProgramIcon(const char* path, int index);
std::unique_ptr<QIcon> RVGetFileIcon(const char* path, int which);

// List-view and image-list helpers.
bool RVSwapListItems(vcl::TListView* list, int i, int j);
vcl::TListItem* RVSetListItemCount(vcl::TListView* list, int n);
bool RVTrimImageList(vcl::TImageList* images, int n);

// A path shortened with "..." in place of leading folders so that it fits maxWidth.
std::string RVMinimizeName(const std::string& path, const QFontMetrics& metrics, int maxWidth);
// The control's text becomes the path shortened to the control's width, measured
// with the control's font (OnForm: the owning form's font; unshortened when the
// control has no form).
void RVSetMinimizedPath(vcl::TControl* control, const char* path);
void RVSetMinimizedPathOnForm(vcl::TControl* control, const char* path);

// The developer switch: -1 at start; RVReadDeveloperSwitch sets 0 for the
// developer's user name, -1 otherwise. Debug boxes show only above 0.
extern int DeveloperSwitch;
inline constexpr const char* kDeveloperUserName = "HalverdDeveloper";
void RVReadDeveloperSwitch();
int RVDebugMessageBox(unsigned type, const char* text);
int RVDebugMessage(const char* text);
// printf-style into 2048 bytes, shown as RVDebugMessageBox with the information icon.
int RVDebugMessageF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Puts a window in the topmost band without moving, sizing or activating it.
bool RVSetTopmost(void* window);
// True when the list view shows large or small icons.
bool RVIsIconStyle(vcl::TListView* list);
// Enables or greys the Close command of the form's window: while greyed the window
// system cannot close the form (code still can).
void RVEnableCloseCommand(vcl::TForm* form, bool enable);
bool RVCloseCommandEnabled(vcl::TForm* form);

// The computer name. With size: straight from the system (size in/out as the
// system call has it; null on failure). Without: from a cache refreshed after 3 s.
char* RVGetComputerName(char* buffer, DWORD* size);
const char* RVGetComputerName(char* buffer = nullptr);

// The share functions of the two network libraries, looked up at start-up.
using RVProc = void (*)();
class RVNetStartup {
public:
    ~RVNetStartup() { Unload(); }
    static void Load();
    static void Unload();
    // The platform's share code registers what each library exports.
    static void Provide(const char* library, const char* function, RVProc proc);

    static void* SvrApi;
    static RVProc SvrNetShareAdd, SvrNetShareDel, SvrNetShareEnum;
    static void* NetApi32;
    static RVProc NetNetShareAdd, NetNetShareDel, NetNetShareEnum, NetApiBufferFree;
};
