// TFormMain: the system entries made at start (the media information service and
// the start entry), the media information server mirel runs while it lives, what
// that server reads of mirel, and the boxes its message thread shows.
#include "mirel/mainform.h"

#include "common/langtext.h"
#include "common/msgbox.h"
#include "common/rvlog2.h"
#include "mirel/helpers.h"
#include "mediainfo/mediainfo.h"
#include "mediainfo/misserver.h"
#include "platform/clock.h"
#include "platform/services.h"
#include "rvl/rvpath.h"
#include "rvl/rvregistry.h"
#include "rvl/rvsys.h"
#include "scsi/drives.h"
#include "virtual/quarnd.h"
#include "virtual/quarns.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <deque>

namespace {

constexpr const char* kStartEntry = "KAVRIN Virtual disc system";
constexpr platform::DWORD kServiceWaitMs = 10000;

// Seen running once: later starts do not wait for it again.
bool serviceSeenRunning = false;

platform::DWORD ServiceState(platform::SC_HANDLE service)
{
    platform::SERVICE_STATUS status{};
    return platform::QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

// The service's program lies beside mirel's; programs carry no extension here.
bool InstallService()
{
    using namespace platform;
    const std::string name = LangText(1162);
    const std::string image = ProgramFolder() + "\\" + name;
    if (name.empty() || !RVPathExists(image.c_str(), 0)) return false;
    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
    if (!manager) return false;
    SC_HANDLE service = OpenService(manager, name.c_str(), SERVICE_ALL_ACCESS);
    if (!service)
        service = CreateService(manager, name.c_str(), LangText(1163), SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, image.c_str(), nullptr, nullptr, nullptr,
                                nullptr, nullptr);
    bool running = false;
    if (service) {
        RVRegistry2 record(HKEY_LOCAL_MACHINE, nullptr);
        if (record.OpenKey(HKEY_LOCAL_MACHINE, ("\\System\\CurrentControlSet\\Services\\" + name).c_str(), true)) {
            record.WriteString("RegistryBase", LangText(22));
            record.WriteString("ServiceName", LangText(1163));
        }
        // One left by a start with other roots serves another simulated computer.
        const bool otherRoots = ServiceRunsWithOtherRoots(service);
        if (otherRoots && TheLog) TheLog->Print("%s ran with other roots: started anew\n", name.c_str());
        if (otherRoots || ServiceState(service) != SERVICE_RUNNING) StartService(service, 0, nullptr);
        const std::uint32_t start = GetTickCount();
        while (!serviceSeenRunning && ServiceState(service) != SERVICE_RUNNING &&
               GetTickCount() - start < kServiceWaitMs)
            Sleep(100);
        running = ServiceState(service) == SERVICE_RUNNING;
        serviceSeenRunning = serviceSeenRunning || running;
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return running;
}

// The texts of other computers, one box after another on the main thread: the
// message thread never waits for the user.
struct Box {
    std::string caption, text;
    unsigned flags;
};
std::deque<Box> boxQueue;
bool boxShowing = false;

void ShowQueuedBoxes()
{
    if (boxShowing) return;
    boxShowing = true;
    while (!boxQueue.empty()) {
        const Box box = boxQueue.front();
        boxQueue.pop_front();
        MsgBoxCaption(box.caption.c_str(), box.flags, box.text.c_str());
    }
    boxShowing = false;
}

} // namespace

bool TFormMain::InstallSystemEntries()
{
    const bool running = RVIsNt4OrLater() && InstallService();
    RVRegistry2 run(platform::HKEY_LOCAL_MACHINE, nullptr);
    const char* runKey = RVIsNt4OrLater() ? "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"
                                          : "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunServices";
    std::string folder;
    RVRegistry2 machine(platform::HKEY_LOCAL_MACHINE, nullptr);
    if (machine.OpenKey(platform::HKEY_LOCAL_MACHINE, LangText(22))) machine.ReadString("InstallDirectory", folder);
    if (run.OpenKey(platform::HKEY_LOCAL_MACHINE, runKey, true))
        run.WriteString(kStartEntry, (folder + "\\" + ProgramFileName() + " -RunService").c_str());
    return running;
}

void TFormMain::StartMediainfoServer()
{
    if (!server_) {
        server_ = std::make_unique<TThreadMediainfoServer>();
        server_->Resume();
    }
    server_->Start();
}

void TFormMain::StopMediainfoServer()
{
    if (server_) server_->Stop();
}

void TFormMain::ConnectMediainfo()
{
    MediainfoHost& host = TheMediainfoHost();
    host.Discs = discs_.get();
    host.MountedDrive = [this](const std::string& path, unsigned& index, unsigned& letter) {
        RVQuarn* disc = discs_->FindByPath(path, nullptr);
        RVQuarnd* drive = disc ? drives_->FindByDisc(disc) : nullptr;
        if (!drive) return false;
        index = static_cast<unsigned>(drive->GetIndex());
        letter = static_cast<unsigned>(drive->Drive()->Letter());
        return true;
    };
    // The rack and the drives change on this thread only; the server's questions
    // about them are answered here too.
    host.OnHostThread = [] {
        auto* app = QCoreApplication::instance();
        return !app || QThread::currentThread() == app->thread();
    };
    host.Post = [](std::function<void()> work) {
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
    };
    TThreadShowMessage::SetSink([](const std::string& caption, const std::string& text, unsigned flags) {
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [box = Box{caption, text, flags}] {
                boxQueue.push_back(box);
                ShowQueuedBoxes();
            }, Qt::QueuedConnection);
    });
}

void TFormMain::DisconnectMediainfo()
{
    TThreadShowMessage::SetSink(nullptr);
    MediainfoHost& host = TheMediainfoHost();
    host.Discs = nullptr;
    host.MountedDrive = nullptr;
    host.OnHostThread = nullptr;
    host.Post = nullptr;
}
