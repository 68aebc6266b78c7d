// The main window's part in writing the disc: the questions before and the start of
// the write dialog.
#include "common/langtext.h"
#include "common/msgbox.h"
#include "lurven/formmain.h"
#include "lurven/radiobox.h"
#include "lurven/writedisc.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

using namespace vcl;

namespace {

// ConfirmWrite asks about a high-capacity disc only for projects below this many blocks.
constexpr int kCdBlocks = 360000;
constexpr int kTrackGap = 150;

} // namespace

// What the audio tracks take on the disc: each track's length with the gap before it
// and the run-out after it, as they are written one by one.
int TFormMain::AudioBlocksNeeded()
{
    // Without a selected drive the run-out counts as 0, so the sum is then a lower figure.
    const int runOut = CurrentDrive ? CurrentDrive->GetRunOutBlocks() : 0;
    std::int64_t blocks = 0;
    for (int i = 0; i < AudioItems.Count(); ++i) {
        const AITEM& item = *AudioItems.Get(i);
        // Summed in 64 bits: a track of 1000 blocks with a tail, no pause and a run-out of 2 adds
        // 1152.
        blocks += std::int64_t(item.Length) + (item.ActiveTail ? kTrackGap : 0) + item.Pause + runOut;
    }
    // Capped, because a longer list would wrap to a negative int.
    return int(std::min<std::int64_t>(blocks, 0x7FFFFFFF));
}

void TFormMain::MenuSpecialWriteDiscClick(TObject*)
{
    if (ConfirmWrite())
        StartWrite();
}

bool TFormMain::ConfirmWrite()
{
    for (int i = 0; i < DataItems.Count(); ++i) {
        const char* source = DataItems.Get(i)->SourcePath;
        if (FindOnDisc(source)) {
            ErrorBox(LangTextF(433, source));
            return false;
        }
    }
    TFormRadioBox& box = *FormRadioBox;
    // The question comes back for as long as a small project meets a high-capacity disc, so
    // answering with the first choice without changing the disc shows the box again.
    while (ProjectBlocks < kCdBlocks && CurrentDrive->IsHighCapacityDisc()) {
        box.Reset();
        box.SetCaption(Caption());
        // 512 blocks of 2048 bytes make one MiB: 300000 blocks are shown as 585.
        box.Label1->SetCaption(LangTextF(329, ProjectBlocks / 512));
        SetChoices(box, 330);
        box.RadioButton3->SetChecked(true);
        if (!box.Execute())
            return false;
        if (box.RadioButton1->Checked()) {
            if (CurrentDrive->IsReady(0) && !CurrentDrive->IsHighCapacityDisc() &&
                CurrentDrive->GetFreeBlocks() > ProjectBlocks)
                break;
        } else if (box.RadioButton2->Checked()) {
            break;
        } else if (box.RadioButton3->Checked()) {
            if (ConfirmMakeMirel())
                StartMakeMirel();
            // False in either case, since the make dialog takes over from here and
            // MenuSpecialWriteDiscClick must not start a write as well.
            return false;
        } else {
            Modified = false;
            Close();
            return false;
        }
    }
    box.Reset();
    box.SetCaption(Caption());
    box.Label1->SetCaption(LangText(326));
    box.CheckBox1->SetCaption(LangText(328));
    // Here the user has no say in closing the disc: the box is shown ticked and greyed.
    const bool fixed = RadioButtonAudio->Checked() || CurrentDrive->IsHighCapacityDisc();
    if (!fixed)
        box.Label2->SetCaption(LangText(327));
    box.CheckBox1->SetChecked(fixed);
    box.CheckBox1->SetEnabled(!fixed);
    if (!box.Execute())
        return false;
    // The write dialog gets the answer here, so ConfirmWrite has to run before StartWrite.
    FormWriteDisc->CloseDisc = box.CheckBox1->Checked();
    return true;
}

bool TFormMain::StartWrite()
{
    Writing = RadioButtonData->Checked() ? FormWriteDisc->StartData(DataItems)
                                         : FormWriteDisc->StartAudio(AudioItems);
    if (Writing)
        ShowMain(false);
    return Writing;
}
