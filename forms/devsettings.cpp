/*
 * Builds the development window in code, shows the program's current switches in it and writes
 * them back. FormShow loads the controls from the global settings and from the values DebugValues
 * points at, and Apply carries them the other way, run by Execute after OK or by the UPDATE button
 * while the window stays open. The TEST button times block reads on a fixed list of drives and
 * pumps messages as it goes, so the window can close in the middle of a test. The closing_ flag
 * and the modal result tell the loops to stop.
 */
#include "forms/devsettings.h"

#include "common/driverecord.h"
#include "forms/formplacement.h"
#include "forms/formstack2.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/rvlog2.h"
#include "common/settings.h"
#include "common/utility.h"
#include "platform/clock.h"
#include "platform/vcl/pathbox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// These three stand behind DebugValues until the program points it at its own, so the window can
// open without them. The start value 19 selects Joliet in the combo box.
std::atomic<std::uint8_t> ownFileSystem{19};
std::int32_t ownProjectKind = 0;
int ownAppendTarget = 0;

// The file-system codes in the order of the combo box.
const std::uint8_t kFileSystems[] = {1, 2, 19, 20};

// The drives of the read-timing test.
const char* const kTestDrives[] = {"TEAC CD-R55S", "_NEC NR-7900A", "KAVRIN QORDV T0L0"};

// The status label is refreshed, and messages pumped, once per this many blocks.
constexpr int kStatusStep = 24;
constexpr int kBlockSize = 2048;

// Cuts the folders off __FILE__ so that the log line names just the source file. A path without a
// slash is used whole.
const char* SourceName()
{
    const char* slash = std::strrchr(__FILE__, '/');
    return slash ? slash + 1 : __FILE__;
}

} // namespace

// The struct is built on the first call from the local defaults and handed out by reference, so a
// caller can put its own pointers in. ShowSpecialMenu starts empty and must be tested before it is
// called.
FormDebugValues& DebugValues()
{
    static FormDebugValues values{&ownFileSystem, &ownProjectKind, &ownAppendTarget, {}};
    return values;
}

