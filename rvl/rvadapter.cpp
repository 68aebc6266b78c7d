// The network adapters' addresses, as the own server reports its computer to the name
// service.
#include "rvl/rvnet.h"

#include "platform/netbios.h"

#include <cstdio>
#include <cstring>

// The buffer comes back as a count byte followed by the adapter numbers; a failed call counts as
// no adapters.
int RVNetAdapterCount()
{
    std::uint8_t lanas[platform::MAX_LANA + 1] = {};
    platform::NCB ncb;
    ncb.ncb_command = platform::NCBENUM;
    ncb.ncb_buffer = lanas;
    ncb.ncb_length = sizeof lanas;
    return platform::Netbios(&ncb) == platform::NRC_GOODRET ? lanas[0] : 0;
}

RVStr RVMacAddress(int adapter)
{
    // -1 picks the first adapter whose address does not begin with the dial-up bytes, by calling
    // this method again with each index in turn.
    if (adapter == -1) {
        // The dial-up adapter's address begins with the bytes of "DEST".
        for (int i = 0; i < RVNetAdapterCount(); ++i) {
            RVStr address = RVMacAddress(i);
            if (std::strncmp(address.CStr(), "44-45-53-54", 11) != 0)
                return address;
        }
        return RVStr();
    }
    if (adapter < 0 || adapter >= RVNetAdapterCount())
        return RVStr();
    // The adapter is reset before its status is asked; the || below keeps that order and skips the
    // query when the reset fails.
    platform::NCB reset;
    reset.ncb_command = platform::NCBRESET;
    reset.ncb_lana_num = static_cast<std::uint8_t>(adapter);
    std::uint8_t status[600] = {};
    platform::NCB ask;
    ask.ncb_command = platform::NCBASTAT;
    ask.ncb_lana_num = static_cast<std::uint8_t>(adapter);
    // The name field takes 16 bytes: a star padded with spaces means the local adapter.
    std::memcpy(ask.ncb_callname, "*               ", 16);
    ask.ncb_buffer = status;
    ask.ncb_length = sizeof status;
    if (platform::Netbios(&reset) != platform::NRC_GOODRET || platform::Netbios(&ask) != platform::NRC_GOODRET)
        return RVStr();
    RVStr text;
    text.Format("%02X-%02X-%02X-%02X-%02X-%02X", status[0], status[1], status[2], status[3], status[4], status[5]);
    return text;
}
