/*
 * Keeps one status line on standard error: Show formats it and redraws only when the text changed,
 * and End, which the destructor calls too, finishes it with a newline.
 */
#include "tools/support/progress.h"

#include "platform/console.h"

#include <cstdio>
#include <utility>

namespace tool {

Progress::Progress(std::string what, std::int64_t total, std::string unit)
    : what_(std::move(what)), total_(total), unit_(std::move(unit)), console_(platform::IsConsole(stderr))
{
}

Progress::~Progress() { End(); }

void Progress::Show(std::int64_t done)
{
    // The percentage below divides by total_, so a total of zero must not get past here.
    if (!console_ || total_ <= 0)
        return;
    if (done > total_)
        done = total_;
    char line[200];
    std::snprintf(line, sizeof line, "%s: %lld of %lld %s (%d%%)", what_.c_str(), static_cast<long long>(done),
                  static_cast<long long>(total_), unit_.c_str(), static_cast<int>(done * 100 / total_));
    if (shown_ == line)
        return;
    // Blanks cover what a longer line before left.
    const std::size_t blanks = shown_.size() > std::string(line).size() ? shown_.size() - std::string(line).size() : 0;
    std::fprintf(stderr, "\r%s%*s", line, static_cast<int>(blanks), "");
    std::fflush(stderr);
    shown_ = line;
    drawn_ = true;
}

void Progress::End()
{
    if (!drawn_)
        return;
    std::fputc('\n', stderr);
    std::fflush(stderr);
    drawn_ = false;
    // Forgetting the text makes a later Show draw again, even the same count, on a fresh line.
    shown_.clear();
}

} // namespace tool
