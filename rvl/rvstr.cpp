/*
 * Text in the ANSI code page is kept here in two owning forms, a growable buffer and a list of
 * separately allocated strings, with path, search and width helpers beside them. In RVStr, text_
 * points either at the inline buffer or at a heap block; after construction Allocate and Release
 * move it and keep capacity_ in step. Filling a list ends in RVStrs::Add, whether the source is a
 * file, a multi-string block or the tokens of RVTokens. Code that searches, trims or deletes by
 * character walks from the start, since a trail byte can look like an ASCII one.
 */
#include "rvl/rvstr.h"

#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/sysinfo.h"
#include "rvl/rvfile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const char emptyText[1] = {'\0'};
const char formatErrorText[] = "Error: RVStr::Format(const char *,...)";
// Texts and buffers stay below this size, so that lengths never overflow.
constexpr std::size_t maxTextBytes = 0x7FFFFFFF;

// The set is fixed, so the answer does not change with the C locale: the space and the bytes 0x09
// to 0x0D.
bool IsBlank(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsLead(unsigned char c)
{
    return platform::IsLeadByte(c);
}

// 0x81 0x40 is the full-width space of the Japanese code page 932. p[1] is read only after p[0]
// has matched, so a call on the terminating NUL stays inside the text.
bool IsFullWidthSpace(const char* p)
{
    return static_cast<unsigned char>(p[0]) == 0x81 && p[1] == 0x40;
}

unsigned char Lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

// Neither text may be null. A shorter text ends the loop by itself, because its NUL differs from
// the other byte, so testing a alone for the end is enough.
bool EqualNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        if (Lower(static_cast<unsigned char>(*a)) != Lower(static_cast<unsigned char>(*b)))
            return false;
        if (*a == '\0')
            return true;
    }
}

bool Inside(const char* p, const char* buffer, unsigned size)
{
    return p >= buffer && p < buffer + size;
}

// Bytes of the character at p: 2 for a lead byte with its trail byte, else 1.
std::size_t CharBytes(const char* p)
{
    // A lead byte right before the NUL counts as one byte, so a walk by CharBytes cannot step over
    // the end of the text.
    return IsLead(static_cast<unsigned char>(p[0])) && p[1] != '\0' ? 2 : 1;
}

// Does the text at p (on a character boundary) continue with pattern? Only
// single-byte characters compare without case, so a trail byte is never folded; a
// match must end on a character boundary of the text.
bool ContinuesWith(const char* p, const char* pattern, bool ignoreCase)
{
    std::size_t i = 0;
    while (pattern[i] != '\0') {
        // The step comes from the text, not from the pattern. If the pattern ends between the two
        // bytes of a character, its NUL differs from the trail byte and the comparison fails, so i
        // cannot run past the pattern.
        const std::size_t n = CharBytes(p + i);
        if (n == 2 || !ignoreCase) {
            for (std::size_t k = 0; k < n; ++k)
                if (pattern[i + k] != p[i + k])
                    return false;
        } else if (Lower(static_cast<unsigned char>(p[i])) != Lower(static_cast<unsigned char>(pattern[i]))) {
            return false;
        }
        i += n;
    }
    return true;
}

// The match is tried before the end test, so an empty pattern matches at the very start of the
// text.
const char* FindByChars(const char* text, const char* pattern, bool ignoreCase)
{
    for (const char* p = text;; p += CharBytes(p)) {
        if (ContinuesWith(p, pattern, ignoreCase))
            return p;
        if (*p == '\0')
            return nullptr;
    }
}

// 1 gives 256, 256 stays 256 and 257 gives 512. Even maxTextBytes rounds to 0x80000000, which
// still fits in unsigned.
unsigned RoundUp256(std::size_t n)
{
    return static_cast<unsigned>((n + 255) & ~static_cast<std::size_t>(255));
}

} // namespace

// ---- RVStr ----

RVStr::RVStr() : text_(inline_)
{
    std::memset(inline_, 0, sizeof inline_);
}

// The default constructor runs first so that text_ points at this object's own inline_; a
// member-wise copy would point into the other object. Assign then brings over the text and the
// buffer size, but not the minimum capacity or the case and path modes.
RVStr::RVStr(const RVStr& other) : RVStr()
{
    Assign(other);
}

RVStr::RVStr(const char* text) : RVStr()
{
    Assign(text);
}

RVStr::RVStr(const std::string& text) : RVStr()
{
    Assign(text);
}

RVStr::RVStr(const char16_t* wideText) : RVStr()
{
    Assign(wideText);
}

// size counts bytes with the NUL included. Zero and negative sizes leave the inline buffer in use.
RVStr::RVStr(int size) : RVStr()
{
    if (size > 0)
        Allocate(static_cast<unsigned>(std::min<std::size_t>(size, maxTextBytes)));
}

RVStr::~RVStr() = default;

// Ends with an empty, zero-filled buffer, so a caller that needs the old text saves it first, as
// Grow does. The capacity becomes minCapacity_ if n fits in it, else n rounded up: 300, when above
// the minimum, gives 512. The buffer can therefore shrink as well as grow. If the heap has no
// memory, the object stays on the inline buffer, and the caller learns of it only from capacity_.
void RVStr::Allocate(unsigned n)
{
    lock_.Enter();
    unsigned target = minCapacity_;
    if (n > minCapacity_)
        target = RoundUp256(n);
    if (target != capacity_) {
        // The old block goes before the new one is requested, so text_ and capacity_ describe the
        // inline buffer until the new block is in hand. Release enters lock_ a second time, so the
        // lock has to allow re-entry by its holder.
        Release();
        if (target > InlineCapacity) {
            char* block = new (std::nothrow) char[target];
            if (block != nullptr) {
                heap_.reset(block);
                text_ = block;
                capacity_ = target;
            }
        }
    }
    std::memset(text_, 0, capacity_);
    lock_.Leave();
}

