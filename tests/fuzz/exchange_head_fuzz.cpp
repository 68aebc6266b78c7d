// A request of the exchange protocol as the server takes it apart: its head line's
// words and version, the "key=value" lines it looks up, and every line read as the
// user and data records and the token lists that requests and lists are made of.
#include "pellix/server/addressees.h"
#include "pellix/server/datalist.h"
#include "pellix/server/names.h"
#include "pellix/server/protocol.h"
#include "pellix/server/pstring.h"
#include "pellix/server/strings.h"
#include "pellix/server/users.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > static_cast<std::size_t>(pellix::kMaxRequest))
        return 0;
    // What a receive hands on: text up to its first NUL.
    const std::string text(reinterpret_cast<const char*>(data), size);
    STRINGS lines;
    lines.SetText(text.c_str());
    std::vector<STRING> words = pellix::Words(lines.Count() ? lines[0].c_str() : "");
    if (words.size() >= 2)
        VersionNumber(words[1].c_str());
    for (const char* key : {"Name", "Password", "Alias", "BinaryNumber", "To", "FileName", "Size", "Comment", "Index"}) {
        STRING value = lines.Get(key);
        value.ToUpper();
        value.ToLower();
        ToDecimal(value.c_str());
    }
    TOS addressees;
    addressees.Set(lines.Get("To").c_str());
    for (std::size_t i = 0; i < lines.Count(); ++i) {
        const char* line = lines[i].c_str();
        PELLIXU user(line);
        user.ToLine();
        PELLIXD item(line);
        item.ToLine();
        item.ToListLine();
        TOKENS tokens(line, '|');
        tokens.Value("Name");
        STRINGS parts(line, ',');
    }
    return 0;
}
