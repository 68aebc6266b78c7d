#pragma once
// Message boxes and the common dialogs. Every one goes through a service, so that
// tests answer them from a queue and see exactly what was asked.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "platform/vcl/classes.h"

class QMessageBox;

namespace vcl {

// Message box flags and results, with the Windows values the handlers test.
using namespace platform::msgbox;

struct MessageBoxRequest {
    QWidget* owner = nullptr;
    std::string text;
    std::string caption;
    unsigned flags = 0;
};

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    virtual int Show(const MessageBoxRequest& request) = 0;
};
void SetMessageBoxService(MessageBoxService* service);   // nullptr: real Qt boxes

// MessageBox as the handlers call it; the result is IDOK, IDCANCEL, IDYES, ...
int MessageBox(QWidget* owner, const std::string& text, const std::string& caption, unsigned flags);
// The system sound for a box type; tests read how many were asked for.
void MessageBeep(unsigned type);

// Widens a box so that the window manager has room for its whole caption beside the
// title bar's buttons: a short text would otherwise leave the caption cut or gone.
void FitCaption(QMessageBox& box);
// The room the title bar's buttons and margins take beside the caption.
constexpr int kTitleBarButtonsWidth = 120;
unsigned MessageBeepCount();
unsigned LastMessageBeep();

// File dialogs.
enum TOpenOption : unsigned {
    ofReadOnly = 0x1, ofOverwritePrompt = 0x2, ofHideReadOnly = 0x4, ofAllowMultiSelect = 0x200,
    ofPathMustExist = 0x800, ofFileMustExist = 0x1000, ofCreatePrompt = 0x2000, ofNoChangeDir = 0x8,
};

struct FileDialogRequest {
    bool save = false;
    std::string title;
    std::string initialDir;
    std::string fileName;
    std::string filter;       // "Text files|*.txt|All files|*.*"
    int filterIndex = 1;
    std::string defaultExt;
    unsigned options = 0;
};

// What the caller of a folder dialog may do to it while it is open.
class FolderDialogControl {
public:
    virtual ~FolderDialogControl() = default;
    virtual void SetWindowText(const std::string& text) = 0;
    // Selects a folder in the tree; the selection-changed callback follows.
    virtual void SetSelection(const std::string& folder) = 0;
    virtual void EnableOk(bool enable) = 0;
    virtual void SetStatusText(const std::string& text) = 0;
};

struct FolderDialogRequest {
    QWidget* owner = nullptr;
    std::string caption;      // window title; empty keeps the default
    std::string title;        // text above the tree
    std::string folder;       // preselected
    unsigned flags = 0;
    // May OK be pressed for this folder (none: always).
    std::function<bool(const std::string& folder)> acceptSelection;
    // Is a typed name that is no existing folder acceptable (none: such a name is refused).
    std::function<bool(const std::string& candidate)> acceptTyped;
    // Why a folder OK was pressed for cannot be taken, shown in the status line (none:
    // the folder is refused without a word).
    std::function<std::string(const std::string& folder)> refusal;
    // The tree's root folder; empty: every drive of the drive table.
    std::string root;
    // Called once the dialog is shown, and whenever the selection changes (path
    // empty when the selected item has no file-system path).
    std::function<void(FolderDialogControl& dialog)> initialized;
    std::function<void(FolderDialogControl& dialog, const std::string& path)> selectionChanged;
};

// The folder dialog's own rule for OK: an existing folder needs acceptSelection's
// consent (when set); any other name is a typed one and needs acceptTyped's.
bool FolderAcceptable(const FolderDialogRequest& request, const std::string& path);

class DialogService {
public:
    virtual ~DialogService() = default;
    // True and the chosen files when the user accepted.
    virtual bool FileDialog(const FileDialogRequest& request, std::vector<std::string>& files, int& filterIndex) = 0;
    // True and the chosen folder (or accepted typed name) when the user accepted.
    virtual bool FolderDialog(const FolderDialogRequest& request, std::string& folder) = 0;
    virtual bool InputDialog(const std::string& caption, const std::string& prompt, std::string& value) = 0;
    // True and the chosen font (family and point size) when the user accepted; the
    // font given first is preselected.
    virtual bool FontDialog(std::string& family, int& pointSize) = 0;
    // Closes an open folder dialog as Escape would; false when none is open.
    virtual bool CancelFolderDialog() = 0;
};
void SetDialogService(DialogService* service);   // nullptr: real Qt dialogs
DialogService& Dialogs();
// The window title of a folder dialog whose caller gives none: the programs' language
// file has it, so the layer asks for it when a dialog opens (none: empty).
void SetDefaultFolderCaption(std::function<std::string()> source);
std::string DefaultFolderCaption();

class TOpenDialog : public TObject {
public:
    std::string FileName;
    std::vector<std::string> Files;
    std::string InitialDir, Filter, DefaultExt, Title;
    int FilterIndex = 1;
    unsigned Options = ofHideReadOnly;
    bool Execute();

protected:
    bool save_ = false;
};

class TSaveDialog : public TOpenDialog {
public:
    TSaveDialog() { save_ = true; }
};

// The font dialog, without the effects options.
class TFontDialog : public TObject {
public:
    std::string FontName;
    int Size = 0;
    bool Execute();
};

// The VCL's input boxes: InputQuery keeps value unchanged on Cancel.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);
std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultValue);

} // namespace vcl
