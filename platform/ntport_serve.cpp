// The port's door to the suite's programs: the adapter's socket, where each program
// keeps a connection and sends its requests one after another, every request run
// through the port like any other.
#include "platform/ntport.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/sharedmem.h"
#include "platform/scsi.h"
#include "platform/scsi_wire.h"
#include "platform/winerror.h"

namespace platform::nt::port {

namespace {

namespace wire = platform::scsi::wire;

// Requests larger than the adapter's transfer length never reach the miniport.
constexpr std::uint32_t kMaxTransfer = 65535;
// A new connection that sends nothing for this long is dropped; one that has been
// answered waits for its program's next request for as long as the program lives.
constexpr std::uint32_t kRequestWaitMs = 30000;

// Buffers a connection keeps between requests: a transfer and some.
constexpr std::size_t kKeptBytes = 256 * 1024;

std::atomic<bool> keepShared{false};

// The answer without its data, which goes out from the request's buffer.
wire::ExecuteAnswer Answer(const SCSI_REQUEST_BLOCK& srb, const std::uint8_t* sense)
{
    wire::ExecuteAnswer a;
    std::uint8_t status = srb.SrbStatus & 0x3F;
    if (srb.ScsiStatus) {
        a.scsiStatus = srb.ScsiStatus;
        a.senseLength = std::min<std::uint8_t>(srb.SenseInfoBufferLength, platform::scsi::kMaxSense);
        std::memcpy(a.sense.data(), sense, a.senseLength);
    }
    switch (status) {
    case 0x01:   // success
        a.transferred = srb.DataTransferLength;
        break;
    case 0x04:   // error: the sense tells
        break;
    case 0x09:   // time-out
        a.hostStatus = platform::scsi::kHostTimeout;
        a.error = ERROR_SEM_TIMEOUT;
        break;
    case 0x08:   // no device
        a.hostStatus = platform::scsi::kHostSelectionTimeout;
        a.error = ERROR_FILE_NOT_FOUND;
        break;
    case 0x02:   // aborted
    case 0x0E:   // bus reset
        a.hostStatus = platform::scsi::kHostAborted;
        a.error = platform::scsi::ERROR_IO_DEVICE;
        break;
    default:
        a.error = ERROR_INVALID_PARAMETER;
        break;
    }
    return a;
}

// A request the device failed without giving sense data: the port asks the device for
// its sense, as a port does for a miniport that gives none with the request, and the
// request ends in a check condition whatever the sense says. A failure never goes out
// as good status.
void RequestSense(SCSI_REQUEST_BLOCK& failed, std::uint8_t* sense)
{
    SCSI_REQUEST_BLOCK srb;
    std::uint8_t data[18] = {};
    srb.Function = PORT_SRB_FUNCTION_EXECUTE_SCSI;
    srb.TargetId = failed.TargetId;
    srb.Lun = failed.Lun;
    srb.CdbLength = 6;
    srb.Cdb[0] = 0x03;
    srb.Cdb[4] = sizeof data;
    srb.DataTransferLength = sizeof data;
    srb.DataBuffer = data;
    srb.TimeOutValue = 10;
    Execute(srb);
    if ((srb.SrbStatus & 0x3F) == 0x01)
        std::memcpy(sense, data, sizeof data);
    failed.ScsiStatus = 2;
}

// What a connection keeps from one request to the next, so that a request of the
// usual size allocates nothing.
struct ConnectionBuffers {
    std::vector<std::uint8_t> body;
    wire::ExecuteRequest request;
};

// Answers one request; false when the connection is of no further use.
bool ServeOne(int fd, const std::string& identifier, const std::atomic<bool>* stop, std::uint32_t waitMs,
              ConnectionBuffers& kept)
{
    wire::Kind kind;
    std::vector<std::uint8_t>& body = kept.body;
    if (!wire::ReadMessage(fd, kind, body, waitMs, stop))
        return false;
    if (kind == wire::kListRequest) {
        std::vector<wire::ListedDevice> listed;
        for (const InquiryData& d : InquiryDataList()) {
            wire::ListedDevice l;
            l.target = d.TargetId;
            l.lun = d.Lun;
            std::copy(std::begin(d.InquiryData), std::end(d.InquiryData), l.inquiry.begin());
            listed.push_back(l);
        }
        return wire::WriteMessage(fd, wire::EncodeListAnswer(identifier, listed));
    }
    wire::ExecuteRequest& q = kept.request;
    if (kind != wire::kExecuteRequest || !wire::DecodeExecuteRequest(body, q))
        return false;
    SCSI_REQUEST_BLOCK srb;
    std::uint8_t sense[platform::scsi::kMaxSense] = {};
    srb.Function = PORT_SRB_FUNCTION_EXECUTE_SCSI;
    srb.TargetId = q.target;
    srb.Lun = q.lun;
    srb.CdbLength = q.cdbLength;
    std::copy(q.cdb.begin(), q.cdb.end(), srb.Cdb);
    srb.DataTransferLength = static_cast<std::uint32_t>(q.data.size());
    srb.DataBuffer = q.data.empty() ? nullptr : q.data.data();
    // The client's shared memory, when it is still there; else the copy it sent.
    std::unique_ptr<SharedMemoryHold> shared;
    if (keepShared && !q.sharedName.empty() && !q.data.empty() && q.data.size() <= kMaxTransfer)
        shared = SharedMemoryHold::Open(q.sharedName, q.sharedOffset, q.data.size());
    if (shared)
        srb.DataBuffer = shared->Data();
    srb.SenseInfoBuffer = sense;
    srb.SenseInfoBufferLength = 18;
    srb.TimeOutValue = q.timeoutMs / 1000;
    if (q.data.size() > kMaxTransfer || q.target > 7 || q.lun > 7)
        srb.SrbStatus = PORT_SRB_STATUS_INVALID_REQUEST;
    else
        Execute(srb);
    if ((srb.SrbStatus & 0x3F) == 0x04 && !srb.ScsiStatus)
        RequestSense(srb, sense);
    const bool in = q.direction == platform::scsi::Direction::In;
    if (shared && in)
        std::memcpy(q.data.data(), shared->Data(), q.data.size());
    // The answer goes out whether or not anyone still listens; a client gone
    // meanwhile only costs a failed write. Only what the device filled goes back.
    return wire::WriteExecuteAnswer(fd, Answer(srb, sense), in ? q.data.data() : nullptr,
                                    in ? static_cast<std::uint32_t>(q.data.size()) : 0);
}

void ServeConnection(int fd, const std::string& identifier, const std::atomic<bool>* stop)
{
    ConnectionBuffers kept;
    for (std::uint32_t waitMs = kRequestWaitMs; ServeOne(fd, identifier, stop, waitMs, kept); waitMs = 0) {
        // A rare large message does not stay with the connection.
        if (kept.body.capacity() > kKeptBytes)
            kept.body = {};
        if (kept.request.data.capacity() > kKeptBytes)
            kept.request.data = {};
    }
}

} // namespace

void KeepSharedBuffers(bool keep) { keepShared = keep; }

bool PeerIsOwnUser(int fd)
{
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    return cred.uid == ::geteuid();
}

bool Serve(const std::string& socketPath, const std::string& identifier, const std::atomic<bool>* stop)
{
    int listenFd = wire::Listen(socketPath);
    if (listenFd < 0) {
        platform::SetLastError(platform::ErrnoToWinError(errno));
        return false;
    }
    ::chmod(socketPath.c_str(), 0600);
    std::mutex lock;
    std::condition_variable idle;
    int active = 0;
    while (!stop->load()) {
        pollfd pfd{listenFd, POLLIN, 0};
        if (::poll(&pfd, 1, 100) <= 0)
            continue;
        int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        if (!PeerIsOwnUser(fd)) {
            ::close(fd);
            continue;
        }
        {
            std::lock_guard g(lock);
            ++active;
        }
        std::thread([&, fd] {
            ServeConnection(fd, identifier, stop);
            ::close(fd);
            std::lock_guard g(lock);
            if (--active == 0)
                idle.notify_all();
        }).detach();
    }
    ::close(listenFd);
    ::unlink(socketPath.c_str());
    std::unique_lock g(lock);
    idle.wait(g, [&] { return active == 0; });
    return true;
}

} // namespace platform::nt::port
