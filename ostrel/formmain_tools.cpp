// The main window's disc tools: each runs its dialog inside the operation guard.
#include "forms/selectdrive_form.h"
#include "forms/statuswindow.h"
#include "common/langtext.h"
#include "common/projectsettings.h"
#include "common/rvlog2.h"
#include "ostrel/discanalysis.h"
#include "ostrel/formblank.h"
#include "ostrel/formclosesession.h"
#include "ostrel/formdiscanal.h"
#include "ostrel/formdiscinfo.h"
#include "ostrel/formmain.h"
#include "ostrel/formmakewave.h"
#include "ostrel/formreadtrack.h"
#include "ostrel/formrepair.h"
#include "ostrel/formselecttrack.h"
#include "ostrel/formviewer.h"
#include "ostrel/unitdata.h"
#include "rvl/rvsys.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

namespace {

// Runs a tool's dialog inside the guard.
template <class Form, class... Args>
void RunTool(TFormMain& main, vcl::TObject* sender, Args... args)
{
    // A refused guard returns before the dialog is built, and there is nothing to release.
    if (!main.OperationGuard(true, sender))
        return;
    {
        // The inner block ends the dialog's life before the guard is released and the controls are
        // updated, so neither step runs while the form still exists.
        Form form(args...);
        form.Execute();
    }
    main.OperationGuard(false, sender);
    main.UpdateControls(true);
}

} // namespace

// Called from BindHandlers for the disc tools, which it keeps beside their handlers.
void TFormMain::BindTools()
{
    MenuCloseSession->OnClick = Bind(this, &TFormMain::MenuCloseSessionClick);
    MenuBlankDisc->OnClick = Bind(this, &TFormMain::MenuBlankDiscClick);
    MenuReadTrack->OnClick = Bind(this, &TFormMain::MenuReadTrackClick);
    MenuSectorViewer->OnClick = Bind(this, &TFormMain::MenuBlockViewerClick);
    MenuImportTrack->OnClick = Bind(this, &TFormMain::MenuImportTrackClick);
    MenuDiscInformation->OnClick = Bind(this, &TFormMain::MenuDiscInformationClick);
    MenuMakeWaveFile->OnClick = Bind(this, &TFormMain::MenuMakeWaveFileClick);
    MenuRepairDisc->OnClick = Bind(this, &TFormMain::MenuRepairDiscClick);
    SpdBtnDiscInfo->OnClick = Bind(this, &TFormMain::MenuDiscInformationClick);
    // One handler serves these three items and tells them apart by the sender, so it must be
    // called with the item that was clicked.
    for (TMenuItem* item : {MenuGetDiscInfo, MenuPrintDiscInfo, MenuPrintDiscInfo2})
        item->OnClick = Bind(this, &TFormMain::MenuGetDiscInfoClick);
}

void TFormMain::MenuCloseSessionClick(TObject* sender) { RunTool<TFormCloseSession>(*this, sender, this); }

void TFormMain::MenuBlankDiscClick(TObject* sender) { RunTool<TFormBlank>(*this, sender); }

void TFormMain::MenuReadTrackClick(TObject* sender) { RunTool<TFormReadTrack>(*this, sender); }

// Written out and not run through RunTool, because the file panel has to be hidden between the
// construction of the form and its Execute.
void TFormMain::MenuBlockViewerClick(TObject* sender)
{
    if (!OperationGuard(true, sender))
        return;
    {
        TFormViewer viewer;
        viewer.PanelFile->Hide();
        viewer.Execute();
    }
    OperationGuard(false, sender);
    UpdateControls(true);
}

// Also called by TimerMainteTimer, with a null sender, when the user agrees to repair a damaged
// disc.
void TFormMain::MenuRepairDiscClick(TObject* sender)
{
    // Offered while the disc is being read, the wizard does not run under that note.
    ShowSplashText(nullptr);
    RunTool<TFormRepair>(*this, sender, this);
}

void TFormMain::MenuDiscInformationClick(TObject* sender) { RunTool<TFormDiscInfo>(*this, sender); }

