// vdrive-scsi: runs one SCSI command on an emulated drive inside this process.
//   vdrive-scsi FOLDER CDB-HEX [TRANSFER-LENGTH]
// FOLDER is a disc folder loaded into the drive ("-" leaves the drive empty); the
// first line is "status=0x%02X sense=%06X", then the data of a successful command as
// lower-case hex, 32 bytes a line. The exit code is 0 whenever the command ran.
#include "driver/state.h"
#include "driver/testport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: vdrive-scsi FOLDER CDB-HEX [TRANSFER-LENGTH]\n"
                         "       FOLDER \"-\" runs the command on an empty drive\n");
    return 2;
}

// A transfer length of at most 65536, decimal or 0x-prefixed hexadecimal.
bool ParseLength(const char* text, std::size_t& length)
{
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || value > driver::MAX_TRANSFER)
        return false;
    length = static_cast<std::size_t>(value);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4)
        return Usage();
    std::vector<std::uint8_t> cdb;
    std::size_t length = 0;
    if (!driver::ParseHexBytes(argv[2], cdb) || cdb.empty() || cdb.size() > 16 ||
        (argc == 4 && !ParseLength(argv[3], length)))
        return Usage();

    // The drive of this run, with traces off; its end closes the disc.
    driver::DriverState state;
    driver::TestPort port;
    std::string folder = argv[1];
    if (folder != "-" && !port.LoadDisc(folder)) {
        driver::VDrive* drive = port.Drive();
        std::fprintf(stderr, "vdrive-scsi: %s is not a disc folder (sense %06X)\n", folder.c_str(),
                     drive ? static_cast<unsigned>(drive->SenseCode) : 0u);
        return 1;
    }
    driver::ScsiRequest request(cdb, length);
    if (!port.Execute(request)) {
        std::fprintf(stderr, "vdrive-scsi: the request cannot be made\n");
        return 1;
    }
    std::printf("status=0x%02X sense=%06X\n", request.SrbStatus, static_cast<unsigned>(request.SenseCode()));
    if (request.Status() == driver::SRB_STATUS_SUCCESS) {
        for (std::size_t i = 0; i < request.Data.size(); ++i)
            std::printf("%02x%s", request.Data[i], (i % 32 == 31 || i + 1 == request.Data.size()) ? "\n" : "");
    }
    return 0;
}
