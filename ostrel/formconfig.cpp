#include "ostrel/formconfig.h"

#include "forms/configoption_form.h"
#include "forms/formstack2.h"
#include "forms/keeper_forms.h"
#include "forms/statuswindow.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/rvlog2.h"
#include "common/signal.h"
#include "common/utility.h"
#include "disc/ditem.h"
#include "ostrel/formmain.h"
#include "ostrel/units.h"
#include "platform/codepage.h"
#include "platform/msgbox.h"
#include "platform/vcl/pathbox.h"
#include "rvl/gui/rvwin.h"
#include "rvl/rvpath.h"
#include "rvl/rvsys.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <sstream>

TFormConfig* FormConfig = nullptr;

namespace {

std::atomic<bool> dialogLock{false};

bool IsDataKind() { return (ProjectMode & 2) != 0; }
bool IsAudioOnly() { return ProjectMode == KIND_AUDIO; }
bool OnVirtualRecorder() { return CurrentDrive && CurrentDrive->IsVirtualRecorder(); }
bool CanTestWrite() { return CurrentDrive && CurrentDrive->CanTestWrite(); }

bool UnitDataTrackImage() { return UnitData && UnitData->TrackImageMode; }

int WriteTypeOfText(int text) { return text <= 253 ? 0 : text <= 255 ? 1 : 2; }

} // namespace

TFormConfig::TFormConfig(QWidget* owner) : TForm(owner), owned_(owner != nullptr)
{
    setObjectName("FormConfig");
    BuildControls();
    OnCreate = Bind(this, &TFormConfig::FormCreate);
    OnDestroy = Bind(this, &TFormConfig::FormDestroy);
    DoCreate();
}

TFormConfig::~TFormConfig() { DoDestroy(); }

