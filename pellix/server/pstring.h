#pragma once
// The exchange program's own text string and its free helpers. Texts are bytes of
// the system code page (Shift-JIS double-byte characters occur); lengths are bytes.
#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <string>

class STRING : public std::string {
public:
    STRING() = default;
    STRING(const char* text) : std::string(text ? text : "") {}
    STRING(const char* text, std::size_t length) : std::string(text, length) {}
    STRING(const std::string& text) : std::string(text) {}
    STRING(std::string&& text) : std::string(std::move(text)) {}
    // The local date and time of a moment as "YYYY-MM-DD hh:mm:ss".
    explicit STRING(std::time_t seconds);

    STRING& Assign(const char* text);
    STRING& printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    STRING& Addf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool IsEmpty() const { return empty() || front() == '\0'; }
    STRING& ToUpper();
    STRING& ToLower();
    STRING& AppendPath(const char* text);
    // The password encoding of the exchange programs (see names.h).
    STRING ToBase64() const;
};

// A file-system path: a STRING that can be joined.
class PATH : public STRING {
public:
    using STRING::STRING;
    PATH() = default;
    PATH(const STRING& text) : STRING(text) {}
    PATH operator+(const char* text) const;
    PATH operator+(const std::string& text) const { return *this + text.c_str(); }
};

// Leading and trailing single-byte white space removed; stops at bytes of 0x80 and up.
STRING Trim(const char* text);
inline STRING Trim(const std::string& text) { return Trim(text.c_str()); }
// Every single-byte "|" turned into "-".
STRING SanitiseField(const char* text);
// A number with automatic base (0x hexadecimal, leading 0 octal); overflow gives 0xFFFFFFFF.
std::uint32_t ToUnsigned(const char* text);
// A decimal number read as atol reads it (0 when there is none), kept to 32 bits.
std::uint32_t ToDecimal(const char* text);

// printf into a text of any length; false (text untouched) when the format faults.
bool FormatText(std::string& out, const char* format, va_list args);
// A log line from a format: the format text itself, cut to 8191 bytes, when it faults.
STRING LogText(const char* format, va_list args);
