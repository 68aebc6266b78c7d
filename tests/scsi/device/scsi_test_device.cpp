/*
 * Simulates SCSI drives in memory, lists them through a backend, and serves that backend over a
 * local socket. A request from the socket is decoded, looked up by target and LUN, and run by the
 * device, which records it first and then applies delays, hangs, cancellation, forced call
 * failures and queued sense, in that order, before answering normally. Tests set up and inspect a
 * device from other threads under its lock, which is given up while a command waits. The server's
 * stop flag doubles as the cancel flag of its requests, so stopping it also ends a hanging
 * command.
 */
#include "scsi/device/scsi_test_device.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/byteorder.h"
#include "platform/scsi_wire.h"
#include "scsi/device/scsi_test_bytes.h"

namespace halverd::test {

using platform::scsi::Direction;
using platform::scsi::Request;
using platform::scsi::Result;
using namespace halverd::test::bytes;

namespace {

constexpr std::uint32_t kBlock = 2048;
// Sense codes are packed as key, ASC and ASCQ, one byte each: 0x052000 is key 5, ASC 20, ASCQ 00.
constexpr std::uint32_t kIllegalOpcode = 0x052000;
constexpr std::uint32_t kNoMedium = 0x023A00;

// Fills exactly width bytes: longer text is cut and shorter text padded with spaces, with no
// terminator, as INQUIRY requires. The caller keeps at + width inside the array.
void PutText(std::array<std::uint8_t, platform::scsi::kInquirySize>& b, std::size_t at, std::size_t width,
             const std::string& text)
{
    for (std::size_t i = 0; i < width; ++i)
        b[at + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
}

// Writes a four-byte address of a zero byte, minute, second and frame, at 75 frames a second.
// Block 0 lies two seconds into the disc, hence the 150: it becomes 00:02:00, and block 16 becomes
// 00:02:16.
void Lba2Msf(std::uint32_t lba, std::uint8_t* p)
{
    lba += 150;
    p[0] = 0;
    p[1] = static_cast<std::uint8_t>(lba / 4500);
    p[2] = static_cast<std::uint8_t>(lba / 75 % 60);
    p[3] = static_cast<std::uint8_t>(lba % 75);
}

} // namespace

std::vector<std::uint8_t> PatternImage(std::uint32_t blocks)
{
    std::vector<std::uint8_t> image(static_cast<std::size_t>(blocks) * kBlock);
    // A block is a multiple of 256 bytes, so i alone would give every block the same content. The
    // added 7 per block tells them apart: block 0 starts with 0 and block 1 with 7. The pattern
    // repeats after 256 blocks.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i / kBlock * 7 + i);
    return image;
}

// Builds 18 bytes of fixed-format sense. For 0x023A00 the key 2 goes to byte 2, 0x3A to byte 12
// and 0x00 to byte 13.
std::vector<std::uint8_t> FixedSense(std::uint32_t code)
{
    std::vector<std::uint8_t> s(18, 0);
    s[0] = 0x70;
    s[2] = static_cast<std::uint8_t>(code >> 16 & 0x0F);
    // Additional length: the bytes that follow byte 7, 18 - 8 = 10.
    s[7] = 10;
    s[12] = static_cast<std::uint8_t>(code >> 8);
    s[13] = static_cast<std::uint8_t>(code);
    return s;
}

ScsiTestDevice::ScsiTestDevice(const std::string& vendor, const std::string& product, const std::string& revision)
{
    // A CD-ROM device (type 5) with removable medium (0x80), version 2 and response format 2.
    inquiry_[0] = 5;
    inquiry_[1] = 0x80;
    inquiry_[2] = 2;
    inquiry_[3] = 2;
    // Additional length counts what follows byte 4, so 96 - 5 = 91.
    inquiry_[4] = platform::scsi::kInquirySize - 5;
    PutText(inquiry_, 8, 8, vendor);
    PutText(inquiry_, 16, 16, product);
    PutText(inquiry_, 32, 4, revision);
}

// An empty image stands for a drive without a disc: the medium commands then answer with the
// no-medium sense.
void ScsiTestDevice::SetImage(std::vector<std::uint8_t> image)
{
    std::lock_guard g(lock_);
    image_ = std::move(image);
}

void ScsiTestDevice::SetInquiryByte(std::size_t index, std::uint8_t value)
{
    std::lock_guard g(lock_);
    // An index past the INQUIRY data throws instead of writing outside it.
    inquiry_.at(index) = value;
}

void ScsiTestDevice::SetModePage(std::uint8_t page, std::vector<std::uint8_t> bytes)
{
    std::lock_guard g(lock_);
    // The top two bits of a page code select current, default or other values and are dropped here
    // and in ModeSense, so 0xAA and 0x2A reach the same page.
    pages_[page & 0x3F] = std::move(bytes);
}

void ScsiTestDevice::QueueSense(std::uint8_t opcode, std::uint32_t code, int count)
{
    std::lock_guard g(lock_);
    // Entries are kept in order and the first match is used up before a later one. Opcode 0xFF
    // matches any command.
    sense_.push_back({opcode, code, count});
}

void ScsiTestDevice::SetSenseLength(std::uint8_t length)
{
    std::lock_guard g(lock_);
    // Check copies this many bytes into the fixed sense buffer of the result, so the length is
    // held to what that buffer takes.
    senseLength_ = std::min<std::uint8_t>(length, platform::scsi::kMaxSense);
}

void ScsiTestDevice::FailCall(std::uint8_t opcode, platform::DWORD error)
{
    std::lock_guard g(lock_);
    // Used once: the next command with this opcode fails with the error and removes the entry.
    // Setting it again before then replaces the error.
    failures_[opcode] = error;
}

void ScsiTestDevice::Accept(std::uint8_t opcode)
{
    std::lock_guard g(lock_);
    accepted_.insert(opcode);
}

void ScsiTestDevice::SetAnswer(std::uint8_t opcode, std::vector<std::uint8_t> bytes)
{
    std::lock_guard g(lock_);
    answers_[opcode] = std::move(bytes);
}

// The handler returns a packed sense code, or 0 for success, and fills the data and result itself.
// It runs with the device's lock held.
void ScsiTestDevice::SetHandler(std::uint8_t opcode, Handler handler)
{
    std::lock_guard g(lock_);
    handlers_[opcode] = std::move(handler);
}

std::uint8_t ScsiTestDevice::LastCdbLength() const
{
    std::lock_guard g(lock_);
    return lastCdbLength_;
}

Direction ScsiTestDevice::LastDirection() const
{
    std::lock_guard g(lock_);
    return lastDirection_;
}

// Data of the latest command that sent some. Reads that follow do not clear it.
std::vector<std::uint8_t> ScsiTestDevice::LastDataOut() const
{
    std::lock_guard g(lock_);
    return lastDataOut_;
}

void ScsiTestDevice::SetDelay(std::uint32_t ms)
{
    std::lock_guard g(lock_);
    delayMs_ = ms;
}

// Opcode 0xFF makes every command hang.
void ScsiTestDevice::Hang(std::uint8_t opcode)
{
    std::lock_guard g(lock_);
    hang_.insert(opcode);
}

// Lets waiting commands go on and clears the hang list for later ones. The counter is what a
// waiting command watches, so it leaves even if a test calls Hang again before it wakes.
void ScsiTestDevice::Release()
{
    std::lock_guard g(lock_);
    hang_.clear();
    ++releases_;
    released_.notify_all();
}

std::array<std::uint8_t, platform::scsi::kInquirySize> ScsiTestDevice::Inquiry() const
{
    std::lock_guard g(lock_);
    return inquiry_;
}

std::vector<std::uint8_t> ScsiTestDevice::Opcodes() const
{
    std::lock_guard g(lock_);
    return opcodes_;
}

int ScsiTestDevice::Count(std::uint8_t opcode) const
{
    std::lock_guard g(lock_);
    return static_cast<int>(std::count(opcodes_.begin(), opcodes_.end(), opcode));
}

std::array<std::uint8_t, platform::scsi::kMaxCdb> ScsiTestDevice::LastCdb() const
{
    std::lock_guard g(lock_);
    return lastCdb_;
}

std::uint32_t ScsiTestDevice::LastTimeoutMs() const
{
    std::lock_guard g(lock_);
    return lastTimeoutMs_;
}

std::uint32_t ScsiTestDevice::LastLength() const
{
    std::lock_guard g(lock_);
    return lastLength_;
}

// False means the request failed on its way, with a host status or error; true means the device
// answered, possibly with a check condition. The lock is held throughout except inside wait_for,
// so commands overlap only while one of them is delayed or hanging.
bool ScsiTestDevice::Execute(Request& request, Result& result)
{
    using namespace std::chrono;
    std::unique_lock g(lock_);
    std::uint8_t opcode = request.cdb[0];
    // Recording comes before every failure path, so tests can see a command that was cancelled,
    // timed out or rejected.
    opcodes_.push_back(opcode);
    lastCdb_ = request.cdb;
    lastTimeoutMs_ = request.timeoutMs;
    lastLength_ = request.length;
    lastCdbLength_ = request.cdbLength;
    lastDirection_ = request.direction;
    if (request.direction == Direction::Out && request.data)
        lastDataOut_.assign(request.data, request.data + request.length);
    // The cancel flag is set without a notification on released_, which is why the waits below
    // wake every 5 ms to look at it.
    auto cancelled = [&] { return request.cancel && request.cancel->load(); };
    if (delayMs_) {
        auto until = steady_clock::now() + milliseconds(delayMs_);
        while (steady_clock::now() < until && !cancelled())
            released_.wait_for(g, milliseconds(5));
    }
    if (hang_.count(opcode) || hang_.count(0xFF)) {
        // Remembers the release count at entry, so only a Release made after this point ends the
        // wait.
        std::uint64_t seen = releases_;
        // A request without a timeout still gives up after 30 seconds, so a forgotten Release
        // cannot block a test run forever.
        auto until = steady_clock::now() + milliseconds(request.timeoutMs ? request.timeoutMs : 30000);
        waiting_.store(true);
        while (releases_ == seen && !cancelled() && steady_clock::now() < until)
            released_.wait_for(g, milliseconds(5));
        waiting_.store(false);
        // Neither released nor cancelled leaves only the timeout. A released command carries on
        // and gets its normal answer, and a cancelled one is caught by the next check, which also
        // covers the delay above.
        if (releases_ == seen && !cancelled()) {
            result.hostStatus = platform::scsi::kHostTimeout;
            result.error = platform::ERROR_SEM_TIMEOUT;
            return false;
        }
    }
    if (cancelled()) {
        result.hostStatus = platform::scsi::kHostAborted;
        result.error = platform::scsi::ERROR_GEN_FAILURE;
        return false;
    }
    if (auto failure = failures_.find(opcode); failure != failures_.end()) {
        result.error = failure->second;
        failures_.erase(failure);
        return false;
    }
    for (auto it = sense_.begin(); it != sense_.end(); ++it) {
        if (it->opcode == opcode || it->opcode == 0xFF) {
            // Copied out first, because erasing the entry makes the iterator unusable. The loop is
            // left straight afterwards for the same reason.
            std::uint32_t code = it->code;
            if (--it->count <= 0)
                sense_.erase(it);
            return Check(result, code);
        }
    }
    return Handle(request, result);
}

// Returns true because the transport worked; the failure is carried by SCSI status 2, check
// condition, and the sense bytes.
bool ScsiTestDevice::Check(Result& result, std::uint32_t code)
{
    auto s = FixedSense(code);
    // Cuts or pads the 18 sense bytes to the configured length, so tests can see how short or long
    // sense is handled.
    s.resize(senseLength_, 0);
    result.scsiStatus = 2;
    result.senseLength = senseLength_;
    std::copy(s.begin(), s.end(), result.sense.begin());
    return true;
}

// Copies as much as both sides allow: 20 bytes offered to a request for 12 transfer 12. A request
// that does not read gets nothing and reports 0 transferred.
void ScsiTestDevice::Give(Request& request, Result& result, const std::vector<std::uint8_t>& bytes)
{
    std::uint32_t n = request.direction == Direction::In ? std::min<std::uint32_t>(request.length, bytes.size()) : 0;
    if (n)
        std::memcpy(request.data, bytes.data(), n);
    result.transferred = n;
}

// The order decides which setting wins. TEST UNIT READY depends on the image alone, a handler
// overrides the built-in table, and a fixed answer or an accepted opcode counts only for commands
// the table does not have. Anything else is an illegal opcode.
bool ScsiTestDevice::Handle(Request& request, Result& result)
{
    struct Command { std::uint8_t opcode; bool (ScsiTestDevice::*handler)(Request&, Result&); };
    static const Command table[] = {
        {0x12, &ScsiTestDevice::Inquire},    {0x43, &ScsiTestDevice::ReadToc},
        {0x1A, &ScsiTestDevice::ModeSense},  {0x5A, &ScsiTestDevice::ModeSense},
        {0x28, &ScsiTestDevice::Read},       {0xA8, &ScsiTestDevice::Read},
        {0x25, &ScsiTestDevice::ReadCapacity},
    };
    std::uint8_t opcode = request.cdb[0];
    if (opcode == 0x00)
        return image_.empty() ? Check(result, kNoMedium) : true;
    if (auto handler = handlers_.find(opcode); handler != handlers_.end()) {
        std::uint32_t sense = handler->second(request, result);
        return sense ? Check(result, sense) : true;
    }
    for (auto& c : table)
        if (c.opcode == opcode)
            return (this->*c.handler)(request, result);
    if (auto answer = answers_.find(opcode); answer != answers_.end()) {
        Give(request, result, answer->second);
        return true;
    }
    if (accepted_.count(opcode))
        return true;
    return Check(result, kIllegalOpcode);
}

bool ScsiTestDevice::Inquire(Request& request, Result& result)
{
    Give(request, result, std::vector<std::uint8_t>(inquiry_.begin(), inquiry_.end()));
    // Byte 4 is the allocation length of INQUIRY, so no more than that is reported as transferred.
    result.transferred = std::min<std::uint32_t>(result.transferred, request.cdb[4]);
    return true;
}

bool ScsiTestDevice::ReadToc(Request& request, Result& result)
{
    if (image_.empty())
        return Check(result, kNoMedium);
    // The format may come in the top two bits of byte 9, the older ATAPI place, or in the low bits
    // of byte 2. 0x80 in byte 9 gives 2 and 0x40 gives 1; above 1 the command is refused.
    const int format = (request.cdb[9] >> 6) | (request.cdb[2] & 0x0F);
    if (format > 1)
        return Check(result, kInvalidField);
    bool msf = request.cdb[1] & 0x02;
    if (format == 1) {
        // One session, whose first track starts at block 0.
        std::vector<std::uint8_t> session(12, 0);
        // The length field leaves out its own two bytes: 12 - 2 = 10. The full TOC below has a
        // 4-byte header and two 8-byte entries, 20 bytes in all, and so stores 18.
        session[1] = 10;
        session[2] = 1;
        session[3] = 1;
        // 0x14 marks a data track.
        session[5] = 0x14;
        session[6] = 1;
        if (msf)
            Lba2Msf(0, &session[8]);
        Give(request, result, session);
        return true;
    }
    std::vector<std::uint8_t> toc(20, 0);
    toc[1] = 18;
    toc[2] = 1;
    toc[3] = 1;
    std::uint32_t blocks = static_cast<std::uint32_t>(image_.size() / kBlock);
    // Track 1, then the lead-out.
    toc[5] = 0x14;
    toc[6] = 1;
    toc[13] = 0x14;
    // 0xAA is the track number of the lead-out, whose address is the number of blocks on the disc.
    toc[14] = 0xAA;
    if (msf) {
        Lba2Msf(0, &toc[8]);
        Lba2Msf(blocks, &toc[16]);
    } else {
        // Only the lead-out needs writing: track 1 starts at block 0 and its address bytes are
        // already zero.
        platform::PutBe32(&toc[16], blocks);
    }
    Give(request, result, toc);
    return true;
}

// Serves both forms. MODE SENSE(10) has an 8-byte header and a two-byte length that excludes
// itself, the 6-byte form a 4-byte header and a one-byte length. For a 22-byte page these are 8 +
// 22 - 2 = 28 and 4 + 22 - 1 = 25. No block descriptors are sent, so the page follows the header
// directly.
bool ScsiTestDevice::ModeSense(Request& request, Result& result)
{
    bool ten = request.cdb[0] == 0x5A;
    auto it = pages_.find(request.cdb[2] & 0x3F);
    if (it == pages_.end())
        return Check(result, kInvalidField);
    std::vector<std::uint8_t> out(ten ? 8 : 4, 0);
    out.insert(out.end(), it->second.begin(), it->second.end());
    if (ten) {
        out[0] = static_cast<std::uint8_t>((out.size() - 2) >> 8);
        out[1] = static_cast<std::uint8_t>(out.size() - 2);
    } else {
        out[0] = static_cast<std::uint8_t>(out.size() - 1);
    }
    Give(request, result, out);
    return true;
}

bool ScsiTestDevice::Read(Request& request, Result& result)
{
    if (image_.empty())
        return Check(result, kNoMedium);
    std::uint32_t lba = platform::GetBe32(&request.cdb[2]);
    // READ(10) keeps a 16-bit count at byte 7, READ(12) a 32-bit count at byte 6.
    std::uint32_t count = request.cdb[0] == 0x28 ? platform::GetBe16(&request.cdb[7]) : platform::GetBe32(&request.cdb[6]);
    std::uint64_t blocks = image_.size() / kBlock;
    // Added in 64 bits, since a block address near 0xFFFFFFFF plus a count would wrap in 32 bits
    // and pass as a small number.
    if (static_cast<std::uint64_t>(lba) + count > blocks)
        return Check(result, kOutOfRange);
    std::uint64_t bytes = static_cast<std::uint64_t>(count) * kBlock;
    // Must come before the copy: the CDB count and the buffer length are given separately, and a
    // larger count would write past the buffer.
    if (bytes > request.length || request.direction != Direction::In)
        return Check(result, kInvalidField);
    std::memcpy(request.data, image_.data() + static_cast<std::uint64_t>(lba) * kBlock, bytes);
    result.transferred = static_cast<std::uint32_t>(bytes);
    return true;
}

bool ScsiTestDevice::ReadCapacity(Request& request, Result& result)
{
    if (image_.empty())
        return Check(result, kNoMedium);
    std::vector<std::uint8_t> out(8, 0);
    // READ CAPACITY reports the address of the last block, not the number of blocks: 16 blocks
    // give 15.
    platform::PutBe32(&out[0], static_cast<std::uint32_t>(image_.size() / kBlock) - 1);
    platform::PutBe32(&out[4], kBlock);
    Give(request, result, out);
    return true;
}

ScsiTestBackend::ScsiTestBackend(bool ownAdapter, std::string identifier)
    : own_(ownAdapter), identifier_(std::move(identifier)) {}

// Keeps only the pointer, so the device must outlive its entry. The key comes from a counter that
// is not reset, so a removed and re-added device gets a new key and the old one finds nothing.
void ScsiTestBackend::Add(ScsiTestDevice* device, int target, int lun, std::array<std::uint32_t, 4> sortKey)
{
    std::lock_guard g(lock_);
    entries_.push_back({device, target, lun, sortKey, "d" + std::to_string(nextId_++)});
}

void ScsiTestBackend::Remove(ScsiTestDevice* device)
{
    std::lock_guard g(lock_);
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.device == device; }),
                   entries_.end());
}