// Grows the buffer keeping the text; never shrinks it, so no text is ever cut here.
void RVStr::Grow(unsigned n)
{
    lock_.Enter();
    const unsigned target = std::max(n, minCapacity_);
    if (target > capacity_ && target > InlineCapacity) {
        const std::string saved(text_);
        Allocate(target);
        // Allocate may have fallen back to the inline buffer, so the copy is bounded by the
        // capacity really obtained, less one byte for the NUL.
        const std::size_t keep = std::min<std::size_t>(saved.size(), capacity_ - 1);
        std::memcpy(text_, saved.data(), keep);
        text_[keep] = '\0';
    }
    lock_.Leave();
}

// Leaves the old bytes in the inline buffer and may go below minCapacity_. The callers write the
// text next: Assign sets the first byte, Allocate clears the whole buffer.
void RVStr::Release()
{
    lock_.Enter();
    heap_.reset();
    text_ = inline_;
    capacity_ = InlineCapacity;
    lock_.Leave();
}

// Null empties the text and gives the heap block back. A text of maxTextBytes or more leaves the
// old content as it was, whereas a failed allocation leaves the text empty, because Allocate has
// cleared it by then.
RVStr& RVStr::Assign(const char* text)
{
    if (text == text_)
        return *this;
    if (text == nullptr) {
        Release();
        text_[0] = '\0';
        return *this;
    }
    const std::size_t length = std::strlen(text);
    if (length >= maxTextBytes)
        return *this;
    if (capacity_ < length + 1) {
        // The text cannot lie in our own buffer here: it would fit.
        Allocate(static_cast<unsigned>(length + 1));
        if (capacity_ < length + 1)
            return *this;
    }
    // memmove, because text may point into the middle of our own buffer, as in s.Assign(s.CStr() +
    // 3), where source and target overlap.
    std::memmove(text_, text, length + 1);
    return *this;
}

// Takes over the other's capacity as well as its text, so a larger buffer here can be replaced by
// a smaller one.
RVStr& RVStr::Assign(const RVStr& other)
{
    if (&other == this || other.text_ == text_)
        return *this;
    const std::string text(other.text_);
    Allocate(other.capacity_);
    const std::size_t keep = std::min<std::size_t>(text.size(), capacity_ - 1);
    std::memcpy(text_, text.data(), keep);
    text_[keep] = '\0';
    return *this;
}

// Takes at most n bytes and stops early at a NUL; n counts bytes, not characters. The copy is made
// before Reserve, because text may point into the buffer that Reserve replaces. Null empties the
// text but, unlike in Assign, keeps the buffer.
RVStr& RVStr::AssignN(const char* text, std::size_t n)
{
    if (text == nullptr) {
        text_[0] = '\0';
        return *this;
    }
    n = std::min(n, maxTextBytes - 1);
    const std::string copy(text, strnlen(text, n));
    Reserve(static_cast<unsigned>(n + 1));
    const std::size_t keep = std::min<std::size_t>(copy.size(), capacity_ - 1);
    std::memcpy(text_, copy.data(), keep);
    text_[keep] = '\0';
    return *this;
}

RVStr& RVStr::Assign(const char16_t* wideText)
{
    if (wideText == nullptr)
        return Assign("");
    return Assign(platform::Utf16ToAnsi(wideText));
}

// If the joined text would be too long, or the buffer cannot grow, the new piece is left out whole
// rather than added in part. Length 250 plus 10 needs 261 bytes with the NUL, which Allocate
// rounds up to 512 when that is above the minimum.
RVStr& RVStr::Append(const char* text)
{
    if (text == nullptr)
        return *this;
    lock_.Enter();
    if (IsEmpty()) {
        Assign(text);
    } else {
        const std::size_t length = Length();
        const std::size_t extra = std::strlen(text);
        if (length + extra + 1 < maxTextBytes) {
            // Appending a piece of ourselves: keep it before the buffer moves.
            const std::string copy = Inside(text, text_, capacity_) ? std::string(text) : std::string();
            // The copy matters even when the buffer stays where it is: the first byte written
            // replaces the NUL that ends such a source, so source and target would overlap.
            const char* source = Inside(text, text_, capacity_) ? copy.c_str() : text;
            if (length + extra + 1 > capacity_)
                Grow(static_cast<unsigned>(length + extra + 1));
            if (length + extra + 1 <= capacity_)
                std::memcpy(text_ + length, source, extra + 1);
        }
    }
    lock_.Leave();
    return *this;
}

RVStr& RVStr::AppendChar(char c)
{
    const char text[2] = {c, '\0'};
    return Append(text);
}

RVStr RVStr::Concat(const char* text) const
{
    RVStr result(*this);
    result.Append(text);
    return result;
}

RVStr& RVStr::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
    return *this;
}

// The result is built in a buffer of its own and assigned at the end, so the arguments may point
// into this text, as in s.Format("%s!", s.CStr()). A null format or an error from vsnprintf puts
// formatErrorText into the text.
RVStr& RVStr::FormatV(const char* format, va_list args)
{
    lock_.Enter();
    if (format == nullptr) {
        Assign(formatErrorText);
    } else {
        auto buffer = std::make_unique<char[]>(FormatBufferSize);
        const int written = std::vsnprintf(buffer.get(), FormatBufferSize, format, args);
        if (written < 0) {
            Assign(formatErrorText);
        } else {
            // vsnprintf returns the length the full text would have had, so FormatBufferSize or
            // more means that it was cut. MbcsCutLength then chooses the final end, so that no
            // half of a double-byte character is left there.
            if (static_cast<unsigned>(written) >= FormatBufferSize) {
                const std::size_t cut = platform::MbcsCutLength(buffer.get(), FormatBufferSize - 1);
                buffer[cut] = '\0';
            }
            Assign(buffer.get());
        }
    }
    lock_.Leave();
    return *this;
}

