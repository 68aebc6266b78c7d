// Name comparison and wildcards without case, on the UTF-8 form of names so that a
// double-byte character's trail byte is never taken for a letter or a separator.
#include "platform/fs_internal.h"

#include <vector>

namespace platform::fsi {

namespace {

// Bytes that do not decode keep their identity outside the Unicode range.
constexpr char32_t kRawByte = 0x110000;

// Folds one character to its capital. In the ranges tested here the capital lies 32 below the
// small letter: U+00E9 becomes U+00C9. 0xF7 is left out because it is the division sign, which
// would turn into the multiplication sign; 0x3C2, the final sigma, has no capital 32 below it.
char32_t Upper(char32_t c)
{
    if (c >= U'a' && c <= U'z')
        return c - 32;
    if (c < 0x80)
        return c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 32;
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)   // Greek (code page 932)
        return c - 32;
    if (c >= 0x430 && c <= 0x44F)                 // Cyrillic (code page 932)
        return c - 32;
    if (c >= 0xFF41 && c <= 0xFF5A)               // full-width Latin
        return c - 32;
    // Letters whose capital is not 32 places away need their own entry; 0xFF less 32 would give
    // 0xDF, the sharp s.
    switch (c) {
    case 0xFF: return 0x178;
    case 0x153: return 0x152;
    case 0x161: return 0x160;
    case 0x17E: return 0x17D;
    case 0x451: return 0x401;
    default: return c;
    }
}

std::u32string Decode(std::string_view s)
{
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        // The lead byte tells how many continuation bytes follow; -1 marks a byte that cannot
        // start a character, such as a stray 0x80.
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            unsigned char c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (c & 0x3F);
        }
        // Only the bad lead byte is consumed, so the bytes after it get their own chance: C3 41
        // gives 0x1100C3 and then 'A'.
        if (!ok) {
            out.push_back(kRawByte + b);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += 1 + extra;
    }
    return out;
}

// Pattern tokens: the DOS forms of '*', '?' and '.' keep the old rules ("*." is
// names without an extension, "a?" matches "a", "name.*" matches "name").
enum : char32_t { kStar = 0x7FFFFFF0, kDosStar, kDosQm, kDosDot };

std::u32string Compile(std::string_view pattern)
{
    std::u32string p = FoldName(pattern);
    // "*.*" means every name, including names with no dot, so it must not go through the token
    // rules below.
    if (p == U"*.*")
        return {kStar};
    std::u32string out;
    for (std::size_t i = 0; i < p.size(); ++i) {
        char32_t c = p[i];
        char32_t next = i + 1 < p.size() ? p[i + 1] : 0;
        if (c == U'*')
            out.push_back(next == U'.' ? kDosStar : kStar);
        else if (c == U'?')
            out.push_back(kDosQm);
        else if (c == U'.' && (next == U'?' || next == U'*' || i + 1 == p.size()))
            out.push_back(kDosDot);
        else
            out.push_back(c);
    }
    return out;
}

// Matches the whole pattern against the whole name by recursion over a pair of positions. memo_
// holds -1 for a pair not yet tried, else 0 or 1, so each pair is computed once; without it,
// several stars would retry the same tails over and over. The strings are held by reference and
// must outlive the object.
class Matcher {
public:
    Matcher(const std::u32string& p, const std::u32string& n)
        : p_(p), n_(n), memo_((p.size() + 1) * (n.size() + 1), -1)
    {
        lastDot_ = n_.rfind(U'.');
    }
    bool Run() { return At(0, 0); }

private:
    bool At(std::size_t pi, std::size_t ni)
    {
        signed char& m = memo_[pi * (n_.size() + 1) + ni];
        if (m < 0)
            m = Compute(pi, ni) ? 1 : 0;
        return m == 1;
    }

    bool Compute(std::size_t pi, std::size_t ni)
    {
        if (pi == p_.size())
            return ni == n_.size();
        char32_t t = p_[pi];
        bool atEnd = ni == n_.size();
        switch (t) {
        case kStar:
            return At(pi + 1, ni) || (!atEnd && At(pi, ni + 1));
        case kDosStar:
            // Never swallows the name's last dot.
            return At(pi + 1, ni) || (!atEnd && ni != lastDot_ && At(pi, ni + 1));
        // At a dot or the end '?' matches nothing, so "a?.txt" takes "a.txt"; elsewhere it must
        // use one character, so "a?b" refuses "ab".
        case kDosQm:
            if (atEnd || n_[ni] == U'.')
                return At(pi + 1, ni);
            return At(pi + 1, ni + 1);
        case kDosDot:
            if (atEnd)
                return At(pi + 1, ni);
            return n_[ni] == U'.' && At(pi + 1, ni + 1);
        default:
            return !atEnd && n_[ni] == t && At(pi + 1, ni + 1);
        }
    }

    const std::u32string& p_;
    const std::u32string& n_;
    std::vector<signed char> memo_;
    std::size_t lastDot_;
};

} // namespace

std::u32string FoldName(std::string_view utf8)
{
    std::u32string s = Decode(utf8);
    for (char32_t& c : s)
        c = Upper(c);
    return s;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b)
{
    return FoldName(a) == FoldName(b);
}

bool HasWildcards(std::string_view name)
{
    return name.find_first_of("*?") != std::string_view::npos;
}

bool WildcardMatch(std::string_view pattern, std::string_view name)
{
    // Compiled pattern and folded name are named locals because Matcher keeps only references to
    // them.
    std::u32string p = Compile(pattern);
    std::u32string n = FoldName(name);
    return Matcher(p, n).Run();
}

} // namespace platform::fsi
