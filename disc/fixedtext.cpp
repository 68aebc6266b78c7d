/*
 * Compares text without regard to ASCII case: only a to z are folded, other bytes must match
 * exactly, and an empty tail matches the end of any text.
 */
#include "disc/fixedtext.h"

namespace {

char FoldAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

bool TextEqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

bool TextEndsWithNoCase(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && TextEqualsNoCase(text.substr(text.size() - tail.size()), tail);
}