// Besides emptying the text this sets the buffer size anew: Clear(0) takes a grown buffer back to
// the minimum capacity.
void RVStr::Clear(unsigned n)
{
    Allocate(n);
}

void RVStr::Reserve(unsigned n)
{
    if (capacity_ < n)
        Grow(n);
}

// Values below InlineCapacity are raised to it. A lower minimum does not shrink the present
// buffer; it counts from the next Allocate on. The result is false when the memory for n bytes
// could not be had.
bool RVStr::SetMinCapacity(unsigned n)
{
    lock_.Enter();
    minCapacity_ = std::max<unsigned>(n, InlineCapacity);
    Grow(minCapacity_);
    const bool reached = capacity_ >= n;
    lock_.Leave();
    return reached;
}

bool RVStr::SetIgnoreCase(bool on)
{
    lock_.Enter();
    const bool previous = ignoreCase_;
    ignoreCase_ = on;
    lock_.Leave();
    return previous;
}

// Turning the mode on also sets ignoreCase_, and turning it off leaves both that flag and the
// normalized text as they are.
bool RVStr::SetPathMode(bool on)
{
    lock_.Enter();
    const bool previous = pathMode_;
    pathMode_ = on;
    if (on) {
        ignoreCase_ = true;
        // A null Assign drops to the inline buffer whatever the minimum is; this brings the
        // capacity back up to minCapacity_. RVNormalizePath itself needs no extra room, since its
        // result is never longer than its input.
        Grow(InlineCapacity);
        RVNormalizePath(text_);
    }
    lock_.Leave();
    return previous;
}

// Two jobs in one: n above 0 cuts the text to at most n bytes and leaves its blanks alone, while 0
// removes the blanks at both ends.
RVStr& RVStr::Trim(unsigned n)
{
    if (n > 0) {
        text_[platform::MbcsCutLength(text_, n)] = '\0';
        return *this;
    }
    // Front: blanks and full-width spaces, a character at a time.
    std::size_t front = 0;
    for (;;) {
        if (IsBlank(static_cast<unsigned char>(text_[front])))
            front += 1;
        else if (IsFullWidthSpace(text_ + front))
            front += 2;
        else
            break;
    }
    // End: walk the characters so that a trail byte is never taken for a blank or
    // for the second half of a full-width space.
    std::size_t end = front;
    // end moves only past characters that are not blank, so it stops behind the last of them. For
    // "  ab c " front is 2 and end is 6, and the 4 bytes "ab c" move to the start. A text of
    // blanks leaves end equal to front and becomes empty.
    for (std::size_t i = front; text_[i] != '\0';) {
        std::size_t len = 1;
        bool blank = IsBlank(static_cast<unsigned char>(text_[i]));
        if (IsFullWidthSpace(text_ + i)) {
            len = 2;
            blank = true;
        } else if (IsLead(static_cast<unsigned char>(text_[i])) && text_[i + 1] != '\0') {
            len = 2;
        }
        i += len;
        if (!blank)
            end = i;
    }
    std::memmove(text_, text_ + front, end - front);
    text_[end - front] = '\0';
    return *this;
}

unsigned RVStr::Length() const
{
    return static_cast<unsigned>(std::strlen(text_));
}

// An index equal to the length gives the terminating NUL in the buffer; a larger one gives a
// separate empty text, so the result is never null.
const char* RVStr::At(unsigned i) const
{
    return i <= Length() ? text_ + i : emptyText;
}

// A size of INT_MAX or more means that no bound is known, and the text is copied whole. Otherwise
// the part of the buffer behind the text is filled with zeros, so the buffer must really hold size
// bytes even for a short text.
char* RVStr::CopyTo(char* buffer, std::size_t size) const
{
    if (buffer == nullptr)
        return nullptr;
    if (size >= static_cast<std::size_t>(INT_MAX)) {
        std::strcpy(buffer, text_);
        return buffer;
    }
    if (size == 0)
        return buffer;
    const std::size_t keep = platform::MbcsCutLength(text_, size - 1);
    std::memcpy(buffer, text_, keep);
    std::memset(buffer + keep, 0, size - keep);
    return buffer;
}

// Null and "" both equal an empty text. Path mode compares without case even if ignoreCase_ has
// been turned off since.
bool RVStr::Equals(const char* text) const
{
    const bool otherEmpty = text == nullptr || *text == '\0';
    if (IsEmpty())
        return otherEmpty;
    if (text == nullptr)
        return false;
    if (ignoreCase_ || pathMode_)
        return EqualNoCase(text_, text);
    return std::strcmp(text_, text) == 0;
}

bool RVStr::Equals(const std::string& text) const
{
    if (text.find('\0') != std::string::npos)
        return false;   // our text never holds a NUL
    return Equals(text.c_str());
}

