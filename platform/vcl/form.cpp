#include "platform/vcl/form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/vcl/application.h"
#include "platform/vcl/heldbox.h"
#include "platform/vcl/helpcommands.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/text.h"

namespace vcl {
namespace {

ModalRunner* modalRunner = nullptr;

std::vector<TForm*>& FormList()
{
    static std::vector<TForm*> forms;
    return forms;
}

// The form's own buttons, not those of a window it holds.
std::vector<TButton*> FormButtons(TForm* form)
{
    std::vector<TButton*> buttons;
    for (QPushButton* b : form->findChildren<QPushButton*>())
        if (auto* button = dynamic_cast<TButton*>(b); button && b->window() == form) buttons.push_back(button);
    return buttons;
}

// The usable button of the form with the given role (Default or Cancel).
TButton* RoleButton(TForm* form, bool cancel)
{
    for (TButton* b : FormButtons(form)) {
        bool has = cancel ? b->Cancel() : b->Default();
        if (has && b->isEnabled() && b->isVisibleTo(form)) return b;
    }
    return nullptr;
}

// Escape presses the Cancel button. A form whose only usable button is its default one
// (a progress box once its work has ended, an information form) closes on Escape by
// that button, as a box with only OK does.
TButton* EscapeButton(TForm* form)
{
    if (TButton* b = RoleButton(form, true)) return b;
    TButton* only = nullptr;
    for (TButton* b : FormButtons(form)) {
        if (!b->isEnabled() || !b->isVisibleTo(form)) continue;
        if (only) return nullptr;
        only = b;
    }
    return only && only->Default() ? only : nullptr;
}

// Whether owner is widget or one of its parents, across windows.
bool Owns(const QWidget* owner, const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w == owner) return true;
    return false;
}

// The modal forms running, the innermost last.
std::vector<QPointer<TForm>>& ModalForms()
{
    static std::vector<QPointer<TForm>> forms;
    return forms;
}

TForm* InnermostModalForm()
{
    auto& forms = ModalForms();
    forms.erase(std::remove_if(forms.begin(), forms.end(), [](const QPointer<TForm>& f) { return f.isNull(); }),
                forms.end());
    for (auto it = forms.rbegin(); it != forms.rend(); ++it)
        if ((*it)->Modal() && (*it)->isVisible()) return *it;
    return nullptr;
}

} // namespace

void SetModalRunner(ModalRunner* runner) { modalRunner = runner; }
ModalRunner* CurrentModalRunner() { return modalRunner; }
std::vector<TForm*> Forms() { return FormList(); }

namespace {
const char* const kHeldBox = "vclHeldBox";
int openBoxes = 0;
} // namespace

// Runs before Qt deletes the owner's children.
void LetGoHeldBoxes(QWidget* owner)
{
    for (QWidget* box : owner->findChildren<QWidget*>()) {
        if (!box->isWindow() || !box->property(kHeldBox).toBool()) continue;
        if (auto* form = dynamic_cast<TForm*>(box); form && form->Modal())
            form->SetModalResult(mrCancel);
        else if (auto* dialog = qobject_cast<QDialog*>(box))
            dialog->reject();
        box->hide();
        box->setParent(nullptr, box->windowFlags());
    }
}

HeldBox::HeldBox(QWidget* box) : box_(box)
{
    ++openBoxes;
    box->setProperty(kHeldBox, true);
}

HeldBox::~HeldBox()
{
    --openBoxes;
    if (box_) box_->setProperty(kHeldBox, QVariant());
}

bool BoxOpen() { return openBoxes > 0; }

namespace {
int commandWaits = 0;
} // namespace

CommandWait::CommandWait() : counted_(HandlerRunning())
{
    if (counted_) ++commandWaits;
}

CommandWait::~CommandWait()
{
    if (counted_) --commandWaits;
}

bool CommandWaits() { return openBoxes > 0 || commandWaits > 0; }

