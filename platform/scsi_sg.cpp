/*
 * Lists CD devices from sysfs and runs their commands through the SG_IO call. Listing builds a
 * 36-byte style inquiry from sysfs text without opening a device node, and the node name it
 * returns as the key is what a later Execute opens. Each request opens and closes the node itself,
 * so nothing is kept between calls but the two root folders. Kernel errors and failed transports
 * both end as Windows error codes in the result.
 */
#include "platform/scsi_sg.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/limits.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform::scsi {

namespace {

// Status codes the kernel reports for a timed-out command and for a device that could not be
// reached.
constexpr unsigned kDriverTimeout = 0x06;
constexpr unsigned kDidTimeOut = 0x03;
constexpr unsigned kDidNoConnect = 0x01;
constexpr unsigned kDidBadTarget = 0x04;

// A file that cannot be opened gives an empty string, which List sees as a type other than "5" or
// as a blank field.
std::string ReadLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// "2:0:1:0" -> {2, 0, 1, 0}
bool ParseHctl(const std::string& text, std::array<std::uint32_t, 4>& out)
{
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        std::size_t start = pos;
        std::uint64_t v = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            v = v * 10 + static_cast<unsigned>(text[pos] - '0');
            // Checked after each digit, so v is at most 0xFFFFFFFF before the next step and the
            // 64-bit product cannot overflow.
            if (v > 0xFFFFFFFFu)
                return false;
            ++pos;
        }
        // Refuses an empty part, as in "2::1:0".
        if (pos == start)
            return false;
        out[i] = static_cast<std::uint32_t>(v);
        if (i < 3) {
            if (pos >= text.size() || text[pos] != ':')
                return false;
            ++pos;
        }
    }
    // Trailing text makes the name invalid: "2:0:1:0x" fails here.
    return pos == text.size();
}

// The last part of the link "device" points to is the host:channel:id:lun name.
bool DeviceHctl(const std::string& dir, std::array<std::uint32_t, 4>& out)
{
    // readlink does not end the text with a zero; one byte is held back for it.
    char target[PATH_MAX];
    ssize_t n = ::readlink((dir + "/device").c_str(), target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = 0;
    std::string link(target);
    auto slash = link.find_last_of('/');
    // A link such as "../../../2:0:1:0" is reduced to "2:0:1:0".
    return ParseHctl(slash == std::string::npos ? link : link.substr(slash + 1), out);
}

// Inquiry texts are fixed-width, padded with blanks and without a terminator: "CDRW" in a width of
// 8 gets four blanks, and longer text is cut.
void PutField(std::array<std::uint8_t, kInquirySize>& inquiry, std::size_t at, std::size_t width, const std::string& text)
{
    for (std::size_t i = 0; i < width; ++i)
        inquiry[at + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
}

// The key becomes part of a path, so only "sg" and digits pass: "sg3" does, "sg" and "sg3a" do
// not. It also drops "." and ".." from a directory listing.
bool ValidKey(const std::string& key)
{
    if (key.size() < 3 || key.compare(0, 2, "sg") != 0)
        return false;
    return std::all_of(key.begin() + 2, key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

DWORD SgErrorToWinError(int err)
{
    switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ETIMEDOUT: return ERROR_SEM_TIMEOUT;
    case EBUSY: return ERROR_BUSY;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EIO: return ERROR_IO_DEVICE;
    default: return ErrnoToWinError(err);
    }
}

SgBackend::SgBackend(std::string sysRoot, std::string devRoot)
    : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)) {}

std::vector<BackendDevice> SgBackend::List()
{
    std::vector<BackendDevice> out;
    std::string classDir = sysRoot_ + "/class/scsi_generic";
    DIR* dir = ::opendir(classDir.c_str());
    if (!dir)
        return out;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (!ValidKey(name))
            continue;
        std::string base = classDir + "/" + name;
        std::string type = ReadLine(base + "/device/type");
        if (type != "5")
            continue;
        BackendDevice d;
        if (!DeviceHctl(base, d.sortKey))
            continue;
        d.key = name;
        d.inquiry[0] = 5;
        d.inquiry[1] = 0x80;          // removable medium
        // The number of bytes that follow byte 4: 5 + 31 = 36, which is where the revision field
        // ends.
        d.inquiry[4] = 31;
        PutField(d.inquiry, 8, 8, ReadLine(base + "/device/vendor"));
        PutField(d.inquiry, 16, 16, ReadLine(base + "/device/model"));
        PutField(d.inquiry, 32, 4, ReadLine(base + "/device/rev"));
        out.push_back(d);
    }
    ::closedir(dir);
    // readdir gives no fixed order. The keys compare as numbers, so target 10 comes after target
    // 2, as it would not in text order.
    std::sort(out.begin(), out.end(), [](const BackendDevice& a, const BackendDevice& b) { return a.sortKey < b.sortKey; });
    return out;
}

