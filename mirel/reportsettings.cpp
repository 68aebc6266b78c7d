/*
 * Shows and changes the drivers' report settings, the log file and the program's mode switches in
 * one modal dialog. The report settings live in the first virtual drive's record: ButtonRecvClick
 * reads them into the controls, and SendSettings writes the controls back through the driver and
 * then copies them to an INI file. The log and two of the modes take effect only in the
 * destructor, which also turns the drivers' reports off again. RunReportSettings holds the dialog
 * on its stack and allows one at a time.
 */
#include "mirel/reportsettings.h"

#include "forms/formplacement.h"
#include "forms/formstack2.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/rvlog2.h"
#include "common/settings.h"
#include "mediainfo/misserver.h"
#include "mirel/discinfo.h"
#include "mirel/mainform.h"
#include "platform/userpath.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "rvl/rvini.h"
#include "rvl/rvsys.h"
#include "virtual/format/vdrive_info.h"
#include "virtual/quarnd.h"
#include "virtual/quarns.h"

#include <QGridLayout>
#include <QHBoxLayout>

#include <algorithm>

// Set only while RunReportSettings runs its dialog, and never owning it.
TFormDebug* FormDebug = nullptr;

namespace {

constexpr const char* kAdapterIni = "C:\\GAVLIN.INI";
constexpr const char* kReport = "Report";
constexpr const char* kPrintOn = "Print ON";
constexpr const char* kPrintOff = "Print OFF";
constexpr std::int8_t kPrintfOffForGood = -1;   // 255 in the record
// The position of a name is the level's number in the drive's record, "Error" being 3.
// ButtonRecvClick selects by it and IndexOf sends it, so the order must not change.
const char* const kLevels[] = {"No report", "Special", "Debug", "Error", "All"};

// With nothing selected ItemIndex is -1, which the cast would turn into 255; max makes it 0.
std::uint8_t IndexOf(const vcl::TComboBox* box) { return static_cast<std::uint8_t>(std::max(box->ItemIndex(), 0)); }

} // namespace

