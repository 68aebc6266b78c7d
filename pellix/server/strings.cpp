/*
 * Splits text into lines or tokens and looks up NAME=value entries in them. TOKENS copies the text
 * into one buffer, cuts it there by writing terminators and hands out pointers into it, so its
 * tokens last only until the next Split. STRINGS keeps its own copies of the lines and holds its
 * mutex while a method here reads or changes them.
 */
#include "pellix/server/strings.h"

#include "pellix/server/dbcs.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

using pellix::IsLeadByte;

namespace {

// The next occurrence of a byte, never matching the trail byte of a double-byte character.
char* FindByte(char* p, char c)
{
    while (*p) {
        // A lead byte right before the terminator is treated as a single byte, so the step of two
        // cannot jump past the end.
        if (IsLeadByte(static_cast<unsigned char>(*p)) && p[1]) {
            p += 2;
            continue;
        }
        if (*p == c)
            return p;
        ++p;
    }
    return nullptr;
}

} // namespace

STRINGS::STRINGS(const char* text, char separator)
{
    if (separator)
        Split(text, separator);
    else if (text && std::strchr(text, '\n'))
        Split(text, '\n');
    else
        Split(text, ' ');
}

STRINGS::STRINGS(const STRINGS& other)
{
    *this = other;
}

STRINGS& STRINGS::operator=(const STRINGS& other)
{
    if (this == &other)
        return *this;
    // The two locks are taken one after the other, not together, so two objects assigned to each
    // other from two threads cannot deadlock.
    std::vector<STRING> copy;
    {
        std::lock_guard g(const_cast<STRINGS&>(other).lock_);
        copy = other.lines_;
    }
    std::lock_guard g(lock_);
    lines_ = std::move(copy);
    return *this;
}

STRINGS& STRINGS::Clear()
{
    std::lock_guard g(lock_);
    lines_.clear();
    return *this;
}

// A final line break adds no empty line: a, CR LF, b, LF gives the lines a and b. Empty text gives
// one empty line, null gives none.
STRINGS& STRINGS::SetText(const char* text)
{
    std::lock_guard g(lock_);
    lines_.clear();
    if (!text)
        return *this;
    std::string copy(text);
    char* start = copy.data();
    char* p = start;
    for (;;) {
        char* end = std::strchr(p, '\n');
        bool cut = false;
        if (end) {
            *end = '\0';
            if (end > p && end[-1] == '\r')
                end[-1] = '\0';
            cut = true;
        } else if ((end = std::strchr(p, '\r')) != nullptr) {
            *end = '\0';
            cut = true;
        }
        lines_.emplace_back(p);
        if (!cut)
            break;
        p = end + 1;
        if (!*p)
            break;
    }
    return *this;
}

STRINGS& STRINGS::Split(const char* text, char separator)
{
    std::lock_guard g(lock_);
    lines_.clear();
    TOKENS tokens(text, separator);
    for (std::uint32_t i = 0; i < tokens.Count(); ++i)
        lines_.emplace_back(tokens[i]);
    return *this;
}

STRINGS& STRINGS::Addf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    STRING line;
    char buffer[4096];
    int n = format ? std::vsnprintf(buffer, sizeof buffer, format, args) : -1;
    va_end(args);
    if (n < 0)
        line = "Error: STRINGS::Addf(const char *String,...)";
    else if (static_cast<std::size_t>(n) < sizeof buffer)
        line.assign(buffer, static_cast<std::size_t>(n));
    else {
        std::vector<char> big(static_cast<std::size_t>(n) + 1);
        // The first formatting used up the argument list, so it is started again; the extra byte
        // in the buffer is for the terminator.
        va_start(args, format);
        std::vsnprintf(big.data(), big.size(), format, args);
        va_end(args);
        line.assign(big.data(), static_cast<std::size_t>(n));
    }
    std::lock_guard g(lock_);
    lines_.push_back(std::move(line));
    return *this;
}

STRING STRINGS::Get(const char* name)
{
    std::lock_guard g(lock_);
    if (!name)
        return STRING();
    std::size_t n = std::strlen(name);
    for (const STRING& line : lines_) {
        if (line.size() > n && line.compare(0, n, name) == 0 && line[n] == '=') {
            STRING value(line.substr(n + 1));
            // An empty value does not end the search: with K= followed by K=5 the result is 5. An
            // empty result can thus mean either no entry or no value.
            if (!value.empty())
                return value;
        }
    }
    return STRING();
}

const char TOKENS::empty_[1] = {'\0'};

TOKENS::TOKENS()
{
    for (auto& t : token_)
        t = empty_;
}

TOKENS::TOKENS(const char* text, char separator) : TOKENS()
{
    Split(text, separator);
}

TOKENS& TOKENS::Split(const char* text, char separator)
{
    buffer_.reset();
    count_ = 0;
    for (auto& t : token_)
        t = empty_;
    if (!text)
        return *this;

    std::size_t length = std::strlen(text);
    buffer_.reset(new char[length + 1]);
    char* buf = buffer_.get();
    std::size_t n = 0;
    for (std::size_t i = 0; i < length; ++i)
        if (text[i] != '\r')
            buf[n++] = text[i];
    buf[n] = '\0';
    for (auto& t : token_)
        t = buf + n;

    // A control character in the last or next-to-last place ends the text there.
    if (n >= 2 && static_cast<unsigned char>(buf[n - 1]) < 32)
        buf[n - 1] = '\0';
    if (n >= 3 && static_cast<unsigned char>(buf[n - 2]) < 32)
        buf[n - 2] = '\0';

    // Chosen after the trimming above, so a command that merely ends in a line feed is still split
    // at blanks.
    if (separator == 0)
        separator = std::strchr(buf, '\n') ? '\n' : ' ';

    // Empty tokens count here: a,,b split at the comma gives three. When the slots run out, the
    // last token keeps the rest of the text uncut.
    if (separator != ' ') {
        char* p = buf;
        token_[count_++] = p;
        while (count_ < kSlots) {
            char* s = FindByte(p, separator);
            if (!s)
                break;
            *s = '\0';
            p = s + 1;
            token_[count_++] = p;
        }
        return *this;
    }

    char* p = buf;
    // Quotes let a token hold blanks: "a b" c gives a b and c. An unclosed quote takes the rest of
    // the text, and what follows the last slot is dropped.
    while (p && *p && count_ < kSlots) {
        if (*p == '"') {
            char* start = p + 1;
            char* close = FindByte(start, '"');
            token_[count_++] = start;
            if (!close) {
                p = nullptr;
            } else {
                *close = '\0';
                p = close + 1;
                if (*p == ' ')
                    ++p;
            }
        } else {
            token_[count_++] = p;
            char* blank = FindByte(p, ' ');
            if (!blank) {
                p = nullptr;
            } else {
                *blank = '\0';
                p = blank + 1;
            }
        }
    }
    return *this;
}

// An exact match in any token wins over one that differs in case. The result is null when the key
// is missing, but an empty string for KEY= with nothing behind it.
const char* TOKENS::Value(const char* key) const
{
    std::size_t n = key ? std::strlen(key) : 0;
    for (std::uint32_t i = 0; i < count_; ++i)
        if ((n == 0 || std::strncmp(token_[i], key, n) == 0) && token_[i][n] == '=')
            return token_[i] + n + 1;
    for (std::uint32_t i = 0; i < count_; ++i) {
        if (n == 0 || std::strlen(token_[i]) <= n || token_[i][n] != '=')
            continue;
        std::string head(token_[i], n);
        if (pellix::SameTextIgnoreCase(head.c_str(), key))
            return token_[i] + n + 1;
    }
    return nullptr;
}
