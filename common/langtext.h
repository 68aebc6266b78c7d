#pragma once
// Numbered language texts: the file beside the program, found and loaded on the
// first request, the "$" macros, and the scratch ring that every text helper of the
// application services takes short-lived buffers from.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

// A zeroed slot of n bytes from the process-wide 128 KiB ring. It stays valid until
// the ring comes round again: use it at once or copy it.
char* ScratchAlloc(std::size_t n);

constexpr int kLangTextCount = 4096;

// Reads the language file at a Windows path and builds the index; null when the
// file cannot be opened (every text is empty afterwards).
const char* const* LoadLangFile(const char* path);
// Text number n, macros expanded; empty for n out of range or without a file.
const char* LangText(int n);
// Text n without macro expansion.
const char* LangTextRaw(int n);

// True when the chosen language is exactly "SOE".
extern bool EnglishTexts;

// The macro values $P $M $C $D $E $V $X (up to 259 bytes each).
void SetLangMacro(char letter, const char* value);
const char* LangMacro(char letter);

// The start-up's macro values: E text 14, C text 15, V text 16, D text 17 and, when D
// is not empty, X text 19, P as V and M as D.
void SetStartupMacros();

// Searches and loads the language file now when none is loaded; true when loaded.
// A failed search is remembered: the caller refuses to start (see LangFailedPath).
bool LoadLanguage();
bool LangLoaded();
// The last path tried by a failed search, empty otherwise.
std::string LangFailedPath();
// Forgets the catalogue, the macros and the remembered failure (tests, language reload).
void ResetLanguage();

// The program's own path in Windows form, ending in ".EXE" when the file has no
// extension; SetProgramPath overrides it (tests, or a program that knows better).
std::string ProgramPath();
void SetProgramPath(const std::string& winPath);

// Formatting with a language text as printf format. The text is used as a format only
// when its conversions fit the arguments given; otherwise it is shown as it stands.
namespace langfmt {
enum class Arg : char { Int32 = 'i', Int64 = 'l', Double = 'd', String = 's', Pointer = 'p' };

template <class T>
constexpr Arg Classify()
{
    using U = std::decay_t<T>;
    if constexpr (std::is_same_v<U, char*> || std::is_same_v<U, const char*>)
        return Arg::String;
    else if constexpr (std::is_pointer_v<U> || std::is_null_pointer_v<U>)
        return Arg::Pointer;
    else if constexpr (std::is_floating_point_v<U>)
        return Arg::Double;
    else if constexpr (std::is_enum_v<U>)
        return sizeof(U) > 4 ? Arg::Int64 : Arg::Int32;
    else {
        static_assert(std::is_integral_v<U>, "LangTextF takes numbers, C strings and pointers");
        return sizeof(U) > 4 ? Arg::Int64 : Arg::Int32;
    }
}

// True when every conversion of format takes the next argument of the kinds given
// ("%n" never fits).
bool FormatFits(const char* format, const Arg* kinds, std::size_t count);
// Formats into a 4096-byte scratch slot.
const char* FormatSlot(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* VFormatSlot(const char* format, std::va_list args) __attribute__((format(printf, 1, 0)));
const char* PlainSlot(const char* text);
} // namespace langfmt

template <class... A>
const char* LangTextF(int n, A... args)
{
    const char* format = LangText(n);
    constexpr std::size_t count = sizeof...(A);
    const langfmt::Arg kinds[count + 1] = {langfmt::Classify<A>()..., langfmt::Arg::Int32};
    if (!langfmt::FormatFits(format, kinds, count))
        return langfmt::PlainSlot(format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    return langfmt::FormatSlot(format, args...);
#pragma GCC diagnostic pop
}