void TFormConfig::BuildControls()
{
    auto* frame = new QVBoxLayout(ClientArea());
    PanelNormal = new TPanel(this, "PanelNormal");
    PanelNormal->SetBevelOuter(bvNone);
    auto* columns = new QHBoxLayout(PanelNormal);
    auto* left = new QGridLayout;
    LabelFileName = new TLabel(PanelNormal, "LabelFileName");
    LabelVolumeName = new TLabel(PanelNormal, "LabelVolumeName");
    EditVolumeName = new TEdit(PanelNormal, "EditVolumeName");
    EditVolumeName->setMaxLength(32);
    LabelFileSystem = new TLabel(PanelNormal, "LabelFileSystem");
    left->addWidget(LabelFileName, 0, 0, 1, 2);
    left->addWidget(LabelVolumeName, 1, 0);
    left->addWidget(EditVolumeName, 1, 1);
    left->addWidget(LabelFileSystem, 2, 0, 1, 2);
    TRadioButton** radios[4] = {&RadioButtonISO, &RadioButtonDOS, &RadioButtonJoliet, &RadioButtonRomeo};
    TLabel** notes[4] = {&LabelISO, &LabelDOS, &LabelJoliet, &LabelRomeo};
    const char* radioNames[4] = {"RadioButtonISO", "RadioButtonDOS", "RadioButtonJoliet", "RadioButtonRomeo"};
    const char* noteNames[4] = {"LabelISO", "LabelDOS", "LabelJoliet", "LabelRomeo"};
    const int tags[4] = {1, 2, 19, 20};
    for (int i = 0; i < 4; ++i) {
        *radios[i] = new TRadioButton(PanelNormal, radioNames[i]);
        (*radios[i])->SetTag(tags[i]);
        *notes[i] = new TLabel(PanelNormal, noteNames[i]);
        (*notes[i])->SetWordWrap(true);
        // Under its choice, indented past the round box, across the column.
        (*notes[i])->setIndent(20);
        left->addWidget(*radios[i], 3 + 2 * i, 0, 1, 2);
        left->addWidget(*notes[i], 4 + 2 * i, 0, 1, 2);
    }
    RadioButtonISO->OnClick = Bind(this, &TFormConfig::RadioButtonFileSystemClick);
    RadioButtonDOS->OnClick = Bind(this, &TFormConfig::RadioButtonFileSystemClick);
    LabelTempDirectory = new TLabel(PanelNormal, "LabelTempDirectory");
    EditTempDirectory = new TEdit(PanelNormal, "EditTempDirectory");
    vcl::SetPathBox(EditTempDirectory);
    EditTempDirectory->setMaxLength(256);
    ButtonSelectTempDir = new TButton(PanelNormal, "ButtonSelectTempDir");
    left->addWidget(LabelTempDirectory, 11, 0, 1, 2);
    left->addWidget(EditTempDirectory, 12, 0);
    left->addWidget(ButtonSelectTempDir, 12, 1);
    columns->addLayout(left, 1);

    auto* right = new QGridLayout;
    LabelProcess = new TLabel(PanelNormal, "LabelProcess");
    LabelRecSpeed = new TLabel(PanelNormal, "LabelRecSpeed");
    ComboBoxSpeed = new TComboBox(PanelNormal, "ComboBoxSpeed");
    CheckBoxTest = new TCheckBox(PanelNormal, "CheckBoxTest");
    LabelPrcMode = new TLabel(PanelNormal, "LabelPrcMode");
    ComboBoxPrcMode = new TComboBox(PanelNormal, "ComboBoxPrcMode");
    ButtonPreTest = new TButton(PanelNormal, "ButtonPreTest");
    CheckBoxCloseDisc = new TCheckBox(PanelNormal, "CheckBoxCloseDisc");
    CheckBoxOnTheFly = new TCheckBox(PanelNormal, "CheckBoxOnTheFly");
    CheckBoxCloseSession = new TCheckBox(PanelNormal, "CheckBoxCloseSession");
    CheckBoxVerify = new TCheckBox(PanelNormal, "CheckBoxVerify");
    LabelWriteType = new TLabel(PanelNormal, "LabelWriteType");
    ComboBoxWriteType = new TComboBox(PanelNormal, "ComboBoxWriteType");
    LabelLoadTrack = new TLabel(PanelNormal, "LabelLoadTrack");
    EditLoadTrack = new TEdit(PanelNormal, "EditLoadTrack");
    EditLoadTrack->SetReadOnly(true);
    ButtonLoadTrack = new TButton(PanelNormal, "ButtonLoadTrack");
    for (TComboBox* box : {ComboBoxSpeed, ComboBoxPrcMode, ComboBoxWriteType})
        box->SetStyle(csDropDownList);
    QWidget* rows[][2] = {{LabelProcess, nullptr},      {LabelRecSpeed, ComboBoxSpeed},
                          {CheckBoxTest, ButtonPreTest}, {LabelPrcMode, ComboBoxPrcMode},
                          {CheckBoxCloseDisc, nullptr},  {CheckBoxOnTheFly, nullptr},
                          {CheckBoxCloseSession, nullptr}, {CheckBoxVerify, nullptr},
                          {LabelWriteType, ComboBoxWriteType}, {LabelLoadTrack, nullptr},
                          {EditLoadTrack, ButtonLoadTrack}};
    int r = 0;
    for (auto& row : rows) {
        right->addWidget(row[0], r, 0, 1, row[1] ? 1 : 2);
        if (row[1]) right->addWidget(row[1], r, 1);
        ++r;
    }
    columns->addLayout(right, 1);
    frame->addWidget(PanelNormal, 1);

    PanelDetail = new TPanel(this, "PanelDetail");
    PanelDetail->SetBevelOuter(bvNone);
    auto* detail = new QGridLayout(PanelDetail);
    LabelDetailTitle = new TLabel(PanelDetail, "LabelDetailTitle");
    detail->addWidget(LabelDetailTitle, 0, 0, 1, 2);
    for (int i = 0; i < 10; ++i) {
        DetailLabels[i] = new TLabel(PanelDetail, "Label" + std::to_string(i + 1));
        DetailEdits[i] = new TEdit(PanelDetail, "Edit" + std::to_string(i + 1));
        detail->addWidget(DetailLabels[i], 1 + i, 0);
        detail->addWidget(DetailEdits[i], 1 + i, 1);
    }
    frame->addWidget(PanelDetail, 1);

    PanelOption = new TPanel(this, "PanelOption");
    auto* option = new QHBoxLayout(PanelOption);
    LabelOption = new TLabel(PanelOption, "LabelOption");
    LabelOptionComment = new TLabel(PanelOption, "LabelOptionComment");
    ButtonOption = new TButton(PanelOption, "ButtonOption");
    option->addWidget(LabelOption);
    option->addWidget(LabelOptionComment, 1);
    option->addWidget(ButtonOption);
    frame->addWidget(PanelOption);

    auto* buttons = new QHBoxLayout;
    ButtonPage = new TButton(this, "ButtonPage");
    ButtonOk = new TButton(this, "ButtonOk");
    ButtonOk->SetDefault(true);
    ButtonCancel = new TButton(this, "ButtonCancel");
    ButtonCancel->SetCancel(true);
    buttons->addWidget(ButtonPage);
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    frame->addLayout(buttons);
    TimerMaintenance = new TTimer(this, "TimerMaintenance");
    TimerMaintenance->SetInterval(2000);
    TimerMaintenance->SetEnabled(false);

    ButtonOk->OnClick = Bind(this, &TFormConfig::ButtonOkClick);
    ButtonCancel->OnClick = Bind(this, &TFormConfig::ButtonCancelClick);
    ButtonPreTest->OnClick = Bind(this, &TFormConfig::ButtonPreTestClick);
    ButtonLoadTrack->OnClick = Bind(this, &TFormConfig::ButtonLoadTrackClick);
    ButtonSelectTempDir->OnClick = Bind(this, &TFormConfig::ButtonSelectTempDirClick);
    ButtonPage->OnClick = Bind(this, &TFormConfig::ButtonPageClick);
    ButtonOption->OnClick = Bind(this, &TFormConfig::ButtonOptionClick);
    CheckBoxTest->OnClick = Bind(this, &TFormConfig::CheckBoxTestClick);
    CheckBoxCloseDisc->OnClick = Bind(this, &TFormConfig::CheckBoxCloseDiscClick);
    ComboBoxWriteType->OnChange = Bind(this, &TFormConfig::ComboBoxWriteTypeChange);
    TimerMaintenance->OnTimer = Bind(this, &TFormConfig::TimerMaintenanceTimer);
}

