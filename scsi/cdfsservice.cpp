#include "scsi/cdfsservice.h"

#include "disc/cdfstree.h"
#include "platform/cdfs.h"
#include "platform/drives.h"
#include "platform/roots.h"
#include "platform/scsi.h"
#include "platform/scsi_client.h"
#include "scsi/cdfsdrive.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

namespace {

// How often every drive is asked about its medium: a change shows within a second.
constexpr auto kPollPeriod = std::chrono::milliseconds(100);

std::string DrivesFolder() { return platform::RuntimeRoot() + "/drives"; }

// One drive followed: its mount, and what it showed last.
struct Followed {
    platform::scsi::Device device;
    platform::cdfs::Mount mount;
    std::shared_ptr<CdfsDrive> drive;   // of the medium shown; null while none is
    std::vector<std::uint8_t> toc;
    bool changed = false;
};

} // namespace

struct CdFileSystem::State {
    std::string name;
    std::thread poller;
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    bool off = false;   // a mount failed: nothing more is mounted in this run
    std::map<char, std::unique_ptr<Followed>> drives;

    void Log(const std::string& text) { std::fprintf(stderr, "%s: %s\n", name.c_str(), text.c_str()); }

    void Poll();
    void Follow(Followed& f);
    void ShowNone(Followed& f);
    void Release(char letter, Followed& f);
};

CdFileSystem::CdFileSystem(std::string name) : state_(std::make_unique<State>())
{
    state_->name = std::move(name);
}

CdFileSystem::~CdFileSystem() { Stop(); }

std::string CdFileSystem::DriveFolder(char letter) { return DrivesFolder() + "/" + std::string(1, letter); }

bool CdFileSystem::Start()
{
    State& s = *state_;
    if (s.poller.joinable())
        return true;
    platform::EnsureDirectory(DrivesFolder());
    platform::cdfs::ClearStaleMounts(DrivesFolder());
    const std::string why = platform::cdfs::Unavailable();
    if (!why.empty()) {
        s.Log("the CD file system is off, discs are not shown as folders: " + why);
        return false;
    }
    s.stop = false;
    s.poller = std::thread([&s] {
        std::unique_lock g(s.lock);
        while (!s.stop && !s.off) {
            g.unlock();
            s.Poll();
            g.lock();
            s.wake.wait_for(g, kPollPeriod, [&] { return s.stop; });
        }
    });
    return true;
}

void CdFileSystem::Stop()
{
    State& s = *state_;
    if (!s.poller.joinable())
        return;
    {
        std::lock_guard g(s.lock);
        s.stop = true;
    }
    s.wake.notify_all();
    s.poller.join();
    for (auto& [letter, f] : s.drives)
        s.Release(letter, *f);
    s.drives.clear();
}

void CdFileSystem::State::Poll()
{
    // The adapter's own drives, as every program places them.
    std::map<char, platform::scsi::Device> present;
    for (const platform::scsi::Device& d : platform::scsi::Devices())
        if (d.letter && (d.inquiry[0] & 0x1F) == 5 && dynamic_cast<platform::scsi::AdapterClient*>(d.backend))
            present[d.letter] = d;
    for (auto it = drives.begin(); it != drives.end();) {
        if (present.count(it->first) && present[it->first].Address() == it->second->device.Address()) {
            ++it;
            continue;
        }
        Release(it->first, *it->second);
        it = drives.erase(it);
    }
    for (auto& [letter, device] : present) {
        if (drives.count(letter))
            continue;
        auto f = std::make_unique<Followed>();
        f->device = device;
        std::string why;
        if (!f->mount.Start(CdFileSystem::DriveFolder(letter), why)) {
            // The kernel refused (a container without the right, a helper that is not
            // set up): one line says so, and no drive is tried again.
            Log("the CD file system is off, discs are not shown as folders: " + why);
            off = true;
            for (auto& [mounted, other] : drives)
                Release(mounted, *other);
            drives.clear();
            return;
        }
        platform::SetDrive(letter, platform::DRIVE_CDROM, "");
        drives[letter] = std::move(f);
    }
    for (auto& [letter, f] : drives)
        Follow(*f);
}

void CdFileSystem::State::Follow(Followed& f)
{
    auto drive = std::make_shared<CdfsDrive>(f.device);
    CdfsDrive::Medium medium = drive->ReadMedium();
    // A new medium is reported once; the next question reads it.
    if (medium == CdfsDrive::Medium::Changed) {
        f.changed = true;
        ShowNone(f);
        medium = drive->ReadMedium();
    }
    if (medium != CdfsDrive::Medium::Ready) {
        if (medium != CdfsDrive::Medium::Changed)
            ShowNone(f);
        return;
    }
    if (f.drive && !f.changed && drive->Toc() == f.toc)
        return;
    auto tree = std::make_shared<platform::cdfs::Tree>();
    std::string why;
    bool unreadable = false;
    const char letter = f.device.letter;
    if (!ReadCdTree(drive.get(), drive, *tree, why, &unreadable)) {
        // A disc being recorded answers its TOC but not its blocks: asked again later.
        if (unreadable) {
            ShowNone(f);
            return;
        }
        Log("drive " + std::string(1, letter) + ": the disc shows no files: " + why);
    }
    f.changed = false;
    f.toc = drive->Toc();
    f.drive = drive;
    f.mount.Show(tree);
    // The table keeps a label on one line of its own.
    std::string label = tree->label;
    for (char& c : label)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    platform::SetDrive(letter, platform::DRIVE_CDROM, f.mount.Folder(), label);
}

void CdFileSystem::State::ShowNone(Followed& f)
{
    if (!f.drive)
        return;
    f.drive.reset();
    f.toc.clear();
    f.mount.Show(nullptr);
    platform::SetDrive(f.device.letter, platform::DRIVE_CDROM, "");
}

void CdFileSystem::State::Release(char letter, Followed& f)
{
    f.mount.Stop();
    // The drive went (or the adapter stopped): its letter is no drive any more.
    platform::DriveEntry row;
    if (platform::LookupDrive(letter, row) && row.type == platform::DRIVE_CDROM)
        platform::RemoveDrive(letter);
}
