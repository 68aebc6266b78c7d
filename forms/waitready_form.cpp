/*
 * Polls a drive in a loop of its own, without a modal call, until its disc can be read or the
 * button ends the wait. FormCreate sets what stays the same, WaitForDisc fills in the texts and
 * runs the loop, and Layout fits the window again after each new message. The button speaks to the
 * loop through ModalResult, which is therefore cleared before the first poll.
 */
#include "forms/waitready_form.h"

#include "forms/formstack2.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "rvl/rvsys.h"
#include "scsi/drives.h"

#include <QApplication>
#include <QFont>
#include <QStyle>

#include <algorithm>
#include <cstdio>

TFormWaitReady* FormWaitReady = nullptr;

TFormWaitReady::TFormWaitReady(QWidget* owner) : TForm(owner)
{
    SetName("FormWaitReady");
    Image = new vcl::TImage(this, "Image");
    LabelMessage = new vcl::TLabel(this, "LabelMessage");
    LabelDrive = new vcl::TLabel(this, "LabelDrive");
    PanelButton = new vcl::TPanel(this, "PanelButton");
    Button = new vcl::TButton(PanelButton, "Button");
    // The controls must exist and the handler must be set before DoCreate, since FormCreate works
    // on them.
    OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
    DoCreate();
}

TFormWaitReady::~TFormWaitReady()
{
    DoDestroy();
    if (FormWaitReady == this)
        FormWaitReady = nullptr;
}

void TFormWaitReady::FormCreate(vcl::TObject*)
{
    if (vcl::Application && vcl::Application->MainForm())
        setFont(vcl::Application->MainForm()->font());
    SetBorderStyle(vcl::bsDialog);
    SetPosition(vcl::poScreenCenter);
    // The window's Close stays greyed: only the button ends the wait.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    Image->SetPicture(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    QFont bold = LabelMessage->font();
    bold.setBold(true);
    LabelMessage->setFont(bold);
    // As default and cancel button at once it answers both Enter and Escape, and its mrCancel
    // stops the loop in WaitForDisc.
    Button->SetDefault(true);
    Button->SetCancel(true);
    Button->SetModalResult(vcl::mrCancel);
}

// The window fits its two lines: 80 pixels wider than the wider one, the drive
// line under the message, the button centred in the bottom panel.
void TFormWaitReady::Layout()
{
    LabelMessage->adjustSize();
    LabelDrive->adjustSize();
    const int width = std::max(LabelMessage->Width(), LabelDrive->Width()) + 80;
    const int height = std::max(LabelMessage->Height() + 80, 110);
    SetClientSize(width, height);
    Image->SetBounds(16, 16, 32, 32);
    LabelMessage->SetBounds(60, 16, LabelMessage->Width(), LabelMessage->Height());
    LabelDrive->SetBounds(60, LabelMessage->Top() + LabelMessage->Height() + 8, LabelDrive->Width(), LabelDrive->Height());
    PanelButton->SetBounds(0, height - 33, width, 33);
    Button->SetBounds((width - 75) / 2, 4, 75, 25);
}

bool TFormWaitReady::WaitForDisc(RVDrive* drive)
{
    if (!drive)
        return false;
    FormWaitReady = this;
    if (drive->GetTrayState() == TRAY_OPEN)
        drive->LoadEject(TRAY_LOAD);
    SetCaption(vcl::Application ? vcl::Application->Title() : std::string());
    char text[300];
    std::snprintf(text, sizeof text, "Drive: (%c:)%s", drive->Letter(), drive->DisplayName.c_str());
    LabelDrive->SetCaption(text);
    Button->SetCaption(LangText(41));
    RVSetCursor cursor(vcl::crAppStart);
    SetModalResult(vcl::mrNone);
    bool result = false;
    bool shown = false;
    // The flags are a byte and can't equal -1, so the first poll always counts as a change.
    int last = -1;
    while (ModalResult() == vcl::mrNone) {
        const std::uint8_t flags = drive->TestReady(3);
        if (flags != last) {
            if ((flags & DRIVE_READY) && drive->ReloadDiscInfo()) {
                result = true;
                break;
            }
            LabelMessage->SetCaption(LangText(flags & DRIVE_NO_MEDIUM ? 38 : 39));
            Layout();
            if (!shown) {
                if (TheFormStack)
                    TheFormStack->Push(this);
                Show();
                shown = true;
            }
        }
        last = flags;
        // Events have to be handled during the pause, or a click on the button would never reach
        // the loop's condition.
        WaitPumping(500);
    }
    // A disc that is readable at the first poll ends the loop before Push, so there is nothing to
    // pop.
    if (shown) {
        Hide();
        if (TheFormStack)
            TheFormStack->Pop(this);
    }
    return result;
}