void TFormConfig::SetTexts()
{
    std::string caption = LangText(217);
    if (InstanceNumber > 0)
        caption = std::string(LangText(217)) + "  # " + std::to_string(InstanceNumber + 1);
    SetCaption(caption);
    const std::pair<TLabel*, int> labels[] = {
        {LabelFileName, 219}, {LabelProcess, 241}, {LabelLoadTrack, 259}, {LabelVolumeName, 220},
        {LabelFileSystem, 221}, {LabelRecSpeed, 244}, {LabelWriteType, 251}, {LabelDetailTitle, 299},
        {LabelISO, 223}, {LabelDOS, 225}, {LabelJoliet, 227}, {LabelRomeo, 229}, {LabelOption, 238},
        {LabelOptionComment, 239}};
    for (const auto& [label, text] : labels) label->SetCaption(LangText(text));
    LabelTempDirectory->SetCaption(LangTextF(242));
    LabelPrcMode->SetCaption(LangTextF(257));
    ButtonOk->SetCaption(LangTextF(40));
    ButtonCancel->SetCaption(LangTextF(41));
    ButtonLoadTrack->SetCaption(LangText(263));
    ButtonSelectTempDir->SetCaption(LangText(243));
    ButtonPreTest->SetCaption(LangText(245));
    ButtonPage->SetCaption(LangText(298));
    ButtonOption->SetCaption(LangText(240));
    RadioButtonISO->SetCaption(LangText(222));
    RadioButtonDOS->SetCaption(LangText(224));
    RadioButtonJoliet->SetCaption(LangText(226));
    RadioButtonRomeo->SetCaption(LangText(228));
    CheckBoxCloseDisc->SetCaption(LangText(246));
    CheckBoxOnTheFly->SetCaption(LangText(248));
    CheckBoxCloseSession->SetCaption(LangText(249));
    CheckBoxVerify->SetCaption(LangText(250));
    CheckBoxTest->SetCaption(LangText(247));
    for (int i = 0; i < 8; ++i) DetailLabels[i]->SetCaption(LangText(300 + i));
    DetailLabels[8]->SetCaption(LangText(309));
    DetailLabels[9]->SetCaption(LangText(308));
    ComboBoxPrcMode->Items().Clear();
    std::istringstream modes(LangTextF(258));
    for (std::string line; std::getline(modes, line);)
        if (!line.empty()) ComboBoxPrcMode->Items().Add(line);
}

