// A datagram of the media information protocol from any computer: the input is the
// 384 bytes (shorter ones are padded with zeros). Its strings are read, its numbers
// taken, it must write back as it came, and strings are added to what it holds.
#include "mediainfo/mismessage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::uint8_t wire[MISMessage::WireSize] = {};
    std::copy(data, data + std::min<std::size_t>(size, sizeof wire), wire);
    MISMessage message;
    message.FromBytes(wire);
    const int count = message.GetCount();
    for (int n = 0; n <= count && n < MISMessage::DataSize; ++n)
        MISNumber(message.GetString(n));
    message.IsReply();
    message.IsBroadcast();

    std::uint8_t back[MISMessage::WireSize];
    message.ToBytes(back);
    if (!std::equal(wire, wire + sizeof wire, back))
        std::abort();

    MISMessage grown = message;
    grown.AddString("ITEM");
    grown.AddNumber(4294967295u);
    grown.AddPair("Name", std::string(300, 'x'));
    if (grown.GetCount() < count)
        std::abort();
    return 0;
}
