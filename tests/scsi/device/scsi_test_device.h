#pragma once
// A scriptable SCSI/MMC device for tests: answers INQUIRY, TEST UNIT READY, READ
// TOC, MODE SENSE, READ CAPACITY and READ from an image, with sense, delays and
// hangs set by the test. ScsiTestBackend puts devices behind the platform's SCSI
// back-end interface; ScsiTestAdapterServer serves them over the virtual drive
// adapter's socket protocol.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/scsi.h"

namespace halverd::test {

class ScsiTestDevice {
public:
    explicit ScsiTestDevice(const std::string& vendor = "HALTEST", const std::string& product = "TEST CD-ROM",
                            const std::string& revision = "1.00");

    // The medium: 2048-byte blocks; an empty image means no medium.
    void SetImage(std::vector<std::uint8_t> image);
    void SetInquiryByte(std::size_t index, std::uint8_t value);
    void SetModePage(std::uint8_t page, std::vector<std::uint8_t> bytes);   // bytes from the page code on
    // The next `count` commands with this opcode (0xFF: any) end in CHECK
    // CONDITION with the sense code key << 16 | ASC << 8 | ASCQ.
    void QueueSense(std::uint8_t opcode, std::uint32_t senseCode, int count = 1);
    // How many sense bytes a CHECK CONDITION returns (18 by default, up to 32).
    void SetSenseLength(std::uint8_t length);
    // The next command with this opcode fails as a call, with this system error.
    void FailCall(std::uint8_t opcode, platform::DWORD error);
    // Opcodes the device otherwise does not know but accepts, without data.
    void Accept(std::uint8_t opcode);
    // Opcodes the device otherwise does not know, answered with these bytes.
    void SetAnswer(std::uint8_t opcode, std::vector<std::uint8_t> bytes);
    // Commands with this opcode are answered by the handler (queued sense and call
    // failures still come first); it returns 0 or the sense code of a CHECK CONDITION.
    using Handler = std::function<std::uint32_t(platform::scsi::Request&, platform::scsi::Result&)>;
    void SetHandler(std::uint8_t opcode, Handler handler);
    // Real-time delay before each answer, stopped early by a cancel.
    void SetDelay(std::uint32_t ms);
    // Commands with this opcode (0xFF: any) wait until Release(), a cancel or
    // their time-out.
    void Hang(std::uint8_t opcode);
    void Release();

    // Executes one request as the device.
    bool Execute(platform::scsi::Request& request, platform::scsi::Result& result);

    std::array<std::uint8_t, platform::scsi::kInquirySize> Inquiry() const;
    std::vector<std::uint8_t> Opcodes() const;      // every opcode received, in order
    int Count(std::uint8_t opcode) const;
    // The last request as it arrived.
    std::array<std::uint8_t, platform::scsi::kMaxCdb> LastCdb() const;
    std::uint32_t LastTimeoutMs() const;
    std::uint32_t LastLength() const;
    std::uint8_t LastCdbLength() const;
    platform::scsi::Direction LastDirection() const;
    // The data of the last request that sent data to the device.
    std::vector<std::uint8_t> LastDataOut() const;
    // Whether a hung command is waiting now.
    bool Waiting() const { return waiting_.load(); }

private:
    bool Check(platform::scsi::Result& result, std::uint32_t senseCode);
    bool Handle(platform::scsi::Request& request, platform::scsi::Result& result);
    bool Inquire(platform::scsi::Request& request, platform::scsi::Result& result);
    bool ReadToc(platform::scsi::Request& request, platform::scsi::Result& result);
    bool ModeSense(platform::scsi::Request& request, platform::scsi::Result& result);
    bool Read(platform::scsi::Request& request, platform::scsi::Result& result);
    bool ReadCapacity(platform::scsi::Request& request, platform::scsi::Result& result);
    void Give(platform::scsi::Request& request, platform::scsi::Result& result, const std::vector<std::uint8_t>& bytes);

