#pragma once
// The class library's text types. All text is ANSI bytes of the system code page;
// every walk steps over a double-byte character as a whole.
#include "rvl/rvsys.h"

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Changes path normalisation and the path length limit; off at start.
inline std::atomic<bool> NextVersionMode{false};

// A growable string with its own lock. Short texts live in the object itself.
class RVStr {
public:
    enum : unsigned { InlineCapacity = 260, FormatBufferSize = 8192 };

    RVStr();
    RVStr(const RVStr& other);
    RVStr(const char* text);
    RVStr(const std::string& text);
    RVStr(const char16_t* wideText);
    explicit RVStr(int size);   // empty, with a buffer of at least size bytes
    ~RVStr();
    RVStr& operator=(const RVStr& other) { return Assign(other); }
    RVStr& operator=(const char* text) { return Assign(text); }

    RVStr& Assign(const char* text);
    RVStr& Assign(const RVStr& other);
    RVStr& Assign(const std::string& text) { return AssignN(text.data(), text.size()); }
    RVStr& AssignN(const char* text, std::size_t n);
    // A wide text converted to the ANSI code page (null: empty).
    RVStr& Assign(const char16_t* wideText);
    RVStr& Append(const char* text);
    RVStr& Append(const RVStr& other) { return Append(other.CStr()); }
    RVStr& Append(const std::string& text) { return Append(text.c_str()); }
    RVStr& AppendChar(char c);
    RVStr Concat(const char* text) const;
    static RVStr Concat(const RVStr& a, const RVStr& b) { return a.Concat(b.CStr()); }
    // printf-style; a result longer than 8191 bytes is cut on a character boundary.
    RVStr& Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    RVStr& FormatV(const char* format, va_list args);
    void Clear(unsigned n = 0);
    void Reserve(unsigned n);
    bool SetMinCapacity(unsigned n);
    bool SetIgnoreCase(bool on);
    bool SetPathMode(bool on);
    bool IgnoreCase() const { return ignoreCase_; }
    bool PathMode() const { return pathMode_; }
    // n = 0: removes blanks (the full-width one too) at both ends; n > 0: cuts the text
    // to at most n bytes without splitting a double-byte character.
    RVStr& Trim(unsigned n = 0);
    // Lower-cases the single-byte letters in place; double-byte characters stay.
    RVStr& ToLower();

    // Each byte b becomes two characters of the suite's 64-character alphabet (at
    // b & 63 and b >> 2); Decode reverses it and leaves the text unchanged when it is
    // not such a text. False for an empty text.
    bool Encode();
    bool Decode();

    // Removes count bytes from index on without ever splitting a double-byte
    // character: an index on a trail byte starts at its lead byte, and a character
    // the count ends inside goes whole. True when anything was removed.
    bool Delete(int index, int count);
    // Replaces the first place where the text continues with find, scanning by
    // characters; false when there is none or the text is empty.
    bool Replace(const char* find, const char* replacement, bool ignoreCase = false);
    bool ReplaceNoCase(const char* find, const char* replacement) { return Replace(find, replacement, true); }
    // Expands the "%NAME%" environment references; false for an empty text or when
    // the expansion fails.
    bool ExpandEnvironment();
    // A wide copy of the text, owned by the string and replaced on the next call.
    const char16_t* Wide();

    bool IsEmpty() const { return text_[0] == '\0'; }
    unsigned Length() const;
    unsigned Capacity() const { return capacity_; }
    const char* CStr() const { return text_; }
    char* Buffer() { return text_; }
    std::string Str() const { return std::string(text_); }
    // Byte i (i equal to the length gives the terminator); an empty text beyond.
    const char* At(unsigned i) const;
    // Copies at most size - 1 bytes, cut on a character boundary, and always
    // terminates (size > 0); size INT_MAX or more copies without a bound.
    char* CopyTo(char* buffer, std::size_t size) const;

    bool Equals(const RVStr& other) const { return Equals(other.CStr()); }
    bool Equals(const char* text) const;
    bool NotEquals(const RVStr& other) const { return !Equals(other); }
    bool NotEquals(const char* text) const { return !Equals(text); }
    // A forms-layer string: an empty one equals only an empty string; otherwise as
    // the other forms compare.
    bool Equals(const std::string& text) const;
    bool operator==(const RVStr& other) const { return Equals(other); }
    bool operator==(const char* text) const { return Equals(text); }

protected:
    // RVPath normalises and checks the text in place through these.
    void Allocate(unsigned n);
    void Grow(unsigned n);
    void Release();

    char inline_[InlineCapacity];
    platform::CriticalSection lock_;
    char* text_;
    unsigned capacity_ = InlineCapacity;
    unsigned minCapacity_ = InlineCapacity;
    bool ignoreCase_ = false;
    bool pathMode_ = false;
    std::unique_ptr<char[]> heap_;
    std::u16string wide_;
};

// Byte-wise order, so that strings can key an ordered map.
bool operator<(const RVStr& a, const RVStr& b);

// A list of heap copies of texts, with a joined multi-string form.
class RVStrs {
public:
    RVStrs();
    explicit RVStrs(const char* text);
    RVStrs(const RVStrs& other);
    ~RVStrs();
    RVStrs& operator=(const RVStrs& other) { return Assign(other); }

