#pragma once
// TForm: a window built in code. Its controls are members named as the handlers
// know them; its handlers are methods bound in the constructor.
//
// A form's constructor builds its controls and ends with DoCreate() (OnCreate); its
// destructor starts with DoDestroy() (OnDestroy), while the members still exist.
#include <QDialog>
#include <QPointer>
#include <vector>
#include <functional>
#include <string>

#include "platform/vcl/control.h"
#include "platform/winmsg.h"

class QVBoxLayout;
class QKeyEvent;

namespace vcl {

enum TModalResult : int {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
    mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10,
};
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
                 poDesktopCenter, poMainFormCenter, poOwnerFormCenter };

class TForm : public QDialog, public TControl {
public:
    explicit TForm(QWidget* owner = nullptr);
    ~TForm() override;
    QWidget* Widget() override { return this; }

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    // Controls go here (Container(form) returns it); the menu bar, tool bar and
    // status bar sit around it, as the VCL keeps them outside the client area.
    QWidget* ClientArea() const { return client_; }
    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientSize(int width, int height);
    // Taller when its controls need more height at the form's width than it has: a
    // label that wraps to more lines than the form's minimum size counted on would
    // otherwise push the controls below it over one another. Never shorter.
    void GrowToContents();
    void SetIcon(const QIcon& icon) { setWindowIcon(icon); }

    void Show();
    void Hide();
    // Close asks OnCloseQuery, then OnClose decides: hide (default), free, or nothing.
    // On a modal form it sets ModalResult to mrCancel instead.
    void Close();
    bool CloseQuery();
    // Deletes the form once control is back in the message loop.
    void Release();

    int ShowModal();
    bool Modal() const { return modal_; }
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result);

    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style);
    TWindowState WindowState() const;
    void SetWindowState(TWindowState state);
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle style);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool on);

    // The window other programs find (FindWindow) by the form's class name and its
    // caption: made when the form first shows, or earlier when asked for here, and
    // kept, hidden or not, until the form goes; null when it cannot be registered.
    platform::HWND Handle();
    // What messages to the window do; without it WM_CLOSE closes the form.
    void SetWindowProc(platform::WindowProc proc) { windowProc_ = std::move(proc); }

    TControl* ActiveControl() const { return ControlOf(active_.data()); }
    void SetActiveControl(TControl* control);

    TNotifyEvent OnCreate, OnDestroy, OnShow, OnHide, OnActivate;
    std::function<void(TObject* sender, TCloseAction& action)> OnClose;
    std::function<void(TObject* sender, bool& canClose)> OnCloseQuery;
    // With KeyPreview, the form sees keys before the focused control; Key = 0 eats it.
    std::function<void(TObject* sender, Word& key, TShiftState shift)> OnKeyDown;

    void DoCreate();
    void DoDestroy();
    // Runs the keyboard path the way a key press in the form would (tests use it):
    // KeyPreview/OnKeyDown, then Enter for the default button and Escape for Cancel.
    void SendKey(Word key, TShiftState shift = 0);

    // Used by the layer and the modal runner; not by forms.
    QVBoxLayout* Frame() const { return frame_; }
    void EndModalRun();
    bool ScriptedModal() const { return scripted_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    void accept() override {}
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Unregisters the window; a form whose window procedure uses its own members
    // calls it first in its destructor.
    void DestroyHandle();

private:
    void RefocusAfterBusy();
    bool CloseModal();
    void ApplyWindowFlags();
    void PlaceOnScreen();
    void LendToModalForm();
    void GiveBack();

    QVBoxLayout* frame_ = nullptr;
    QWidget* client_ = nullptr;
    int modalResult_ = mrNone;
    bool modal_ = false;
    bool scripted_ = false;
    bool created_ = false;
    bool destroyed_ = false;
    bool keyPreview_ = false;
    bool placed_ = false;
    TBorderStyle borderStyle_ = bsSizeable;
    TFormStyle formStyle_ = fsNormal;
    TPosition position_ = poDesigned;
    QPointer<QWidget> active_;
    platform::HWND handle_ = nullptr;
    platform::WindowProc windowProc_;
    // The owner of a form shown over a modal form, while the modal form holds it.
    QPointer<QWidget> lentBy_;
    bool lent_ = false;
    QMetaObject::Connection focusWatch_;
    const QKeyEvent* previewed_ = nullptr;
};

// ShowModal hands the form to the installed runner instead of running a loop of
// its own. The test support installs one that runs the script kept for the form's
// class; Drive returns false when it has none (the form then ends with mrCancel).
class ModalRunner {
public:
    virtual ~ModalRunner() = default;
    virtual bool Drive(TForm& form) = 0;
};
void SetModalRunner(ModalRunner* runner);   // nullptr: the real modal loop
ModalRunner* CurrentModalRunner();

// The open forms of this process, oldest first (the layer's window list).
std::vector<TForm*> Forms();

} // namespace vcl
