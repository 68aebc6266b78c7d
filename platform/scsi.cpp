#include "platform/scsi.h"

#include <algorithm>
#include <map>

#include "platform/roots.h"
#include "platform/scsi_client.h"
#include "platform/scsi_sg.h"

namespace platform::scsi {

namespace {

constexpr int kMaxAdapter = 7;

std::mutex& StateLock()
{
    static std::mutex lock;
    return lock;
}

// Letters assigned by address; the rest follow the default rule.
std::map<int, char>& AssignedLetters()
{
    static std::map<int, char> letters;
    return letters;
}

std::vector<Backend*>* installed = nullptr;

std::vector<Backend*> DefaultBackends()
{
    static SgBackend sg("/sys", "/dev");
    static AdapterClient adapter;
    return {&sg, &adapter};
}

std::string Field(const std::array<std::uint8_t, kInquirySize>& inquiry, std::size_t from, std::size_t count)
{
    std::string text;
    for (std::size_t i = from; i < from + count; ++i)
        text += static_cast<char>(inquiry[i]);
    return text;
}

void GiveLetters(std::vector<Device>& devices)
{
    std::map<int, char> assigned;
    {
        std::lock_guard g(StateLock());
        assigned = AssignedLetters();
    }
    bool taken[26] = {};
    taken['C' - 'A'] = taken['Z' - 'A'] = true;   // the system drive and the host root
    for (auto& d : devices) {
        auto it = assigned.find(d.Address());
        if (it != assigned.end() && it->second >= 'A' && it->second <= 'Z') {
            d.letter = it->second;
            taken[it->second - 'A'] = true;
        }
    }
    char next = 'D';
    for (auto& d : devices) {
        if (d.letter || (d.inquiry[0] & 0x1F) != 5)
            continue;
        while (next <= 'Y' && taken[next - 'A'])
            ++next;
        if (next > 'Y')
            break;
        d.letter = next;
        taken[next - 'A'] = true;
    }
}

} // namespace

std::string Device::Vendor() const { return Field(inquiry, 8, 8); }
std::string Device::Product() const { return Field(inquiry, 16, 16); }

std::vector<Backend*> Backends()
{
    std::lock_guard g(StateLock());
    if (installed)
        return *installed;
    return DefaultBackends();
}

ScopedBackends::ScopedBackends(std::vector<Backend*> backends)
{
    std::lock_guard g(StateLock());
    delete installed;
    installed = new std::vector<Backend*>(std::move(backends));
}

ScopedBackends::~ScopedBackends()
{
    std::lock_guard g(StateLock());
    delete installed;
    installed = nullptr;
    AssignedLetters().clear();
}

std::vector<Device> Devices()
{
    std::vector<Device> devices;
    struct Real { BackendDevice dev; Backend* backend; };
    std::vector<Real> real;
    std::vector<Backend*> adapters;
    for (Backend* b : Backends()) {
        if (b->OwnAdapter()) {
            adapters.push_back(b);
            continue;
        }
        for (auto& d : b->List())
            real.push_back({d, b});
    }
    // Ties between back-ends keep the back-end order, so every process agrees.
    std::stable_sort(real.begin(), real.end(),
                     [](const Real& a, const Real& b) { return a.dev.sortKey < b.dev.sortKey; });
    int highest = -1;
    for (std::size_t k = 0; k < real.size(); ++k) {
        Device d;
        if (k < 4) {
            d.adapter = static_cast<int>(k / 2);
            d.target = static_cast<int>(k % 2);
        } else {
            d.adapter = 2 + static_cast<int>((k - 4) / 8);
            d.target = static_cast<int>((k - 4) % 8);
        }
        if (d.adapter > kMaxAdapter)
            break;
        d.backend = real[k].backend;
        d.key = real[k].dev.key;
        d.inquiry = real[k].dev.inquiry;
        highest = std::max(highest, d.adapter);
        devices.push_back(d);
    }
    int next = std::max(2, highest + 1);
    for (Backend* b : adapters) {
        auto listed = b->List();
        if (listed.empty())
            continue;
        if (next > kMaxAdapter)
            break;
        for (auto& bd : listed) {
            if (bd.target > 7 || bd.lun > 7)
                continue;
            Device d;
            d.adapter = next;
            d.target = bd.target;
            d.lun = bd.lun;
            d.backend = b;
            d.key = bd.key;
            d.inquiry = bd.inquiry;
            devices.push_back(d);
        }
        ++next;
    }
    std::sort(devices.begin(), devices.end(),
              [](const Device& a, const Device& b) { return a.Address() < b.Address(); });
    GiveLetters(devices);
    return devices;
}

bool FindDevice(int address, Device& out)
{
    for (auto& d : Devices()) {
        if (d.Address() == (address & 0xFFF)) {
            out = d;
            return true;
        }
    }
    return false;
}

bool FindDeviceByLetter(char letter, Device& out)
{
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    for (auto& d : Devices()) {
        if (d.letter && d.letter == letter) {
            out = d;
            return true;
        }
    }
    return false;
}

int AdapterCount()
{
    int count = 0;
    for (auto& d : Devices())
        count = std::max(count, d.adapter + 1);
    return count;
}

std::string AdapterIdentifier(int adapter)
{
    for (auto& d : Devices()) {
        if (d.adapter != adapter)
            continue;
        if (d.backend->OwnAdapter())
            return d.backend->Identifier().substr(0, 16);
        // Placed real drives: the first two adapters are driven as ATAPI.
        return adapter < 2 ? "ATAPI" : "SCSI";
    }
    return "";
}

void AssignDriveLetter(char letter, int address)
{
    std::lock_guard g(StateLock());
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    auto& letters = AssignedLetters();
    for (auto it = letters.begin(); it != letters.end();) {
        if (it->first == (address & 0xFFF) || (letter && it->second == letter))
            it = letters.erase(it);
        else
            ++it;
    }
    if (letter)
        letters[address & 0xFFF] = letter;
}

void ClearDriveLetters()
{
    std::lock_guard g(StateLock());
    AssignedLetters().clear();
}

bool Execute(const Device& device, Request& request, Result& result)
{
    result = Result{};
    if (!device.backend) {
        result.error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    if (request.cdbLength == 0 || request.cdbLength > kMaxCdb || (request.length && !request.data)) {
        result.error = ERROR_INVALID_PARAMETER;
        return false;
    }
    bool ok = device.backend->Execute(device.key, request, result);
    if (!ok && result.error == ERROR_SUCCESS)
        result.error = ERROR_GEN_FAILURE;
    if (ok)
        result.error = ERROR_SUCCESS;
    result.senseLength = std::min<std::uint8_t>(result.senseLength, kMaxSense);
    result.transferred = std::min(result.transferred, request.length);
    return ok;
}

} // namespace platform::scsi
