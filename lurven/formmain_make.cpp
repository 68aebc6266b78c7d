// The main window's part in making a virtual disc: the questions before, the start of
// the dialog, and the notice to the disc manager after.
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/signal.h"
#include "lurven/configmirel.h"
#include "lurven/formmain.h"
#include "lurven/makemirel.h"
#include "lurven/radiobox.h"
#include "rvl/rvnetwork.h"
#include "rvl/rvpath.h"
#include "scsi/drives.h"
#include "virtual/format/mirel_format.h"

using namespace vcl;

namespace {

// 80 minutes of audio at 75 blocks a second: 80 * 60 * 75 = 360000.
constexpr int kCdBlocks = 360000;
constexpr int kDvdBlocks = 2290500;

// Choice n (1 to 4) of the box, 0 when none is checked.
int Choice(TFormRadioBox& box)
{
    TRadioButton* buttons[] = {box.RadioButton1, box.RadioButton2, box.RadioButton3, box.RadioButton4};
    for (int i = 0; i < 4; ++i)
        if (buttons[i]->Checked())
            return i + 1;
    return 0;
}

} // namespace

// Works out which commands are possible each time the menu opens. Making and writing may run side
// by side only when the recorder has underrun protection, so each command checks for the other
// operation.
void TFormMain::MenuSpecialClick(TObject*)
{
    const bool rows = ListView->Items().Count() > 0;
    MenuSpecialMakeMirel->SetEnabled(!Making && rows && !(Writing && !UnderrunProtection));
    MenuSpecialWriteDisc->SetEnabled(!Writing && !(Making && !UnderrunProtection) && rows && CanWrite());
    MenuSpecialSelectDrive->SetEnabled(!Writing && RecorderCount > 0);
    // A capacity of 0 means no measured disc, and a blank one needs no erasing.
    MenuSpecialBlankDisc->SetEnabled(DiscCapacity != 0 && !DiscBlank && !Writing);
}

void TFormMain::MenuSpecialMakeMirelClick(TObject*)
{
    if (ConfirmMakeMirel())
        StartMakeMirel();
}

// An audio project is measured by its real track lengths against what a CD holds.
bool TFormMain::ConfirmMakeMirel()
{
    // 0 means that there is nothing to ask. For data the larger limit is tested first, because a
    // project beyond it is beyond the CD limit as well and would get the wrong question.
    int question = 0;
    if (RadioButtonAudio->Checked() &&
        (ProjectBlocks >= kCdBlocks ||
         TFormMakeMirel::AudioHeader("", AudioItems).Capacity > MIREL_DEFAULT_CAPACITY))
        question = 336;
    else if (RadioButtonData->Checked() && ProjectBlocks >= kDvdBlocks)
        question = 340;
    else if (RadioButtonData->Checked() && ProjectBlocks >= kCdBlocks)
        question = 338;
    TFormRadioBox& box = *FormRadioBox;
    if (question) {
        box.Reset();
        box.SetCaption(Caption());
        box.Label1->SetCaption(LangText(question));
        // The texts of the choices follow directly after their question: 336 is followed by
        // choices from 337.
        SetChoices(box, question + 1);
        box.RadioButton2->SetChecked(true);
        // Cancelling counts as choice 2, which is preselected: nothing is made and the project
        // stays. Choice 1 gives up the project and closes the window; with any other choice the
        // making goes on.
        if (!box.Execute() || Choice(box) == 2)
            return false;
        if (Choice(box) == 1) {
            Modified = false;
            Close();
            return false;
        }
    }
    // Repeats until the target does not exist yet and the folder meant to hold it does. Only
    // cancelling leaves without a target.
    for (;;) {
        if (!FormConfigMirel->Execute())
            return false;
        RVPath folder(FormConfigMirel->EditPath->Text());
        folder.Append(FormConfigMirel->EditName->Text());
        if (folder.Exists()) {
            ErrorBox(LangText(335));
            continue;
        }
        if (RVIsDirectory(FormConfigMirel->EditPath->Text().c_str()))
            break;
    }
    if (CustomMode) {
        const std::uint64_t free = RVGetDiskFreeBytes(FormConfigMirel->EditPath->Text().c_str());
        // The conversion comes before the multiplication: in a 32-bit int the product would
        // overflow from 1048576 blocks on. Equal sizes are refused too, so some space is left
        // over.
        if (std::uint64_t(ProjectBlocks) * 2048 >= free) {
            box.Reset();
            box.SetCaption(Caption());
            box.Label1->SetCaption(LangTextF(342, int(free / 1048576), ProjectBlocks / 512));
            SetChoices(box, 343);
            box.RadioButton2->SetChecked(true);
            if (box.Execute() && Choice(box) == 1) {
                Modified = false;
                Close();
            }
            return false;
        }
    }
    return true;
}

// The window is hidden only if the making has really started; after a failed start it stays in
// view and Making is false.
bool TFormMain::StartMakeMirel()
{
    Making = RadioButtonData->Checked() ? FormMakeMirel->StartData(DataItems)
                                        : FormMakeMirel->StartAudio(AudioItems);
    if (Making)
        ShowMain(false);
    return Making;
}

// Does nothing unless a making is under way, so a repeated call sends no second notice.
bool TFormMain::EndMakeMirel(bool success)
{
    if (!Making)
        return false;
    if (success) {
        // The path is put together from the same two fields that ConfirmMakeMirel checked, so they
        // must keep their text until the making ends. The notice is skipped when no manager window
        // is found.
        RVPath folder(FormConfigMirel->EditPath->Text());
        folder.Append(FormConfigMirel->EditName->Text());
        if (platform::HWND manager = FindMirelWindow())
            PostWithAtom(manager, WM_MIREL_NEWDISC, 0, folder.CStr());
    }
    Making = false;
    EndOperation(success);
    return true;
}
