/*
 * Words and shows the report dialog after a test pass. Both questions build a fresh report, let
 * PrepareTestReport blank it, and then show only what their case needs. They read the global write
 * speed and on-the-fly mode, and OfferSlowerTest also changes them for the test that follows.
 */
#include "ostrel/testreport.h"

#include "forms/reportdialog.h"
#include "common/langtext.h"
#include "common/projectsettings.h"
#include "scsi/drives.h"

void PrepareTestReport(TFormReport& report, bool speedTest)
{
    report.LabelTitle->SetCaption(LangText(speedTest ? 603 : 568));
    report.LabelPrompt->SetCaption(LangText(152));
    report.ProgressBar->Hide();
    report.ImageInformation->Hide();
    report.ImageQuestion->Hide();
}

// The report has no Qt parent, which would share the dialog's disabling below it.
bool ReportPassedTest(RVDrive* recorder, bool speedTest)
{
    TFormReport report(nullptr);
    PrepareTestReport(report, speedTest);
    const bool virtualRecorder = recorder && recorder->IsVirtualDrive();
    // The virtual drive's text follows the ordinary one: on the fly 605 becomes 606, otherwise 607
    // becomes 608.
    report.LabelNote->SetCaption(LangTextF((OnTheFlyMode ? 605 : 607) + (virtualRecorder ? 1 : 0), WriteSpeedTimes));
    if (speedTest) {
        report.ImageInformation->Show();
        report.Execute();
        return true;
    }
    report.ImageQuestion->Show();
    report.LabelPrompt->SetCaption(LangText(RecordingPauseMode == 0 ? 573 : 574));
    report.ProgressBar->SetVisible(RecordingPauseMode == 1);
    return report.Execute();
}

bool OfferSlowerTest(RVDrive* recorder, bool speedTest)
{
    TFormReport report(nullptr);
    PrepareTestReport(report, speedTest);
    // Dividing by 176 brings the drive's speed to the scale of WriteSpeedTimes: 1411 / 176 gives
    // 8. The recorder must not be null here.
    if (recorder->GetSlowestWriteSpeed() / 176 < WriteSpeedTimes) {
        report.LabelNote->SetCaption(LangTextF(OnTheFlyMode ? 609 : 610, WriteSpeedTimes));
        report.LabelPrompt->SetCaption(LangText(speedTest ? 604 : 575));
        report.ImageQuestion->Show();
        if (!report.Execute())
            return false;
        // Goes down until the recorder reports the speed it was given. From 16, on a drive that
        // next takes 12, the loop passes 15, 14 and 13 and stops at 12. At 1 it stops whatever is
        // reported.
        do {
            --WriteSpeedTimes;
            recorder->SetSpeed(WriteSpeedTimes);
        } while (WriteSpeedTimes > 1 && recorder->GetWriteSpeed() / 176 != WriteSpeedTimes);
        return true;
    }
    report.LabelNote->SetCaption(LangTextF(OnTheFlyMode ? 611 : 612, WriteSpeedTimes));
    report.ImageInformation->Show();
    report.Execute();
    if (speedTest)
        OnTheFlyMode = 0;
    return false;
}