// Joins the sorted names into one string to compare with an earlier one. "/" cannot occur in a
// file name, so different lists give different stamps. A missing directory is a valid state with a
// stamp of its own; other open errors return false.
bool SgBackend::ListStamp(std::string& stamp)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir((sysRoot_ + "/class/scsi_generic").c_str());
    if (!dir) {
        stamp = "none";
        return errno == ENOENT;
    }
    while (dirent* e = ::readdir(dir))
        names.push_back(e->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    stamp.clear();
    for (auto& n : names)
        stamp += n + "/";
    return true;
}

bool SgBackend::Execute(const std::string& key, Request& request, Result& result)
{
    if (!ValidKey(key)) {
        result.error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    std::string path = devRoot_ + "/" + key;
    // Read-write where allowed: the kernel filters vendor and write commands on
    // read-only opens.
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // Only a refusal of write access leads to the second try; a missing or busy node keeps its
    // first error.
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.error = SgErrorToWinError(errno);
        return false;
    }
    sg_io_hdr_t io;
    std::memset(&io, 0, sizeof io);
    io.interface_id = 'S';
    io.cmd_len = request.cdbLength;
    io.cmdp = request.cdb.data();
    io.mx_sb_len = static_cast<unsigned char>(result.sense.size());
    io.sbp = result.sense.data();
    io.dxfer_len = request.length;
    io.dxferp = request.data;
    io.dxfer_direction = request.length == 0 ? SG_DXFER_NONE
                         : request.direction == Direction::In ? SG_DXFER_FROM_DEV
                         : request.direction == Direction::Out ? SG_DXFER_TO_DEV
                                                               : SG_DXFER_NONE;
    // Covers a request without a direction that still has a length, so that the driver is not told
    // of data it should not move.
    if (io.dxfer_direction == SG_DXFER_NONE)
        io.dxfer_len = 0;
    io.timeout = request.timeoutMs ? request.timeoutMs : 30000;
    int rc = ::ioctl(fd, SG_IO, &io);
    // Saved at once, since close may change errno.
    int err = errno;
    ::close(fd);
    if (rc != 0) {
        result.error = SgErrorToWinError(err);
        return false;
    }
    // A zero return only says that the kernel handled the call; how the command went is in the
    // status fields. They are copied before the checks below, so a failed result carries them as
    // well.
    result.scsiStatus = io.status;
    result.hostStatus = static_cast<std::uint8_t>(io.host_status);
    result.senseLength = io.sb_len_wr;
    // resid is the part not transferred: 2048 requested with 48 left gives 2000. A negative or
    // oversized value gives 0 instead of wrapping.
    result.transferred = io.dxfer_len >= static_cast<unsigned>(io.resid) ? io.dxfer_len - io.resid : 0;
    // The driver's code sits in the low four bits; the bits above it are masked off.
    if ((io.driver_status & 0x0F) == kDriverTimeout || io.host_status == kDidTimeOut) {
        result.hostStatus = kHostTimeout;
        result.error = ERROR_SEM_TIMEOUT;
        return false;
    }
    if (io.host_status == kDidNoConnect || io.host_status == kDidBadTarget) {
        result.hostStatus = kHostSelectionTimeout;
        result.error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    // A check condition also ends here: the command reached the drive, and scsiStatus and the
    // sense bytes tell the rest.
    return true;
}

} // namespace platform::scsi