// The controls are made first, then the form's own handlers are bound, and DoCreate comes last,
// because FormCreate already fills ComboBoxAppSession and LabelStatus.
TFormDebug::TFormDebug(QWidget* owner) : TForm(owner)
{
    SetName("FormDebug");
    SetBorderStyle(bsDialog);
    auto* column = new QVBoxLayout(ClientArea());
    auto* grid = new QGridLayout;
    column->addLayout(grid);

    auto* fileSystem = new TLabel(this, "LabelFileSystem");
    fileSystem->SetCaption("File system");
    ComboBoxFileSystem = new TComboBox(this, "ComboBoxFileSystem");
    ComboBoxFileSystem->SetStyle(csDropDownList);
    // The item order must stay that of kFileSystems: FormShow and Apply use the item index as the
    // index into that table.
    ComboBoxFileSystem->Items().Assign(std::vector<std::string>{"ISO 9660", "DOS", "Joliet", "Romeo"});
    grid->addWidget(fileSystem, 0, 0);
    grid->addWidget(ComboBoxFileSystem, 0, 1);

    RadioGroupAppendSession = new TRadioGroup(this, "RadioGroupAppendSession", "Append target");
    // The positions carry meaning: FormShow and Apply take 0 as a new session, 1 as the session
    // chosen in the combo box and 2 as the last session.
    RadioGroupAppendSession->SetItems({"Create new session", "Append to session", "Append last session"});
    RadioGroupAppendSession->OnClick = Bind(this, &TFormDebug::RadioGroupAppendSessionClick);
    ComboBoxAppSession = new TComboBox(this, "ComboBoxAppSession");
    ComboBoxAppSession->SetStyle(csDropDownList);
    auto* append = new QHBoxLayout;
    append->addWidget(RadioGroupAppendSession, 1);
    append->addWidget(ComboBoxAppSession, 0, Qt::AlignVCenter);
    grid->addLayout(append, 1, 0, 1, 2);

    // The edit is passed as a reference to the member pointer, so the helper sets the field itself
    // while the label stays a local.
    auto addEdit = [&](int row, const char* labelName, const char* caption, TEdit*& edit, const char* name) {
        auto* label = new TLabel(this, labelName);
        label->SetCaption(caption);
        edit = new TEdit(this, name);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
    };
    addEdit(2, "LabelProject", "Last project file", EditProject, "EditProject");
    addEdit(3, "LabelTempDir", "Temporary directory", EditTempDir, "EditTempDir");
    addEdit(4, "LabelIsoImageFile", "ISO Image file", EditIsoImageFile, "EditIsoImageFile");
    addEdit(5, "LabelProjectExt", "Default extension", EditProjectExt, "EditProjectExt");
    // One less than the buffer size leaves room for the terminating zero.
    EditProject->SetMaxLength(kSettingsPathSize - 1);
    EditTempDir->SetMaxLength(250);
    EditIsoImageFile->SetMaxLength(250);
    vcl::SetPathBox(EditTempDir);
    vcl::SetPathBox(EditIsoImageFile);
    EditProjectExt->SetMaxLength(3);

    auto* silent = new TLabel(this, "LabelSilentLevel");
    silent->SetCaption("Silent limit");
    Edit1 = new TEdit(this, "Edit1");
    Edit1->setMaximumWidth(80);
    UpDownSilentLevel = new TUpDown(this, "UpDownSilentLevel");
    UpDownSilentLevel->SetMin(0);
    UpDownSilentLevel->SetMax(511);
    // Edit1 only displays the number; FormShow sets and Apply reads the position of the up-down.
    UpDownSilentLevel->SetAssociate(Edit1);
    auto* silentRow = new QHBoxLayout;
    silentRow->addWidget(Edit1);
    silentRow->addWidget(UpDownSilentLevel);
    silentRow->addStretch(1);
    grid->addWidget(silent, 6, 0);
    grid->addLayout(silentRow, 6, 1);

    GroupBoxLog = new TGroupBox(this, "GroupBoxLog", "Log file");
    auto* log = new QGridLayout(GroupBoxLog);
    EditLog = new TEdit(GroupBoxLog, "EditLog");
    CheckBoxLog = new TCheckBox(GroupBoxLog, "CheckBoxLog", "On recording");
    ButtonNewLog = new TButton(GroupBoxLog, "ButtonNewLog", "New");
    ButtonNewLog->SetHint("Create new log.");
    ButtonNewLog->OnClick = Bind(this, &TFormDebug::ButtonNewLogClick);
    CheckBoxShowLogWindow = new TCheckBox(GroupBoxLog, "CheckBoxShowLogWindow", "Show log window");
    CheckBoxShowLogWindow->OnClick = Bind(this, &TFormDebug::CheckBoxShowLogWindowClick);
    log->addWidget(EditLog, 0, 0, 1, 3);
    log->addWidget(CheckBoxLog, 1, 0);
    log->addWidget(CheckBoxShowLogWindow, 1, 1);
    log->addWidget(ButtonNewLog, 1, 2);
    column->addWidget(GroupBoxLog);

    auto* modes = new QGridLayout;
    CheckBoxDebug = new TCheckBox(this, "CheckBoxDebug", "Debug mode");
    CheckBoxCustom = new TCheckBox(this, "CheckBoxCustom", "Custom mode");
    CheckBoxSpecial = new TCheckBox(this, "CheckBoxSpecial", "Special mode");
    CheckBoxExpert = new TCheckBox(this, "CheckBoxExpert", "Expert mode");
    CheckBoxFormulate = new TCheckBox(this, "CheckBoxFormulate", "Formulate Mode");
    CheckBoxNextVersion = new TCheckBox(this, "CheckBoxNextVersion", "NextVersion mode");
    CheckBoxCipher = new TCheckBox(this, "CheckBoxCipher", "Cipher Project File");
    TCheckBox* boxes[] = {CheckBoxDebug,     CheckBoxCustom,      CheckBoxSpecial, CheckBoxExpert,
                          CheckBoxFormulate, CheckBoxNextVersion, CheckBoxCipher};
    // Three boxes to a row: box 4 goes to row 1, column 1, and the seventh, index 6, stands alone
    // in row 2.
    for (int i = 0; i < 7; ++i) modes->addWidget(boxes[i], i / 3, i % 3);
    column->addLayout(modes);

    PanelBottom = new TPanel(this, "PanelBottom");
    PanelBottom->SetBevelOuter(bvNone);
    auto* bottom = new QHBoxLayout(PanelBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    LabelStatus = new TLabel(PanelBottom, "LabelStatus");
    ButtonTest = new TButton(PanelBottom, "ButtonTest", "TEST");
    ButtonTest->OnClick = Bind(this, &TFormDebug::ButtonTestClick);
    ButtonUpdate = new TButton(PanelBottom, "ButtonUpdate", "UPDATE");
    ButtonUpdate->OnClick = Bind(this, &TFormDebug::ButtonUpdateClick);
    ButtonCancel = new TButton(PanelBottom, "ButtonCancel", LangText(41));
    ButtonCancel->SetCancel(true);
    // Cancel and OK have no click handler; their modal results end the window, and Execute
    // compares the result with mrOk.
    ButtonCancel->SetModalResult(mrCancel);
    ButtonOk = new TButton(PanelBottom, "ButtonOk", LangText(40));
    ButtonOk->SetDefault(true);
    ButtonOk->SetModalResult(mrOk);
    bottom->addWidget(LabelStatus, 1);
    bottom->addWidget(ButtonTest);
    bottom->addWidget(ButtonUpdate);
    bottom->addWidget(ButtonCancel);
    bottom->addWidget(ButtonOk);
    column->addWidget(PanelBottom);

    OnCreate = Bind(this, &TFormDebug::FormCreate);
    OnDestroy = Bind(this, &TFormDebug::FormDestroy);
    OnShow = Bind(this, &TFormDebug::FormShow);
    OnClose = Bind(this, &TFormDebug::FormClose);
    DoCreate();
}

TFormDebug::~TFormDebug()
{
    // Called here, while this class is still whole, because FormDestroy is one of its members and
    // saves the placement of the living window.
    DoDestroy();
}

// The font is taken over before adjustSize so that the size is worked out with it, and the saved
// placement is restored after that, or adjustSize would override it.
void TFormDebug::FormCreate(TObject*)
{
    LogFormTick("FormDebug->FormCreate(Begin) Tick=%d\n", platform::GetTickCount());
    if (Application && Application->MainForm()) setFont(Application->MainForm()->font());
    if (Application) SetCaption(Application->Title());
    adjustSize();
    RestoreFormPlacement(this);
    // Item index n stands for session n + 1, which is why FormShow subtracts one and Apply adds
    // one.
    for (int i = 1; i <= 99; ++i) ComboBoxAppSession->Items().Add(std::to_string(i));
    ComboBoxAppSession->SetItemIndex(0);
    LabelStatus->SetCaption("");
}

void TFormDebug::FormDestroy(TObject*)
{
    LogFormTick("FormDebug->FormDestroy(Begin) Tick=%d\n", platform::GetTickCount());
    SaveFormPlacement(this);
}

void TFormDebug::FormShow(TObject*)
{
    // The window can be shown again after a close, and a flag left set would end the next test
    // before its first drive.
    closing_ = false;
    FormDebugValues& values = DebugValues();
    // A code that is not in the table leaves the combo box selection as it was.
    for (int i = 0; i < 4; ++i)
        if (values.FileSystem->load() == kFileSystems[i]) ComboBoxFileSystem->SetItemIndex(i);

    CheckBoxDebug->SetChecked(DebugMode);
    CheckBoxCustom->SetChecked(CustomMode);
    CheckBoxSpecial->SetChecked(SpecialMode);
    CheckBoxExpert->SetChecked(ExpertMode);
    CheckBoxFormulate->SetChecked(FormulateMode);
    CheckBoxNextVersion->SetChecked(NextVersionMode.load());
    CheckBoxCipher->SetChecked(CipherProjectFileMode);

    int target = *values.AppendTarget;
    // A target of 5 selects item 4 here and radio item 1 below. Targets 0 and INT_MAX name no
    // session number, so the combo box rests on its first item and is greyed.
    ComboBoxAppSession->SetItemIndex(target >= 1 && target <= 99 ? target - 1 : 0);
    RadioGroupAppendSession->SetItemIndex(target == 0 ? 0 : target == INT_MAX ? 2 : 1);
    ComboBoxAppSession->SetEnabled(RadioGroupAppendSession->ItemIndex() == 1);

    EditIsoImageFile->SetText(IsoImageFile);
    EditProject->SetText(ProjectFile);
    EditLog->SetText(TheLog ? TheLog->FileName().Str() : std::string());
    // Cleared after the text is filled in, so that in Apply a set flag means the user edited the
    // path.
    EditLog->SetModified(false);
    EditTempDir->SetText(TempDirectory);
    EditProjectExt->SetText(ProjectExt);
    CheckBoxLog->SetChecked(TheLog && TheLog->enabled);
    CheckBoxShowLogWindow->SetChecked(TheLog && TheLog->IsLogWindowVisible());
    UpDownSilentLevel->SetPosition(SilentLevel);
}

// A running test sees this flag after its next message pump and stops.
void TFormDebug::FormClose(TObject*, TCloseAction&)
{
    closing_ = true;
}

// Any result but OK skips Apply, but it does not take back what UPDATE or the log controls did
// while the window was open.
bool TFormDebug::Execute()
{
    SetActiveControl(ButtonOk);
    if (ShowModalStacked(this) != mrOk) return false;
    Apply();
    return true;
}

// Moves the values from the controls into the globals and through the DebugValues pointers. It can
// run several times in one showing, so it leaves the controls ready for another call.
void TFormDebug::Apply()
{
    FormDebugValues& values = DebugValues();
    int fs = ComboBoxFileSystem->ItemIndex();
    // Without a selection the index is -1, and the old code is kept.
    if (fs >= 0 && fs < 4) values.FileSystem->store(kFileSystems[fs]);

    // The append target is stored for disc kind 2 alone; for another kind the radio group has no
    // effect and the target stays.
    if (*values.ProjectKind == 2) {
        switch (RadioGroupAppendSession->ItemIndex()) {
        case 0: *values.AppendTarget = 0; break;
        case 1: *values.AppendTarget = ComboBoxAppSession->ItemIndex() + 1; break;
        case 2: *values.AppendTarget = INT_MAX; break;
        default: break;
        }
    }

    DebugMode = CheckBoxDebug->Checked();
    CustomMode = CheckBoxCustom->Checked();
    SpecialMode = CheckBoxSpecial->Checked();
    ExpertMode = CheckBoxExpert->Checked();
    FormulateMode = CheckBoxFormulate->Checked();
    NextVersionMode = CheckBoxNextVersion->Checked();
    CipherProjectFileMode = CheckBoxCipher->Checked();
    if (values.ShowSpecialMenu) values.ShowSpecialMenu(SpecialMode);

    bool pathChanged = EditLog->Modified();
    // The old state is read before enabled is overwritten below, as both the setting and the
    // reopening depend on the change from off to on.
    bool wasEnabled = TheLog && TheLog->enabled;
    bool logOn = CheckBoxLog->Checked();
    if (pathChanged) WriteSettingString(kLogPathSetting, EditLog->Text());
    if (logOn != wasEnabled) WriteSettingInt("LogEnabled", logOn ? 1 : 0);
    // The log is opened anew when its path was edited or when logging goes from off to on. With
    // the same path and logging already on, the open log is left alone.
    if (TheLog && (pathChanged || (!wasEnabled && logOn))) TheLog->Open(EditLog->Text().c_str());
    EditLog->SetModified(false);
    // Set after Open, so the check box decides the final state.
    if (TheLog) TheLog->enabled = logOn;

    CopyCutMbcs(ProjectFile, sizeof ProjectFile, EditProject->Text().c_str());

    // A folder that does not exist is refused with an error box and the earlier one kept, while
    // the remaining values are still applied.
    std::string temp = EditTempDir->Text();
    if (IsExistingFolder(temp.c_str()))
        CopyCutMbcs(TempDirectory, sizeof TempDirectory, temp.c_str());
    else
        ErrorBox(LangText(900));

    CopyCutMbcs(IsoImageFile, sizeof IsoImageFile, EditIsoImageFile->Text().c_str());
    CopyCutMbcs(ProjectExt, sizeof ProjectExt, EditProjectExt->Text().c_str());
    SilentLevel = UpDownSilentLevel->Position();
}

void TFormDebug::RadioGroupAppendSessionClick(TObject*)
{
    ComboBoxAppSession->SetEnabled(RadioGroupAppendSession->ItemIndex() == 1);
}

void TFormDebug::ButtonNewLogClick(TObject*)
{
    if (TheLog) TheLog->Open(nullptr);
}

void TFormDebug::CheckBoxShowLogWindowClick(TObject*)
{
    if (TheLog) TheLog->ShowLogWindow(CheckBoxShowLogWindow->Checked());
}

// Applies without setting a modal result, so the window stays open; a later OK applies once more.
void TFormDebug::ButtonUpdateClick(TObject*)
{
    Apply();
    update();
}

void TFormDebug::ButtonTestClick(TObject*)
{
    // The test pumps messages, so a second click could start another test inside this one if the
    // button stayed enabled.
    ButtonTest->SetEnabled(false);
    if (TheLog) {
        TheLog->Print("\n%s(%d) FormDebug::ButtonTestClick();\n", SourceName(), __LINE__);
        TheLog->Print("Test Read after sense code.\n");
    }
    for (const char* name : kTestDrives) {
        if (closing_ || ModalResult() != mrNone) break;
        TestDrive(name);
    }
    ButtonTest->SetEnabled(true);
}

// Reads the used blocks one by one, collecting the times, and prints them in a second pass so that
// the listing does not run between the reads. Returns false only when the drive is not found; a
// failed read is logged and the test goes on.
bool TFormDebug::TestDrive(const char* name)
{
    if (TheLog) TheLog->Print("Drive: %s\n", name);
    SettingsDrive* drive = TheSettingsDrives ? TheSettingsDrives->FindByName(name) : nullptr;
    if (!drive) {
        if (TheLog) TheLog->Print("Drive not found!\n");
        return false;
    }
    int count = drive->GetUsedBlocks();
    std::vector<std::uint32_t> ticks;
    std::vector<char> block(kBlockSize);
    // Checked before each block in both passes, since the pumping in status can close the window
    // or set a modal result.
    auto stopped = [this] { return closing_ || ModalResult() != mrNone; };
    auto status = [&](int i) {
        // With 50 blocks the label changes at 0, 24 and 48.
        if (i % kStatusStep != 0) return;
        char text[128];
        std::snprintf(text, sizeof text, "%s: %d/%d", name, i, count);
        LabelStatus->SetCaption(text);
        WaitPumping(1);
    };
    for (int i = 0; i < count && !stopped(); ++i) {
        std::uint32_t start = platform::GetTickCount();
        if (!drive->Read(i, block.data()) && TheLog) TheLog->Print("Error: Read\n");
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // gives 32. A failed read adds an entry too, so the index in ticks remains the block
        // address.
        ticks.push_back(platform::GetTickCount() - start);
        status(i);
    }
    for (int i = 0; i < static_cast<int>(ticks.size()) && !stopped(); ++i) {
        if (TheLog) TheLog->Print("ReadTime: Address=%d  Ticks=%d\n", i, static_cast<int>(ticks[static_cast<std::size_t>(i)]));
        status(i);
    }
    return true;
}
