#pragma once
// NetBIOS as the suite uses it: the list of network adapters (NCBENUM), an adapter's
// reset (NCBRESET) and its status, whose first six bytes are the adapter's address
// (NCBASTAT). The adapters are the computer's network interfaces that have a
// hardware address, in the order the system numbers them.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

enum : std::uint8_t {
    NCBENUM = 0x37,
    NCBRESET = 0x32,
    NCBASTAT = 0x33,
    NRC_GOODRET = 0x00,
    NRC_BUFLEN = 0x01,
    NRC_ILLCMD = 0x03,
    NRC_BRIDGE = 0x23,
    MAX_LANA = 254,
};

// The network control block, with the fields the suite fills.
struct NCB {
    std::uint8_t ncb_command = 0;
    std::uint8_t ncb_retcode = 0;
    std::uint8_t ncb_lana_num = 0;
    char ncb_callname[16] = {};
    std::uint8_t* ncb_buffer = nullptr;
    std::uint16_t ncb_length = 0;
};

// NCBENUM fills ncb_buffer with a LANA_ENUM: the count, then one number per adapter.
// NCBASTAT fills it with the adapter's status (at least 60 bytes), the address first.
std::uint8_t Netbios(NCB* ncb);

using MacAddress = std::array<std::uint8_t, 6>;
// The adapters' addresses as the system reports them; tests put their own in place
// (an empty function restores the system's).
std::vector<MacAddress> NetworkAdapters();
void SetNetworkAdapterSource(std::function<std::vector<MacAddress>()> source);

} // namespace platform
