// The string members the exchange program carries beyond the others' set: lower
// case, the line-fed text of a list, a key's value in a list, and a quoting join.
#include "rvl/rvstr.h"

#include "platform/codepage.h"

#include <cctype>
#include <cstring>
#include <strings.h>

RVStr& RVStr::ToLower()
{
    // Lead and trail byte are passed over together because a trail byte can have the value of a
    // capital letter, and changing it would make another character. A lead byte just before the
    // terminator counts as a single byte, so the walk cannot run past the end.
    for (char* p = text_; *p; ++p) {
        if (platform::IsLeadByte(static_cast<unsigned char>(*p)) && p[1]) {
            ++p;
            continue;
        }
        if (*p >= 'A' && *p <= 'Z')
            *p = static_cast<char>(*p - 'A' + 'a');
    }
    return *this;
}

const char* RVStrs::Text()
{
    // The size starts at 1 for the terminator: entries "ab" and "c" need 1 + 3 + 2 = 6 bytes.
    std::size_t size = 1;
    for (int i = 0; i < count_; ++i)
        size += std::strlen(slots_[i].get()) + 1;
    // The buffer is zero-filled, which supplies the terminator. Resetting frees the previous
    // joined text, so a pointer from an earlier call ends here.
    joined_.reset(new char[size]());
    char* p = joined_.get();
    for (int i = 0; i < count_; ++i) {
        const std::size_t length = std::strlen(slots_[i].get());
        std::memcpy(p, slots_[i].get(), length);
        p += length;
        *p++ = '\n';
    }
    return joined_.get();
}

char* RVStrs::Value(const char* key) const
{
    if (!key)
        return nullptr;
    const std::size_t n = std::strlen(key);
    // Two passes over the whole list let an exact match further down win: for key "ab" in "AB=1",
    // "ab=2" the result is "2".
    for (bool exact : {true, false})
        for (int i = 0; i < count_; ++i) {
            char* entry = slots_[i].get();
            bool same = exact ? std::strncmp(entry, key, n) == 0 : strncasecmp(entry, key, n) == 0;
            if (same && entry[n] == '=')
                return entry + n + 1;
        }
    return nullptr;
}

namespace {

// Whether a text holds the character, stepping over double-byte characters.
bool Holds(const char* text, char c)
{
    for (const char* p = text; *p; ++p) {
        if (*p == c)
            return true;
        if (platform::IsLeadByte(static_cast<unsigned char>(*p)) && p[1])
            ++p;
    }
    return false;
}

} // namespace

const char* RVTokens::Join(char separator)
{
    work_.clear();
    for (int i = 0; i < Count(); ++i) {
        const char* token = Item(i);
        if (i > 0)
            work_ += separator;
        if (!Holds(token, separator)) {
            work_ += token;
        } else if (separator == '"') {
            work_ += '"';
            // Token a"b comes out as "a""b".
            for (const char* p = token; *p; ++p)
                work_.append(*p == '"' ? 2 : 1, *p);
            work_ += '"';
        } else {
            work_ += '"';
            work_ += token;
            work_ += '"';
        }
    }
    if (separator == '\n')
        work_ += '\n';
    return work_.c_str();
}
