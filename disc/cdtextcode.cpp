/*
 * Converts text between the system code page and the character codes a CD-TEXT block can declare.
 * ISO 8859-1 and ASCII go through UTF-16, one byte for each unit; Shift-JIS goes through UTF-8,
 * except on a Japanese system, where the bytes are already in that code and are copied. The
 * lossless flag is what the encodable test and the widening decide on, so a conversion step that
 * substitutes a character has to clear it.
 */
#include "disc/cdtextcode.h"

#include "platform/codepage.h"

namespace {

// Unicode's first 256 code points equal ISO 8859-1, so a unit up to 0xFF is simply narrowed:
// U+00E9 becomes byte 0xE9. A character outside the 16-bit range arrives as two units and yields
// two question marks.
std::string ToLatin1(std::string_view text, bool* lossless)
{
    bool whole = true;
    const std::u16string wide = platform::AnsiToUtf16(text, 0, &whole);
    std::string out;
    out.reserve(wide.size());
    for (char16_t c : wide) {
        if (c > 0xFF) {
            whole = false;
            c = u'?';
        }
        out.push_back(static_cast<char>(c));
    }
    if (lossless)
        *lossless = whole;
    return out;
}

std::string FromLatin1(std::string_view bytes)
{
    std::u16string wide;
    wide.reserve(bytes.size());
    // Going through unsigned char stops sign extension where char is signed: byte 0xE9 must give
    // U+00E9, not U+FFE9.
    for (char c : bytes)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return platform::Utf16ToAnsi(wide);
}

} // namespace

std::string CdTextEncode(std::string_view text, std::uint8_t code, bool* lossless)
{
    switch (code) {
    case CDTEXT_CODE_LATIN1:
        return ToLatin1(text, lossless);
    case CDTEXT_CODE_ASCII: {
        std::string out = ToLatin1(text, lossless);
        // Accented letters survive the ISO 8859-1 step and are replaced here. The flag is only
        // ever lowered, so a loss already reported by ToLatin1 stands.
        for (char& c : out)
            if (static_cast<unsigned char>(c) > 0x7F) {
                c = '?';
                if (lossless)
                    *lossless = false;
            }
        return out;
    }
    case CDTEXT_CODE_MSJIS:
        if (platform::SystemCodePage() == platform::CP_JAPANESE) {
            if (lossless)
                *lossless = true;
            return std::string(text);
        }
        return platform::Utf8ToAnsi(platform::AnsiToUtf8(text), platform::CP_JAPANESE, lossless);
    default:
        if (lossless)
            *lossless = true;
        return std::string(text);
    }
}

std::string CdTextDecode(std::string_view bytes, std::uint8_t code)
{
    switch (code) {
    case CDTEXT_CODE_LATIN1:
    case CDTEXT_CODE_ASCII:   // bytes above 0x7F of a careless writer read as ISO 8859-1
        return FromLatin1(bytes);
    case CDTEXT_CODE_MSJIS:
        if (platform::SystemCodePage() == platform::CP_JAPANESE)
            return std::string(bytes);
        return platform::Utf8ToAnsi(platform::AnsiToUtf8(bytes, platform::CP_JAPANESE));
    default:
        return std::string(bytes);
    }
}

bool CdTextEncodable(std::string_view text, bool japanese)
{
    bool lossless = true;
    CdTextEncode(text, japanese ? CDTEXT_CODE_MSJIS : CDTEXT_CODE_LATIN1, &lossless);
    return lossless;
}

std::string CdTextFullWidth(std::string_view text)
{
    if (platform::SystemCodePage() == platform::CP_JAPANESE)
        return platform::ToFullWidth(text);
    bool lossless = true;
    const std::string sjis = CdTextEncode(text, CDTEXT_CODE_MSJIS, &lossless);
    // A text the Japanese code cannot hold is left for the typing check to refuse.
    if (!lossless)
        return std::string(text);
    const std::string wide = platform::ToFullWidth(sjis, platform::CP_JAPANESE);
    // The widened text may hold characters the system code page lacks; the input is then returned
    // unwidened.
    const std::string back = platform::Utf8ToAnsi(platform::AnsiToUtf8(wide, platform::CP_JAPANESE), 0, &lossless);
    return lossless ? back : std::string(text);
}
