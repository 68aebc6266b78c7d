/*
 * Puts the GUI behind the core's hooks: message boxes, form stack, status window, message loop and
 * log window. InstallCommonGui hands one FormHooks object to the core, which then reaches the
 * forms through its virtual methods. The log window is shared through FormLog, which may be null,
 * and text from other threads is queued to the main thread before it touches the window.
 */
#include "forms/keeper_forms.h"

#include "forms/discplace.h"
#include "forms/formplacement.h"
#include "forms/formstack2.h"
#include "forms/logwindow.h"
#include "forms/msgbox_forms.h"
#include "forms/statuswindow.h"
#include "common/signal.h"
#include "common/uihooks.h"
#include "platform/vcl/application.h"
#include "platform/vcl/form.h"
#include "platform/vcl/savecheck.h"
#include "platform/vcl/thread.h"
#include "platform/vcl/toolkittexts.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <memory>
#include <string>

std::function<QWidget*()> MakeStatusWindow;

namespace {

class KeeperStatusWindow : public KeeperForms {
public:
    explicit KeeperStatusWindow(QWidget* window) : window_(window) {}
    // The window belongs to this object, so dropping the KeeperForms closes the status window too.
    ~KeeperStatusWindow() override { delete window_; }

private:
    QWidget* window_;
};

class FormHooks : public UiHooks {
public:
    int StartupBox(const std::string& text, const std::string& caption, unsigned flags) override
    {
        // Before the application object exists the box is left to the base class.
        if (!vcl::Application) return UiHooks::StartupBox(text, caption, flags);
        return vcl::Application->MessageBox(text, caption, flags);
    }
    int MessageBox(const char* caption, unsigned flags, const char* text) override
    {
        return ShowMsgBoxForm(caption, flags, text);
    }
    void LanguageChosen(bool japanese) override { vcl::SetToolkitLanguage(japanese ? "ja" : ""); }

    void UnitStarting() override
    {
        if (!TheFormStack) TheFormStack = new RVFormStack2;
    }
    void UnitEnded() override
    {
        // Clearing the pointer lets the next UnitStarting make a new stack.
        delete TheFormStack;
        TheFormStack = nullptr;
    }
    std::unique_ptr<KeeperForms> MakeKeeperForms() override
    {
        return std::make_unique<KeeperStatusWindow>(MakeStatusWindow ? MakeStatusWindow() : new TFormSplash(nullptr));
    }

    bool HasMessageLoop() const override { return vcl::Application != nullptr; }
    // This and Terminated use vcl::Application untested, so HasMessageLoop must have returned true
    // first.
    void ProcessMessages() override { vcl::Application->ProcessMessages(); }
    bool Terminated() const override { return vcl::Application->Terminated(); }

    void EchoToLogWindow(const char* text) override
    {
        if (vcl::IsMainThread()) {
            if (FormLog) FormLog->AddText(text);
            return;
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        std::string copy = text;
        // The caller's buffer may be gone when the queued call runs, hence the copy; FormLog is
        // tested only then, since the window can come or go in between.
        QMetaObject::invokeMethod(
            app, [copy] { if (FormLog) FormLog->AddText(copy.c_str()); }, Qt::QueuedConnection);
    }
    void SetLogWindowCaption(const std::string& caption, bool make) override
    {
        // The constructor stores the new window in FormLog itself, so the next line already finds
        // it.
        if (make && !FormLog) new TFormLog(nullptr);
        if (FormLog) FormLog->SetCaption(caption);
    }
    void ShowLogWindow(bool show, const std::string& caption) override
    {
        if (show && !FormLog) new TFormLog(nullptr);
        if (!FormLog) return;
        FormLog->SetCaption(caption);
        if (show)
            FormLog->Show();
        else
            FormLog->Hide();
    }
    bool IsLogWindowVisible() const override { return FormLog && FormLog->isVisible(); }
    // The destructor clears FormLog, so a second call deletes null and does nothing.
    void DeleteLogWindow() override { delete FormLog; }
};

} // namespace

void InstallCommonGui()
{
    // Built on the first call, so it is ready even when that call comes from another file's static
    // initializer.
    static FormHooks hooks;
    SetUiHooks(&hooks);
    // Every program's every save dialog, whatever window opens it.
    vcl::SetSaveTargetCheck(MayWriteOutsideDiscs);
}

void CenterForm(vcl::TForm* form)
{
    if (!form) return;
    form->SetPosition(vcl::poDesigned);
    // Each instance number shifts the form by 20 pixels: a form 400 wide on a screen of 1920 goes
    // to 760 for number 0 and to 780 for number 1.
    int offset = 20 * InstanceNumber;
    form->SetBounds((ScreenWidth() - form->Width()) / 2 + offset, (ScreenHeight() - form->Height()) / 2 + offset,
                    form->Width(), form->Height());
}