void TFormConfig::FormCreate(TObject*)
{
    LogFormTick("FormConfig->FormCreate(Begin) Tick=%d\n", RVElapsedTicks());
    if (owned_)
        ShowSplashText(LangText(135));
    if (FormMain)
        setFont(FormMain->font());
    SetTexts();
    ButtonPage->SetVisible(IsDataKind() && ExpertMode);
    PanelDetail->Hide();
    // Wide enough for the file systems' explanations to wrap into two lines beside
    // the writing column (half the dialog), and tall enough for every line they wrap to.
    const int width = std::max(528, 2 * PanelNormal->layout()->itemAt(1)->minimumSize().width() + 24);
    for (TLabel* note : {LabelISO, LabelDOS, LabelJoliet, LabelRomeo})
        note->setMinimumHeight(note->heightForWidth(width / 2 - 40));
    resize(width, std::max(369, minimumSizeHint().height()));
    CenterForm(this);
    FillWriteTypes();
    EnableControls();
    ButtonOk->SetFocus();
    LoadSettings();
    if (FormMain && FormMain->MenuConfigDefault->Checked())
        for (TControl* c : std::initializer_list<TControl*>{EditVolumeName, RadioButtonISO, RadioButtonDOS, RadioButtonJoliet,
                                                             RadioButtonRomeo, ComboBoxWriteType, CheckBoxOnTheFly, ComboBoxSpeed})
            c->SetEnabled(false);
    TimerMaintenance->SetEnabled(owned_);
    if (owned_)
        ShowSplashText(nullptr);
}

void TFormConfig::FormDestroy(TObject*)
{
    LogFormTick("FormConfig->FormDestroy(Begin) Tick=%d\n", RVElapsedTicks());
    LockDialog(true, TimerMaintenance);
    if (FormConfig == this)
        FormConfig = nullptr;
    LockDialog(false, TimerMaintenance);
    LogFormTick("FormConfig->FormDestroy(End) Tick=%d\n", RVElapsedTicks());
}

bool TFormConfig::LockDialog(bool take, TObject* sender)
{
    if (!take) {
        dialogLock.store(false);
        setEnabled(true);
        return true;
    }
    if (dialogLock.exchange(true)) {
        if (sender != TimerMaintenance)
            MessageBeep(0);
        return false;
    }
    return true;
}

bool TFormConfig::HasData() const
{
    return IsDataKind();
}

bool TFormConfig::Execute()
{
    if (TheFormStack)
        TheFormStack->Push(this);
    std::unique_ptr<TFormConfig> before;
    {
        RVSetCursor hourglass(crHourGlass);
        before = std::make_unique<TFormConfig>(nullptr);
    }
    const bool ok = ShowModal() == mrOk;
    if (ok && owned_)
        ProjectModified = true;
    else if (!ok)
        before->ButtonOkClick(before->ButtonOk);
    before.reset();
    if (TheFormStack)
        TheFormStack->Pop(this);
    return ok;
}

