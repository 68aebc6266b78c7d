// The emulated drive's command dispatch on a loaded disc: the input is a string of
// requests sent one after another, recording included, on a fresh blank disc (first
// byte even) or a closed data disc (odd). Each request is one byte (its low nibble the
// command block's length less one, its high nibble tenths of a second that pass
// before it), the command block, the transfer length (two bytes, little-endian) and as
// much of the outgoing data as the input still holds.
#include "fuzz_support.h"

#include "driver/state.h"
#include "driver/testport.h"
#include "driver/trace.h"
#include "platform/clock.h"
#include "virtual/Vdcls.h"
#include "virtual/format/image_disc.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

namespace {

constexpr std::int32_t kBlankBlocks = 4000;
constexpr std::int32_t kDataBlocks = 24;

std::string MakeDisc(bool blank)
{
    using namespace halverd::fuzz;
    const std::string folder = Scratch() + "/Drive";
    Remove(folder);
    if (blank) {
        RVQuarn disc;
        disc.Create(Scratch(), "Drive", kBlankBlocks);
        return folder;
    }
    std::vector<std::uint8_t> bytes = ImageDiscHeader("Drive", kDataBlocks).Bytes();
    for (std::int32_t b = 0; b < kDataBlocks * 2048; ++b)
        bytes.push_back(static_cast<std::uint8_t>(b * 7 + (b >> 11)));
    WriteInput("Drive/" + std::string(DISCINFO_QMR), bytes.data(), bytes.size());
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    platform::ScopedManualClock clock;
    driver::DriverState state;
    driver::SetErrorOutput([](const char*, std::size_t) {});
    driver::TestPort port;
    if (!port.LoadDisc(MakeDisc((data[0] & 1) == 0)))
        return 0;
    std::size_t at = 1;
    while (at < size) {
        const std::uint8_t head = data[at++];
        const std::size_t cdbLength = (head & 0x0F) + 1u;
        clock->Advance(500u * (head >> 5));
        if (size - at < cdbLength + 2)
            break;
        std::vector<std::uint8_t> cdb(data + at, data + at + cdbLength);
        at += cdbLength;
        const std::size_t transfer = data[at] | data[at + 1] << 8;
        at += 2;
        driver::ScsiRequest request(std::move(cdb), transfer);
        const std::size_t given = (head & 0x10) ? std::min(transfer, size - at) : 0;
        std::copy(data + at, data + at + given, request.Data.begin());
        at += given;
        port.Execute(request);
    }
    return 0;
}
