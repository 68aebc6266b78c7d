#pragma once
// TApplication: the program's one application object over QApplication, and the
// global Application pointer the handlers use.
#include <QIcon>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/classes.h"

class QApplication;

namespace vcl {

class TForm;

class TApplication : public TObject {
public:
    // Creates the QApplication unless one exists, and sets Application.
    TApplication(int& argc, char** argv);
    ~TApplication() override;
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    std::string Title() const { return title_; }
    void SetTitle(const std::string& title);
    QIcon Icon() const { return icon_; }
    void SetIcon(const QIcon& icon);
    TForm* MainForm() const { return mainForm_; }
    void SetMainForm(TForm* form) { mainForm_ = form; }
    bool ShowMainForm() const { return showMainForm_; }
    void SetShowMainForm(bool show) { showMainForm_ = show; }

    // Shows the main form (unless ShowMainForm is off) and runs the message loop
    // until Terminate or the main form closes. Production only: tests never call it.
    void Run();
    // SIGTERM and SIGINT end the loop as Terminate does; Run sets this up, a program
    // whose start takes a while calls it first.
    void HandleStopSignals();
    // Handles what is queued (events, synchronised calls, due clock timers) and returns.
    void ProcessMessages();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // A fresh start for the next test in the same process.
    void Reset();

    // Exceptions escaping a handler end here: OnException when set, else a box.
    std::function<void(TObject* sender, const std::exception& e)> OnException;
    void HandleException(const std::exception& e);

    // The message box with the application's title as default caption.
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags);

private:
    std::unique_ptr<QApplication> ownApp_;
    std::string title_;
    QIcon icon_;
    TForm* mainForm_ = nullptr;
    bool showMainForm_ = true;
    bool terminated_ = false;
};

extern TApplication* Application;

// Screen cursors by the VCL's codes.
enum TCursor : std::int16_t {
    crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNS = -7, crSizeWE = -9,
    crHourGlass = -11, crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15, crNo = -18,
    crAppStart = -19, crHelp = -20, crHandPoint = -21,
};
Qt::CursorShape CursorShape(std::int16_t cursor);
// The screen cursor set through the platform (RVSetCursor and friends).
std::int16_t ScreenCursor();
// The window last brought to the foreground through the platform, for tests.
QWidget* ForegroundWindow();

// Timers driven by the suite's clock instead of Qt's: a test that installs a manual
// clock turns this on, and due timers then fire from ProcessMessages.
void SetClockTimers(bool on);
bool ClockTimers();

} // namespace vcl
