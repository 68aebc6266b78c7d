#pragma once
// Every message the programs show to the user: the caption, icon and sound, the
// status window out of the way while the box is up, the other ostrel instances
// told that a box is up, and error texts written to the program log as well.
//
// The box itself is the forms' (the GUI half installs it, see common/uihooks.h);
// without forms its text goes to stderr and it answers with its default button.
// Flags and answers are the MessageBox values of platform/msgbox.h.
//
// The formatting forms take a printf format written in the code; they cut a text
// that would not fit their 2000-byte buffer.
#include <cstddef>

// The button pressed (IDOK, IDCANCEL, IDYES, ...), or 0 for a null or empty text,
// which shows nothing.
int MsgBoxCaption(const char* caption, unsigned flags, const char* text);
int MsgBox(unsigned flags, const char* text);
int MsgBoxF(unsigned flags, const char* format, ...) __attribute__((format(printf, 2, 3)));
// OK only, no icon.
int PlainBoxF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The error icon; the text also goes to the program log after "Error: ".
int ErrorBox(const char* text);
int ErrorBoxF(const char* format, ...) __attribute__((format(printf, 1, 2)));
int InfoBox(const char* text);
int InfoBoxF(const char* format, ...) __attribute__((format(printf, 1, 2)));
int WarningBox(const char* text);

// Writes the text to the program log in lines of at most 78 columns, each line after
// the first indented under the text when a label leads it ("Label: text").
void LogWrapped(const char* text, const char* label = nullptr);

// The size of the formatting forms' buffer.
inline constexpr std::size_t MsgBoxFormatSize = 2000;
