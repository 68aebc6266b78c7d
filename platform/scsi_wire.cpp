/*
 * Carries SCSI requests and answers between processes over a Unix stream socket. Each message is a
 * fixed header with magic, version, kind and body length, followed by a little-endian body. The
 * encoders build whole messages, while the decoders take a body whose header has been read and
 * checked already. Execute answers also have a direct path, which sends from and receives into the
 * caller's own buffer. After a failed read or write the stream may stand in the middle of a
 * message, so the connection cannot be relied on for another one.
 */
#include "platform/scsi_wire.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/byteorder.h"
#include "platform/roots.h"

namespace platform::scsi::wire {

namespace {

const char kMagic[4] = {'H', 'V', 'S', 'C'};

void Put8(std::vector<std::uint8_t>& out, std::uint8_t v) { out.push_back(v); }
// Grows the buffer first and writes into the new end, so the byte order is little-endian on each
// host.
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.resize(out.size() + 2);
    PutLe16(out.data() + out.size() - 2, v);
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.resize(out.size() + 4);
    PutLe32(out.data() + out.size() - 4, v);
}
void PutBytes(std::vector<std::uint8_t>& out, const std::uint8_t* p, std::size_t n) { out.insert(out.end(), p, p + n); }
// Reads fields in order; any read past the end marks the whole body bad.
class Reader {
public:
    // Keeps a reference, so the body has to outlive the reader.
    explicit Reader(const std::vector<std::uint8_t>& body) : body_(body) {}
    // A failed read gives 0 and the failure sticks, so a decoder can read a run of fields and test
    // Ok or AtEnd once.
    std::uint8_t U8() { return Need(1) ? body_[pos_++] : 0; }
    std::uint16_t U16()
    {
        if (!Need(2))
            return 0;
        std::uint16_t v = GetLe16(body_.data() + pos_);
        pos_ += 2;
        return v;
    }
    std::uint32_t U32()
    {
        if (!Need(4))
            return 0;
        std::uint32_t v = GetLe32(body_.data() + pos_);
        pos_ += 4;
        return v;
    }
    // Leaves the target as it was when too few bytes remain.
    void Bytes(std::uint8_t* to, std::size_t n)
    {
        if (!Need(n) || n == 0)   // nothing to copy: either side may be null
            return;
        std::memcpy(to, body_.data() + pos_, n);
        pos_ += n;
    }
    bool Ok() const { return ok_; }
    // Stricter than Ok: bytes left over also count as a bad body.
    bool AtEnd() const { return ok_ && pos_ == body_.size(); }

private:
    // Compares with what remains instead of adding n to the position, which could overflow; pos_
    // never passes the size, so the subtraction cannot wrap.
    bool Need(std::size_t n)
    {
        if (!ok_ || body_.size() - pos_ < n)
            ok_ = false;
        return ok_;
    }
    const std::vector<std::uint8_t>& body_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// The header takes 4 + 2 + 2 + 4 = 12 bytes, and its length field counts the body alone.
std::vector<std::uint8_t> Message(Kind kind, const std::vector<std::uint8_t>& body)
{
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderSize + body.size());
    PutBytes(out, reinterpret_cast<const std::uint8_t*>(kMagic), 4);
    Put16(out, kVersion);
    Put16(out, kind);
    Put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The steady clock keeps deadlines right when the system time is changed.
std::uint64_t NowMs()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Reads exactly n bytes. What has arrived is taken at once; waits poll in short
// slices so that a cancel is seen.
bool ReadAll(int fd, std::uint8_t* to, std::size_t n, std::uint64_t deadline, const std::atomic<bool>* cancel)
{
    // For n of 0 this returns true at once, without looking at cancel or deadline.
    while (n > 0) {
        if (cancel && cancel->load())
            return false;
        ssize_t got = ::recv(fd, to, n, MSG_DONTWAIT);
        if (got > 0) {
            to += got;
            n -= static_cast<std::size_t>(got);
            continue;
        }
        // 0 means that the peer closed the connection. Bytes taken before a failure are gone from
        // the socket.
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return false;
        // A deadline of 0 waits without limit, in slices of 50 ms. With 20 ms left the slice
        // shrinks to 20. The deadline is tested only when no data is waiting, so bytes that have
        // arrived are still taken after it.
        int wait = 50;
        if (deadline) {
            std::uint64_t now = NowMs();
            if (now >= deadline)
                return false;
            wait = static_cast<int>(std::min<std::uint64_t>(50, deadline - now));
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, wait) < 0 && errno != EINTR)
            return false;
    }
    return true;
}

// The header of a message, checked; false on a wrong magic, version or length.
bool ReadHeader(int fd, Kind& kind, std::uint32_t& length, std::uint64_t deadline, const std::atomic<bool>* cancel)
{
    std::uint8_t header[kHeaderSize];
    if (!ReadAll(fd, header, kHeaderSize, deadline, cancel) || std::memcmp(header, kMagic, 4) != 0)
        return false;
    std::uint16_t version = GetLe16(header + 4);
    kind = static_cast<Kind>(GetLe16(header + 6));
    length = GetLe32(header + 8);
    // The length limit is enforced here, before ReadMessage allocates a body of that size. kind
    // and length are set even when the result is false.
    return version == kVersion && length <= kMaxBody;
}

void PutHeader(std::uint8_t* out, Kind kind, std::uint32_t length)
{
    std::memcpy(out, kMagic, 4);
    PutLe16(out + 4, kVersion);
    PutLe16(out + 6, kind);
    PutLe32(out + 8, length);
}

bool FillAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero, which the copy below includes.
    if (path.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

std::string AdapterSocketPath() { return RuntimeRoot() + "/scsi-adapter"; }

// Tells whether a request's bytes travel with it. A plain read such as 0x28 sends only the length,
// as the device fills the buffer; for opcodes from 0xC0, such as 0xD8, the contents go along even
// with direction In. Encoder and decoder both call this, and a body is misread if they disagree.
bool CarriesBuffer(Direction direction, std::uint8_t opcode) { return direction != Direction::In || opcode >= 0xC0; }

std::vector<std::uint8_t> EncodeListRequest() { return Message(kListRequest, {}); }

std::vector<std::uint8_t> EncodeListAnswer(const std::string& identifier, const std::vector<ListedDevice>& devices)
{
    std::vector<std::uint8_t> body;
    // The identifier has a fixed width of 16: "SG" is followed by 14 blanks, which the decoder
    // strips again.
    std::string id = identifier.substr(0, 16);
    id.resize(16, ' ');
    PutBytes(body, reinterpret_cast<const std::uint8_t*>(id.data()), 16);
    Put16(body, static_cast<std::uint16_t>(devices.size()));
    for (auto& d : devices) {
        Put8(body, d.target);
        Put8(body, d.lun);
        PutBytes(body, d.inquiry.data(), d.inquiry.size());
    }
    return Message(kListAnswer, body);
}

std::vector<std::uint8_t> EncodeExecuteRequest(const ExecuteRequest& r)
{
    return EncodeExecuteRequest(r, r.data.data(), static_cast<std::uint32_t>(r.data.size()));
}

// Takes the bytes from data and ignores r.data, so a caller can send from its own buffer without
// copying it into the request first.
std::vector<std::uint8_t> EncodeExecuteRequest(const ExecuteRequest& r, const std::uint8_t* data,
                                               std::uint32_t length)
{
    const bool carried = CarriesBuffer(r.direction, r.cdb[0]);
    std::vector<std::uint8_t> body;
    // 28 is the fixed part: four single bytes, the 16-byte command block and two 32-bit numbers.
    // The rest is the optional shared-name tail.
    body.reserve(28 + (carried ? length : 0) + 2 + r.sharedName.size() + 8);
    Put8(body, r.target);
    Put8(body, r.lun);
    Put8(body, static_cast<std::uint8_t>(r.direction));
    Put8(body, r.cdbLength);
    PutBytes(body, r.cdb.data(), r.cdb.size());
    Put32(body, r.timeoutMs);
    // Sent even when the bytes are not, so that the other side knows how large a buffer to
    // provide.
    Put32(body, length);
    if (carried)
        PutBytes(body, data, length);
    // The tail has no flag of its own; the decoder knows it by the bytes that remain. An empty or
    // overlong name leaves it out, and the request goes without it.
    if (!r.sharedName.empty() && r.sharedName.size() <= kMaxSharedName) {
        Put16(body, static_cast<std::uint16_t>(r.sharedName.size()));
        PutBytes(body, reinterpret_cast<const std::uint8_t*>(r.sharedName.data()), r.sharedName.size());
        // The low half goes first: offset 0x100000002 is sent as 2, then 1.
        Put32(body, static_cast<std::uint32_t>(r.sharedOffset));
        Put32(body, static_cast<std::uint32_t>(r.sharedOffset >> 32));
    }
    return Message(kExecuteRequest, body);
}

std::vector<std::uint8_t> EncodeExecuteAnswer(const ExecuteAnswer& a)
{
    const auto length = static_cast<std::uint32_t>(a.data.size());
    std::vector<std::uint8_t> out(kAnswerHeadSize + length);
    EncodeExecuteAnswerHead(a, length, out.data());
    if (length)
        std::memcpy(out.data() + kAnswerHeadSize, a.data.data(), length);
    return out;
}

// Writes header and fixed body into out, which must hold kAnswerHeadSize bytes. The body has the
// error at 0, three status bytes at 4, a zero at 7, the transferred count at 8, sense at 12 and
// the data length at 44, 48 bytes together. Both readers of answers depend on these positions.
void EncodeExecuteAnswerHead(const ExecuteAnswer& a, std::uint32_t length, std::uint8_t* out)
{
    // The length in the header includes data that the caller sends separately: 2048 data bytes
    // give 48 + 2048 = 2096.
    PutHeader(out, kExecuteAnswer, kAnswerHeadSize - kHeaderSize + length);
    std::uint8_t* body = out + kHeaderSize;
    PutLe32(body, a.error);
    body[4] = a.scsiStatus;
    body[5] = a.hostStatus;
    body[6] = a.senseLength;
    body[7] = 0;
    PutLe32(body + 8, a.transferred);
    std::memcpy(body + 12, a.sense.data(), a.sense.size());
    PutLe32(body + 44, length);
}

bool DecodeListAnswer(const std::vector<std::uint8_t>& body, std::string& identifier, std::vector<ListedDevice>& devices)
{
    Reader r(body);
    std::uint8_t id[16] = {};
    r.Bytes(id, 16);
    identifier.assign(reinterpret_cast<char*>(id), 16);
    while (!identifier.empty() && (identifier.back() == ' ' || identifier.back() == '\0'))
        identifier.pop_back();
    std::uint16_t count = r.U16();
    devices.clear();
    // Testing Ok ends the loop soon after a short body runs out, whatever count it claims. The
    // last entry may then be incomplete, but the function returns false.
    for (std::uint16_t i = 0; i < count && r.Ok(); ++i) {
        ListedDevice d;
        d.target = r.U8();
        d.lun = r.U8();
        r.Bytes(d.inquiry.data(), d.inquiry.size());
        devices.push_back(d);
    }
    return r.AtEnd();
}

bool DecodeExecuteRequest(const std::vector<std::uint8_t>& body, ExecuteRequest& q)
{
    Reader r(body);
    q.target = r.U8();
    q.lun = r.U8();
    std::uint8_t dir = r.U8();
    q.cdbLength = r.U8();
    r.Bytes(q.cdb.data(), q.cdb.size());
    q.timeoutMs = r.U32();
    std::uint32_t length = r.U32();
    const bool carried = CarriesBuffer(static_cast<Direction>(dir), q.cdb[0]);
    // Ok is tested first: it proves that the 28 fixed bytes were there, so the subtraction cannot
    // wrap. The direction is checked before it is stored in the request.
    if (!r.Ok() || dir > 2 || q.cdbLength == 0 || q.cdbLength > kMaxCdb || length > kMaxBody ||
        (carried && length > body.size() - 28))
        return false;
    q.direction = static_cast<Direction>(dir);
    // A buffer the device fills starts out zeroed.
    q.data.assign(length, 0);
    if (carried)
        r.Bytes(q.data.data(), length);
    q.sharedName.clear();
    q.sharedOffset = 0;
    // Nothing after the buffer means a request without a shared name, which is valid.
    if (r.AtEnd())
        return true;
    std::uint16_t nameLength = r.U16();
    if (nameLength == 0 || nameLength > kMaxSharedName)
        return false;
    q.sharedName.resize(nameLength);
    r.Bytes(reinterpret_cast<std::uint8_t*>(q.sharedName.data()), nameLength);
    std::uint64_t low = r.U32();
    q.sharedOffset = low | static_cast<std::uint64_t>(r.U32()) << 32;
    // On false the request may be partly filled and must not be used.
    return r.AtEnd();
}

bool DecodeExecuteAnswer(const std::vector<std::uint8_t>& body, ExecuteAnswer& a)
{
    Reader r(body);
    a.error = r.U32();
    a.scsiStatus = r.U8();
    a.hostStatus = r.U8();
    a.senseLength = r.U8();
    // Skips the padding byte at offset 7.
    r.U8();
    a.transferred = r.U32();
    r.Bytes(a.sense.data(), a.sense.size());
    std::uint32_t length = r.U32();
    // The data must fill the body exactly behind the 48 fixed bytes, so resize below cannot be
    // asked for more than was received.
    if (!r.Ok() || length != body.size() - 48)
        return false;
    // Cut to the sense array's limit, so that users of the count do not read past it.
    if (a.senseLength > kMaxSense)
        a.senseLength = kMaxSense;
    a.data.resize(length);
    r.Bytes(a.data.data(), length);
    return r.AtEnd();
}

// send may take only part of the message, hence the loop. MSG_NOSIGNAL turns a closed peer into an
// error return; otherwise SIGPIPE could end the process.
bool WriteMessage(int fd, const std::vector<std::uint8_t>& message)
{
    std::size_t done = 0;
    while (done < message.size()) {
        ssize_t n = ::send(fd, message.data() + done, message.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Sends head and data from two places in one call, which spares a copy of the data. answer.data is
// not used. The const_cast is there because iovec has no const form; sendmsg only reads.
bool WriteExecuteAnswer(int fd, const ExecuteAnswer& answer, const std::uint8_t* data, std::uint32_t length)
{
    std::uint8_t head[kAnswerHeadSize];
    EncodeExecuteAnswerHead(answer, length, head);
    iovec parts[2] = {{head, sizeof head}, {const_cast<std::uint8_t*>(data), length}};
    msghdr m{};
    m.msg_iov = parts;
    m.msg_iovlen = length ? 2 : 1;
    while (m.msg_iovlen > 0) {
        ssize_t n = ::sendmsg(fd, &m, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // Steps past what went out.
        auto done = static_cast<std::size_t>(n);
        // With a 60-byte head, 100 data bytes and 80 sent, the head is dropped, 20 remain in done,
        // and the data part goes on 20 bytes in with 80 left.
        while (m.msg_iovlen > 0 && done >= m.msg_iov->iov_len) {
            done -= m.msg_iov->iov_len;
            ++m.msg_iov;
            --m.msg_iovlen;
        }
        if (m.msg_iovlen > 0) {
            m.msg_iov->iov_base = static_cast<std::uint8_t*>(m.msg_iov->iov_base) + done;
            m.msg_iov->iov_len -= done;
        }
    }
    return true;
}

bool ReadMessage(int fd, Kind& kind, std::vector<std::uint8_t>& body, std::uint32_t timeoutMs,
                 const std::atomic<bool>* cancel)
{
    // One deadline covers header and body together; a timeout of 0 means none.
    std::uint64_t deadline = timeoutMs ? NowMs() + timeoutMs : 0;
    std::uint32_t length = 0;
    if (!ReadHeader(fd, kind, length, deadline, cancel))
        return false;
    body.assign(length, 0);
    return ReadAll(fd, body.data(), length, deadline, cancel);
}

// Receives the data straight into the caller's buffer, which must hold length bytes, the same
// number the request asked for. A header that fails its checks counts as NoAnswer; Malformed is
// kept for a valid header whose kind or lengths do not fit.
AnswerRead ReadExecuteAnswer(int fd, ExecuteAnswer& a, std::uint8_t* data, std::uint32_t length,
                             std::uint32_t timeoutMs, const std::atomic<bool>* cancel)
{
    std::uint64_t deadline = timeoutMs ? NowMs() + timeoutMs : 0;
    Kind kind;
    std::uint32_t bodyLength = 0;
    std::uint8_t body[kAnswerHeadSize - kHeaderSize];
    if (!ReadHeader(fd, kind, bodyLength, deadline, cancel))
        return AnswerRead::NoAnswer;
    if (kind != kExecuteAnswer || bodyLength != sizeof body + length)
        return AnswerRead::Malformed;
    if (!ReadAll(fd, body, sizeof body, deadline, cancel))
        return AnswerRead::NoAnswer;
    if (GetLe32(body + 44) != length)
        return AnswerRead::Malformed;
    // Filled before the data arrives, so a may have changed even when the result is NoAnswer.
    a.error = GetLe32(body);
    a.scsiStatus = body[4];
    a.hostStatus = body[5];
    a.senseLength = std::min<std::uint8_t>(body[6], kMaxSense);
    a.transferred = GetLe32(body + 8);
    std::memcpy(a.sense.data(), body + 12, a.sense.size());
    a.data.clear();
    return ReadAll(fd, data, length, deadline, cancel) ? AnswerRead::Answered : AnswerRead::NoAnswer;
}

int Connect(const std::string& path)
{
    sockaddr_un addr;
    if (!FillAddress(path, addr))
        return -1;
    // An adapter that accepts nobody (its process stopped, its queue full) would
    // hold a blocking connect for ever: EAGAIN says so at once instead.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // close may overwrite errno, and the caller needs the reason connect failed.
        int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The socket is blocking again by now, because WriteMessage and WriteExecuteAnswer take EAGAIN
    // for a failure.
    return fd;
}

// Removes whatever is at the path before binding, as a socket file left by an earlier process
// would make bind fail with EADDRINUSE. It does not ask whether another process is still listening
// there.
int Listen(const std::string& path)
{
    sockaddr_un addr;
    if (!FillAddress(path, addr))
        return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

} // namespace platform::scsi::wire
