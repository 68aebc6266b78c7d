#pragma once
// What the core of the application services asks of the forms: the boxes it shows,
// the keeper's windows, the message loop it pumps while it waits, and the program
// log's window. The GUI half installs its forms behind these hooks when a program
// links it (forms/keeper_forms.h); a program without forms (the tools, the
// model's tests) gets the fallbacks: the texts of boxes go to stderr, a box answers
// with its default button, and there is no window to show and no loop to pump.
#include <memory>
#include <string>

// What the forms keep for the life of a keeper (its status window).
class KeeperForms {
public:
    virtual ~KeeperForms() = default;
};

class UiHooks {
public:
    virtual ~UiHooks() = default;

    // The application's plain box, for what is said before the program's own boxes
    // work (a refused start, a missing language file).
    virtual int StartupBox(const std::string& text, const std::string& caption, unsigned flags);
    // The program's message box (see common/msgbox.h) for a text that is not empty;
    // a null or empty caption stands for the application's title.
    virtual int MessageBox(const char* caption, unsigned flags, const char* text);

    // The language of the texts loaded: the forms' toolkit speaks it too.
    virtual void LanguageChosen(bool /*japanese*/) {}

    // The common unit's start and end (the form stack), and the forms of a keeper.
    virtual void UnitStarting() {}
    virtual void UnitEnded() {}
    virtual std::unique_ptr<KeeperForms> MakeKeeperForms() { return nullptr; }

    // The main thread's message loop: WaitPumping handles the waiting messages while
    // there is a loop, and stops early when the application is terminating.
    virtual bool HasMessageLoop() const { return false; }
    virtual void ProcessMessages() {}
    virtual bool Terminated() const { return false; }

    // The program log's window. A text may come from any thread. The caption is set
    // when the window exists (made first when make is set); showing makes it first.
    virtual void EchoToLogWindow(const char* text) {}
    virtual void SetLogWindowCaption(const std::string& caption, bool make) {}
    virtual void ShowLogWindow(bool show, const std::string& caption) {}
    virtual bool IsLogWindowVisible() const { return false; }
    virtual void DeleteLogWindow() {}
};

// The hooks installed, else the fallbacks.
UiHooks& Ui();
// Installs hooks that live as long as the program; null goes back to the fallbacks.
void SetUiHooks(UiHooks* hooks);