TForm::TForm(QWidget* owner) : QDialog(owner ? owner->window() : nullptr)
{
    setWindowFlag(Qt::Window);
    setSizeGripEnabled(false);
    frame_ = new QVBoxLayout(this);
    frame_->setContentsMargins(0, 0, 0, 0);
    frame_->setSpacing(0);
    client_ = new QWidget(this);
    frame_->addWidget(client_, 1);
    resize(320, 240);
    FormList().push_back(this);
    // Real focus changes (a user's click) keep ActiveControl current too.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (QWidget* w = now; w && w != this; w = w->parentWidget()) {
            if (w->window() != this) return;
            if (ControlOf(w)) {
                active_ = w;
                return;
            }
        }
    });
}

TForm::~TForm()
{
    DestroyHandle();
    // Forms lent to this one while it was modal go back to their owners first.
    const QObjectList kids = children();   // a form given back leaves the list
    for (QObject* child : kids)
        if (auto* lent = dynamic_cast<TForm*>(child); lent && lent->lent_) lent->GiveBack();
    LetGoHeldBoxes(this);
    disconnect(focusWatch_);
    DoDestroy();
    auto& forms = FormList();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    if (Application && Application->MainForm() == this) Application->SetMainForm(nullptr);
    if (keyPreview_) qApp->removeEventFilter(this);
}

std::string TForm::Caption() const { return FromQ(windowTitle()); }
void TForm::SetCaption(const std::string& caption) { setWindowTitle(ToQ(caption)); }
int TForm::ClientWidth() const { return client_->width(); }
int TForm::ClientHeight() const { return client_->height(); }

void TForm::SetClientSize(int width, int height)
{
    client_->setMinimumSize(width, height);
    adjustSize();
    client_->setMinimumSize(0, 0);
}

void TForm::GrowToContents()
{
    if (QLayout* inner = client_->layout()) inner->activate();
    frame_->activate();
    const int wanted = hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height();
    if (wanted > height()) resize(width(), wanted);
}

platform::HWND TForm::Handle()
{
    if (handle_) return handle_;
    handle_ = platform::CreateWindowEndpoint(
        ClassName(), Caption(), [this](platform::HWND hwnd, platform::UINT msg, platform::WPARAM w, platform::LPARAM l) {
            if (windowProc_) return windowProc_(hwnd, msg, w, l);
            // Posted, not called: the form closes from its message loop.
            if (msg == platform::WM_CLOSE) {
                QPointer<TForm> self(this);
                QMetaObject::invokeMethod(this, [self] { if (self) self->Close(); }, Qt::QueuedConnection);
            }
            return platform::LRESULT(0);
        });
    return handle_;
}

void TForm::DestroyHandle()
{
    if (handle_) platform::DestroyWindow(handle_);
    handle_ = nullptr;
}

void TForm::DoCreate()
{
    if (created_) return;
    created_ = true;
    Fire(OnCreate, this);
}

void TForm::DoDestroy()
{
    if (destroyed_) return;
    destroyed_ = true;
    if (created_) Fire(OnDestroy, this);
}

namespace {

const char* const kOwnHelp = "vclOwnHelp";

// This platform has no viewer for the programs' help files: every help command of
// every form (the Help menu's topics, the Help buttons) is hidden, by this one rule,
// but for those that show a text of their own.
void HideHelpCommands(QObject* form)
{
    static const char* const kHelpCommands[] = {"MenuHelpTopic", "ButtonHelp", "SpdBtnHelp"};
    for (const char* name : kHelpCommands) {
        for (QObject* found : form->findChildren<QObject*>(QString::fromLatin1(name))) {
            if (found->property(kOwnHelp).toBool()) continue;
            if (auto* item = dynamic_cast<TMenuItem*>(found)) item->SetVisible(false);
            else if (auto* widget = qobject_cast<QWidget*>(found)) widget->setVisible(false);
        }
    }
}

} // namespace

void KeepHelpCommand(QObject* command)
{
    if (command) command->setProperty(kOwnHelp, true);
}

void TForm::Show()
{
    if (isVisible()) {
        raise();
        return;
    }
    HideHelpCommands(this);
    if (!modal_) LendToModalForm();
    PlaceOnScreen();
    Fire(OnShow, this);
    QDialog::setVisible(true);
}

void TForm::Hide()
{
    if (!isVisible()) return;
    QDialog::setVisible(false);
    GiveBack();
    Fire(OnHide, this);
}

