/*
 * Splits and compares path text by stepping through it one character at a time; no state is kept
 * between calls. Searches run forward from the start, because a byte met from the end cannot be
 * told apart from the second half of a double-byte character. The directory and file name parts
 * are cut at the same point, so together they give back the whole text.
 */
#include "rvl/rvpathtext.h"

#include "platform/codepage.h"

#include <algorithm>

namespace rvpathtext {

namespace {

// Bytes of the character at i.
std::size_t Step(std::string_view text, std::size_t i)
{
    // Each loop here advances by this amount, so it has to be at least 1 or the walks would never
    // end.
    return platform::CharBytes(text, i);
}

unsigned char Lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

} // namespace

std::size_t LastOf(std::string_view text, char c)
{
    std::size_t found = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); i += Step(text, i))
        if (text[i] == c)
            found = i;
    return found;
}

std::string_view FileNamePart(std::string_view text)
{
    std::size_t cut = LastOf(text, '\\');
    // Without a backslash the drive colon separates: "C:file" gives "file".
    if (cut == std::string_view::npos)
        cut = LastOf(text, ':');
    return cut == std::string_view::npos ? text : text.substr(cut + 1);
}

std::string DirectoryPart(std::string_view text)
{
    // The file name is a tail of the text, so the lengths can be subtracted: "C:\dir\f" is 8 - 1 =
    // 7 bytes, "C:\dir\".
    return std::string(text.substr(0, text.size() - FileNamePart(text).size()));
}

std::vector<std::string> SplitComponents(std::string_view text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The loop also visits i == size, where the last component is closed as if a backslash
    // followed.
    for (std::size_t i = 0; i <= text.size();) {
        if (i == text.size() || text[i] == '\\') {
            // Repeated, leading and final backslashes leave nothing between them and add no
            // component.
            if (i > start)
                parts.emplace_back(text.substr(start, i - start));
            start = i + 1;
            ++i;
            continue;
        }
        i += Step(text, i);
    }
    return parts;
}

std::string TrimBlanks(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t front = 0, end = text.size();
    while (front < end && blank(text[front]))
        ++front;
    // A blank at the end is never a trail byte: trail bytes start at 0x40.
    while (end > front && blank(text[end - 1]))
        --end;
    return std::string(text.substr(front, end - front));
}

int CompareNoCase(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    for (;;) {
        // When one text runs out without a difference, the shorter sorts first: "AB" against "abc"
        // gives -1.
        if (i >= a.size() || i >= b.size())
            return a.size() == b.size() ? 0 : (i >= a.size() ? -1 : 1);
        const std::size_t step = Step(a, i);
        for (std::size_t k = 0; k < step && i + k < b.size(); ++k) {
            unsigned char x = static_cast<unsigned char>(a[i + k]);
            unsigned char y = static_cast<unsigned char>(b[i + k]);
            // Only the first byte of a character is folded; a later one may look like a letter.
            if (k == 0) {
                x = Lower(x);
                y = Lower(y);
            }
            if (x != y)
                return x < y ? -1 : 1;
        }
        i += step;
    }
}

int ComparePrefixNoCase(std::string_view a, std::string_view b, std::size_t n)
{
    // A text shorter than n still counts as shorter: "ab" against "abc" with n = 3 gives -1.
    return CompareNoCase(a.substr(0, std::min(n, a.size())), b.substr(0, std::min(n, b.size())));
}

std::string UpperCase(std::string_view text)
{
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); i += Step(out, i))
        if (out[i] >= 'a' && out[i] <= 'z')
            out[i] = static_cast<char>(out[i] - ('a' - 'A'));
    return out;
}

NetParts NetworkParts(std::string_view text)
{
    NetParts parts;
    if (text.size() <= 2)
        return parts;
    // The first two bytes are dropped whatever they are, so the caller decides whether this is a
    // network path.
    std::string_view rest = text.substr(2);
    // Cuts the next piece off rest and its backslash with it. "\\SRV\share\dir\f" gives "SRV",
    // then "share", and leaves "dir\f"; pieces that are absent come out empty.
    auto take = [&rest]() {
        std::size_t i = 0;
        while (i < rest.size() && rest[i] != '\\')
            i += Step(rest, i);
        std::string piece(rest.substr(0, i));
        rest = i < rest.size() ? rest.substr(i + 1) : std::string_view();
        return piece;
    };
    parts.server = take();
    parts.share = take();
    parts.rest = std::string(rest);
    return parts;
}

} // namespace rvpathtext
