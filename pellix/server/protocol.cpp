/*
 * Splits a line into words at spaces and tabs; blanks at either end make no empty words, and null
 * gives an empty list.
 */
#include "pellix/server/protocol.h"

namespace pellix {

std::vector<STRING> Words(const char* line)
{
    std::vector<STRING> words;
    if (!line)
        return words;
    const char* p = line;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            break;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t')
            ++p;
        words.emplace_back(start, static_cast<std::size_t>(p - start));
    }
    return words;
}

} // namespace pellix