// The audio part's tool: audio tracks of a disc into WAV files.
void TFormMain::MenuMakeWaveFileClick(TObject* sender)
{
    // Tested before the guard is taken, so the return needs no release.
    if (ProjectMode != KIND_AUDIO && ProjectMode != KIND_MIXED && ProjectMode != KIND_EXTRA)
        return;
    RunTool<TFormMakeWave>(*this, sender);
}

void TFormMain::MenuGetDiscInfoClick(TObject* sender)
{
    // This command claims the operation directly instead of using OperationGuard. Every way from
    // here must reach ClaimOperation(false) at the end, so nothing below returns early.
    if (!ClaimOperation(true))
        return;
    // No owner: the form stack disables the main window under the dialog. The drive is
    // one to read, not to write with: the dialog says so.
    TFormSelectDrive select(nullptr);
    select.SetCaption(LangText(1495));
    select.LabelComment->SetCaption(LangText(1496));
    select.CheckBoxShowNextTime->Hide();
    RVDrive* drive = select.SelectDrive(CurrentDrive);
    std::string report;
    // With no drive chosen, or one that does not become ready, the report stays empty and the
    // command ends without a window.
    if (drive && drive->WaitReady(3)) {
        RVSetCursor hourglass(crHourGlass);
        const bool print = sender == MenuPrintDiscInfo || sender == MenuPrintDiscInfo2;
        // The three items are disabled while the disc is read and enabled again in the same block,
        // whatever the reading brought.
        for (TMenuItem* item : {MenuGetDiscInfo, MenuPrintDiscInfo, MenuPrintDiscInfo2})
            item->SetEnabled(false);
        ShowSplashText(LangText(1327));
        DiscAnalysis analysis(drive);
        analysis.Read(4096, 32, 1328);
        ShowSplashText(nullptr);
        // The analysis is written into a log whose text comes back as the report. The printer echo
        // is switched off before the lambda ends, so that later lines are not printed too.
        report = CaptureReport([&](RVLog2& log) {
            if (print)
                log.SetPrinterEcho(true);
            analysis.WriteSummary(log, 20);
            // The second print item gets the full set of dumps; the other two get the summary and
            // one table.
            if (sender == MenuPrintDiscInfo2) {
                log.DumpToc0(analysis.Toc0);
                log.DumpToc1(analysis.Toc1);
                log.DumpFullToc(2, analysis.Toc2, false);
                log.DumpFullToc(3, analysis.Toc3, false);
                log.DumpPma(analysis.Pma);
                std::uint8_t info[162] = {};
                // The drive is asked for this when the last session is open or there are fewer
                // than three tracks. The tests run from left to right, so otherwise the command is
                // not sent at all.
                if ((!drive->IsClosedLastSession() || drive->GetTrackCount() < 3) && drive->ReadDiscInformation(info)) {
                    log.DumpDiscInfo(info);
                    // Byte 6 gives the last track number: a 3 asks for tracks 1 to 3, a 0 for
                    // none. A track whose information cannot be read is left out of the dump.
                    for (int track = 1; track <= info[6]; ++track) {
                        std::uint8_t trackInfo[28] = {};
                        if (drive->ReadTrackInformation(track, trackInfo))
                            log.DumpTrackInfo(trackInfo);
                    }
                }
            } else {
                log.DumpFullToc(2, analysis.Toc2, false);
            }
            if (print)
                log.SetPrinterEcho(false);
        });
        for (TMenuItem* item : {MenuGetDiscInfo, MenuPrintDiscInfo, MenuPrintDiscInfo2})
            item->SetEnabled(true);
    }
    // The report where the user sees it, whether or not the log is kept or printed.
    if (!report.empty()) {
        TFormDiscAnaliysis window(nullptr, true);
        window.ShowReport(drive, report);
    }
    ClaimOperation(false);
}

void TFormMain::MenuImportTrackClick(TObject* sender)
{
    // The guard comes last, so a wrong project kind or a missing unit returns without having taken
    // it.
    if (ProjectMode != KIND_DATA || !UnitData || !OperationGuard(true, sender))
        return;
    UnitData->ImportTrack();
    OperationGuard(false, sender);
    UpdateControls(true);
}

// Takes no guard itself and returns what the chooser gives, with the passed value handed to it as
// the start.
int TFormMain::SelectTrack(int value)
{
    TFormSelectTrack chooser;
    return chooser.Execute(value, true);
}