void TFormConfig::LoadSettings()
{
    ComboBoxPrcMode->SetItemIndex(RecordingPauseMode >= 0 && RecordingPauseMode <= 2 ? RecordingPauseMode : 0);
    rememberedPrcMode_ = ComboBoxPrcMode->ItemIndex();
    CheckBoxTest->SetChecked(CheckBoxTest->Enabled() && PreTestMode);
    CheckBoxTestClick(CheckBoxTest);
    if (RadioButtonISO->Enabled()) {
        for (TRadioButton* r : {RadioButtonISO, RadioButtonDOS, RadioButtonJoliet, RadioButtonRomeo})
            if (r->Tag() == FileSystem) r->SetChecked(true);
        EditVolumeName->SetText(VolumeName);
        EditVolumeName->setModified(false);
    }
    EditTempDirectory->SetText(TempDirectory);
    CheckBoxOnTheFly->SetChecked(OnTheFlyMode != 0);
    CheckBoxCloseSession->SetChecked(IsAudioOnly() ? CloseSessionMode != 0 : true);
    CheckBoxCloseDisc->SetChecked(CloseDiscMode != 0);
    CheckBoxCloseDiscClick(CheckBoxCloseDisc);
    CheckBoxCloseDisc->SetTag(CheckBoxCloseDisc->Checked());
    CheckBoxCloseSession->SetTag(CheckBoxCloseSession->Checked());
    CheckSpeed();
    FillSpeed();
    if (HasData() && !(UnitDataTrackImage()))
        EditLoadTrack->SetText(AppendTo == 0 ? LangText(260) : AppendTo >= 100 ? LangText(262) : LangTextF(261, AppendTo));
    FillWriteTypes();
    int index = -1;
    for (int type : {WriteType, 2, 1, 0}) {
        for (std::size_t i = 0; i < writeTypes_.size() && index < 0; ++i)
            if (writeTypes_[i] == type) index = int(i);
        if (index >= 0) break;
    }
    ComboBoxWriteType->SetItemIndex(index);
    ComboBoxWriteTypeChange(ComboBoxWriteType);
    const bool canTest = CanTestWrite();
    ButtonPreTest->SetEnabled(canTest && (IsDataKind() ? DiscAccepted : FormMain && FormMain->MenuWriteDisc->Enabled()));
}

void TFormConfig::FillSpeed()
{
    ComboBoxSpeed->Items().Clear();
    if (!owned_) {
        ComboBoxSpeed->Items().Add(std::to_string(WriteSpeedTimes));
        ComboBoxSpeed->SetItemIndex(0);
        return;
    }
    if (OnVirtualRecorder()) {
        ComboBoxSpeed->SetEnabled(false);
    } else {
        std::vector<int> speeds;
        if (CurrentDrive && CurrentDrive->GetWriteSpeeds(speeds) && !speeds.empty())
            for (int speed : speeds) ComboBoxSpeed->Items().Add(std::to_string(speed / 176) + "x");
        else
            ComboBoxSpeed->Items().Add("1x");
    }
    const int factor = WriteSpeedTimes >= 176 ? WriteSpeedTimes / 176 : WriteSpeedTimes;
    for (int i = ComboBoxSpeed->Items().Count() - 1; i >= 0; --i)
        if (std::atoi(ComboBoxSpeed->Items()[i].c_str()) <= factor) {
            ComboBoxSpeed->SetItemIndex(i);
            break;
        }
}

void TFormConfig::FillWriteTypes()
{
    const int freeBlocks = FormMain ? FormMain->FreeBlocks : -1;
    const bool blank = FormMain && FormMain->BlankDisc;
    const bool open = freeBlocks == -1 || blank;
    const int sessionText = CustomMode && CurrentDrive && CurrentDrive->NeedsWriteTypeFallback() ? 255 : 254;
    std::vector<int> texts;
    switch (ProjectMode) {
    case KIND_AUDIO:
        texts = {253};
        if (open) {
            if (CustomMode) texts.push_back(sessionText);
            texts.push_back(256);
        }
        break;
    case KIND_DATA:
        texts = {252};
        if (CustomMode) texts.push_back(sessionText);
        if (open) texts.push_back(256);
        break;
    case KIND_MIXED: texts = {253, 256}; break;
    case KIND_EXTRA: texts = {253, sessionText}; break;
    case KIND_COPY: texts = {253, sessionText, 256}; break;
    }
    const bool cut = !CustomMode && ((CurrentDrive && !CurrentDrive->SupportsSessionAtOnce()) || (!blank && freeBlocks > 0));
    if (cut && texts.size() > (DebugMode ? 2u : 1u))
        texts.resize(DebugMode ? 2 : 1);
    ComboBoxWriteType->Items().Clear();
    writeTypes_.clear();
    for (int text : texts) {
        ComboBoxWriteType->Items().Add(LangText(text));
        writeTypes_.push_back(WriteTypeOfText(text));
    }
    if (cut)
        ComboBoxWriteType->SetItemIndex(0);
}

