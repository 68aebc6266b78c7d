// TFormWriteDisc: the questions asked around a pass, the time gauge, and what follows
// a write (the disc ejected, the virtual disc's icon).
#include "ostrel/formwritedisc.h"

#include "forms/selecticon_form.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/runstatus.h"
#include "common/rvlog2.h"
#include "common/utility.h"
#include "ostrel/formmain.h"
#include "ostrel/testreport.h"
#include "ostrel/unitdata.h"
#include "ostrel/writesteps.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/profile.h"
#include "rvl/gui/rvwin.h"
#include "rvl/rvfile.h"
#include "rvl/rvpath.h"
#include "scsi/drives.h"
#include "scsi/drivex.h"

#include <QCursor>
#include <QPalette>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool SameName(const char* path, const char* name)
{
    const char* slash = std::strrchr(path, '\\');
    return strcasecmp(slash ? slash + 1 : path, name) == 0;
}

bool HasExtension(const char* path, const char* ext)
{
    const char* slash = std::strrchr(path, '\\');
    const char* dot = std::strrchr(slash ? slash : path, '.');
    return dot && strcasecmp(dot + 1, ext) == 0;
}

} // namespace

bool TFormWriteDisc::AskAfterTest()
{
    if (Result != WRITE_OK)
        return false;
    return ReportPassedTest(drive_, PreTest);
}

bool TFormWriteDisc::SlowerAfterUnderrun() { return OfferSlowerTest(drive_, PreTest); }

// A DVD recorder writes a small data disc track at once unless the user keeps the
// project's write type.
bool TFormWriteDisc::AskTrackAtOnceOnDvd()
{
    if (!AsksTrackAtOnceOnDvd(drive_->IsDvdDrive(), drive_->IsVirtualRecorder(), WriteType, ProjectMode))
        return true;
    if (MsgBox(1, LangText(910)) != 1)
        return false;
    WriteType = 0;
    return true;
}

// The recorder may take another speed than the one asked; the user hears of it.
bool TFormWriteDisc::ConfirmWriteSpeed()
{
    drive_->SetSpeed(WriteSpeedTimes);
    const int factor = drive_->GetWriteSpeed() / 176;
    if (factor <= 0 || factor == WriteSpeedTimes)
        return true;
    WriteSpeedTimes = factor;
    if (MsgBox(65, LangTextF(1143, factor)) == 1)
        return true;
    drive_->LoadEject(4);
    ShowLed(1);
    Result = WRITE_DRIVE_REFUSED;
    return false;
}

void TFormWriteDisc::StartEstimate(RVGetProgressTime& estimate)
{
    estimate.Speed = WriteSpeedTimes;
    estimate.WriteType = std::uint8_t(WriteType);
    estimate.TestWrite = TestPass ? 1 : 0;
    estimate.Rewritable = erasable_ ? 1 : 0;
    EstimateSeconds = estimate.GetTime();
    // The virtual recorder's bar follows the blocks written.
    EstimateStart = drive_->IsVirtualDrive() ? 0 : platform::WallClockSeconds();
    ReportedPercent = -1;
}

void TFormWriteDisc::TimerGaugeTimer(TObject* sender)
{
    const bool running = TimerGauge->Enabled();
    int percent = ProgressBar->Position();
    double minutesLeft = 0;
    if (running && EstimateStart > 0 && EstimateSeconds > 0) {
        const std::int64_t now = platform::WallClockSeconds();
        percent = int(std::clamp<std::int64_t>((now - EstimateStart) * 100 / EstimateSeconds, 0, 100));
        if (ReportedPercent >= 0)
            percent = (percent + ReportedPercent) / 2;
        ProgressBar->SetPosition(percent);
        minutesLeft = double(EstimateStart + EstimateSeconds - now) / 60;
    }
    if ((CustomMode || DevelopmentMode) && minutesLeft > 0)
        LabelGauge->SetCaption(LangTextF(1153, percent, minutesLeft));
    else if (running && percent >= 100)
        LabelGauge->SetCaption(LangText(135));
    else
        LabelGauge->SetCaption(LangTextF(157, percent));
    // A recorder without underrun protection must not see the system fall asleep.
    if (running && sender && ++gaugeTicks_ % 100 == 0 && !drive_->SupportsUnderrunProtection()) {
        const QPoint at = QCursor::pos();
        QCursor::setPos(at + QPoint(1, 0));
        QCursor::setPos(at);
    }
}

