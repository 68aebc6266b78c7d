/*
 * Collects what a drive reports about its disc and writes it to the log. DiscAnalysis::Read fills
 * the public fields, with the track table coming from a worker thread whose counters InfoView
 * shows while WaitDiscThread waits; WriteSummary then prints them. CaptureReport wraps such
 * writing and returns the text as well.
 */
#include "ostrel/discanalysis.h"

#include "forms/statuswindow.h"
#include "common/langtext.h"
#include "common/rvlog2.h"
#include "disc/logdumps.h"
#include "recording/Thrdinfo.h"
#include "recording/threadwait.h"
#include "rvl/rvsys.h"
#include "scsi/drives.h"

#include <algorithm>

namespace {

// The read-information thread's progress in the status window.
class InfoView : public DiscThreadView {
public:
    InfoView(TThreadReadInfo& thread, int text) : thread_(thread), text_(text) {}
    void Progress(std::int32_t) override
    {
        // The count is 0 until the thread has set it, and "0 of 0" would say nothing.
        if (thread_.TrackCount > 0)
            ShowSplashText(LangTextF(text_, int(thread_.TracksRead), int(thread_.TrackCount)));
    }

private:
    TThreadReadInfo& thread_;
    int text_;
};

} // namespace

// False leaves the fields untouched. True says that a disc was ready, not that each read below
// succeeded.
bool DiscAnalysis::Read(int toc0Bytes, int toc1Bytes, int progressText)
{
    if (!drive_ || !drive_->WaitReady(3))
        return false;
    drive_->SetSpeed(0xFFFF);
    NextSessionAddress = drive_->GetNextSessionAddress();
    NextTrackAddress = drive_->GetNextTrackAddress();
    UsedBlocks = drive_->GetUsedBlocks();
    FreeBlocks = drive_->GetFreeBlocks();
    // The caller's size is capped at the array: asking for 8192 reads at most 4096.
    drive_->ReadToc(0, Toc0, false, std::min<int>(toc0Bytes, sizeof Toc0));
    drive_->ReadToc(1, Toc1, false, std::min<int>(toc1Bytes, sizeof Toc1));
    drive_->ReadToc(2, Toc2, false, sizeof Toc2);
    drive_->ReadToc(3, Toc3, false, sizeof Toc3);
    drive_->ReadPma(Pma, sizeof Pma);
    // The thread fills this same table, so entries of an earlier Read must go first.
    Tracks.Clear();
    TThreadReadInfo thread(drive_, false, &Tracks);
    InfoView view(thread, progressText);
    WaitDiscThread(thread, view);
    ShowSplashText(nullptr);
    return true;
}

void DiscAnalysis::WriteSummary(RVLog2& log, int width) const
{
    // Pads but does not cut: the 18 letters of NextSessionAddress overrun a smaller width.
    auto line = [&](const char* name) { log.Print("%-*s= ", width, name); };
    log.Print("###############  Ostrel Disc analysis data  ###############\n");
    line("Drive");
    log.Print("%04X, [%-8.8s], [%-16.16s]\n", drive_->DeviceId, drive_->VendorName, drive_->ProductName);
    line("NextSessionAddress");
    // An address of 1000 prints as 1000(003E8H).
    log.Print("%d(%05XH)\n", NextSessionAddress, unsigned(NextSessionAddress));
    line("NextTrackAddress");
    log.Print("%d(%05XH)\n", NextTrackAddress, unsigned(NextTrackAddress));
    line("UsedBlocks");
    log.Print("%d\n", UsedBlocks);
    line("FreeBlocks");
    log.Print("%d\n", FreeBlocks);
    line("NumberOfSessions");
    log.Print("%d\n", Tracks.Sessions);
    line("NumberOfTracks");
    log.Print("%d\n", Tracks.Count());
    line("VolumeName");
    log.Print("%s\n", Tracks.VolumeName);
    DumpTrackList(log, Tracks);
}

std::string CaptureReport(const std::function<void(RVLog2&)>& write)
{
    RVLog2 own;
    RVLog2& log = TheLog ? *TheLog : own;
    std::string text;
    // The log holds a pointer to the local text, so the capture must be taken off before
    // returning.
    log.SetCapture(&text);
    write(log);
    log.SetCapture(nullptr);
    return text;
}
