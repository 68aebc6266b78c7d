/*
 * Makes text fit into one list field by overwriting bytes in place, so the result is as long as
 * the text up to its first NUL.
 */
#include "pellix/server/fields.h"

#include "pellix/server/dbcs.h"

#include <cstring>

namespace pellix {

STRING FieldText(const std::string& text, const char* extraSeparators)
{
    STRING out(text.c_str());   // a NUL ends the text, as everywhere else
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (IsLeadByte(c)) {
            unsigned char trail = i + 1 < out.size() ? static_cast<unsigned char>(out[i + 1]) : 0;
            if (trail >= 0x40 && trail != 0x7F) {
                ++i;
                continue;
            }
            // Only the lead byte is replaced; the loop then judges the next byte on its own, so a
            // lead byte before "1" gives "-1".
            out[i] = '-';
            continue;
        }
        if (c < 32 || c == 0x7F || c == '|' || (c && std::strchr(extraSeparators, static_cast<char>(c))))
            out[i] = '-';
    }
    return out;
}

} // namespace pellix
