#include "ostrel/formdiscanal.h"

#include "forms/formstack2.h"
#include "common/keeper.h"
#include "common/modes.h"
#include "common/rvlog2.h"
#include "ostrel/discanalysis.h"
#include "ostrel/formmain.h"
#include "forms/statuswindow.h"
#include "common/langtext.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <QBoxLayout>

TFormDiscAnaliysis* FormDiscAnaliysis = nullptr;

TFormDiscAnaliysis::TFormDiscAnaliysis(QWidget* owner, bool fromDiscInfo) : TForm(owner), openedFromDiscInfo_(fromDiscInfo)
{
    setObjectName("FormDiscAnaliysis");
    FormDiscAnaliysis = this;
    if (FormMain)
        setFont(FormMain->font());
    auto* column = new QVBoxLayout(ClientArea());
    auto* row = new QHBoxLayout;
    ComboBoxDrive = new TComboBox(this, "ComboBoxDrive");
    ComboBoxDrive->SetStyle(csDropDownList);
    ButtonAnaliysis = new TButton(this, "ButtonAnaliysis", "ANALIYSIS");
    ButtonAnaliysis->OnClick = Bind(this, &TFormDiscAnaliysis::ButtonAnaliysisClick);
    ButtonClose = new TButton(this, "ButtonClose", "CLOSE");
    ButtonClose->OnClick = [this](TObject*) { Close(); };
    ButtonPrint = new TButton(this, "ButtonPrint", "PRINT");
    row->addWidget(ComboBoxDrive, 1);
    row->addWidget(ButtonAnaliysis);
    row->addWidget(ButtonPrint);
    row->addWidget(ButtonClose);
    column->addLayout(row);
    Memo = new TMemo(this, "Memo");
    Memo->SetReadOnly(true);
    Memo->SetText("Memo");
    column->addWidget(Memo, 1);
    SetCaption("Disc analiysis");
    for (int i = 0; DriveKeeper && i < DriveKeeper->Count(); ++i) {
        RVDrive* drive = DriveKeeper->GetDrive(i);
        ComboBoxDrive->Items().Add(drive->DisplayName);
        if (drive == CurrentDrive)
            ComboBoxDrive->SetItemIndex(i);
    }
}

TFormDiscAnaliysis::~TFormDiscAnaliysis() { FormDiscAnaliysis = nullptr; }

void TFormDiscAnaliysis::Execute() { ShowModalStacked(this); }

void TFormDiscAnaliysis::ButtonAnaliysisClick(TObject*)
{
    // Opened from the disc information window, the flag is already held by the command
    // that opened that window, and nothing else can run below this modal window.
    const bool claimed = FormMain && FormMain->ClaimOperation(true);
    if (FormMain && !claimed && !openedFromDiscInfo_)
        return;
    RVDrive* drive = DriveKeeper ? DriveKeeper->GetDrive(ComboBoxDrive->ItemIndex()) : nullptr;
    if (drive && drive->WaitReady(3)) {
        ShowSplashText(LangText(1193));
        DiscAnalysis analysis(drive);
        if (analysis.Read(796, 128, 1194) && TheLog) {
            analysis.WriteSummary(19);
            TheLog->DumpFullToc(2, analysis.Toc2, false);
            if (DebugMode) {
                TheLog->DumpToc0(analysis.Toc0);
                TheLog->DumpFullToc(3, analysis.Toc3, false);
                TheLog->DumpPma(analysis.Pma);
            }
        }
    }
    if (claimed)
        FormMain->ClaimOperation(false);
}