    int Count() const { return count_; }
    char* Item(int i) const;
    char* Last() const { return Item(count_ - 1); }
    char* operator[](int i) const { return Item(i); }

    RVStrs& Add(const char* text);
    RVStrs& Add(const std::string& text) { return Add(text.c_str()); }
    // Appends unless an equal entry exists; true when added.
    bool AddUnique(const char* text);
    bool AddUniqueNoCase(const char* text);
    // Formats into an 8192-byte buffer (a faulty format adds an error text instead)
    // and appends it; the new entry, null when nothing was added.
    char* AddF(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Clears the list and adds each string of a block of wide strings (each ended
    // by a NUL, the block by an empty one) in the ANSI code page; the count.
    int AssignWideMulti(const char16_t* block);
    // Every entry and a line feed; false when the file cannot be written.
    bool SaveToFile(const char* path) const;
    // Inserts a copy before entry i (an index outside the list appends); the new
    // entry, null when nothing was added.
    char* Insert(int i, const char* text);
    // The first entry equal to the text, or null.
    char* Find(const char* text, bool ignoreCase = false) const;
    int IndexOf(const char* text, bool ignoreCase = false) const;
    char* Set(int i, const char* text);
    bool Delete(int i);
    bool Remove(const char* text, bool ignoreCase = false);
    bool Swap(int i, int j);
    void Unique(bool ignoreCase = false);
    bool Clear();
    RVStrs& Assign(const RVStrs& other);
    RVStrs& Assign(const char* text);
    RVStrs& AddAll(const RVStrs& other);
    unsigned TotalLength() const;
    // The entries joined with a separator between them.
    RVStr Join(const char* separator) const;
    // Every entry followed by a line feed, in the list's joined buffer.
    const char* Text();
    // The value of the entry "key=value": an entry that begins with the key as written
    // first, else one that begins with it in other letter case; null when none.
    char* Value(const char* key) const;

    // The non-empty entries, each followed by a NUL, and a final NUL; owned by the list.
    const char* MultiString();
    // Writes the joined form into a buffer of *size bytes. *size receives the size
    // needed (1 + each entry's length + 1); when that does not fit nothing is written
    // (a given buffer is zero-filled). Without a size nothing is written (null).
    char* GetMultiString(char* buffer, int* size) const;
    int SetMultiString(const char* block);
    int AddLines(const char* text);
    bool LoadFromFile(const char* path);

protected:
    bool Grow();
    bool AddIfMissing(const char* text, bool ignoreCase);
    static bool Same(const char* a, const char* b, bool ignoreCase);

    RVCriticalSection lock_;
    int capacity_ = 0;
    int count_ = 0;
    std::unique_ptr<std::unique_ptr<char[]>[]> slots_;
    std::unique_ptr<char[]> joined_;
};

// An RVStrs filled by splitting a text.
class RVTokens : public RVStrs {
public:
    RVTokens() = default;
    RVTokens(const char* text, const char* separators) { Split(text, separators); }
    RVTokens(const char* text, char separator) { Split(text, separator); }

    // " " splits into words with double-quote grouping, "\n" into lines, any other
    // set at runs of its characters.
    int Split(const char* text, const char* separators);
    // A separator character; 0 reads the text as a double-NUL-terminated block.
    int Split(const char* text, char separator);
    char* Token(int i) const { return Item(i); }
    char* Find(const char* text) const { return RVStrs::Find(text, true); }
    char* FindNumber(long value, int base) const;
    // The tokens joined at the separator, a token that holds it quoted (a double quote
    // as separator doubles the quotes inside), in the tokens' own work buffer; a line
    // feed as separator also ends the text.
    const char* Join(char separator);

private:
    std::string work_;
};

// Normalises a path in place: see the cpp file for the rules of each mode.
char* RVNormalizePath(char* text);
// A normalised copy of a path of at most 259 bytes; false, and out empty, for a
// longer one (a cut path would name another file).
bool RVNormalizedPath(const char* path, std::string& out);
// When the text after the last "." is "exe" in any letter case it becomes ext, so
// that the program's own path names the file of that kind beside the program.
void RVReplaceExeExtension(std::string& path, const char* ext);
char* RVStrCopyN(char* dst, const char* src, int size);
const char* RVMemFind(const void* buffer, int length, const void* pattern, int patternLength);
char* RVToHalfWidthCopy(const char* src, char* dst);
char* RVToHalfWidth(char* text);
// dst (and the text of RVToFullWidth) must hold twice the source length plus one.
char* RVToFullWidthCopy(const char* src, char* dst);
char* RVToFullWidth(char* text);
char* RVWideToAnsi(char* dst, const char16_t* wideText, int size);
// The first place, by characters, where the text continues with the pattern
// ignoring case; null when none or without a text.
const char* RVFindTextNoCase(const char* text, const char* pattern);
// Exchanges two texts; with a size below INT_MAX each side is cut to size - 1 bytes.
void RVSwapStrings(char* a, char* b, int size);
// The first ch in the wide text (0: its end); null when absent.
const char16_t* RVWideFindChar(const char16_t* text, char16_t ch);