TFormDebug::TFormDebug(vcl::TForm* owner) : vcl::TForm(owner)
{
    setObjectName("FormDebug");
    SetBorderStyle(vcl::bsDialog);
    // Builds both kinds of list. As with the levels, a port's position is its number, so "Port 0"
    // has to come first.
    auto combo = [this](const char* name, bool levels) {
        auto* box = new vcl::TComboBox(this, name);
        box->SetStyle(vcl::csDropDownList);
        if (levels)
            for (const char* level : kLevels) box->Items().Add(level);
        else
            for (int port = 0; port < 4; ++port) box->Items().Add("Port " + std::to_string(port));
        return box;
    };
    ComboBoxSerialPort = combo("ComboBoxSerialPort", false);
    ComboBoxSerialReportLevel = combo("ComboBoxSerialReportLevel", true);
    ComboBoxParallelPort = combo("ComboBoxParallelPort", false);
    ComboBoxParallelReportLevel = combo("ComboBoxParallelReportLevel", true);
    EditTraceCount = new vcl::TEdit(this, "EditTraceCount");
    UpDownTraceLimit = new vcl::TUpDown(this, "UpDownTraceLimit");
    UpDownTraceLimit->SetMin(0);
    UpDownTraceLimit->SetMax(1000);
    UpDownTraceLimit->SetIncrement(10);
    // The edit field shows the up-down's position; SendSettings takes the limit from the up-down,
    // not from the text.
    UpDownTraceLimit->SetAssociate(EditTraceCount);
    ButtonRecv = new vcl::TButton(this, "ButtonRecv");
    ButtonSend = new vcl::TButton(this, "ButtonSend");
    // Enabled by the first successful ButtonRecvClick, so that this button cannot send the
    // controls' starting values over settings that were not read.
    ButtonSend->SetEnabled(false);
    // The caption is also the state: ButtonPrintClick compares it with kPrintOn to decide what to
    // send.
    ButtonPrint = new vcl::TButton(this, "ButtonPrint", kPrintOn);
    GroupBoxLog = new vcl::TGroupBox(this, "GroupBoxLog");
    GroupBoxLog->SetCaption("Log file");
    EditLog = new vcl::TEdit(GroupBoxLog, "EditLog");
    EditLog->SetText("PLENKO.LOG");
    CheckBoxLog = new vcl::TCheckBox(GroupBoxLog, "CheckBoxLog");
    ButtonNewLog = new vcl::TButton(GroupBoxLog, "ButtonNewLog");
    CheckBoxFormulate = new vcl::TCheckBox(this, "CheckBoxFormulate", "Formulate mode");
    CheckBoxCustom = new vcl::TCheckBox(this, "CheckBoxCustom", "Custom mode");
    CheckBoxDebug = new vcl::TCheckBox(this, "CheckBoxDebug", "Debug mode");
    CheckBoxNextVersion = new vcl::TCheckBox(this, "CheckBoxNextVersion", "NextVersion");
    CheckBoxExpert = new vcl::TCheckBox(this, "CheckBoxExpert", "Expert");
    CheckBoxSpecial = new vcl::TCheckBox(this, "CheckBoxSpecial", "Special");
    ComboBoxInfoDisc = new vcl::TComboBox(this, "ComboBoxInfoDisc");
    ComboBoxInfoDisc->SetStyle(vcl::csDropDownList);
    ButtonShowDiscInfo = new vcl::TButton(this, "ButtonShowDiscInfo", "Disc info");
    ButtonTest = new vcl::TButton(this, "ButtonTest", "Test");
    ButtonExpand = new vcl::TButton(this, "ButtonExpand", ">>");
    ButtonClose = new vcl::TButton(this, "ButtonClose");
    ButtonClose->SetModalResult(vcl::mrOk);
    ButtonClose->SetCancel(true);

    auto Label = [this](const char* name, const char* caption) {
        auto* label = new vcl::TLabel(this, name);
        label->SetCaption(caption);
        return label;
    };
    auto* grid = new QGridLayout(ClientArea());
    grid->addWidget(Label("LabelSerial", "Serial"), 0, 0);
    grid->addWidget(ComboBoxSerialPort, 0, 1);
    grid->addWidget(ComboBoxSerialReportLevel, 0, 2);
    grid->addWidget(Label("LabelParallel", "Parallel"), 1, 0);
    grid->addWidget(ComboBoxParallelPort, 1, 1);
    grid->addWidget(ComboBoxParallelReportLevel, 1, 2);
    grid->addWidget(Label("LabelTrace", "Trace limit"), 2, 0);
    grid->addWidget(EditTraceCount, 2, 1);
    grid->addWidget(UpDownTraceLimit, 2, 2);
    auto* record = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(ButtonRecv), static_cast<QWidget*>(ButtonSend),
                       static_cast<QWidget*>(ButtonPrint)})
        record->addWidget(w);
    grid->addLayout(record, 3, 0, 1, 3);
    auto* log = new QGridLayout(GroupBoxLog);
    log->addWidget(EditLog, 0, 0, 1, 2);
    log->addWidget(CheckBoxLog, 1, 0);
    log->addWidget(ButtonNewLog, 1, 1);
    grid->addWidget(GroupBoxLog, 4, 0, 1, 3);
    grid->addWidget(CheckBoxFormulate, 5, 0);
    grid->addWidget(CheckBoxCustom, 5, 1);
    grid->addWidget(CheckBoxDebug, 5, 2);
    grid->addWidget(CheckBoxNextVersion, 6, 0);
    grid->addWidget(CheckBoxExpert, 6, 1);
    grid->addWidget(CheckBoxSpecial, 6, 2);
    grid->addWidget(ComboBoxInfoDisc, 7, 0, 1, 2);
    grid->addWidget(ButtonShowDiscInfo, 7, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ButtonTest);
    bottom->addWidget(ButtonExpand);
    bottom->addStretch(1);
    bottom->addWidget(ButtonClose);
    grid->addLayout(bottom, 8, 0, 1, 3);

    ButtonRecv->OnClick = vcl::Bind(this, &TFormDebug::ButtonRecvClick);
    ButtonSend->OnClick = vcl::Bind(this, &TFormDebug::ButtonSendClick);
    ButtonPrint->OnClick = vcl::Bind(this, &TFormDebug::ButtonPrintClick);
    ButtonNewLog->OnClick = vcl::Bind(this, &TFormDebug::ButtonNewLogClick);
    ButtonShowDiscInfo->OnClick = vcl::Bind(this, &TFormDebug::ButtonShowDiscInfoClick);
    ButtonTest->OnClick = vcl::Bind(this, &TFormDebug::ButtonTestClick);
    CheckBoxCustom->OnClick = vcl::Bind(this, &TFormDebug::CheckBoxCustomClick);
    EditLog->OnChange = [this](vcl::TObject*) { logEdited_ = true; };

    SetCaption(vcl::Application ? vcl::Application->Title() : std::string());
    ButtonRecv->SetCaption(LangText(72));
    ButtonSend->SetCaption(LangText(71));
    CheckBoxLog->SetCaption(LangText(69));
    ButtonNewLog->SetCaption(LangText(70));
    ButtonClose->SetCaption(LangText(47));
    // Folders are listed in the form the user knows; ButtonShowDiscInfoClick converts the chosen
    // one back. Empty places in the disc list are left out.
    if (FormMain)
        for (int i = 0; i < FormMain->Discs().Count(); ++i)
            if (RVQuarn* disc = FormMain->Discs().Get(i)) ComboBoxInfoDisc->Items().Add(platform::WinPathForUser(disc->Folder()));
    ComboBoxInfoDisc->SetItemIndex(0);
    CheckBoxCustom->SetChecked(CustomMode);
    CheckBoxDebug->SetChecked(DebugMode);
    CheckBoxFormulate->SetChecked(FormulateMode);
    if (TheLog) {
        if (!TheLog->FileName().IsEmpty()) EditLog->SetText(TheLog->FileName().CStr());
        // A log that is enabled but not open counts as off, by the same test with which the
        // destructor looks for a change.
        CheckBoxLog->SetChecked(TheLog->enabled && TheLog->IsOpen());
    }
    // Filling EditLog above can set the flag through OnChange. Cleared here, it stands for the
    // user's own edits only.
    logEdited_ = false;
    RestoreFormPlacement(this);
    DoCreate();
    // Comes last because it fills controls that must all exist by now; without a readable drive it
    // changes nothing.
    ButtonRecvClick(ButtonRecv);
}