    mutable std::mutex lock_;
    std::condition_variable released_;
    std::array<std::uint8_t, platform::scsi::kInquirySize> inquiry_{};
    std::vector<std::uint8_t> image_;
    std::map<std::uint8_t, std::vector<std::uint8_t>> pages_;
    struct Queued { std::uint8_t opcode; std::uint32_t code; int count; };
    std::deque<Queued> sense_;
    std::uint8_t senseLength_ = 18;
    std::set<std::uint8_t> accepted_;
    std::map<std::uint8_t, std::vector<std::uint8_t>> answers_;
    std::map<std::uint8_t, Handler> handlers_;
    std::vector<std::uint8_t> lastDataOut_;
    std::uint8_t lastCdbLength_ = 0;
    platform::scsi::Direction lastDirection_ = platform::scsi::Direction::None;
    std::map<std::uint8_t, platform::DWORD> failures_;
    std::uint32_t delayMs_ = 0;
    std::set<std::uint8_t> hang_;
    std::uint64_t releases_ = 0;
    std::vector<std::uint8_t> opcodes_;
    std::array<std::uint8_t, platform::scsi::kMaxCdb> lastCdb_{};
    std::uint32_t lastTimeoutMs_ = 0;
    std::uint32_t lastLength_ = 0;
    std::atomic<bool> waiting_{false};
};

// Test devices behind the back-end interface.
class ScsiTestBackend : public platform::scsi::Backend {
public:
    // ownAdapter: one adapter of its own (as the virtual drive adapter is);
    // otherwise the devices are placed like real drives by their sort key.
    explicit ScsiTestBackend(bool ownAdapter, std::string identifier = "TESTHBA");
    void Add(ScsiTestDevice* device, int target, int lun, std::array<std::uint32_t, 4> sortKey = {});
    void Remove(ScsiTestDevice* device);      // the device vanishes
    void SetAlignmentMask(std::uintptr_t mask) { mask_ = mask; }
    std::uintptr_t AlignmentMask() const override { return mask_; }

    bool OwnAdapter() const override { return own_; }
    std::string Identifier() const override { return identifier_; }
    std::vector<platform::scsi::BackendDevice> List() override;
    // How often the devices were listed (the back-end cannot tell when its list
    // changed, so every fresh placement lists them).
    int Lists() const { return lists_.load(); }
    bool Execute(const std::string& key, platform::scsi::Request& request, platform::scsi::Result& result) override;
    bool ExecuteAt(int target, int lun, platform::scsi::Request& request, platform::scsi::Result& result);

private:
    struct Entry { ScsiTestDevice* device; int target; int lun; std::array<std::uint32_t, 4> sortKey; std::string key; };
    int nextId_ = 0;
    bool own_;
    std::string identifier_;
    std::uintptr_t mask_ = 0;
    std::atomic<int> lists_{0};
    std::mutex lock_;
    std::vector<Entry> entries_;
};

// Serves a test back-end's devices over the adapter socket protocol.
class ScsiTestAdapterServer {
public:
    enum class Fault { None, CloseMidRequest, Garbage, ShortData, LongSense };
    ScsiTestAdapterServer(ScsiTestBackend& backend, std::string path);
    ~ScsiTestAdapterServer();
    bool Start();
    void Stop();
    void SetFault(Fault fault) { fault_.store(fault); }
    int Requests() const { return requests_.load(); }
    int Connections() const { return connections_.load(); }

private:
    void AcceptLoop();
    // Answers one request; false when the connection is done.
    bool Serve(int fd);

    ScsiTestBackend& backend_;
    std::string path_;
    int listenFd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<Fault> fault_{Fault::None};
    std::atomic<int> requests_{0};
    std::atomic<int> connections_{0};
    std::thread acceptor_;
    std::mutex lock_;
    std::vector<std::thread> workers_;
};

// An image of 2048-byte blocks whose bytes differ from block to block.
std::vector<std::uint8_t> PatternImage(std::uint32_t blocks);

// Fixed-format sense data (18 bytes) for a sense code.
std::vector<std::uint8_t> FixedSense(std::uint32_t senseCode);

} // namespace halverd::test
