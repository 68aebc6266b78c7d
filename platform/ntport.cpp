#include "platform/ntport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/scsi_opcodes.h"

namespace platform::nt {

namespace {

using Clock = std::chrono::steady_clock;

// HW_INITIALIZATION_DATA holds HwAdapterControl from this size on; five control types.
constexpr std::uint32_t kDataSizeWithControl = 80;
constexpr std::uint32_t kControlTypes = 5;

// A request the port has taken: queued, then handed to the miniport, then completed.
struct Pending {
    SCSI_REQUEST_BLOCK* srb = nullptr;
    bool completed = false;
};

// The port of the one adapter. Every call into the miniport is made with `lock`
// held, so StartIo, the timer routine and the bus reset never overlap; the
// miniport's notifications come back on that same call.
struct Port {
    std::mutex lock;
    std::condition_variable completed;
    std::condition_variable timerChanged;
    HW_INITIALIZATION_DATA data;
    PORT_CONFIGURATION_INFORMATION config;
    std::vector<std::max_align_t> extension;
    bool found = false;
    std::deque<Pending*> queue;
    std::vector<Pending*> outstanding;
    bool waitingNext = false;
    PHW_TIMER timer = nullptr;
    Clock::time_point due;
    bool timerArmed = false;
    // When the timer thread wakes by itself next; it is woken early only for a call
    // due before then.
    Clock::time_point sleepsUntil = Clock::time_point::max();
    bool stopping = false;
    std::thread timerThread;
    std::vector<port::InquiryData> inquiry;
    std::vector<bool> controls;   // by control type, as the miniport answered the query

    void* Extension() { return extension.data(); }

    // Hands queued requests to the miniport while it asks for more.
    void Pump()
    {
        while (!waitingNext && !queue.empty()) {
            Pending* p = queue.front();
            queue.pop_front();
            outstanding.push_back(p);
            waitingNext = true;
            data.HwStartIo(Extension(), p->srb);
        }
    }

    void Complete(SCSI_REQUEST_BLOCK* srb)
    {
        auto it = std::find_if(outstanding.begin(), outstanding.end(), [srb](Pending* p) { return p->srb == srb; });
        if (it == outstanding.end())
            return;
        (*it)->completed = true;
        outstanding.erase(it);
        completed.notify_all();
    }