// index and count are bytes, widened to whole characters at both ends. With a double-byte
// character before "b", Delete(1, 1) finds start 0, because 0 + 2 is beyond 1; left becomes 1 + 1
// = 2, both bytes go and "b" remains.
bool RVStr::Delete(int index, int count)
{
    lock_.Enter();
    const std::size_t length = std::strlen(text_);
    bool removed = false;
    if (index >= 0 && static_cast<std::size_t>(index) < length && count > 0) {
        // Walk from the start: a byte in the lead range may itself be a trail byte,
        // so only the walk knows where the characters begin.
        std::size_t start = 0;
        while (start + CharBytes(text_ + start) <= static_cast<std::size_t>(index))
            start += CharBytes(text_ + start);
        // The sum is made in long long, because a count near INT_MAX would overflow an int once
        // the widened front is added.
        long long left = count + static_cast<long long>(index - start);
        std::size_t end = start;
        while (left > 0 && text_[end] != '\0') {
            const std::size_t n = CharBytes(text_ + end);
            end += n;
            left -= static_cast<long long>(n);
        }
        std::memmove(text_ + start, text_ + end, length - end + 1);
        removed = end > start;
    }
    lock_.Leave();
    return removed;
}

// Replaces the first match only. The result is put together in a separate string, so find and
// replacement may point into this text; a null replacement removes the match.
bool RVStr::Replace(const char* find, const char* replacement, bool ignoreCase)
{
    if (IsEmpty() || find == nullptr || *find == '\0')
        return false;
    lock_.Enter();
    const char* at = FindByChars(text_, find, ignoreCase);
    if (at != nullptr) {
        std::string result(text_, static_cast<std::size_t>(at - text_));
        result += replacement != nullptr ? replacement : "";
        result += at + std::strlen(find);
        Assign(result);
    }
    lock_.Leave();
    return at != nullptr;
}

// The text changes only on success. needed counts the terminating NUL too, so needed <= size means
// that the whole result is in the buffer; a larger value becomes the size of the next try, and 0
// reports an error.
bool RVStr::ExpandEnvironment()
{
    if (IsEmpty())
        return false;
    lock_.Enter();
    const std::string source(text_);
    std::uint32_t size = std::max<std::uint32_t>(capacity_, 256);
    std::string buffer;
    bool expanded = false;
    // The environment may change between the two calls: grow until it fits.
    for (int attempt = 0; attempt < 8; ++attempt) {
        buffer.assign(size, '\0');
        const std::uint32_t needed = platform::ExpandEnvironmentStrings(source.c_str(), buffer.data(), size);
        if (needed == 0 || needed >= maxTextBytes)
            break;
        if (needed <= size) {
            Assign(buffer.c_str());
            expanded = true;
            break;
        }
        size = needed;
    }
    lock_.Leave();
    return expanded;
}

// The pointer belongs to wide_: it holds until the next call of Wide or the end of the object, and
// it does not follow later changes of the text.
const char16_t* RVStr::Wide()
{
    lock_.Enter();
    wide_ = platform::AnsiToUtf16(text_);
    const char16_t* wide = wide_.c_str();
    lock_.Leave();
    return wide;
}

// Orders by bytes and ignores the case and path modes, so two texts that Equals takes as the same
// can still order apart. A rule that read the modes of one side would make the order depend on
// which object stands on the left.
bool operator<(const RVStr& a, const RVStr& b)
{
    return std::strcmp(a.CStr(), b.CStr()) < 0;
}

// ---- RVStrs ----

RVStrs::RVStrs() = default;

RVStrs::RVStrs(const char* text)
{
    Add(text);
}

RVStrs::RVStrs(const RVStrs& other)
{
    Assign(other);
}

RVStrs::~RVStrs()
{
    Clear();
}

// Null for an index out of range, which lets Find pass on the -1 of IndexOf unchecked. The list
// keeps ownership of the entry.
char* RVStrs::Item(int i) const
{
    return i >= 0 && i < count_ ? slots_[i].get() : nullptr;
}

// capacity_ is raised only after the resize has succeeded, so that it never promises slots that
// are not there.
bool RVStrs::Grow()
{
    if (capacity_ > INT_MAX - 1024)
        return false;
    if (!RVResizeSlots(slots_, count_, capacity_ + 1024))
        return false;
    capacity_ += 1024;
    return true;
}

// Stores a copy of its own. A null text or lack of memory adds nothing and is not reported, so
// callers that need to know compare count_ before and after, as AddIfMissing, AddF and Insert do.
RVStrs& RVStrs::Add(const char* text)
{
    if (count_ >= capacity_ && !Grow())
        return *this;
    if (text == nullptr)
        return *this;
    const std::size_t length = std::strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy == nullptr)
        return *this;
    std::memcpy(copy, text, length + 1);
    slots_[count_++].reset(copy);
    return *this;
}

bool RVStrs::AddUnique(const char* text)
{
    return AddIfMissing(text, false);
}

bool RVStrs::AddUniqueNoCase(const char* text)
{
    return AddIfMissing(text, true);
}

bool RVStrs::AddIfMissing(const char* text, bool ignoreCase)
{
    if (text == nullptr || Find(text, ignoreCase))
        return false;
    const int before = count_;
    Add(text);
    return count_ > before;
}

// The text is built in a fixed buffer and cut there if it is longer. The pointer returned leads to
// the list's own copy, not to that buffer, and is null when Add stored nothing.
char* RVStrs::AddF(const char* format, ...)
{
    char buffer[RVStr::FormatBufferSize];
    int written = -1;
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        written = std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
    }
    if (written < 0)
        std::snprintf(buffer, sizeof buffer, "%s", "Error: RVStrs::Addf(const char *, ...);");
    else if (static_cast<std::size_t>(written) >= sizeof buffer)
        buffer[platform::MbcsCutLength(buffer, sizeof buffer - 1)] = '\0';
    const int before = count_;
    Add(buffer);
    return count_ > before ? Last() : nullptr;
}

// The block is a run of NUL-terminated texts closed by an empty one. For "a" and "bc" the steps
// are 2 and 3 units, and the next unit is the closing NUL.
int RVStrs::AssignWideMulti(const char16_t* block)
{
    Clear();
    if (block == nullptr)
        return 0;
    while (*block != u'\0') {
        const std::u16string_view text(block);
        Add(platform::Utf16ToAnsi(text));
        block += text.size() + 1;
    }
    return count_;
}

