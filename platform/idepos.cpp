/*
 * Finds the INQUIRY bytes for an IDE position by walking class/scsi_device under the configured
 * root, resolving each entry's device link and taking the ATA port from the resolved path. The
 * first matching device that yields any bytes wins. The root is shared state behind a mutex, and
 * the walk uses a copy of it.
 */
#include "platform/idepos.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

namespace platform {

namespace {

std::mutex rootLock;
std::string treeRoot = "/sys";

// The ATA port number from a resolved device path (".../ata2/host1/..."), 0 when none.
int AtaPort(const std::filesystem::path& path)
{
    int port = 0;
    for (const auto& part : path) {
        std::string name = part.string();
        int n = 0;
        char rest = 0;
        // The %c must find nothing left, so ata2 gives 2 while ata2x and ata_port are passed over;
        // if several components match, the last one counts.
        if (name.size() > 3 && name.compare(0, 3, "ata") == 0 && std::sscanf(name.c_str() + 3, "%d%c", &n, &rest) == 1)
            port = n;
    }
    return port;
}

} // namespace

void SetDeviceTreeRoot(const std::string& root)
{
    std::lock_guard g(rootLock);
    treeRoot = root.empty() ? "/sys" : root;
}

std::string DeviceTreeRoot()
{
    std::lock_guard g(rootLock);
    return treeRoot;
}

bool IdePositionInquiry(int position, std::uint8_t* buffer, std::uint32_t length)
{
    namespace fs = std::filesystem;
    if (position < 0 || position > 3 || !buffer)
        return false;
    std::error_code ec;
    fs::path devices = fs::path(DeviceTreeRoot()) / "class" / "scsi_device";
    for (const auto& entry : fs::directory_iterator(devices, ec)) {
        int host = 0, channel = 0, target = 0, lun = 0;
        std::string name = entry.path().filename().string();
        if (std::sscanf(name.c_str(), "%d:%d:%d:%d", &host, &channel, &target, &lun) != 4 || lun != 0 || target > 1)
            continue;
        fs::path device = fs::canonical(entry.path() / "device", ec);
        if (ec)
            continue;
        int port = AtaPort(device);
        // Port 2 with target 1 gives (2 - 1) * 2 + 1 = 3, the secondary slave.
        if (port < 1 || port > 2 || (port - 1) * 2 + target != position)
            continue;
        std::ifstream in(device / "inquiry", std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.empty())
            continue;
        // Data shorter than length leaves the rest zero; longer data is cut.
        std::memset(buffer, 0, length);
        std::memcpy(buffer, bytes.data(), std::min<std::size_t>(bytes.size(), length));
        return true;
    }
    return false;
}

} // namespace platform
