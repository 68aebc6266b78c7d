// vdrive-scsi: runs one SCSI command on an emulated drive inside this process.
//   vdrive-scsi FOLDER CDB-HEX [TRANSFER-LENGTH]
// FOLDER is a disc folder loaded into the drive ("-" leaves the drive empty); the
// first line is "status=0x%02X sense=%06X", then the data of a successful command as
// lower-case hex, 32 bytes a line. The exit code is 0 whenever the command ran.
#include "driver/state.h"
#include "driver/testport.h"
#include "tools/support/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: vdrive-scsi FOLDER CDB-HEX [TRANSFER-LENGTH]\n"
    "Runs one SCSI command (its command block in hex) on an emulated drive holding the\n"
    "disc folder FOLDER (\"-\": an empty drive), inside this program. Prints\n"
    "\"status=0x.. sense=......\", then the data of a successful command in hex.\n"
    "  TRANSFER-LENGTH  the bytes the command may return (0 to 65536, decimal or 0x...)\n"
    "  -h, --help       shows this text\n";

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
    tool::SetProgram("vdrive-scsi", kUsage);
    if (tool::AsksForHelp(argc, argv))
        return tool::Help();
    if (argc < 3 || argc > 4)
        return tool::WrongUsage(argc < 3 ? "FOLDER and CDB-HEX are needed" : "too many arguments");
    std::vector<std::uint8_t> cdb;
    std::size_t length = 0;
    if (!driver::ParseHexBytes(argv[2], cdb) || cdb.empty() || cdb.size() > 16)
        return tool::WrongUsage(std::string("CDB-HEX is 1 to 16 bytes in hex, not ") + argv[2]);
    if (argc == 4 && !ParseLength(argv[3], length))
        return tool::WrongUsage(std::string("TRANSFER-LENGTH is 0 to 65536 bytes, not ") + argv[3]);

    // The drive of this run, with traces off; its end closes the disc.
    driver::DriverState state;
    driver::TestPort port;
    std::string folder = argv[1];
    if (folder != "-" && !port.LoadDisc(folder)) {
        driver::VDrive* drive = port.Drive();
        char sense[32];
        std::snprintf(sense, sizeof sense, "sense %06X", drive ? static_cast<unsigned>(drive->SenseCode) : 0u);
        return tool::Fail(folder, std::string("is not a disc folder the drive can load (") + sense + ")");
    }
    driver::ScsiRequest request(cdb, length);
    if (!port.Execute(request)) {
        return tool::Fail("", "the request cannot be made");
    }
    std::printf("status=0x%02X sense=%06X\n", request.SrbStatus, static_cast<unsigned>(request.SenseCode()));
    if (request.Status() == driver::SRB_STATUS_SUCCESS) {
        for (std::size_t i = 0; i < request.Data.size(); ++i)
            std::printf("%02x%s", request.Data[i], (i % 32 == 31 || i + 1 == request.Data.size()) ? "\n" : "");
    }
    return 0;
}