bool RVStrs::SaveToFile(const char* path) const
{
    RVFile file;
    if (!file.Open(path, "wt"))
        return false;
    bool written = true;
    for (int i = 0; i < count_ && written; ++i) {
        const std::string line = std::string(slots_[i].get()) + "\n";
        written = file.Write(line.data(), static_cast<DWORD>(line.size()));
    }
    // Close stands first so that it runs even after a failed write; its own failure makes the
    // whole save fail.
    return file.Close() && written;
}

// Adds at the end, then rotates the new slot into place: A B C with X inserted at 1 is first A B C
// X, then A X B C. An index out of range leaves the entry at the end. Only the slots move, not the
// strings.
char* RVStrs::Insert(int i, const char* text)
{
    if (text == nullptr)
        return nullptr;
    const int before = count_;
    Add(text);
    if (count_ == before)
        return nullptr;
    if (i < 0 || i >= before)
        return Last();
    std::rotate(slots_.get() + i, slots_.get() + before, slots_.get() + count_);
    return Item(i);
}

char* RVStrs::Find(const char* text, bool ignoreCase) const
{
    return Item(IndexOf(text, ignoreCase));
}

int RVStrs::IndexOf(const char* text, bool ignoreCase) const
{
    if (text == nullptr)
        return -1;
    for (int i = 0; i < count_; ++i)
        if (Same(slots_[i].get(), text, ignoreCase))
            return i;
    return -1;
}

// The block is reused when the new text is no longer than the present one. The comparison knows
// only the present length, not the size of the block: after "abcdef" has become "abc", setting
// "abcde" allocates again. Pointers to the old entry end when a new block is made.
char* RVStrs::Set(int i, const char* text)
{
    char* entry = Item(i);
    if (entry == nullptr || text == nullptr)
        return nullptr;
    const std::size_t length = std::strlen(text);
    if (length > std::strlen(entry)) {
        char* copy = new (std::nothrow) char[length + 1];
        if (copy == nullptr)
            return nullptr;
        std::memcpy(copy, text, length + 1);
        slots_[i].reset(copy);
        return copy;
    }
    // memmove, because text may be a part of the entry itself.
    std::memmove(entry, text, length + 1);
    return entry;
}

bool RVStrs::Delete(int i)
{
    if (i < 0 || i >= count_)
        return false;
    // RVDeleteSlot receives the count from before the removal. Remove and Unique rely on the
    // entries behind i moving down by one place.
    RVDeleteSlot(slots_, count_--, i);
    return true;
}

// After a deletion i stays, because the next entry has taken that place. When text is itself an
// entry, equal entries before it go as well, but the search ends there.
bool RVStrs::Remove(const char* text, bool ignoreCase)
{
    if (text == nullptr)
        return false;
    bool removed = false;
    for (int i = 0; i < count_;) {
        if (slots_[i].get() == text) {
            // The text itself goes away with the entry: stop comparing against it.
            Delete(i);
            return true;
        }
        if (Same(slots_[i].get(), text, ignoreCase)) {
            Delete(i);
            removed = true;
        } else {
            ++i;
        }
    }
    return removed;
}

bool RVStrs::Swap(int i, int j)
{
    if (i < 0 || i >= count_ || j < 0 || j >= count_)
        return false;
    std::swap(slots_[i], slots_[j]);
    return true;
}

// Keeps the first of several equal entries. Each entry is compared with those behind it, so the
// time grows with the square of the count.
void RVStrs::Unique(bool ignoreCase)
{
    for (int i = 0; i < count_; ++i)
        for (int j = i + 1; j < count_;) {
            if (Same(slots_[i].get(), slots_[j].get(), ignoreCase))
                Delete(j);
            else
                ++j;
        }
}

// Also frees the block handed out by MultiString, so pointers to it and to the entries end here.
// With capacity_ at 0 the next Add goes through Grow first.
bool RVStrs::Clear()
{
    RVAutoLock guard(lock_);
    slots_.reset();
    joined_.reset();
    capacity_ = 0;
    count_ = 0;
    return true;
}

RVStrs& RVStrs::Assign(const RVStrs& other)
{
    if (&other == this)
        return *this;
    Clear();
    return AddAll(other);
}

// Null gives an empty list, while "" gives a list with one empty entry.
RVStrs& RVStrs::Assign(const char* text)
{
    // The text may be one of our own entries.
    const std::string copy = text ? text : "";
    Clear();
    if (text != nullptr)
        Add(copy.c_str());
    return *this;
}

RVStrs& RVStrs::AddAll(const RVStrs& other)
{
    // The count is read once because other may be this list: each Add would otherwise move the end
    // and the loop would not finish.
    const int n = other.count_;
    for (int i = 0; i < n; ++i)
        Add(other.Item(i));
    return *this;
}

unsigned RVStrs::TotalLength() const
{
    std::size_t total = 0;
    for (int i = 0; i < count_; ++i)
        total += std::strlen(slots_[i].get());
    return static_cast<unsigned>(total);
}

RVStr RVStrs::Join(const char* separator) const
{
    std::string joined;
    for (int i = 0; i < count_; ++i) {
        if (i > 0 && separator != nullptr)
            joined += separator;
        joined += slots_[i].get();
    }
    return RVStr(joined);
}