// A form shown while a modal form runs (a wait for the disc, a check's progress) would
// open behind that form and take no input, the modal form blocking every window but
// its own: the modal form holds it while it is shown, as if it owned it.
void TForm::LendToModalForm()
{
    TForm* modal = InnermostModalForm();
    // A form on screen already stays where it is; one the modal form descends from
    // (its owner, the main window) would become its own grandchild.
    if (!modal || isVisible() || Owns(this, modal) || Owns(modal, this)) return;
    lentBy_ = parentWidget();
    lent_ = true;
    setParent(modal, windowFlags());
}

void TForm::GiveBack()
{
    if (!lent_) return;
    lent_ = false;
    if (isVisible()) QDialog::setVisible(false);
    setParent(lentBy_, windowFlags());
    lentBy_ = nullptr;
}

TWindowState TForm::WindowState() const
{
    Qt::WindowStates state = windowState();
    if (state & Qt::WindowMinimized) return wsMinimized;
    if (state & Qt::WindowMaximized) return wsMaximized;
    return wsNormal;
}

void TForm::SetWindowState(TWindowState state)
{
    Qt::WindowStates kept = windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    if (state == wsMinimized) kept |= Qt::WindowMinimized;
    if (state == wsMaximized) kept |= Qt::WindowMaximized;
    setWindowState(kept);
}

void TForm::PlaceOnScreen()
{
    if (placed_) return;
    placed_ = true;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area = screen->availableGeometry();
    if (position_ == poScreenCenter || position_ == poDesktopCenter) {
        move(area.center() - QPoint(width() / 2, height() / 2));
    } else if ((position_ == poMainFormCenter || position_ == poOwnerFormCenter) && parentWidget()) {
        QRect owner = parentWidget()->window()->frameGeometry();
        move(owner.center() - QPoint(width() / 2, height() / 2));
    }
}

bool TForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery) RunHandler([&] { OnCloseQuery(this, canClose); });
    return canClose;
}

void TForm::Close()
{
    if (modal_) {
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    if (OnClose) RunHandler([&] { OnClose(this, action); });
    if (action == caNone) return;
    if (Application && Application->MainForm() == this) {
        Application->Terminate();
        return;
    }
    if (action == caFree)
        Release();
    else if (action == caMinimize)
        showMinimized();
    else
        Hide();
}

void TForm::Release()
{
    Hide();
    deleteLater();
}

void TForm::SetModalResult(int result)
{
    modalResult_ = result;
    // A scripted modal run has no loop to notice the result, so it closes here.
    if (modal_ && scripted_ && result != mrNone) CloseModal();
}

bool TForm::CloseModal()
{
    TCloseAction action = CloseQuery() ? caHide : caNone;
    if (action != caNone && OnClose) RunHandler([&] { OnClose(this, action); });
    if (action == caNone) {
        modalResult_ = mrNone;
        return false;
    }
    EndModalRun();
    if (action == caFree) deleteLater();
    return true;
}

void TForm::EndModalRun()
{
    modal_ = false;
    auto& forms = ModalForms();
    forms.erase(std::remove_if(forms.begin(), forms.end(), [this](const QPointer<TForm>& f) { return f == this; }),
                forms.end());
    Hide();
}

int TForm::ShowModal()
{
    if (modal_ || isVisible()) {
        ReportFault("cannot make the visible form " + ClassName() + " modal");
        return mrCancel;
    }
    modalResult_ = mrNone;
    modal_ = true;
    ModalForms().push_back(this);
    HeldBox held(this);
    if (ModalRunner* runner = modalRunner) {
        scripted_ = true;
        Show();
        bool driven = runner->Drive(*this);
        if (modal_) {
            if (driven) ReportFault(ClassName() + " is still open after its script; a script ends the form with a button or Close");
            modalResult_ = mrCancel;
            EndModalRun();
        }
        scripted_ = false;
        return modalResult_;
    }
    setWindowModality(Qt::ApplicationModal);
    Show();
    while (modal_) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (Application) Application->ProcessMessages();
        if (Application && Application->Terminated() && modalResult_ == mrNone) modalResult_ = mrCancel;
        if (modalResult_ != mrNone) CloseModal();
    }
    setWindowModality(Qt::NonModal);
    return modalResult_;
}