std::vector<platform::scsi::BackendDevice> ScsiTestBackend::List()
{
    std::lock_guard g(lock_);
    ++lists_;
    std::vector<platform::scsi::BackendDevice> out;
    for (auto& e : entries_) {
        platform::scsi::BackendDevice d;
        d.key = e.key;
        d.sortKey = e.sortKey;
        d.target = static_cast<std::uint8_t>(e.target);
        d.lun = static_cast<std::uint8_t>(e.lun);
        // Takes the device's lock while holding the backend's. Device code does not take them the
        // other way round, which keeps the pair free of deadlock.
        d.inquiry = e.device->Inquiry();
        out.push_back(d);
    }
    return out;
}

// Turns an address into a key and runs the request by key. An address without a device leaves the
// key blank, which matches no entry, so Execute reports a selection timeout.
bool ScsiTestBackend::ExecuteAt(int target, int lun, Request& request, Result& result)
{
    std::string key;
    {
        std::lock_guard g(lock_);
        for (auto& e : entries_)
            if (e.target == target && e.lun == lun)
                key = e.key;
    }
    return Execute(key, request, result);
}

bool ScsiTestBackend::Execute(const std::string& key, Request& request, Result& result)
{
    ScsiTestDevice* device = nullptr;
    {
        // The lock covers the lookup only. Holding it during the command would let one hanging
        // device block requests to all the others.
        std::lock_guard g(lock_);
        for (auto& e : entries_)
            if (key == e.key)
                device = e.device;
    }
    if (!device) {
        result.hostStatus = platform::scsi::kHostSelectionTimeout;
        result.error = platform::ERROR_FILE_NOT_FOUND;
        return false;
    }
    return device->Execute(request, result);
}

