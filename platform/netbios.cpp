/*
 * Answers Netbios commands from a list of adapter addresses. Netbios fetches that list through
 * NetworkAdapters on each call with a non-null block, so an adapter number is just a position in
 * the list of that moment. NetworkAdapters calls a replacement function when one is set and
 * otherwise scans /sys/class/net. The replacement is the state shared between calls, kept under a
 * mutex.
 */
#include "platform/netbios.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <string>

namespace platform {

namespace {

std::mutex sourceLock;
std::function<std::vector<MacAddress>()> source;

// The interfaces of /sys/class/net with a hardware address other than zero, by index.
std::vector<MacAddress> SystemAdapters()
{
    std::vector<std::pair<int, MacAddress>> found;
    DIR* folder = ::opendir("/sys/class/net");
    if (!folder)
        return {};
    while (dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::ifstream addressFile("/sys/class/net/" + name + "/address");
        std::ifstream indexFile("/sys/class/net/" + name + "/ifindex");
        std::string text;
        int index = 0;
        unsigned b[6];
        // An entry lacking an index or six hex numbers is left out; b is wholly set only when
        // sscanf returns 6.
        if (!std::getline(addressFile, text) || !(indexFile >> index) ||
            std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) != 6)
            continue;
        MacAddress address;
        for (int i = 0; i < 6; ++i)
            address[i] = static_cast<std::uint8_t>(b[i]);
        if (std::any_of(address.begin(), address.end(), [](std::uint8_t v) { return v != 0; }))
            found.emplace_back(index, address);
    }
    ::closedir(folder);
    // readdir promises no order, and adapter numbers come from positions in this list, so sorting
    // by ifindex keeps them steady.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& c) { return a.first < c.first; });
    std::vector<MacAddress> adapters;
    for (const auto& f : found)
        adapters.push_back(f.second);
    return adapters;
}

} // namespace

std::vector<MacAddress> NetworkAdapters()
{
    std::function<std::vector<MacAddress>()> current;
    {
        std::lock_guard g(sourceLock);
        // The copy is called after the lock is released, so a source may itself call
        // SetNetworkAdapterSource without deadlock.
        current = source;
    }
    return current ? current() : SystemAdapters();
}

void SetNetworkAdapterSource(std::function<std::vector<MacAddress>()> newSource)
{
    std::lock_guard g(sourceLock);
    source = std::move(newSource);
}

std::uint8_t Netbios(NCB* ncb)
{
    if (!ncb)
        return NRC_ILLCMD;
    const std::vector<MacAddress> adapters = NetworkAdapters();
    std::uint8_t result = NRC_GOODRET;
    switch (ncb->ncb_command) {
    case NCBENUM: {
        // Capped at 254 so that the count fits its byte; two adapters need a 3-byte buffer, filled
        // with 2, 0, 1.
        const std::size_t count = std::min<std::size_t>(adapters.size(), MAX_LANA);
        if (!ncb->ncb_buffer || ncb->ncb_length < count + 1) {
            result = NRC_BUFLEN;
            break;
        }
        ncb->ncb_buffer[0] = static_cast<std::uint8_t>(count);
        for (std::size_t i = 0; i < count; ++i)
            ncb->ncb_buffer[i + 1] = static_cast<std::uint8_t>(i);
        break;
    }
    case NCBRESET:
        if (ncb->ncb_lana_num >= adapters.size())
            result = NRC_BRIDGE;
        break;
    case NCBASTAT:
        if (ncb->ncb_lana_num >= adapters.size())
            result = NRC_BRIDGE;
        else if (!ncb->ncb_buffer || ncb->ncb_length < 60)
            result = NRC_BUFLEN;
        else {
            // Clears all ncb_length bytes, not just 60, so nothing the caller had there remains
            // behind the address.
            std::memset(ncb->ncb_buffer, 0, ncb->ncb_length);
            std::memcpy(ncb->ncb_buffer, adapters[ncb->ncb_lana_num].data(), 6);
        }
        break;
    default:
        result = NRC_ILLCMD;
    }
    ncb->ncb_retcode = result;
    return result;
}

} // namespace platform
