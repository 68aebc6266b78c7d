#pragma once
// The console a command-line program talks to: whether an output stream is a terminal
// a person watches (so that progress may be drawn on it), and text converted between
// the system code page and the console's character set.
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// True when the stream is a terminal.
bool IsConsole(std::FILE* stream);

// The console's character set as the C library names it: the locale's, or UTF-8 where
// the locale names plain ASCII (no locale set), as terminals today show UTF-8.
const std::string& ConsoleCharset();

// Suite text (system code page) as the console shows it, and text typed on the
// console (a program's arguments) as suite text.
std::string AnsiToConsole(std::string_view ansi);
std::string ConsoleToAnsi(std::string_view text);

} // namespace platform
