/*
 * Exports a disc to an ISO file behind a progress window shown without a modal loop. Execute
 * checks the disc, asks for the target and hands over to Convert, which runs the block transfer
 * and gets a callback with the percentage. That callback pumps messages, so the window stays alive
 * and a press on Cancel or on the close box can reach ModalResult. ModalResult is the one signal
 * shared by the buttons, the close handler and the callback: mrNone means go on.
 */
#include "forms/convertiso_form.h"
#include "forms/discplace.h"

#include "forms/formplacement.h"
#include "forms/formstack2.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/msgbox.h"
#include "common/uihooks.h"
#include "rvl/gui/rvwin.h"
#include "virtual/Vdcls.h"
#include "virtual/cvtiso.h"
#include "virtual/vd_paths.h"

#include <QFont>

TFormConvertIso::TFormConvertIso(QWidget* owner) : TForm(owner)
{
    SetName("FormConvertIso");
    if (vcl::Application && vcl::Application->MainForm()) setFont(vcl::Application->MainForm()->font());
    SetBorderStyle(vcl::bsDialog);
    SetPosition(vcl::poScreenCenter);
    SetCaption(LangText(1040));
    LabelTitle = new vcl::TLabel(this, "LabelTitle");
    QFont bold = LabelTitle->font();
    bold.setBold(true);
    LabelTitle->setFont(bold);
    LabelItem = new vcl::TLabel(this, "LabelItem");
    LabelGauge = new vcl::TLabel(this, "LabelGauge");
    ProgressBar = new vcl::TProgressBar(this, "ProgressBar");
    ProgressBar->SetMin(0);
    ProgressBar->SetMax(100);
    ProgressBar->setTextVisible(false);
    ButtonOk = new vcl::TButton(this, "ButtonOk", LangText(40));
    ButtonCancel = new vcl::TButton(this, "ButtonCancel", LangText(41));
    ButtonOk->SetModalResult(vcl::mrOk);
    ButtonCancel->SetModalResult(vcl::mrCancel);
    SetClientSize(303, 148);
    LabelTitle->SetBounds(17, 12, 270, 16);
    LabelItem->SetBounds(17, 34, 270, 16);
    LabelItem->setAlignment(Qt::AlignHCenter);
    // The integer division centres the bar: 303 - 280 = 23, halved to a left edge of 11.
    ProgressBar->SetBounds((303 - 280) / 2, 68, 280, 14);
    LabelGauge->SetBounds(17, 87, 100, 16);
    ButtonOk->SetBounds(128, 112, 70, 22);
    ButtonCancel->SetBounds(212, 112, 70, 22);
    OnCloseQuery = [this](vcl::TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
    // Comes after the default size and bounds are set, so that a stored placement can override
    // them.
    RestoreFormPlacement(this);
    StackWhileShown(this);
    DoCreate();
}

TFormConvertIso::~TFormConvertIso()
{
    SaveFormPlacement(this);
    DoDestroy();
}

void TFormConvertIso::SetCancelable(bool on)
{
    ButtonCancel->SetEnabled(on);
    RVEnableCloseCommand(this, on);
}

// Closing the window while the export runs cancels it and keeps the window open.
void TFormConvertIso::FormCloseQuery(vcl::TObject*, bool& canClose)
{
    if (ModalResult() == vcl::mrNone) {
        SetModalResult(vcl::mrCancel);
        canClose = false;
    }
}

bool TFormConvertIso::Execute(RVQuarn* disc)
{
    if (!disc)
        return false;
    // A disc that gives no true image is refused at once, never written wrong.
    if (CheckIsoExport(*disc) != ISO_DONE) {
        ErrorBox(LangText(1046));
        return false;
    }
    vcl::TSaveDialog save;
    save.Title = LangText(1042);
    save.Filter = LangText(1043);
    save.DefaultExt = "ISO";
    save.Options |= vcl::ofOverwritePrompt;
    save.FileName = disc->DiscName() + ".iso";
    if (!save.Execute())
        return false;

    SetCancelable(true);
    // Must be reset before Convert runs: the callback takes a value left from an earlier run for a
    // cancel and would stop at its first call.
    SetModalResult(vcl::mrNone);
    LabelTitle->SetCaption(LangText(1041));
    LabelItem->SetCaption(LangText(152));
    LabelGauge->SetCaption(LangTextF(157, 0));
    ProgressBar->SetPosition(0);
    ButtonOk->SetEnabled(false);
    Show();
    const bool ok = Convert(disc, save.FileName);
    ButtonOk->SetEnabled(true);
    SetCancelable(false);
    LabelTitle->SetCaption(LangText(ok ? 1044 : 1046));
    // Waits for OK or the window's close; a cancelled export has its result already.
    // Without a message loop nobody could press OK.
    while (ModalResult() == vcl::mrNone && Visible() && Ui().HasMessageLoop())
        WaitPumping(100);
    Hide();
    return ok;
}

// Returns false alike for a path with no host form, a target that may not be written, a failed
// export and a cancel, so Execute shows text 1046 for all of them.
bool TFormConvertIso::Convert(RVQuarn* disc, const std::string& path)
{
    std::string host;
    if (!vdpaths::HostForm(path, host) || !MayWriteOutsideDiscs(host))
        return false;
    const IsoExportResult result = ExportIsoImage(*disc, host, [this](int percent) {
        ProgressBar->SetPosition(percent);
        LabelGauge->SetCaption(LangTextF(157, percent));
        WaitPumping(1);
        // OK is disabled during the transfer, so a result other than mrNone here comes from Cancel
        // or the close box.
        return ModalResult() == vcl::mrNone;
    });
    if (result == ISO_DONE) {
        // Set by hand so that the bar ends full whatever percentage the callback reported last.
        ProgressBar->SetPosition(100);
        LabelGauge->SetCaption(LangTextF(157, 100));
    }
    return result == ISO_DONE;
}
