// CD-TEXT from outside: the packs of a drive's READ TOC reply, or a CD-TEXT file a user
// gives (INI sections or tab-separated lines). The first byte chooses: below 0x80 it
// is the disc's track count and the rest the reply; otherwise the rest is the file.
// What was read is then checked, normalised and built back into packs.
#include "fuzz_support.h"

#include "disc/cdtext.h"

#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace halverd::fuzz;
    if (size < 1)
        return 0;
    CDTEXT text;
    bool read = false;
    if (data[0] < 0x80) {
        const int tracks = data[0];
        std::vector<bool> dataTracks(static_cast<std::size_t>(tracks));
        for (int i = 0; i < tracks; i += 3)
            dataTracks[static_cast<std::size_t>(i)] = true;
        std::unique_ptr<std::uint8_t[]> reply(new std::uint8_t[size - 1]);
        std::copy(data + 1, data + size, reply.get());
        read = text.ReadFromReply(reply.get(), static_cast<int>(size - 1), tracks, dataTracks);
    } else {
        read = text.LoadFromFile(Win(WriteInput("text.ini", data + 1, size - 1)).c_str());
    }
    if (!read)
        return 0;
    text.Validate(text.TrackCount());
    CDTEXT copy(text);
    copy.TrimTexts();
    copy.Normalize();
    std::vector<std::uint8_t> packs(CDTEXT_READ_BUFFER);
    int room = CDTEXT_READ_BUFFER;
    copy.BuildPacks(packs.data(), &room);
    copy.GetPacks();
    return 0;
}