// Empty entries are left out, because an empty text is what ends the block. For "a", "" and "bc"
// the size is 2 + 2 + 1 + 3 = 8, of which 5 bytes are copied; the block starts zero-filled, and
// that supplies the closing NULs. The list owns the block, which holds until the next call or
// Clear.
const char* RVStrs::MultiString()
{
    std::size_t size = 2;   // the final NUL, and a second one so that even an empty block ends twice
    for (int i = 0; i < count_; ++i)
        size += std::strlen(slots_[i].get()) + 1;
    joined_.reset(new (std::nothrow) char[size]());
    if (!joined_)
        return nullptr;
    char* p = joined_.get();
    for (int i = 0; i < count_; ++i) {
        const std::size_t length = std::strlen(slots_[i].get());
        if (length == 0)
            continue;
        std::memcpy(p, slots_[i].get(), length + 1);
        p += length + 1;
    }
    return joined_.get();
}

// size goes in as the room in bytes and comes out as the room needed; for "a" and "bc" that is 1 +
// 2 + 3 = 6. If 4 was passed, the buffer is only zeroed and size becomes 6. The buffer is returned
// in that case too, so a caller sees the shortfall only by size having grown. Empty entries are
// counted but not written.
char* RVStrs::GetMultiString(char* buffer, int* size) const
{
    std::size_t needed = 1;
    for (int i = 0; i < count_; ++i)
        needed += std::strlen(slots_[i].get()) + 1;
    if (size == nullptr)
        return nullptr;   // no bound known: write nothing
    if (needed > static_cast<std::size_t>(INT_MAX)) {
        *size = INT_MAX;
        return nullptr;
    }
    if (*size < static_cast<int>(needed)) {
        if (buffer != nullptr && *size > 0)
            std::memset(buffer, 0, *size);
        *size = static_cast<int>(needed);
        return buffer;
    }
    *size = static_cast<int>(needed);
    if (buffer == nullptr)
        return nullptr;
    char* p = buffer;
    for (int i = 0; i < count_; ++i) {
        const std::size_t length = std::strlen(slots_[i].get());
        if (length == 0)
            continue;
        std::memcpy(p, slots_[i].get(), length + 1);
        p += length + 1;
    }
    *p = '\0';
    return buffer;
}

// The block must not be the one MultiString returned for this same list, since Clear frees it
// before it is read.
int RVStrs::SetMultiString(const char* block)
{
    Clear();
    if (block == nullptr)
        return 0;
    while (*block != '\0') {
        Add(block);
        block += std::strlen(block) + 1;
    }
    return count_;
}

// A line feed ends a line and takes a carriage return before it along; lone carriage returns split
// only what lies behind the last line feed. So "a\rb" gives two entries, but "a\rb\n" gives one. A
// line end at the very end adds no empty entry. The result is the count of the whole list.
int RVStrs::AddLines(const char* text)
{
    if (text == nullptr)
        return count_;
    const std::string copy(text);
    std::size_t start = 0;
    while (start < copy.size()) {
        const std::size_t lf = copy.find('\n', start);
        if (lf != std::string::npos) {
            std::size_t end = lf;
            if (end > start && copy[end - 1] == '\r')
                --end;
            Add(copy.substr(start, end - start));
            start = lf + 1;
            continue;
        }
        const std::size_t cr = copy.find('\r', start);
        if (cr == std::string::npos)
            break;
        Add(copy.substr(start, cr - start));
        start = cr + 1;
    }
    if (start < copy.size())
        Add(copy.substr(start));
    return count_;
}

// The list is emptied even if the file cannot be opened. fgets delivers at most 8191 bytes at a
// time, so a longer line, its line feed included, becomes several entries.
bool RVStrs::LoadFromFile(const char* path)
{
    Clear();
    std::string host;
    if (path == nullptr || !platform::WinToHostPath(path, host))
        return false;
    std::FILE* file = std::fopen(host.c_str(), "r");
    if (file == nullptr)
        return false;
    auto buffer = std::make_unique<char[]>(8192);
    while (std::fgets(buffer.get(), 8192, file) != nullptr) {
        std::size_t length = std::strlen(buffer.get());
        if (length > 0 && buffer[length - 1] == '\n') {
            buffer[--length] = '\0';
            if (length > 0 && buffer[length - 1] == '\r')
                buffer[--length] = '\0';
        }
        Add(buffer.get());
    }
    std::fclose(file);
    return true;
}

bool RVStrs::Same(const char* a, const char* b, bool ignoreCase)
{
    return ignoreCase ? EqualNoCase(a, b) : std::strcmp(a, b) == 0;
}

// ---- RVTokens ----

namespace {

// Words separated by white space; a word opened by a lone double quote runs to the
// next double quote, and two double quotes stand for one.
std::vector<std::string> SplitWords(const std::string& s)
{
    std::vector<std::string> words;
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        while (i < n && IsBlank(static_cast<unsigned char>(s[i])))
            ++i;
        if (i >= n)
            break;
        bool quoted = false;
        // A doubled quote at the start does not open a quoted word; the loop below turns it into
        // one literal quote.
        if (s[i] == '"' && (i + 1 >= n || s[i + 1] != '"')) {
            quoted = true;
            ++i;
        }
        std::string word;
        while (i < n) {
            const auto c = static_cast<unsigned char>(s[i]);
            // Both bytes are taken together, so that a trail byte is never tested as a quote or a
            // blank.
            if (IsLead(c) && i + 1 < n) {
                word.append(s, i, 2);
                i += 2;
                continue;
            }
            // A lone quote ends an unquoted word too and is used up: ab"cd gives ab and cd, while
            // x "b c" y gives x, b c and y.
            if (c == '"') {
                if (i + 1 < n && s[i + 1] == '"') {
                    word += '"';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            if (!quoted && IsBlank(c)) {
                ++i;
                break;
            }
            word += static_cast<char>(c);
            ++i;
        }
        // Only a lone opening quote at the very end makes an empty word.
        if (!word.empty())
            words.push_back(std::move(word));
    }
    return words;
}

std::vector<std::string> SplitLines(const std::string& s)
{
    // Empty lines are kept, a final line feed adds no further line, and a lone carriage return
    // stays in its line.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = s.find('\n', start);
        if (lf == std::string::npos)
            break;
        std::size_t end = lf;
        if (end > start && s[end - 1] == '\r')
            --end;
        lines.push_back(s.substr(start, end - start));
        start = lf + 1;
    }
    if (start < s.size())
        lines.push_back(s.substr(start));
    return lines;
}

} // namespace

