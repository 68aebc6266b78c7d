/*
 * Walks two byte strings in step and stops at the first difference. A lead byte takes its follower
 * with it as one unit, so case folding touches single bytes alone and a trail byte is never
 * mistaken for a letter.
 */
#include "pellix/server/dbcs.h"

namespace pellix {

namespace {
unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
} // namespace

bool SameTextIgnoreCase(const char* a, const char* b)
{
    if (!a || !b)
        return a == b;
    for (;;) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (IsLeadByte(x)) {
            // Both bytes of a double-byte character compare exactly.
            if (x != y || a[1] != b[1])
                return false;
            // A lead byte directly before the terminator has no partner; stepping by two from here
            // would read beyond both strings.
            if (!a[1])
                return true;
            a += 2;
            b += 2;
            continue;
        }
        if (Lower(x) != Lower(y))
            return false;
        if (!x)
            return true;
        ++a;
        ++b;
    }
}

bool StartsWithIgnoreCase(const char* text, const char* prefix)
{
    if (!text || !prefix)
        return false;
    while (*prefix) {
        unsigned char x = static_cast<unsigned char>(*text), y = static_cast<unsigned char>(*prefix);
        if (IsLeadByte(y)) {
            // x already equals a lead byte when text[1] is read, so that byte is at worst the
            // terminator.
            if (x != y || text[1] != prefix[1])
                return false;
            if (!prefix[1])
                return true;
            text += 2;
            prefix += 2;
            continue;
        }
        if (!x || Lower(x) != Lower(y))
            return false;
        ++text;
        ++prefix;
    }
    return true;
}

} // namespace pellix
