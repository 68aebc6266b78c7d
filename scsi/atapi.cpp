#include "scsi/atapi.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/idepos.h"

namespace {

std::atomic<std::uint32_t> busy{0};
constexpr std::uint32_t kBusyLimitMs = 1000;

// Status of a request: -1 not finished, 0 success, anything else failure. The
// stand-in answers at once; the loop keeps the protocol of a service that does not.
int Request(int position, void* buffer, int length)
{
    if (length <= 0)
        return 1;
    return platform::IdePositionInquiry(position, static_cast<std::uint8_t*>(buffer),
                                        static_cast<std::uint32_t>(length))
               ? 0
               : 1;
}

} // namespace

ThreadAtapi::ThreadAtapi() = default;
ThreadAtapi::~ThreadAtapi() = default;

bool ThreadAtapi::Inquire(int position, void* buffer, int length)
{
    // Every position, the primary master included, can be asked.
    if (position < 0 || position > 3 || !buffer)
        return false;
    std::uint64_t first = platform::GetTickCount64();
    while (busy.exchange(1) != 0) {
        if (platform::GetTickCount64() - first >= kBusyLimitMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        platform::Sleep(std::max<std::uint32_t>(kBusyLimitMs / 1000, 1));
    }
    int status;
    do
        status = Request(position, buffer, length);
    while (status == -1);
    busy.exchange(0);
    return status == 0;
}