void TFormConfig::RemoveWriteType(int type)
{
    for (std::size_t i = writeTypes_.size(); i-- > 0;) {
        if (writeTypes_[i] != type)
            continue;
        writeTypes_.erase(writeTypes_.begin() + std::ptrdiff_t(i));
        ComboBoxWriteType->Items().Delete(int(i));
    }
}

void TFormConfig::SelectWriteType(int type)
{
    int index = writeTypes_.empty() ? -1 : 0;
    for (std::size_t i = 0; i < writeTypes_.size(); ++i)
        if (writeTypes_[i] == type)
            index = int(i);
    ComboBoxWriteType->SetItemIndex(index);
    ComboBoxWriteTypeChange(ComboBoxWriteType);
}

void TFormConfig::EnableControls()
{
    const bool dataPart = HasData() && !UnitDataTrackImage();
    for (TControl* c : std::initializer_list<TControl*>{LabelFileName, LabelVolumeName, EditVolumeName, LabelFileSystem,
                                                         RadioButtonISO, RadioButtonDOS, RadioButtonJoliet, RadioButtonRomeo})
        c->SetEnabled(dataPart);
    if (!dataPart)
        EditVolumeName->SetText(LangText(152));
    CheckBoxVerify->SetEnabled(dataPart);
    CheckBoxVerify->SetChecked(dataPart && VerifyMode);
    for (TControl* c : std::initializer_list<TControl*>{LabelLoadTrack, ButtonLoadTrack, EditLoadTrack})
        c->SetEnabled(dataPart);
    if (!dataPart)
        EditLoadTrack->SetText(LangText(152));
    CheckBoxCloseSession->SetEnabled(IsAudioOnly());
    CheckBoxCloseSession->SetChecked(IsAudioOnly() ? CloseSessionMode != 0 : true);
    CheckBoxTest->SetEnabled(CanTestWrite());
}

bool TFormConfig::CheckSpeed()
{
    if (!owned_ || !CurrentDrive || OnVirtualRecorder() || !CurrentDrive->IsReady(0))
        return true;
    const bool took = CurrentDrive->SetSpeed(WriteSpeedTimes);
    const int readBack = CurrentDrive->GetWriteSpeed();
    CurrentDrive->SetWriteSpeed(WriteSpeedTimes);
    const int wanted = WriteSpeedTimes >= 176 ? WriteSpeedTimes : WriteSpeedTimes * 176;
    if (ComboBoxSpeed->Items().Count() == 1 || took || readBack == wanted)
        return true;
    if (ComboBoxSpeed->ItemIndex() >= 0)
        ErrorBox(LangTextF(286, readBack / 176));
    WriteSpeedTimes = readBack;
    WriteSettingInt(ProjectKindName(ProjectMode), "WriteSpeedTimes", WriteSpeedTimes);
    return false;
}

bool TFormConfig::CheckVolumeName()
{
    char name[64];
    CopyCutMbcs(name, sizeof name, EditVolumeName->Text().c_str());
    TrimBlanks(name);
    EditVolumeName->SetText(name);
    if (std::strlen(name) >= 33) {
        MsgBoxCaption(LangText(877), platform::MB_OK | platform::MB_ICONERROR, LangText(878));
        return false;
    }
    const bool iso = FileSystem == 1;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        if (!iso && platform::IsLeadByte(*p) && p[1]) {
            ++p;
            continue;
        }
        if (iso ? IsIsoNameChar(*p) : IsDosNameChar(*p))
            continue;
        const int text = FileSystem == 1 ? 947 : FileSystem == 2 ? 948 : FileSystem == 19 ? 949 : 950;
        MsgBoxCaption(LangTextF(877), platform::MB_OK | platform::MB_ICONERROR, LangTextF(text, *p));
        return false;
    }
    return true;
}

