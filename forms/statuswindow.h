#pragma once
// The status window: one bold line of text that long operations use to say what
// they are doing, shown on top of the program until it is replaced, hidden or its
// display time has passed.
#include "platform/vcl/extctrls.h"
#include "platform/vcl/form.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/timer.h"

#include <cstdint>

class TFormSplash : public vcl::TForm {
public:
    explicit TFormSplash(QWidget* owner);
    ~TFormSplash() override;

    // time: 0 no limit; 120 or more milliseconds; below 120 seconds. A null or empty
    // text hides the window (at once when time is 0).
    void SetMessage(unsigned time, const char* text);
    std::uint32_t Deadline() const { return deadline_; }
    // For a program whose status window leaves the windows below it alone: it takes no
    // place on the form stack and disables nothing, and it stays on top unless the
    // program's own debug flag is set.
    void LeaveFormsAlone(const bool* debugFlag);

    vcl::TPanel* PanelMessage;
    vcl::TLabel* LabelMessage;
    vcl::TTimer* Timer;

private:
    void TimerTimer(vcl::TObject* sender);

    std::uint32_t deadline_ = 0;
    bool stacked_ = true;
    const bool* debugFlag_;
};

// The program's status window; null while there is none.
extern TFormSplash* FormSplash;

void ShowSplashText(const char* text);
void ShowSplashTextFor(unsigned time, const char* text);
// Formats into a 2048-byte buffer (a longer text is cut).
void ShowSplashTextF(const char* format, ...) __attribute__((format(printf, 1, 2)));