// Closing applies the dialog in every case, as there is no cancelling: modes, log settings, then
// the end of the drivers' reports. CustomMode is missing here because its check box sets it at
// once.
TFormDebug::~TFormDebug()
{
    DoDestroy();
    SaveFormPlacement(this);
    FormulateMode = CheckBoxFormulate->Checked();
    DebugMode = CheckBoxDebug->Checked();
    if (TheLog) {
        const bool logOn = CheckBoxLog->Checked();
        const bool wasOn = TheLog->enabled && TheLog->IsOpen();
        if (logEdited_) WriteSettingString("LogFileName", EditLog->Text());
        if (logOn != wasOn) WriteSettingInt("LogEnabled", logOn ? 1 : 0);
        // Opened again for an edited name or when the log was off and is now on. Merely switching
        // it off opens nothing.
        if (logEdited_ || (logOn && !wasOn)) TheLog->Open(EditLog->Text().c_str());
        // Set after Open, so that the check box decides even when an edited name was just opened
        // with the log switched off.
        TheLog->enabled = logOn;
    }
    // Every report of the drivers ends with the dialog.
    if (RVQuarnd* drive = FirstDrive(); drive && drive->Record()) {
        // Declared before the record is read, so it lasts through the change and the write, until
        // the block ends.
        RVQuarnd::RecordHold hold(*drive);
        VDriveInfo info;
        info.Read(drive->Record());
        info.PrintfEnabled = kPrintfOffForGood;
        info.SerialReportPort = info.SerialReportLevel = info.ParallelReportPort = info.ParallelReportLevel = 0;
        info.TraceLimit = 0;
        info.Write(drive->Record());
        // The INI file is zeroed only after the driver has taken the new record, so the two do not
        // drift apart when the write fails.
        if (drive->WriteInfo(RVQuarnd::VDI_SET_REPORT_PARAMETER)) {
            RVIniCtrl ini(kAdapterIni);
            for (const char* key : {"EnablePrintf", "SerialReportPort", "SerialReportLevel", "ParallelReportPort",
                                    "ParallelReportLevel"})
                ini.WriteInt(kReport, key, 0);
        }
    }
}

// Push and Pop enclose the modal run and must stay paired. The result is true however the dialog
// was closed.
bool TFormDebug::Execute()
{
    if (TheFormStack) TheFormStack->Push(this);
    ShowModal();
    if (TheFormStack) TheFormStack->Pop(this);
    return true;
}

// Report settings are read and written through this one drive only. Null without a main window or
// without drives, so callers have to test it.
RVQuarnd* TFormDebug::FirstDrive() const
{
    return FormMain && FormMain->Drives().Count() > 0 ? FormMain->Drives().Get(0) : nullptr;
}

void TFormDebug::ButtonRecvClick(vcl::TObject*)
{
    RVQuarnd* drive = FirstDrive();
    // ReadInfo comes before Record is decoded, so that the controls show the driver's present
    // values and not those of an earlier read. On failure the controls and the Send button stay as
    // they are.
    if (!drive || !drive->ReadInfo() || !drive->Record()) return;
    VDriveInfo info;
    info.Read(drive->Record());
    ComboBoxSerialPort->SetItemIndex(info.SerialReportPort);
    ComboBoxSerialReportLevel->SetItemIndex(info.SerialReportLevel);
    ComboBoxParallelPort->SetItemIndex(info.ParallelReportPort);
    ComboBoxParallelReportLevel->SetItemIndex(info.ParallelReportLevel);
    UpDownTraceLimit->SetPosition(info.TraceLimit);
    ButtonSend->SetEnabled(true);
}