void TForm::SetBorderStyle(TBorderStyle style)
{
    borderStyle_ = style;
    ApplyWindowFlags();
}

void TForm::SetFormStyle(TFormStyle style)
{
    formStyle_ = style;
    ApplyWindowFlags();
}

void TForm::ApplyWindowFlags()
{
    bool wasVisible = isVisible();
    Qt::WindowFlags flags = Qt::Window;
    switch (borderStyle_) {
    case bsNone: flags |= Qt::FramelessWindowHint; break;
    case bsDialog:
    case bsSingle: flags |= Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint; break;
    case bsToolWindow:
    case bsSizeToolWin: flags = Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint; break;
    case bsSizeable: flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint; break;
    }
    if (formStyle_ == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    if (wasVisible) QDialog::setVisible(true);
}

void TForm::SetKeyPreview(bool on)
{
    if (on == keyPreview_) return;
    keyPreview_ = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void TForm::SetActiveControl(TControl* control)
{
    active_ = control ? control->Widget() : nullptr;
    if (control) control->Widget()->setFocus(Qt::OtherFocusReason);
}

void TForm::SendKey(Word key, TShiftState shift)
{
    if (keyPreview_ && OnKeyDown) {
        RunHandler([&] { OnKeyDown(this, key, shift); });
        if (key == 0) return;
    }
    if (key == VK_RETURN) {
        if (TButton* b = RoleButton(this, false)) b->Click();
        return;
    }
    if (key == VK_ESCAPE) {
        if (TButton* b = EscapeButton(this)) b->Click();
        return;
    }
    QWidget* target = active_ ? active_.data() : this;
    Qt::KeyboardModifiers mods;
    if (shift & ssShift) mods |= Qt::ShiftModifier;
    if (shift & ssCtrl) mods |= Qt::ControlModifier;
    if (shift & ssAlt) mods |= Qt::AltModifier;
    QKeyEvent press(QEvent::KeyPress, QtKey(key), mods);
    previewed_ = &press;   // already previewed above
    QCoreApplication::sendEvent(target, &press);
    previewed_ = nullptr;
}

void TForm::closeEvent(QCloseEvent* event)
{
    // The window's close button: the same path as Close from code.
    event->ignore();
    Close();
}

void TForm::RefocusAfterBusy()
{
    if (QWidget* now = QApplication::focusWidget(); now && now->window() == this) return;
    if (active_ && active_->isEnabled() && active_->isVisible())
        active_->setFocus(Qt::OtherFocusReason);
    else
        focusNextPrevChild(true);
}

bool TForm::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) Fire(OnActivate, this);
    // Every form shown is a window other programs find, under its caption of the moment.
    if (event->type() == QEvent::Show) Handle();
    if (event->type() == QEvent::WindowTitleChange && handle_) platform::SetWindowText(handle_, Caption());
    // An owned window stays usable while its owner is disabled (an owner is greyed
    // under every modal form): only the form's own SetEnabled(false) greys it.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && !testAttribute(Qt::WA_ForceDisabled))
        setEnabled(true);
    // Disabling a window takes the focus from it and enabling it does not give it back
    // (nor does one that came to the front while disabled get any): after a busy spell
    // the keys would reach nothing until a click.
    if (event->type() == QEvent::EnabledChange && isEnabled() && isActiveWindow()) RefocusAfterBusy();
    return QDialog::event(event);
}

void TForm::reject()
{
    if (TButton* b = EscapeButton(this)) b->Click();
}

void TForm::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        if (TButton* b = RoleButton(this, false)) {
            b->Click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

bool TForm::eventFilter(QObject* watched, QEvent* event)
{
    if (keyPreview_ && OnKeyDown && event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        if (w && w->window() == this && key != previewed_) {
            previewed_ = key;
            Word vk = VirtualKey(key->key());
            if (vk) {
                RunHandler([&] { OnKeyDown(this, vk, ShiftOf(key->modifiers())); });
                if (vk == 0) return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vcl
