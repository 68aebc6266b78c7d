#include "forms/program_wiring.h"

#include "common/driverecord.h"
#include "forms/drivehooks.h"
#include "forms/keeper_drive.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/runstatus.h"
#include "disc/aitem.h"
#include "platform/vcl/dialogs.h"
#include "scsi/drivedisc.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

// The title of a folder chooser whose caller names none.
constexpr int kFolderCaption = 1599;

const char* banner = RVLog2::OstrelBanner;

// A TOC read takes the lock without waiting and goes ahead without it; it gives back
// only a hold it took, never one its thread already had around the read. A read made
// inside another (a full TOC built from the others) leaves the hold to the outer one.
thread_local int tocDepth = 0;
thread_local bool tocHold = false;

bool TocRunLock(bool take)
{
    if (take) {
        if (tocDepth++ == 0)
            tocHold = LockRunStatus(true, 0);
        return tocHold;
    }
    if (tocDepth == 0 || --tocDepth > 0 || !tocHold) return false;
    tocHold = false;
    return LockRunStatus(false, 0);
}

std::string DriveText(int number) { return LangText(number); }

// A drive of the program's list as the settings see it.
class KeeperSettingsDrive : public SettingsDrive {
public:
    explicit KeeperSettingsDrive(RVDrive* drive) : drive_(drive) {}
    std::uint16_t GetDeviceId() override { return drive_->DeviceId; }
    int GetDriveLetter() override { return drive_->GetDriveLetter(); }
    void SetDriveLetter(int letter) override { drive_->SetDriveLetter(letter); }
    // The 24 characters of the vendor and product fields, as the drive reports them.
    std::string GetIdent() override { return std::string(reinterpret_cast<const char*>(drive_->Inquiry) + 8, 24); }
    int GetWriteSpeed() override { return drive_->GetWriteSpeed(); }
    int GetReadSpeed() override { return drive_->GetReadSpeed(); }
    int GetUsedBlocks() override { return drive_->GetUsedBlocks(); }
    bool Read(int block, void* buffer) override { return drive_->Read(block, 1, 2048, buffer); }

private:
    RVDrive* drive_;
};

// The program's drive list (DriveKeeper, made by its main form) behind the settings'
// list and the disc model's lookup. The wrappers hold nothing but the drive, so one
// kept for a drive object stays right for whatever drive object later has its address.
class KeeperDrives : public SettingsDriveList {
public:
    int Count() override { return DriveKeeper ? DriveKeeper->Count() : 0; }
    SettingsDrive* Item(int index) override
    {
        return index >= 0 && index < Count() ? Settings(DriveKeeper->GetDrive(index)) : nullptr;
    }
    SettingsDrive* FindByDeviceId(std::uint16_t deviceId) override
    {
        for (int i = 0; i < Count(); ++i)
            if (DriveKeeper->GetDrive(i)->DeviceId == deviceId) return Settings(DriveKeeper->GetDrive(i));
        return nullptr;
    }
    SettingsDrive* FindByName(const char* name) override
    {
        return DriveKeeper ? Settings(DriveKeeper->FindByName(name)) : nullptr;
    }
    DiscDrive* DiscByLetter(char letter)
    {
        RVDrive* drive = DriveKeeper && letter ? DriveKeeper->FindByLetter(letter & 0xDF) : nullptr;
        return drive ? Kept<RVDriveDisc>(discs_, drive) : nullptr;
    }
    void Forget()
    {
        std::lock_guard hold(lock_);
        settings_.clear();
        discs_.clear();
    }

private:
    SettingsDrive* Settings(RVDrive* drive) { return drive ? Kept<KeeperSettingsDrive>(settings_, drive) : nullptr; }
    template <class Wrapper, class Base>
    Base* Kept(std::map<RVDrive*, std::unique_ptr<Base>>& kept, RVDrive* drive)
    {
        std::lock_guard hold(lock_);
        auto& slot = kept[drive];
        if (!slot) slot = std::make_unique<Wrapper>(drive);
        return slot.get();
    }

    std::mutex lock_;
    std::map<RVDrive*, std::unique_ptr<SettingsDrive>> settings_;
    std::map<RVDrive*, std::unique_ptr<DiscDrive>> discs_;
};

KeeperDrives keeperDrives;

DiscDrive* DiscByLetter(char letter) { return keeperDrives.DiscByLetter(letter); }

void DeleteKeeperDrives()
{
    keeperDrives.Forget();
    ForgetKeeperDrives();
    delete DriveKeeper;
    DriveKeeper = nullptr;
}

} // namespace

void InstallProgramWiring(const char* logBanner)
{
    banner = logBanner ? logBanner : RVLog2::OstrelBanner;
    RVSetDriveRunLock(TocRunLock);
    RVSetDriveTextLookup(DriveText);
    TheSettingsDrives = &keeperDrives;
    SetDiscDriveLookup(DiscByLetter);
    RVSystemKeeper::MakeLog = [] {
        auto log = std::make_unique<RVLog2>();
        log->banner = banner;
        return log;
    };
    RVSystemKeeper::DeleteDriveList = DeleteKeeperDrives;
    InstallDriveHooks();
    vcl::SetDefaultFolderCaption([] { return std::string(LangText(kFolderCaption)); });
}

void RemoveProgramWiring()
{
    RVSetDriveRunLock(nullptr);
    RVSetDriveTextLookup(nullptr);
    if (TheSettingsDrives == &keeperDrives) TheSettingsDrives = nullptr;
    SetDiscDriveLookup(nullptr);
    RVSystemKeeper::MakeLog = nullptr;
    RVSystemKeeper::DeleteDriveList = nullptr;
    RemoveDriveHooks();
    vcl::SetDefaultFolderCaption(nullptr);
    keeperDrives.Forget();
    ForgetKeeperDrives();
    banner = RVLog2::OstrelBanner;
}
