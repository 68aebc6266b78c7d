#pragma once
// The locked line list and the fixed-size splitter of the exchange texts.
#include "pellix/server/key.h"
#include "pellix/server/pstring.h"

#include <cstdint>
#include <memory>
#include <vector>

class STRINGS {
public:
    STRINGS() = default;
    // Lines of a text: at the separator, or with 0 at line feed (else at blank).
    STRINGS(const char* text, char separator = 0);
    STRINGS(const STRINGS& other);
    STRINGS& operator=(const STRINGS& other);

    STRINGS& Clear();
    STRINGS& SetText(const char* text);
    STRINGS& Split(const char* text, char separator);
    STRINGS& Split(const STRING& text, char separator) { return Split(text.c_str(), separator); }
    STRINGS& Addf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    STRING Get(const char* name);

    std::size_t size() const { return lines_.size(); }
    std::size_t Count() const { return lines_.size(); }
    STRING& operator[](std::size_t i) { return lines_[i]; }
    const STRING& operator[](std::size_t i) const { return lines_[i]; }

private:
    std::vector<STRING> lines_;
    std::recursive_mutex lock_;
};

class TOKENS {
public:
    static constexpr int kSlots = 64;

    TOKENS();
    TOKENS(const char* text, char separator = 0);
    TOKENS(const TOKENS&) = delete;
    TOKENS& operator=(const TOKENS&) = delete;

    TOKENS& Split(const char* text, char separator = 0);
    // The value behind "key=" (exact key first, then ignoring letter case), or null.
    const char* Value(const char* key) const;

    std::uint32_t Count() const { return count_; }
    // Every one of the 64 slots yields a text; those beyond the count are empty.
    const char* operator[](std::size_t i) const { return i < kSlots ? token_[i] : empty_; }

private:
    std::uint32_t count_ = 0;
    std::unique_ptr<char[]> buffer_;
    const char* token_[kSlots];
    static const char empty_[1];
};
