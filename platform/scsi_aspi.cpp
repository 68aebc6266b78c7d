#include "platform/scsi_aspi.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

namespace platform::scsi::aspi {

namespace {

// The library has no time-out of its own; a request runs until it ends or is
// aborted, and the back-end still gets a bound.
constexpr std::uint32_t kBackendTimeoutMs = 4800u * 1000u;
constexpr std::uint32_t kDefaultLibraryDate = 20010101;

std::atomic<std::uint32_t> libraryDate{kDefaultLibraryDate};

std::mutex flightLock;
std::map<SrbExecSc*, std::shared_ptr<std::atomic<bool>>> inFlight;

// The library's threads: a request goes to one that waits for work, or to a new one
// when every thread is busy, so that a program's requests do not each start a thread.
// A thread with nothing to do for a while ends.
class LibraryThreads {
public:
    void Run(std::function<void()> job)
    {
        std::lock_guard g(lock_);
        jobs_.push_back(std::move(job));
        // A waiting thread for every job not yet taken, or one more thread.
        if (waiting_ >= jobs_.size()) {
            work_.notify_one();
            return;
        }
        std::thread([this] { Serve(); }).detach();
    }

private:
    static constexpr auto kIdle = std::chrono::seconds(2);

    void Serve()
    {
        std::unique_lock g(lock_);
        for (;;) {
            ++waiting_;
            bool got = work_.wait_for(g, kIdle, [this] { return !jobs_.empty(); });
            --waiting_;
            if (!got)
                return;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            g.unlock();
            job();
            g.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable work_;
    std::deque<std::function<void()>> jobs_;
    std::size_t waiting_ = 0;
};

// Made once and never destroyed: its threads may outlive the program's own end.
LibraryThreads& Library()
{
    alignas(LibraryThreads) static unsigned char place[sizeof(LibraryThreads)];
    static LibraryThreads* threads = new (place) LibraryThreads();
    return *threads;
}

void Complete(SrbExecSc* srb, std::uint8_t status)
{
    // Once the status is set the caller owns the block again and may free it or start
    // its next request in it: what the completion needs is read before.
    const bool posting = (srb->Header.Flags & SRB_POSTING) != 0;
    const auto post = srb->PostProc;
    SetSrbStatus(srb->Header, status);
    if (posting && post)
        post(srb);
}

void Run(SrbExecSc* srb, Device device, std::shared_ptr<std::atomic<bool>> cancel)
{
    Request request;
    request.cdbLength = srb->CDBLen;
    std::memcpy(request.cdb.data(), srb->CDBByte, std::min<std::size_t>(srb->CDBLen, 16));
    request.direction = srb->BufLen == 0 ? Direction::None
                        : (srb->Header.Flags & SRB_DIR_IN) ? Direction::In
                        : (srb->Header.Flags & SRB_DIR_OUT) ? Direction::Out
                                                             : Direction::None;
    request.data = srb->BufPointer;
    request.length = request.direction == Direction::None ? 0 : srb->BufLen;
    request.timeoutMs = kBackendTimeoutMs;
    request.cancel = cancel.get();
    Result result;
    bool ok = Execute(device, request, result);

    std::uint8_t status;
    std::memset(srb->SenseArea, 0, sizeof srb->SenseArea);
    if (cancel->load()) {
        srb->HaStat = kHostAborted;
        status = SS_ABORTED;
    } else if (!ok) {
        std::uint8_t lost = result.error == ERROR_SEM_TIMEOUT ? kHostTimeout : kHostSelectionTimeout;
        srb->HaStat = result.hostStatus ? result.hostStatus : lost;
        srb->TargStat = result.scsiStatus;
        status = SS_ERR;
    } else {
        srb->HaStat = result.hostStatus;
        srb->TargStat = result.scsiStatus;
        std::size_t n = std::min<std::size_t>({srb->SenseLen, sizeof srb->SenseArea, result.senseLength});
        std::memcpy(srb->SenseArea, result.sense.data(), n);
        status = (result.scsiStatus || result.hostStatus) ? SS_ERR : SS_COMP;
    }
    {
        std::lock_guard g(flightLock);
        inFlight.erase(srb);
    }
    Complete(srb, status);
}

DWORD Execute(SrbExecSc* srb)
{
    Device device;
    if (!FindDevice(srb->Header.HaId << 8 | (srb->Target & 0x0F) << 4 | (srb->Lun & 0x0F), device) ||
        srb->Target > 7 || srb->Lun > 7) {
        SetSrbStatus(srb->Header, SS_NO_DEVICE);
        return SS_NO_DEVICE;
    }
    if (srb->CDBLen == 0 || srb->CDBLen > 16 || (srb->BufLen && !srb->BufPointer)) {
        SetSrbStatus(srb->Header, SS_INVALID_SRB);
        return SS_INVALID_SRB;
    }
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard g(flightLock);
        if (inFlight.count(srb)) {       // the block is still the library's
            return SS_INVALID_SRB;
        }
        inFlight[srb] = cancel;
    }
    SetSrbStatus(srb->Header, SS_PENDING);
    Library().Run([srb, device, cancel] { Run(srb, device, cancel); });
    return SS_PENDING;
}

DWORD HaInquiry(SrbHaInquiry* srb)
{
    int count = AdapterCount();
    if (srb->Header.HaId >= count) {
        SetSrbStatus(srb->Header, SS_INVALID_HA);
        return SS_INVALID_HA;
    }
    srb->HA_Count = static_cast<std::uint8_t>(count);
    srb->HA_SCSI_ID = 7;
    std::memset(srb->HA_ManagerId, ' ', 16);
    std::memcpy(srb->HA_ManagerId, "ASPI for WIN32", 14);
    std::memset(srb->HA_Identifier, 0, 16);
    std::string id = AdapterIdentifier(srb->Header.HaId);
    std::memcpy(srb->HA_Identifier, id.data(), std::min<std::size_t>(id.size(), 16));
    std::memset(srb->HA_Unique, 0, 16);
    SetSrbStatus(srb->Header, SS_COMP);
    return SS_COMP;
}

DWORD Abort(SrbAbort* srb)
{
    std::lock_guard g(flightLock);
    auto it = inFlight.find(srb->ToAbort);
    if (it == inFlight.end()) {
        SetSrbStatus(srb->Header, SS_ABORT_FAIL);
        return SS_ABORT_FAIL;
    }
    it->second->store(true);
    SetSrbStatus(srb->Header, SS_COMP);
    return SS_COMP;
}

} // namespace

std::uint8_t SrbStatus(const SrbHeader& header)
{
    return std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(header.Status)).load(std::memory_order_acquire);
}

void SetSrbStatus(SrbHeader& header, std::uint8_t status)
{
    std::atomic_ref<std::uint8_t>(header.Status).store(status, std::memory_order_release);
}

DWORD GetASPI32SupportInfo()
{
    int count = AdapterCount();
    if (count == 0)
        return static_cast<DWORD>(SS_NO_ADAPTERS) << 8;
    return static_cast<DWORD>(SS_COMP) << 8 | static_cast<DWORD>(count);
}

DWORD SendASPI32Command(void* srb)
{
    if (!srb)
        return SS_INVALID_SRB;
    auto* header = static_cast<SrbHeader*>(srb);
    switch (header->Cmd) {
    case SC_HA_INQUIRY: return HaInquiry(static_cast<SrbHaInquiry*>(srb));
    case SC_EXEC_SCSI_CMD: return Execute(static_cast<SrbExecSc*>(srb));
    case SC_ABORT_SRB: return Abort(static_cast<SrbAbort*>(srb));
    default: SetSrbStatus(*header, SS_INVALID_CMD); return SS_INVALID_CMD;
    }
}

std::uint32_t LibraryDate() { return libraryDate.load(); }
void SetLibraryDate(std::uint32_t yyyymmdd) { libraryDate.store(yyyymmdd); }

int RequestsInFlight()
{
    std::lock_guard g(flightLock);
    return static_cast<int>(inFlight.size());
}

} // namespace platform::scsi::aspi