void TFormConfig::StoreControls()
{
    if (RVIsDirectory(EditTempDirectory->Text().c_str()))
        CopyCutMbcs(TempDirectory, sizeof TempDirectory, EditTempDirectory->Text().c_str());
    else
        EditTempDirectory->SetText(TempDirectory);
    if (RadioButtonISO->Enabled()) {
        char name[64];
        CopyCutMbcs(name, sizeof name, EditVolumeName->Text().c_str());
        TrimBlanks(name);
        CopyCutMbcs(VolumeName, sizeof VolumeName, name);
        CopyCutMbcs(AltVolumeName, sizeof AltVolumeName, name);
    }
    if (!OnVirtualRecorder() && ComboBoxSpeed->ItemIndex() >= 0) {
        WriteSpeedTimes = std::atoi(ComboBoxSpeed->Items()[ComboBoxSpeed->ItemIndex()].c_str());
        ReadSpeedTimes = WriteSpeedTimes;
    }
    PreTestMode = CheckBoxTest->Checked();
    OnTheFlyMode = CheckBoxOnTheFly->Checked();
    if (CheckBoxCloseDisc->Enabled()) CloseDiscMode = CheckBoxCloseDisc->Checked();
    if (CheckBoxCloseSession->Enabled()) CloseSessionMode = CheckBoxCloseSession->Checked();
    if (CheckBoxVerify->Enabled() && CheckBoxVerify->Visible()) VerifyMode = CheckBoxVerify->Checked();
    if (ComboBoxPrcMode->ItemIndex() >= 0) RecordingPauseMode = ComboBoxPrcMode->ItemIndex();
    for (TRadioButton* r : {RadioButtonISO, RadioButtonDOS, RadioButtonJoliet, RadioButtonRomeo})
        if (r->Checked()) FileSystem = int(r->Tag());
    const int index = ComboBoxWriteType->ItemIndex();
    if (index >= 0 && index < int(writeTypes_.size())) WriteType = writeTypes_[std::size_t(index)];
}

void TFormConfig::ButtonOkClick(TObject* sender)
{
    if (!LockDialog(true, sender))
        return;
    // Copying on the fly cannot go back over an unreadable block. The owner-less copy
    // that puts the settings back after Cancel asks nothing.
    if (owned_ && ProjectMode == KIND_COPY && UnitCopy && CheckBoxOnTheFly->Checked() && UnitCopy->ReadErrorMode() != 1) {
        if (MsgBox(platform::MB_OKCANCEL, LangText(1401)) != platform::IDOK) {
            LockDialog(false, sender);
            return;
        }
        UnitCopy->SetReadErrorMode(1);
    }
    StoreControls();
    if (!RVIsDirectory(TempDirectory))
        ErrorBox(LangText(900));
    else if (CheckSpeed() && (!RadioButtonISO->Enabled() || CheckVolumeName()))
        SetModalResult(mrOk);
    else
        LoadSettings();
    LockDialog(false, sender);
}

void TFormConfig::ButtonCancelClick(TObject*) { Close(); }

void TFormConfig::ButtonPreTestClick(TObject* sender)
{
    if (!LockDialog(true, sender))
        return;
    LockDialog(false, sender);
    ButtonOkClick(sender);
    if (ModalResult() == mrOk) {
        SetModalResult(mrNone);
        if (FormMain && FormMain->TestWrite())
            LoadSettings();
    }
    ButtonPreTest->SetFocus();
}

void TFormConfig::ButtonLoadTrackClick(TObject* sender)
{
    if (!LockDialog(true, sender))
        return;
    if (FormMain)
        FormMain->MenuImportTrackClick(nullptr);
    EditLoadTrack->SetText(AppendTo == 0 ? LangText(260) : AppendTo >= 100 ? LangText(262) : LangTextF(261, AppendTo));
    if (!(CustomMode && EditVolumeName->isModified() && !EditVolumeName->Text().empty()))
        EditVolumeName->SetText(VolumeName);
    LockDialog(false, sender);
}

