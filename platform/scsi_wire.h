#pragma once
// The virtual drive adapter's wire protocol, used by the adapter (server) and by
// the suite's programs (client). A program keeps its Unix stream connection: it sends
// one message at a time and the server answers each in turn, until either side
// closes. Data crosses only in the direction it flows.
//
// Every message: "HVSC" (4 bytes), version (u16), kind (u16), body length (u32),
// then the body; integers little-endian.
//   List request   (kind 1): empty body.
//   List answer    (kind 2): identifier (16 bytes, blank padded), count (u16), then
//                            per device: target (u8), LUN (u8), inquiry (96 bytes).
//   Execute request(kind 3): target (u8), LUN (u8), direction (u8: 0 none, 1 in,
//                            2 out), CDB length (u8), CDB (16 bytes), time-out ms
//                            (u32), data length (u32), the data buffer unless the
//                            direction is in and the command a standard one (the
//                            device only fills it; the adapter's vendor commands,
//                            0xC0 up, read the record they fill);
//                            then, only when the client's buffer lies in named
//                            shared memory: name length (u16, 1-255), the name,
//                            offset of the buffer in it (u64). A server may work
//                            on that memory in place; the data sent stays valid.
//   Execute answer (kind 4): call error (u32, 0 = done), SCSI status (u8), host
//                            status (u8), sense length (u8, at most 32), reserved
//                            (u8), bytes transferred (u32), sense (32 bytes), data
//                            length (u32), then for a request whose direction is
//                            in its whole buffer, else nothing.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/scsi.h"

namespace platform::scsi::wire {

enum : std::uint16_t { kVersion = 2 };
enum Kind : std::uint16_t { kListRequest = 1, kListAnswer = 2, kExecuteRequest = 3, kExecuteAnswer = 4 };
// kAnswerHeadSize: an execute answer's header and body up to its data.
enum : std::uint32_t { kHeaderSize = 12, kMaxBody = 16u << 20, kMaxSharedName = 255, kAnswerHeadSize = kHeaderSize + 48 };

// The adapter's socket: $HALVERD_RUNTIME/scsi-adapter.
std::string AdapterSocketPath();

struct ListedDevice {
    std::uint8_t target = 0;
    std::uint8_t lun = 0;
    std::array<std::uint8_t, kInquirySize> inquiry{};
};

struct ExecuteRequest {
    std::uint8_t target = 0;
    std::uint8_t lun = 0;
    Direction direction = Direction::None;
    std::uint8_t cdbLength = 0;
    std::array<std::uint8_t, kMaxCdb> cdb{};
    std::uint32_t timeoutMs = 0;
    // The buffer: decoded as zeros of its length when it does not travel.
    std::vector<std::uint8_t> data;
    std::string sharedName;   // empty: the buffer is the client's own
    std::uint64_t sharedOffset = 0;
};

struct ExecuteAnswer {
    std::uint32_t error = 0;
    std::uint8_t scsiStatus = 0;
    std::uint8_t hostStatus = 0;
    std::uint8_t senseLength = 0;
    std::uint32_t transferred = 0;
    std::array<std::uint8_t, kMaxSense> sense{};
    std::vector<std::uint8_t> data;
};

// Whether the request's buffer travels with it (see above).
bool CarriesBuffer(Direction direction, std::uint8_t opcode);

// Whole messages, header included.
std::vector<std::uint8_t> EncodeListRequest();
std::vector<std::uint8_t> EncodeListAnswer(const std::string& identifier, const std::vector<ListedDevice>& devices);
std::vector<std::uint8_t> EncodeExecuteRequest(const ExecuteRequest& request);
// The same, for a caller whose buffer (length bytes at data) is not a vector of the
// request's: request.data is ignored.
std::vector<std::uint8_t> EncodeExecuteRequest(const ExecuteRequest& request, const std::uint8_t* data,
                                               std::uint32_t length);
std::vector<std::uint8_t> EncodeExecuteAnswer(const ExecuteAnswer& answer);
// The answer's first kAnswerHeadSize bytes, for data of length bytes that follows
// them (answer.data is ignored).
void EncodeExecuteAnswerHead(const ExecuteAnswer& answer, std::uint32_t length, std::uint8_t* out);

// Bodies, after ReadMessage has checked the header. False on a malformed body.
bool DecodeListAnswer(const std::vector<std::uint8_t>& body, std::string& identifier, std::vector<ListedDevice>& devices);
bool DecodeExecuteRequest(const std::vector<std::uint8_t>& body, ExecuteRequest& request);
bool DecodeExecuteAnswer(const std::vector<std::uint8_t>& body, ExecuteAnswer& answer);

// Socket helpers. ReadMessage fails on a short read, a wrong magic or version, a
// body above kMaxBody, or when timeoutMs of real time (0 = none) pass or *cancel
// turns true; socket waits are real time whatever clock the suite runs on.
bool WriteMessage(int fd, const std::vector<std::uint8_t>& message);
// An execute answer whose data (length bytes at data) goes out from where it lies.
bool WriteExecuteAnswer(int fd, const ExecuteAnswer& answer, const std::uint8_t* data, std::uint32_t length);
// Reads the next message, which must be an execute answer whose data is exactly
// length bytes, straight into data (answer.data stays empty). No answer where
// ReadMessage would fail; malformed for any other message.
enum class AnswerRead { Answered, NoAnswer, Malformed };
AnswerRead ReadExecuteAnswer(int fd, ExecuteAnswer& answer, std::uint8_t* data, std::uint32_t length,
                             std::uint32_t timeoutMs = 0, const std::atomic<bool>* cancel = nullptr);
bool ReadMessage(int fd, Kind& kind, std::vector<std::uint8_t>& body, std::uint32_t timeoutMs = 0,
                 const std::atomic<bool>* cancel = nullptr);
// Connects to a Unix stream socket; -1 with errno set on failure.
int Connect(const std::string& path);
// Binds and listens on a Unix stream socket (replacing a stale file); -1 on failure.
int Listen(const std::string& path);

} // namespace platform::scsi::wire
