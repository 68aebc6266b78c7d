#pragma once
// TFormDummy: the hidden signalling window of a program. Other programs find it by
// class and title and post to it; it hands the suite's own messages on to the main
// form, which handles them as if posted to itself.
#include "platform/vcl/form.h"
#include "platform/winmsg.h"

#include <QPointer>
#include <string>

// What a main form implements to receive the messages its hidden window forwards.
class TSuiteMessageHandler {
public:
    virtual ~TSuiteMessageHandler() = default;
    virtual void HandleSuiteMessage(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam) = 0;
};

class TFormDummy : public vcl::TForm {
public:
    static constexpr int kHiddenPosition = 2147482647;

    // Registers the window (class "TFormDummy", the title); messages go to mainForm
    // when it implements TSuiteMessageHandler.
    TFormDummy(vcl::TForm* mainForm, const std::string& title);
    ~TFormDummy() override;

    int Left() const { return kHiddenPosition; }
    int Top() const { return kHiddenPosition; }
    // The messages handed on: the suite's own; system messages that carry pointers
    // mean nothing in another process and stay here.
    static bool Forwarded(platform::UINT msg);

    // Never shown: Show does nothing, and a show from elsewhere stays off screen.
    void Show() {}
    void setVisible(bool visible) override;

private:
    platform::LRESULT WindowProc(platform::UINT msg, platform::WPARAM wParam, platform::LPARAM lParam);

    QPointer<vcl::TForm> mainForm_;
};