// Decodes the whole record first and replaces only the report fields, so the rest goes back as it
// was. Without withPrintf the switch is ignored and PrintfEnabled keeps its value, which is why
// ButtonSendClick can pass any number. False means that no drive or record was there or the driver
// refused.
bool TFormDebug::SendSettings(int printfSwitch, bool withPrintf)
{
    RVQuarnd* drive = FirstDrive();
    if (!drive || !drive->Record()) return false;
    RVQuarnd::RecordHold hold(*drive);
    VDriveInfo info;
    info.Read(drive->Record());
    info.SerialReportPort = IndexOf(ComboBoxSerialPort);
    info.SerialReportLevel = IndexOf(ComboBoxSerialReportLevel);
    info.ParallelReportPort = IndexOf(ComboBoxParallelPort);
    info.ParallelReportLevel = IndexOf(ComboBoxParallelReportLevel);
    info.TraceLimit = UpDownTraceLimit->Position();
    if (withPrintf) info.PrintfEnabled = static_cast<std::int8_t>(printfSwitch);
    info.Write(drive->Record());
    if (!drive->WriteInfo(RVQuarnd::VDI_SET_REPORT_PARAMETER)) return false;
    // Reached only once the driver has accepted the record. The print switch is not stored here.
    RVIniCtrl ini(kAdapterIni);
    ini.WriteInt(kReport, "SerialReportPort", info.SerialReportPort);
    ini.WriteInt(kReport, "SerialReportLevel", info.SerialReportLevel);
    ini.WriteInt(kReport, "ParallelReportPort", info.ParallelReportPort);
    ini.WriteInt(kReport, "ParallelReportLevel", info.ParallelReportLevel);
    return true;
}

void TFormDebug::ButtonSendClick(vcl::TObject*) { SendSettings(0, false); }

void TFormDebug::ButtonPrintClick(vcl::TObject*)
{
    // The caption names what the next click does: "Print ON" sends 1 and then turns into "Print
    // OFF", which sends 0. After a failed send it stays, so a further click tries the same again.
    const bool on = ButtonPrint->Caption() == kPrintOn;
    if (SendSettings(on ? 1 : 0, true)) ButtonPrint->SetCaption(on ? kPrintOff : kPrintOn);
}

void TFormDebug::ButtonNewLogClick(vcl::TObject*)
{
    // Acts on the log at once, unlike the name and the check box, which wait for the destructor.
    if (TheLog) TheLog->Create(nullptr);
}

void TFormDebug::ButtonShowDiscInfoClick(vcl::TObject*)
{
    if (!FormMain) return;
    const int index = ComboBoxInfoDisc->ItemIndex();
    if (index < 0) return;
    // Found by folder and not by index, because the constructor skips empty places: with disc 0
    // missing, the first entry is disc 1. A disc that has since gone is not found and nothing
    // opens.
    if (RVQuarn* disc = FormMain->Discs().FindByPath(platform::UserToWinPath(ComboBoxInfoDisc->Items()[index])))
        ShowDiscInfo(this, disc, &FormMain->Drives());
}

void TFormDebug::ButtonTestClick(vcl::TObject*)
{
    std::string text;
    RVSetCursor hourglass(vcl::crHourGlass);
    if (!vcl::InputQuery("Send message", "Enter message and address", text)) return;
    // The first '>' splits off the address: "hello>abc" goes to "abc", while a message without the
    // sign goes to "*".
    const std::size_t mark = text.find('>');
    const std::string address = mark == std::string::npos ? std::string("*") : text.substr(mark + 1);
    if (FormMain && FormMain->Server()) FormMain->Server()->SendText(address, text);
}

void TFormDebug::CheckBoxCustomClick(vcl::TObject*) { CustomMode = CheckBoxCustom->Checked(); }

void RunReportSettings(vcl::TForm* owner)
{
    // A second call while the dialog is open does nothing, so two dialogs never compete for the
    // same record and log.
    if (FormDebug) return;
    TFormDebug form(owner);
    FormDebug = &form;
    form.Execute();
    // Cleared while the form still exists; its destructor, which applies the settings, runs right
    // after this as the function ends.
    FormDebug = nullptr;
}
