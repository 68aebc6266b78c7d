/*
 * Runs a modal dialog that reads a floppy into an image file or takes over an image file that
 * already exists. Execute resets the state of the run and shows the form; the OK handler then does
 * the whole read inside one click. The progress callback pumps messages during that read, so
 * Cancel can still be pressed. The two button handlers meet through OK's enabled flag and the
 * modal result: a disabled OK means a read is running, and mrCancel is what stops it.
 */
#include "forms/bootcfg_form.h"

#include "forms/formstack2.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/msgbox.h"
#include "disc/bootcfg.h"
#include "disc/bootcfg2.h"
#include "platform/fs.h"

#include <QFont>

TFormBootCfg* FormBootCfg = nullptr;

namespace {

// A directory with that name counts as no file, so ButtonOkClick goes straight to the floppy
// question.
bool FileExists(const std::string& path)
{
    const platform::DWORD a = platform::GetFileAttributes(path);
    return a != platform::INVALID_FILE_ATTRIBUTES && !(a & platform::FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

TFormBootCfg::TFormBootCfg(QWidget* owner) : TForm(owner)
{
    SetName("FormBootCfg");
    FormBootCfg = this;
    LabelProgress = new vcl::TLabel(this, "LabelProgress");
    LabelGauge = new vcl::TLabel(this, "LabelGauge");
    ProgressBar = new vcl::TProgressBar(this, "ProgressBar");
    ButtonOk = new vcl::TButton(this, "ButtonOk");
    ButtonCancel = new vcl::TButton(this, "ButtonCancel");
    ButtonOk->OnClick = [this](vcl::TObject* s) { ButtonOkClick(s); };
    ButtonCancel->OnClick = [this](vcl::TObject* s) { ButtonCancelClick(s); };
    OnCreate = [this](vcl::TObject* s) { FormCreate(s); };
    OnDestroy = [this](vcl::TObject* s) { FormDestroy(s); };
    // Comes last because FormCreate, reached through OnCreate, sets up the labels, bar and buttons
    // made above.
    DoCreate();
}

TFormBootCfg::~TFormBootCfg()
{
    // Called here and not left to the base destructor, because FormDestroy needs the derived
    // object still whole.
    DoDestroy();
}

void TFormBootCfg::FormCreate(vcl::TObject*)
{
    if (vcl::Application && vcl::Application->MainForm()) setFont(vcl::Application->MainForm()->font());
    SetBorderStyle(vcl::bsDialog);
    SetPosition(vcl::poScreenCenter);
    SetCaption(LangText(1022));
    QFont bold = LabelProgress->font();
    bold.setBold(true);
    LabelProgress->setFont(bold);
    ButtonOk->SetCaption(LangText(40));
    ButtonCancel->SetCaption(LangText(41));
    ButtonOk->SetDefault(true);
    SetClientSize(303, 148);
    LabelProgress->SetWordWrap(true);
    LabelProgress->SetBounds(17, 12, 270, 48);
    ProgressBar->SetMin(0);
    ProgressBar->SetMax(160);
    ProgressBar->setTextVisible(false);
    ProgressBar->SetBounds((303 - 280) / 2, 68, 280, 14);
    LabelGauge->SetBounds(17, 87, 100, 16);
    ButtonOk->SetBounds(128, 92, 70, 20);
    ButtonCancel->SetBounds(212, 92, 70, 20);
}

void TFormBootCfg::FormDestroy(vcl::TObject*)
{
    // Destroying an older instance must not clear the pointer to a newer one.
    if (FormBootCfg == this) FormBootCfg = nullptr;
}

// False does not mean that no image was chosen: accepting an existing file runs UseImage but
// leaves imageMade_ false.
bool TFormBootCfg::Execute(const char* path)
{
    LabelProgress->SetCaption(LangText(1023));
    LabelGauge->SetCaption(LangTextF(157, 0));
    ProgressBar->SetPosition(0);
    imagePath_ = path && *path ? path : StoredBootImageFile();
    BootImagePath.clear();
    imageMade_ = false;
    readFinished_ = false;
    ButtonOk->SetEnabled(true);
    ButtonCancel->SetEnabled(true);
    ShowModalStacked(this);
    return imageMade_;
}

void TFormBootCfg::UseImage() { UseBootImage(imagePath_); }

void TFormBootCfg::ButtonOkClick(vcl::TObject*)
{
    // The read is over, successful or not, so this second press only closes the dialog.
    if (readFinished_) {
        SetModalResult(vcl::mrOk);
        return;
    }
    if (FileExists(imagePath_)) {
        const int answer = MsgBox(vcl::MB_YESNOCANCEL | vcl::MB_ICONEXCLAMATION, LangTextF(1031, imagePath_.c_str()));
        if (answer == vcl::IDCANCEL) return;
        // No falls through to the floppy question and reads into the same path.
        if (answer == vcl::IDYES) {
            UseImage();
            SetModalResult(vcl::mrOk);
            return;
        }
    }
    if (MsgBox(vcl::MB_OKCANCEL, LangTextF(1032, "A")) != vcl::IDOK) return;
    // ButtonCancelClick takes a disabled OK as the sign of a running read and then asks before it
    // cancels.
    ButtonOk->SetEnabled(false);
    ButtonCancel->SetEnabled(true);
    LabelProgress->SetCaption(LangText(1028));
    imageMade_ = ReadFloppy(1, imagePath_.c_str());
    readFinished_ = true;
    if (imageMade_) UseImage();
    LabelProgress->SetCaption(LangText(imageMade_ ? 1029 : 1030));
    ButtonOk->SetEnabled(true);
    ButtonCancel->SetEnabled(false);
}

void TFormBootCfg::ButtonCancelClick(vcl::TObject*)
{
    if (ButtonOk->Enabled()) {
        SetModalResult(vcl::mrCancel);
        return;
    }
    // A read is running: the loop sees the cancel before its next track.
    if (MsgBox(vcl::MB_YESNO | vcl::MB_ICONEXCLAMATION | vcl::MB_DEFBUTTON2, LangText(1033)) == vcl::IDYES)
        SetModalResult(vcl::mrCancel);
}

bool TFormBootCfg::ReadFloppy(int drive, const char* path)
{
    FloppyReadFailure failure;
    const bool ok = ReadFloppyImage(
        drive, path,
        [this](int position, int percent) {
            ProgressBar->SetPosition(position);
            LabelGauge->SetCaption(LangTextF(157, percent));
            WaitPumping(0);
            // ButtonCancelClick may have run inside WaitPumping; returning false ends the read.
            return ModalResult() != vcl::mrCancel;
        },
        &failure);
    // Kinds without a case here show no box; the caller still learns the outcome from ok.
    switch (failure.kind) {
    case FloppyReadFailure::OPEN: ErrorBox("Error: Can't open VWIN32"); break;
    case FloppyReadFailure::FORMAT: ErrorBox("Error: Can't set format"); break;
    case FloppyReadFailure::FILE: ErrorBoxF("Error: Can't open file %s", path); break;
    case FloppyReadFailure::READ: ErrorBox(LangTextF(1034, failure.cylinder, failure.head, int(failure.code))); break;
    default: break;
    }
    return ok;
}