ScsiTestAdapterServer::ScsiTestAdapterServer(ScsiTestBackend& backend, std::string path)
    : backend_(backend), path_(std::move(path)) {}

ScsiTestAdapterServer::~ScsiTestAdapterServer() { Stop(); }

bool ScsiTestAdapterServer::Start()
{
    listenFd_ = platform::scsi::wire::Listen(path_);
    if (listenFd_ < 0)
        return false;
    // A stopped server may start again.
    stop_.store(false);
    acceptor_ = std::thread([this] { AcceptLoop(); });
    return true;
}

// Does nothing unless the server is running, so an explicit Stop followed by the destructor is
// fine.
void ScsiTestAdapterServer::Stop()
{
    if (listenFd_ < 0)
        return;
    stop_.store(true);
    // The accept thread must end first: it uses the listening socket closed next, and it could
    // still add to the workers taken below.
    acceptor_.join();
    ::close(listenFd_);
    listenFd_ = -1;
    std::vector<std::thread> workers;
    {
        std::lock_guard g(lock_);
        // Taken out under the lock and joined without it.
        workers.swap(workers_);
    }
    for (auto& t : workers)
        t.join();
    ::unlink(path_.c_str());
}

void ScsiTestAdapterServer::AcceptLoop()
{
    while (!stop_.load()) {
        pollfd p{listenFd_, POLLIN, 0};
        // Wakes every 20 ms without a client so that stop_ is noticed.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++connections_;
        std::lock_guard g(lock_);
        // The worker owns the connection and closes it once Serve returns false. Its thread object
        // stays in the list until Stop joins it.
        workers_.emplace_back([this, fd] {
            // A client keeps its connection for its next request.
            while (Serve(fd)) {
            }
            ::close(fd);
        });
    }
}