// The separators " " and "\n" choose a mode of their own; with more characters, such as " \t", the
// string is a set for TokenizeMbcs. The text must not be an entry of this object, because Clear
// frees those before the copy is made.
int RVTokens::Split(const char* text, const char* separators)
{
    Clear();
    if (text == nullptr || *text == '\0')
        return 0;
    const std::string copy(text);
    const std::string seps = separators ? separators : "";
    std::vector<std::string> tokens;
    if (seps == " ")
        tokens = SplitWords(copy);
    else if (seps == "\n")
        tokens = SplitLines(copy);
    else
        tokens = platform::TokenizeMbcs(copy, seps);
    for (const std::string& token : tokens)
        Add(token);
    return Count();
}

// A NUL cannot stand in a set that is itself a C string, so the text is then read as a
// multi-string block and must end with an empty text.
int RVTokens::Split(const char* text, char separator)
{
    if (separator == '\0')
        return SetMultiString(text);
    const char set[2] = {separator, '\0'};
    return Split(text, set);
}

// A base that strtol does not accept finds nothing. Empty tokens are skipped, since strtol would
// read them as 0. It stops at the first character that does not fit, so "12px" matches 12.
char* RVTokens::FindNumber(long value, int base) const
{
    if (base != 0 && (base < 2 || base > 36))
        return nullptr;
    for (int i = 0; i < Count(); ++i) {
        char* token = Item(i);
        if (*token != '\0' && std::strtol(token, nullptr, base) == value)
            return token;
    }
    return nullptr;
}

// ---- free helpers ----

// Off: leading blanks go, backslash runs collapse (a leading "\\" stays), tabs and
// line feeds go. On: also "/" becomes "\", blanks around each backslash and at the
// end go. Both: a final backslash goes unless it ends a drive root or "\\".
char* RVNormalizePath(char* text)
{
    if (text == nullptr || *text == '\0')
        return text;
    // Read once, so that a single call keeps to one set of rules even if the mode is switched
    // meanwhile.
    const bool next = NextVersionMode.load();
    std::string s(text);
    std::size_t front = 0;
    while (front < s.size() && IsBlank(static_cast<unsigned char>(s[front])))
        ++front;
    s.erase(0, front);

    auto leadAt = [&s](std::size_t i) {
        return i + 1 < s.size() && IsLead(static_cast<unsigned char>(s[i]));
    };
    if (next)
        for (std::size_t i = 0; i < s.size(); i += leadAt(i) ? 2 : 1)
            if (s[i] == '/')
                s[i] = '\\';

    // The first character is never changed (so a leading "\\" stays); when it is a
    // double-byte one the walk starts after it.
    std::size_t i = s.empty() ? 0 : (leadAt(0) ? 2 : 1);
    while (i < s.size()) {
        if (leadAt(i)) {
            i += 2;
            continue;
        }
        const char c = s[i];
        if (!next) {
            if (c == '\\' && i + 1 < s.size() && s[i + 1] == '\\') {
                s.erase(i, 1);
                continue;
            }
            if (c == '\t' || c == '\n') {
                s.erase(i, 1);
                continue;
            }
            ++i;
            continue;
        }
        if (c == '\\') {
            std::size_t j = i + 1;
            while (j < s.size() && (s[j] == '\\' || IsBlank(static_cast<unsigned char>(s[j]))))
                ++j;
            s.erase(i + 1, j - i - 1);
            std::size_t k = i;
            while (k > 0 && IsBlank(static_cast<unsigned char>(s[k - 1])))
                --k;
            s.erase(k, i - k);
            i = k + 1;
            continue;
        }
        if (c == '\t' || c == '\n') {
            s.erase(i, 1);
            continue;
        }
        ++i;
    }

    if (next)
        while (!s.empty() && IsBlank(static_cast<unsigned char>(s.back())))
            s.pop_back();

    if (s.size() > 2 && s.back() == '\\') {
        // Walk to the last character, so that the trail byte 0x5C of a double-byte
        // character is not taken for a backslash.
        std::size_t last = 0, before = 0;
        for (std::size_t p = 0; p < s.size(); p += leadAt(p) ? 2 : 1) {
            before = last;
            last = p;
        }
        // For "C:\" last is 2 and before is 1, where the colon stands, so the backslash stays;
        // "C:\dir\" gives 6 and 5 and loses it. A last character of two bytes starts at size - 2
        // and fails the first test.
        if (last == s.size() - 1 && !(before == last - 1 && s[before] == ':'))
            s.pop_back();
    }
    std::memcpy(text, s.c_str(), s.size() + 1);
    return text;
}

// The order is fixed for good: encoded texts are stored in files other computers read.
const char encodeAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/";

// Each byte becomes two characters, one for its low six bits and one for its high six, so the text
// doubles in length. 'A' is 65: 65 & 63 is 1 and gives '1', 65 >> 2 is 16 and gives 'G'.
bool RVStr::Encode()
{
    if (IsEmpty())
        return false;
    std::string out;
    for (const char* p = text_; *p != '\0'; ++p) {
        const unsigned char b = static_cast<unsigned char>(*p);
        out += encodeAlphabet[b & 63];
        out += encodeAlphabet[b >> 2];
    }
    Assign(out);
    return true;
}

