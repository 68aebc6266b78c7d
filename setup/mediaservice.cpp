#include "setup/mediaservice.h"

#include "platform/clock.h"
#include "platform/services.h"

namespace {

const char kMediaService[] = "sorvane";
const platform::DWORD kServiceStopMs = 10000;

} // namespace

bool UnregisterMediaService()
{
    using namespace platform;
    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
    if (!manager)
        return false;
    SC_HANDLE service = OpenService(manager, kMediaService, SERVICE_ALL_ACCESS);
    bool gone = service == nullptr;
    if (service) {
        SERVICE_STATUS status{};
        if (QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED)
            ControlService(service, SERVICE_CONTROL_STOP, &status);
        const DWORD start = GetTickCount();
        while (QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED &&
               GetTickCount() - start < kServiceStopMs)
            Sleep(100);
        // It may still write its log after it reported stopped: its files go with
        // the record only once its process has ended.
        WaitForServiceEnd(service, kServiceStopMs);
        gone = DeleteService(service);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return gone;
}