void TFormConfig::ButtonSelectTempDirClick(TObject* sender)
{
    if (!LockDialog(true, sender))
        return;
    RVBrowseFolder browse(this);
    browse.Title = LangText(1012);
    browse.Folder = EditTempDirectory->Text().c_str();
    if (browse.Execute())
        EditTempDirectory->SetText(browse.Folder.CStr());
    LockDialog(false, sender);
}

void TFormConfig::ButtonPageClick(TObject*)
{
    const bool detail = !PanelDetail->Visible();
    PanelDetail->SetVisible(detail);
    PanelNormal->SetVisible(!detail);
    ButtonPage->SetCaption(LangText(detail ? 297 : 298));
}

void TFormConfig::ButtonOptionClick(TObject*)
{
    TFormConfigOption options(this);
    options.Execute();
}

void TFormConfig::CheckBoxTestClick(TObject*)
{
    const bool on = CheckBoxTest->Checked();
    LabelPrcMode->SetEnabled(on);
    ComboBoxPrcMode->SetEnabled(on);
    if (on) {
        ComboBoxPrcMode->SetItemIndex(rememberedPrcMode_);
    } else {
        if (ComboBoxPrcMode->ItemIndex() >= 0) rememberedPrcMode_ = ComboBoxPrcMode->ItemIndex();
        ComboBoxPrcMode->SetItemIndex(-1);
    }
}

void TFormConfig::CheckBoxCloseDiscClick(TObject*)
{
    if (CheckBoxCloseDisc->Checked()) {
        if (CheckBoxCloseSession->Enabled()) CheckBoxCloseSession->SetTag(CheckBoxCloseSession->Checked());
        CheckBoxCloseSession->SetChecked(true);
        CheckBoxCloseSession->SetEnabled(false);
    } else if (IsAudioOnly()) {
        CheckBoxCloseSession->SetEnabled(true);
        CheckBoxCloseSession->SetChecked(CheckBoxCloseSession->Tag() != 0);
    }
}

void TFormConfig::ComboBoxWriteTypeChange(TObject*)
{
    if (CheckBoxCloseDisc->Enabled()) CheckBoxCloseDisc->SetTag(CheckBoxCloseDisc->Checked());
    if (CheckBoxCloseSession->Enabled()) CheckBoxCloseSession->SetTag(CheckBoxCloseSession->Checked());
    const int index = ComboBoxWriteType->ItemIndex();
    const int type = index >= 0 && index < int(writeTypes_.size()) ? writeTypes_[std::size_t(index)] : 0;
    auto restore = [](TCheckBox* box) {
        box->SetEnabled(true);
        box->SetChecked(box->Tag() != 0);
    };
    auto fix = [](TCheckBox* box) {
        box->SetChecked(true);
        box->SetEnabled(false);
    };
    if (type == 0) {
        restore(CheckBoxCloseDisc);
        if (CheckBoxCloseDisc->Checked() || !IsAudioOnly())
            fix(CheckBoxCloseSession);
        else
            restore(CheckBoxCloseSession);
    } else if (type == 1) {
        fix(CheckBoxCloseSession);
        restore(CheckBoxCloseDisc);
    } else {
        fix(CheckBoxCloseDisc);
        fix(CheckBoxCloseSession);
    }
}

void TFormConfig::RadioButtonFileSystemClick(TObject*)
{
    if (!(CustomMode && EditVolumeName->isModified() && !EditVolumeName->Text().empty())) {
        EditVolumeName->SetText(VolumeName);
        EditVolumeName->setModified(false);
    }
}

void TFormConfig::TimerMaintenanceTimer(TObject* sender)
{
    if (!owned_)
        return;
    TimerMaintenance->SetEnabled(false);
    if ((!TheFormStack || TheFormStack->Top() == this) && LockDialog(true, sender)) {
        if (FormMain) FormMain->TimerMainteTimer(sender);
        LockDialog(false, sender);
    }
    TimerMaintenance->SetEnabled(true);
}
