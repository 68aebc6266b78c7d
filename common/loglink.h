#pragma once
// The program log as the settings services use it, in one place: lines go to TheLog;
// opening, enabling and the log window go to the log's controls, which the program
// installs with the log.
#include <string>

namespace loglink {

// What the development window changes on the program log.
class Controls {
public:
    virtual ~Controls() = default;
    virtual void Flush() = 0;
    // Reopens the log for appending (null: at its current path) with a new header.
    virtual bool Open(const char* path) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool on) = 0;
    virtual std::string Path() const = 0;
    virtual void ShowWindow(bool show) = 0;
    virtual bool WindowVisible() const = 0;
};
void SetControls(Controls* controls);   // nullptr: none (the calls below do nothing)

void Text(const char* text);
void Flush();
bool Open(const char* path);
bool Enabled();
void SetEnabled(bool on);
std::string Path();
void ShowWindow(bool show);
bool WindowVisible();

} // namespace loglink