// Handles one message and tells the worker whether to keep the connection. False ends it: after a
// failed read or write, a stop, a message that makes no sense, or a fault that breaks the
// exchange.
bool ScsiTestAdapterServer::Serve(int fd)
{
    namespace wire = platform::scsi::wire;
    wire::Kind kind;
    std::vector<std::uint8_t> body;
    if (!wire::ReadMessage(fd, kind, body, 0, &stop_))
        return false;
    ++requests_;
    if (kind == wire::kListRequest) {
        std::vector<wire::ListedDevice> listed;
        for (auto& d : backend_.List())
            listed.push_back({d.target, d.lun, d.inquiry});
        return wire::WriteMessage(fd, wire::EncodeListAnswer(backend_.Identifier(), listed));
    }
    wire::ExecuteRequest q;
    if (kind != wire::kExecuteRequest || !wire::DecodeExecuteRequest(body, q))
        return false;
    // Read once, so a test that changes the fault meanwhile cannot mix two faults in one answer.
    // List requests were answered above and are not affected.
    Fault fault = fault_.load();
    if (fault == Fault::CloseMidRequest)
        return false;
    if (fault == Fault::Garbage) {
        wire::WriteMessage(fd, std::vector<std::uint8_t>(40, 0x5A));
        return false;
    }
    Request r;
    r.cdb = q.cdb;
    r.cdbLength = q.cdbLength;
    r.direction = q.direction;
    // The device writes straight into the decoded request's buffer, which lives until the answer
    // is encoded.
    r.data = q.data.data();
    r.length = static_cast<std::uint32_t>(q.data.size());
    r.timeoutMs = q.timeoutMs;
    r.cancel = &stop_;
    Result result;
    bool ok = backend_.ExecuteAt(q.target, q.lun, r, result);
    wire::ExecuteAnswer a;
    // A failed call must not look like success to the client, so a failure without an error code
    // gets a general one.
    a.error = ok ? 0 : (result.error ? result.error : platform::scsi::ERROR_GEN_FAILURE);
    a.scsiStatus = result.scsiStatus;
    a.hostStatus = result.hostStatus;
    a.senseLength = result.senseLength;
    a.sense = result.sense;
    a.transferred = result.transferred;
    // Only a buffer the device filled goes back.
    if (q.direction == platform::scsi::Direction::In)
        a.data = std::move(q.data);
    // Drops one byte while transferred keeps its value, so the two disagree in the answer.
    if (fault == Fault::ShortData && !a.data.empty())
        a.data.pop_back();
    auto message = wire::EncodeExecuteAnswer(a);
    if (fault == Fault::LongSense)
        message[wire::kHeaderSize + 6] = 200;     // a sense length the buffer cannot hold
    return wire::WriteMessage(fd, message);
}

} // namespace halverd::test