void TFormWriteDisc::FinishGauge()
{
    const QPalette normal = LabelGauge->palette();
    if (DevelopmentMode) {
        QPalette red = normal;
        red.setColor(QPalette::WindowText, Qt::red);
        LabelGauge->setPalette(red);
    }
    TimerGauge->SetEnabled(false);
    const bool quick = drive_->IsVirtualRecorder();
    while (ProgressBar->Position() < 100) {
        ProgressBar->SetPosition(std::min(100, ProgressBar->Position() + (quick ? 20 : 2)));
        if (!quick)
            WaitPumping(300);
    }
    TimerGaugeTimer(nullptr);
    LabelGauge->setPalette(normal);
}

// What every write ends with, however far it came.
void TFormWriteDisc::EndWrite(bool written)
{
    EnableScreenSaver(true);
    TimerGauge->SetEnabled(false);
    drive_->LoadEject(4);
    if (!realWriteTried_)
        return;
    if (!written && drive_->IsVirtualDrive() && FormMain && FormMain->BlankDisc && CustomMode)
        // A real write that failed or was cancelled leaves a spoilt virtual disc; only
        // one that was blank before this write goes away with it.
        SetMirelRunStatus(RUNSTATUS_REQ_RELOADDISC, drive_->Inquiry[44]);
    else
        EjectAfterWriting();
    if (Success && drive_->IsVirtualRecorder() && unit_ && unit_->Items.Count() > 0)
        CreateIcon();
}

// An audio disc left open for more tracks stays in a custom-mode recorder.
void TFormWriteDisc::EjectAfterWriting()
{
    if (CustomMode && ProjectMode == 1 && WriteType == 2 && !CloseDiscMode && !CloseSessionMode)
        return;
    drive_->LoadEject(2);
    FlushDrive(drive_->Letter());
    if (FormMain)
        FormMain->ResetDriveState();
}

// The folder of the disc in virtual drive 0 gets DISCINFO.ICO, hidden: the icon that the
// project's autorun.inf names, else the project's first icon file.
bool TFormWriteDisc::CreateIcon()
{
    char folder[260] = {};
    platform::GetPrivateProfileString("Drive0", "Path", "", folder, sizeof folder, SystemIniPath->CStr());
    if (!folder[0]) {
        LogLine("CreateIcon: Can't find Virtual disc path.\n");
        return false;
    }
    RVPath target(folder);
    target.Append("DISCINFO.ICO");
    std::string icon;
    bool inf = false;
    for (int i = 0; i < unit_->Items.Count() && !inf; ++i) {
        const char* path = unit_->Items.Item(i)->SourcePath;
        if (!SameName(path, "autorun.inf"))
            continue;
        inf = true;
        LogLine("CreateIcon: Find [%s].\n", path);
        char value[260] = {};
        platform::GetPrivateProfileString("autorun", "icon", "", value, sizeof value, path);
        if (!value[0]) {
            LogLine("CreateIcon: icon key not found.\n");
            continue;
        }
        RVPath named(path);
        named.SetFileName("");
        named.Append(value);
        icon = named.CStr();
    }
    if (!inf)
        LogLine("CreateIcon-Error: AUTORUN.INF not found.\n");
    for (int i = 0; i < unit_->Items.Count() && icon.empty(); ++i) {
        const char* path = unit_->Items.Item(i)->SourcePath;
        if (HasExtension(path, "ico")) {
            LogLine("CreateIcon: [%s] file found.\n", path);
            icon = path;
        }
    }
    if (icon.empty())
        return false;
    int index = 0;
    const std::size_t comma = icon.find(',');
    if (comma != std::string::npos) {
        index = std::atoi(icon.c_str() + comma + 1);
        icon.erase(comma);
    }
    RVPath source(icon);
    source.Normalize();
    const std::unique_ptr<QIcon> picture = RVExtractProgramIcon(source.CStr(), index);
    const std::vector<std::uint8_t> bytes = picture ? IconFileBytes(*picture) : std::vector<std::uint8_t>();
    RVFile file;
    if (bytes.empty() || !file.Open(target.CStr(), "wb")) {
        LogLine("CreateIcon: Can't save to [%s].\n", target.CStr());
        return false;
    }
    const bool saved = file.Write(bytes.data(), platform::DWORD(bytes.size()));
    file.Close();
    if (!saved) {
        // Half an icon is no icon.
        LogLine("CreateIcon: Can't save to [%s].\n", target.CStr());
        platform::DeleteFile(target.CStr());
        return false;
    }
    const platform::DWORD attributes = platform::GetFileAttributes(target.CStr());
    platform::SetFileAttributes(target.CStr(), attributes | platform::FILE_ATTRIBUTE_HIDDEN);
    return true;
}