    void TimerLoop()
    {
        std::unique_lock g(lock);
        while (!stopping) {
            if (!timerArmed) {
                sleepsUntil = Clock::time_point::max();
                timerChanged.wait(g);
                continue;
            }
            if (Clock::now() < due) {
                sleepsUntil = due;
                timerChanged.wait_until(g, due);
                continue;
            }
            sleepsUntil = Clock::time_point::min();
            timerArmed = false;
            if (timer && found)
                timer(Extension());
            Pump();
        }
    }
};

Port& ThePort()
{
    static Port port;
    return port;
}

Port* PortOf(void* deviceExtension)
{
    Port& p = ThePort();
    return p.found && p.Extension() == deviceExtension ? &p : nullptr;
}

} // namespace

NTSTATUS ScsiPortInitialize(void* driverObject, const std::string& registryPath, HW_INITIALIZATION_DATA* data,
                            void* context)
{
    (void)driverObject;
    (void)registryPath;
    Port& p = ThePort();
    std::lock_guard g(p.lock);
    if (p.found)
        return STATUS_NO_SUCH_DEVICE;
    if (!data || !data->HwFindAdapter || !data->HwStartIo)
        return STATUS_INVALID_PARAMETER;
    p.data = *data;
    p.extension.assign((data->DeviceExtensionSize + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t) + 1,
                       std::max_align_t{});
    std::memset(p.extension.data(), 0, p.extension.size() * sizeof(std::max_align_t));
    p.config = PORT_CONFIGURATION_INFORMATION{};
    bool again = false;
    // The port is found before the miniport's own calls come back to it.
    p.found = true;
    std::uint32_t result = p.data.HwFindAdapter(p.Extension(), context, nullptr, "", &p.config, &again);
    if (result != SP_RETURN_FOUND) {
        p.found = false;
        return STATUS_NO_SUCH_DEVICE;
    }
    if (p.data.HwInitialize && !p.data.HwInitialize(p.Extension())) {
        p.found = false;
        return STATUS_NO_SUCH_DEVICE;
    }
    // The control routine is part of the data only in its longer form; the port asks
    // it once which controls it takes.
    p.controls.clear();
    if (p.data.HwInitializationDataSize >= kDataSizeWithControl && p.data.HwAdapterControl) {
        std::uint32_t list[1 + kControlTypes] = {kControlTypes};
        if (p.data.HwAdapterControl(p.Extension(), ScsiAdapterControlType::ScsiQuerySupportedControlTypes, list) ==
            ScsiAdapterControlStatus::ScsiAdapterControlSuccess) {
            const auto* flags = reinterpret_cast<const bool*>(list + 1);
            p.controls.assign(flags, flags + kControlTypes);
        }
    }
    p.stopping = false;
    if (!p.timerThread.joinable())
        p.timerThread = std::thread([&p] { p.TimerLoop(); });
    return STATUS_SUCCESS;
}

void ScsiPortNotification(ScsiNotificationType type, void* deviceExtension, SCSI_REQUEST_BLOCK* srb)
{
    Port* p = PortOf(deviceExtension);
    if (!p)
        return;
    if (type == ScsiNotificationType::RequestComplete && srb)
        p->Complete(srb);
    else if (type == ScsiNotificationType::NextRequest)
        p->waitingNext = false;
}

void ScsiPortNotification(ScsiNotificationType type, void* deviceExtension, PHW_TIMER timer,
                          std::uint32_t microseconds)
{
    Port* p = PortOf(deviceExtension);
    if (!p || type != ScsiNotificationType::RequestTimerCall)
        return;
    p->timer = timer;
    p->due = Clock::now() + std::chrono::microseconds(microseconds);
    p->timerArmed = true;
    // A thread that wakes before the call is due finds it then.
    if (p->due < p->sleepsUntil)
        p->timerChanged.notify_all();
}

void ScsiPortTimerNow(void* deviceExtension)
{
    Port& p = ThePort();
    std::lock_guard g(p.lock);
    if (!p.found || p.Extension() != deviceExtension || !p.timerArmed)
        return;
    // Run here rather than woken on the timer thread: one hand-over less per request.
    p.timerArmed = false;
    if (p.timer)
        p.timer(p.Extension());
    p.Pump();
}

void ScsiPortCompleteRequest(void* deviceExtension, std::uint8_t pathId, std::uint8_t targetId, std::uint8_t lun,
                             std::uint8_t srbStatus)
{
    Port* p = PortOf(deviceExtension);
    if (!p)
        return;
    std::vector<Pending*> held = p->outstanding;
    for (Pending* q : held) {
        SCSI_REQUEST_BLOCK* s = q->srb;
        if (s->PathId != pathId || (targetId != 0xFF && s->TargetId != targetId) || (lun != 0xFF && s->Lun != lun))
            continue;
        s->SrbStatus = srbStatus;
        p->Complete(s);
    }
}

namespace port {

void Execute(SCSI_REQUEST_BLOCK& srb)
{
    Port& p = ThePort();
    std::unique_lock g(p.lock);
    if (!p.found) {
        srb.SrbStatus = 0x08;   // no device
        return;
    }
    Pending pending{&srb};
    p.queue.push_back(&pending);
    p.Pump();
    p.completed.wait(g, [&] { return pending.completed; });
}

void ExecuteNow(SCSI_REQUEST_BLOCK& srb)
{
    Port& p = ThePort();
    std::unique_lock g(p.lock);
    if (!p.found) {
        srb.SrbStatus = 0x08;
        return;
    }
    Pending pending{&srb};
    bool busy = !p.outstanding.empty() || p.waitingNext;
    p.outstanding.push_back(&pending);
    p.data.HwStartIo(p.Extension(), &srb);
    // Its NextRequest does not speak for the request still in flight.
    if (busy && !p.outstanding.empty() && !(p.outstanding.size() == 1 && p.outstanding[0] == &pending))
        p.waitingNext = true;
    p.Pump();
    p.completed.wait(g, [&] { return pending.completed; });
}

void ResetBus()
{
    Port& p = ThePort();
    std::lock_guard g(p.lock);
    if (!p.found || !p.data.HwResetBus)
        return;
    p.data.HwResetBus(p.Extension(), 0);
    p.Pump();
}

void ScanBus()
{
    std::vector<InquiryData> found;
    for (std::uint8_t target = 0; target < 7; ++target) {
        for (std::uint8_t lun = 0; lun < 8; ++lun) {
            InquiryData d;
            SCSI_REQUEST_BLOCK srb;
            std::uint8_t sense[18] = {};
            srb.TargetId = target;
            srb.Lun = lun;
            srb.CdbLength = 6;
            srb.Cdb[0] = scsi::op::kInquiry;
            srb.Cdb[4] = sizeof d.InquiryData;
            srb.DataBuffer = d.InquiryData;
            srb.DataTransferLength = sizeof d.InquiryData;
            srb.SenseInfoBuffer = sense;
            srb.SenseInfoBufferLength = sizeof sense;
            Execute(srb);
            // A LUN that is not there answers with peripheral qualifier 3.
            if ((srb.SrbStatus & 0x3F) != PORT_SRB_STATUS_SUCCESS || (d.InquiryData[0] & 0xE0) == 0x60)
                continue;
            d.TargetId = target;
            d.Lun = lun;
            found.push_back(d);
        }
    }
    Port& p = ThePort();
    std::lock_guard g(p.lock);
    p.inquiry = std::move(found);
}

std::vector<InquiryData> InquiryDataList()
{
    Port& p = ThePort();
    std::lock_guard g(p.lock);
    return p.inquiry;
}

std::vector<bool> SupportedAdapterControls()
{
    Port& p = ThePort();
    std::lock_guard g(p.lock);
    return p.controls;
}

void Shutdown()
{
    Port& p = ThePort();
    {
        std::lock_guard g(p.lock);
        // A miniport that takes the stop control is told before its port goes.
        const std::size_t stop = static_cast<std::size_t>(ScsiAdapterControlType::ScsiStopAdapter);
        if (p.found && p.controls.size() > stop && p.controls[stop])
            p.data.HwAdapterControl(p.Extension(), ScsiAdapterControlType::ScsiStopAdapter, nullptr);
        p.stopping = true;
        p.timerArmed = false;
        p.timerChanged.notify_all();
    }
    if (p.timerThread.joinable())
        p.timerThread.join();
    std::lock_guard g(p.lock);
    p.found = false;
    p.queue.clear();
    p.outstanding.clear();
    p.waitingNext = false;
    p.inquiry.clear();
    p.controls.clear();
}

} // namespace port

} // namespace platform::nt
