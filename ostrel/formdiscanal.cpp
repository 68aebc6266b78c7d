/*
 * Shows a modal window with a text report on the disc in a drive. The report is either made
 * elsewhere and passed to ShowReport, or read here when the analysis button is pressed. Both ways
 * set the caption and replace the memo's text. Reading first claims the main window's operation
 * flag, unless the opener already holds it.
 */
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
#include <QFontDatabase>

TFormDiscAnaliysis* FormDiscAnaliysis = nullptr;

TFormDiscAnaliysis::TFormDiscAnaliysis(QWidget* owner, bool operationHeld) : TForm(owner), operationHeld_(operationHeld)
{
    setObjectName("FormDiscAnaliysis");
    FormDiscAnaliysis = this;
    if (FormMain)
        setFont(FormMain->font());
    auto* column = new QVBoxLayout(ClientArea());
    auto* row = new QHBoxLayout;
    ComboBoxDrive = new TComboBox(this, "ComboBoxDrive");
    ComboBoxDrive->SetStyle(csDropDownList);
    ButtonAnaliysis = new TButton(this, "ButtonAnaliysis", LangText(1530));
    ButtonAnaliysis->OnClick = Bind(this, &TFormDiscAnaliysis::ButtonAnaliysisClick);
    ButtonClose = new TButton(this, "ButtonClose", LangText(47));
    ButtonClose->OnClick = [this](TObject*) { Close(); };
    ButtonPrint = new TButton(this, "ButtonPrint", LangText(1531));
    row->addWidget(ComboBoxDrive, 1);
    row->addWidget(ButtonAnaliysis);
    row->addWidget(ButtonPrint);
    row->addWidget(ButtonClose);
    column->addLayout(row);
    Memo = new TMemo(this, "Memo");
    Memo->SetReadOnly(true);
    // The report's columns line up only in a fixed pitch, line by line.
    Memo->SetWordWrap(false);
    Memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Memo->SetText("Memo");
    column->addWidget(Memo, 1);
    SetCaption(LangText(1495));
    resize(640, 480);
    // Entries are added in DriveKeeper's order, so a combo box index is also the index GetDrive
    // takes.
    for (int i = 0; DriveKeeper && i < DriveKeeper->Count(); ++i) {
        RVDrive* drive = DriveKeeper->GetDrive(i);
        ComboBoxDrive->Items().Add(drive->DisplayName);
        if (drive == CurrentDrive)
            ComboBoxDrive->SetItemIndex(i);
    }
}

TFormDiscAnaliysis::~TFormDiscAnaliysis() { FormDiscAnaliysis = nullptr; }

void TFormDiscAnaliysis::Execute() { ShowModalStacked(this); }

// Reads nothing from the drive and returns only when the window is closed. A drive not in the list
// leaves the selection as it was.
void TFormDiscAnaliysis::ShowReport(RVDrive* drive, const std::string& report)
{
    for (int i = 0; DriveKeeper && i < DriveKeeper->Count(); ++i)
        if (DriveKeeper->GetDrive(i) == drive)
            ComboBoxDrive->SetItemIndex(i);
    ShowDrive(drive);
    Memo->SetText(report);
    Execute();
}

void TFormDiscAnaliysis::ShowDrive(RVDrive* drive)
{
    SetCaption(drive ? std::string(LangTextF(1497, drive->DisplayName.c_str())) : std::string(LangText(1495)));
}

void TFormDiscAnaliysis::ButtonAnaliysisClick(TObject*)
{
    // Opened by a command that holds the flag, nothing else can run below this modal
    // window.
    const bool claimed = FormMain && FormMain->ClaimOperation(true);
    // A failed claim means an operation is already running. That is accepted only when the
    // window's opener is the one holding it.
    if (FormMain && !claimed && !operationHeld_)
        return;
    RVDrive* drive = DriveKeeper ? DriveKeeper->GetDrive(ComboBoxDrive->ItemIndex()) : nullptr;
    if (drive && drive->WaitReady(3)) {
        ShowSplashText(LangText(1193));
        DiscAnalysis analysis(drive);
        // If the read fails, the caption and the previous report stay as they are.
        if (analysis.Read(796, 128, 1194)) {
            const std::string report = CaptureReport([&](RVLog2& log) {
                analysis.WriteSummary(log, 19);
                log.DumpFullToc(2, analysis.Toc2, false);
                // The raw TOC 0, TOC 3 and PMA dumps are added in DebugMode only.
                if (DebugMode) {
                    log.DumpToc0(analysis.Toc0);
                    log.DumpFullToc(3, analysis.Toc3, false);
                    log.DumpPma(analysis.Pma);
                }
            });
            ShowDrive(drive);
            Memo->SetText(report);
        }
    }
    // Released only if claimed here; otherwise the opener's flag would be dropped while its
    // command still runs.
    if (claimed)
        FormMain->ClaimOperation(false);
}