// Reverses Encode pair by pair: "1G" gives 1 | (16 << 2) = 65, which is 'A'; the middle bits come
// from both characters and agree. The text is replaced only after every pair has been read, so an
// odd length or a foreign character leaves it as it was.
bool RVStr::Decode()
{
    const std::size_t length = std::strlen(text_);
    if (length == 0 || length % 2 != 0)
        return false;
    std::string out;
    for (std::size_t i = 0; i < length; i += 2) {
        const char* a = std::strchr(encodeAlphabet, text_[i]);
        const char* b = std::strchr(encodeAlphabet, text_[i + 1]);
        if (a == nullptr || b == nullptr)
            return false;
        out += static_cast<char>((a - encodeAlphabet) | ((b - encodeAlphabet) << 2));
    }
    Assign(out);
    return true;
}

// Null counts as success with an empty result. A path must fit in 260 bytes with its NUL, the
// Windows MAX_PATH; a longer one returns false and leaves out empty. The path must not point into
// out, which is cleared first.
bool RVNormalizedPath(const char* path, std::string& out)
{
    out.clear();
    if (path == nullptr)
        return true;
    const std::size_t length = std::strlen(path);
    if (length >= 260)
        return false;
    char buffer[260];
    std::memcpy(buffer, path, length + 1);
    out = RVNormalizePath(buffer);
    return true;
}

// ext comes without a dot: "app.EXE" with "ini" becomes "app.ini". Any other ending, or no dot at
// all, leaves the path alone.
void RVReplaceExeExtension(std::string& path, const char* ext)
{
    const std::size_t dot = path.rfind('.');
    if (dot != std::string::npos && EqualNoCase(path.c_str() + dot + 1, "exe"))
        path.replace(dot + 1, std::string::npos, ext);
}

// strncpy fills the rest with zeros, so dst must hold size bytes even for a short source. The cut
// counts bytes, not characters. A size of 0 or less writes nothing.
char* RVStrCopyN(char* dst, const char* src, int size)
{
    if (dst == nullptr || size <= 0)
        return dst;
    if (src == nullptr)
        src = emptyText;
    std::strncpy(dst, src, static_cast<std::size_t>(size) - 1);
    dst[size - 1] = '\0';
    return dst;
}

// Compares raw bytes, so the buffer may hold NULs. A negative patternLength means that the pattern
// is a C string to be measured here; an empty pattern matches at the start.
const char* RVMemFind(const void* buffer, int length, const void* pattern, int patternLength)
{
    if (buffer == nullptr || pattern == nullptr || length < 0)
        return nullptr;
    if (patternLength < 0 || patternLength > INT_MAX - 1)
        patternLength = static_cast<int>(std::strlen(static_cast<const char*>(pattern)));
    const char* base = static_cast<const char*>(buffer);
    for (int pos = 0; pos + patternLength <= length; ++pos)
        if (std::memcmp(base + pos, pattern, patternLength) == 0)
            return base + pos;
    return nullptr;
}

namespace {

using WidthFn = std::string (*)(std::string_view, unsigned);

// dst comes without a size, so the caller must provide room for the converted text and its NUL.
// The full-width form can take two bytes where the source has one, and that holds for the in-place
// calls too.
char* WidthCopy(WidthFn convert, const char* src, char* dst)
{
    if (dst == nullptr)
        return nullptr;
    const std::string converted = convert(src ? src : "", 0);
    std::memcpy(dst, converted.c_str(), converted.size() + 1);
    return dst;
}

// In place, through a temporary copy.
char* WidthInPlace(WidthFn convert, char* text)
{
    if (text == nullptr)
        return nullptr;
    const std::string copy(text);
    return WidthCopy(convert, copy.c_str(), text);
}

} // namespace

char* RVToHalfWidthCopy(const char* src, char* dst)
{
    return WidthCopy(platform::ToHalfWidth, src, dst);
}

char* RVToHalfWidth(char* text)
{
    return WidthInPlace(platform::ToHalfWidth, text);
}

char* RVToFullWidthCopy(const char* src, char* dst)
{
    return WidthCopy(platform::ToFullWidth, src, dst);
}

char* RVToFullWidth(char* text)
{
    return WidthInPlace(platform::ToFullWidth, text);
}

char* RVWideToAnsi(char* dst, const char16_t* wideText, int size)
{
    const std::string ansi = wideText ? platform::Utf16ToAnsi(wideText) : std::string();
    return RVStrCopyN(dst, ansi.c_str(), size);
}

const char* RVFindTextNoCase(const char* text, const char* pattern)
{
    if (text == nullptr || pattern == nullptr)
        return nullptr;
    return FindByChars(text, pattern, true);
}

// Below INT_MAX, size is the room in each of the two buffers, and both texts are cut to it;
// INT_MAX means no bound, and then each buffer must have room for the other's text. The two must
// not overlap.
void RVSwapStrings(char* a, char* b, int size)
{
    if (a == nullptr || b == nullptr || a == b)
        return;
    const std::string saved(a);
    if (size < INT_MAX) {
        RVStrCopyN(a, b, size);
        RVStrCopyN(b, saved.c_str(), size);
        return;
    }
    std::memmove(a, b, std::strlen(b) + 1);
    std::memcpy(b, saved.c_str(), saved.size() + 1);
}

// ch is compared before the end test, so a search for NUL returns the terminator instead of null.
const char16_t* RVWideFindChar(const char16_t* text, char16_t ch)
{
    if (text == nullptr)
        return nullptr;
    for (;; ++text) {
        if (*text == ch)
            return text;
        if (*text == u'\0')
            return nullptr;
    }
}
