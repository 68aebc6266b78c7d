// scsitool: what the SCSI layer sees, and a few commands sent through it.
//   scsitool list               one line per drive: letter, address, vendor, product
//   scsitool inquiry DRIVE      INQUIRY
//   scsitool ready DRIVE        TEST UNIT READY
// DRIVE is a letter ("Q:" or "Q") or an address in hexadecimal ("010").
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rvl/rvspti.h"
#include "scsi/aspi2.h"

namespace {

struct Drive {
    char letter = 0;
    int address = 0;
    std::string vendor;
    std::string product;
};

std::string Trimmed(const std::uint8_t* bytes, std::size_t n)
{
    std::string text;
    for (std::size_t i = 0; i < n; ++i)
        text += (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? static_cast<char>(bytes[i]) : ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The class the transport drives a device with: ATAPI on the first two adapters'
// first two targets, SCSI elsewhere.
std::uint16_t DeviceIdOf(int address)
{
    int cls = (address & 0x8EF) == 0 && AspiAdapterClass(address >> 8) == 1 ? 6 : 5;
    return static_cast<std::uint16_t>(cls << 12 | (address & 0x7FF));
}

int Command(int address, std::initializer_list<std::uint8_t> cdb, std::uint8_t* data, std::uint32_t length)
{
    AspiPacket* b = AspiGetPacket(DeviceIdOf(address));
    if (!b)
        return AspiError;
    b->Srb.Exec.CDBLen = static_cast<std::uint8_t>(cdb.size());
    std::copy(cdb.begin(), cdb.end(), b->Srb.Exec.CDBByte);
    b->Srb.Exec.BufPointer = data;
    b->Srb.Exec.BufLen = length;
    if (length)
        b->Srb.Header.Flags |= platform::scsi::aspi::SRB_DIR_IN;
    if (AspiPost(b) != 0)
        return AspiError;
    return AspiWait(b, 10);
}

std::vector<Drive> Drives()
{
    std::vector<Drive> drives;
    if (!AspiUsesAspi()) {
        RVSptiEnum devices(true);
        for (int i = 0; i < devices.Count(); ++i) {
            RVSpti* d = devices.Item(i);
            if (d->InquiryData()[0] != 5)
                continue;
            drives.push_back({static_cast<char>(d->DriveLetter()), d->Address(), Trimmed(d->InquiryData() + 8, 8),
                              Trimmed(d->InquiryData() + 16, 16)});
        }
        return drives;
    }
    // ASPI knows no letters: ask every target of every adapter.
    for (int adapter = 0; adapter < AspiHosts(); ++adapter) {
        for (int target = 0; target < 8; ++target) {
            std::uint8_t data[96] = {};
            int address = adapter << 8 | target << 4;
            if (Command(address, {0x12, 0, 0, 0, 96, 0}, data, sizeof data) == 0 && (data[0] & 0x1F) == 5)
                drives.push_back({0, address, Trimmed(data + 8, 8), Trimmed(data + 16, 16)});
        }
    }
    return drives;
}

bool ParseDrive(const char* text, int& address)
{
    std::string s = text;
    if ((s.size() == 1 || (s.size() == 2 && s[1] == ':')) && std::isalpha(static_cast<unsigned char>(s[0]))) {
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
        for (auto& d : Drives())
            if (d.letter == letter) {
                address = d.address;
                return true;
            }
        return false;
    }
    char* end = nullptr;
    long value = std::strtol(s.c_str(), &end, 16);
    if (s.empty() || *end != 0 || value < 0 || value > 0x7FF || (value & 0x88))
        return false;
    address = static_cast<int>(value);
    return true;
}

void PrintFailure()
{
    char message[128];
    AspiSenseMessage(message);
    std::printf("Error %d (%s): %s\n", AspiError, AspiErrorText(), message);
}

int Usage()
{
    std::fprintf(stderr, "usage: scsitool list | inquiry DRIVE | ready DRIVE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    std::string command = argv[1];
    if ((command == "list" && argc != 2) || ((command == "inquiry" || command == "ready") && argc != 3))
        return Usage();
    int opened = AspiOpen();
    if (command == "list") {
        if (opened == 0)
            for (auto& d : Drives())
                std::printf("%s %03X %s %s\n", d.letter ? std::string{d.letter, ':'}.c_str() : "-", d.address,
                            d.vendor.c_str(), d.product.c_str());
        AspiClose();
        return 0;
    }
    if (command != "inquiry" && command != "ready")
        return Usage();
    int address = 0;
    if (opened != 0 || !ParseDrive(argv[2], address)) {
        std::fprintf(stderr, "scsitool: no drive %s\n", argv[2]);
        AspiClose();
        return 1;
    }
    int result;
    if (command == "inquiry") {
        std::uint8_t data[96] = {};
        result = Command(address, {0x12, 0, 0, 0, 96, 0}, data, sizeof data);
        if (result == 0)
            std::printf("Address: %03X\nType: %d\nVendor: %s\nProduct: %s\nRevision: %s\n", address, data[0] & 0x1F,
                        Trimmed(data + 8, 8).c_str(), Trimmed(data + 16, 16).c_str(), Trimmed(data + 32, 4).c_str());
    } else {
        result = Command(address, {0, 0, 0, 0, 0, 0}, nullptr, 0);
        if (result == 0)
            std::printf("Ready\n");
    }
    if (result != 0)
        PrintFailure();
    AspiClose();
    return result == 0 ? 0 : 1;
}
