/*
 * Reads what the disc in the current drive holds and shows it as text and as a drawn disc. Execute
 * runs Reserch under an hourglass and opens the window only if that succeeds. Reserch calls
 * ShowSize first, because its block counts, last track and flags steer the steps after it;
 * ShowMode, ShowVolumeName and ShowDiscStatus then fill the labels, and a later step may extend or
 * overwrite the text of an earlier one. Painting works from the megabyte fields alone. A timer,
 * started at the end of a successful read, watches whether the drive is still ready.
 */
#include "ostrel/formdiscinfo.h"

#include "forms/formplacement.h"
#include "forms/formstack2.h"
#include "forms/statuswindow.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/rvlog2.h"
#include "common/utility.h"
#include "disc/isodir.h"
#include "ostrel/formcdtextlist.h"
#include "ostrel/formdiscanal.h"
#include "ostrel/formmain.h"
#include "platform/byteorder.h"
#include "platform/codepage.h"
#include "rvl/rvsys.h"
#include "scsi/aspi2.h"
#include "scsi/aspidevice.h"
#include "scsi/drivedisc.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <QBoxLayout>
#include <QGridLayout>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr unsigned kUsedColor = 0x5A0B1C;
constexpr unsigned kFreeColor = 0x209B2C;
// Used plus free blocks above this make a disc count as high capacity when ShowMode and
// ShowDiscStatus choose a text. At 512 blocks to the megabyte, 450000 blocks are 878 MB.
constexpr int kHighCapacity = 450000;

// Compares raw bytes because the El Torito pattern starts with a zero byte, at which a string
// comparison would stop. The caller must have n bytes readable on both sides.
bool Begins(const std::uint8_t* bytes, const char* text, std::size_t n) { return std::memcmp(bytes, text, n) == 0; }

// Volume names sit in fixed-width fields padded at the end, so only trailing spaces and zero bytes
// go; a field of nothing but padding becomes an empty string.
std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    return text;
}

} // namespace

// Binds the window to the drive that is current now; a later change of CurrentDrive does not reach
// it. A null drive is allowed: the type stays 0 and Reserch fails at its first test. The disc
// itself is not read until Execute, so the labels start with placeholders or empty.
TFormDiscInfo::TFormDiscInfo(QWidget* owner) : TForm(owner), drive_(CurrentDrive)
{
    LogLine("FormDiscInfo->FormCreate(Begin) Tick=%d\n", int(RVElapsedTicks()));
    setObjectName("FormDiscInfo");
    SetBorderStyle(bsDialog);
    if (FormMain)
        setFont(FormMain->font());
    driveType_ = drive_ ? drive_->DriveType : 0;
    if (drive_)
        drive_->SetTestWrite(false);
    auto* column = new QVBoxLayout(ClientArea());

    PanelVolume = new TPanel(this, "PanelVolume");
    auto* grid = new QGridLayout(PanelVolume);
    const std::pair<TLabel**, int> captions[] = {{&Label1, 1352}, {&Label2, 1353}, {&Label3, 1354},
                                                 {&Label4, 1355}, {&Label5, 1356}};
    int row = 0;
    for (auto [label, text] : captions) {
        *label = new TLabel(PanelVolume, "Label" + std::to_string(row + 1));
        (*label)->SetCaption(LangText(text));
        grid->addWidget(*label, row++, 0);
    }
    LabelState = new TLabel(PanelVolume, "LabelState");
    LabelSessions = new TLabel(PanelVolume, "LabelSessions");
    LabelTracks = new TLabel(PanelVolume, "LabelTracks");
    LabelMode = new TLabel(PanelVolume, "LabelMode");
    LabelMode->SetCaption(LangText(1195));
    EditVolumeName = new TEdit(PanelVolume, "EditVolumeName");
    EditVolumeName->SetReadOnly(true);
    EditVolumeName->SetText(LangText(152));
    // Starts again at the top so that each value lands beside its caption in column 0. The loop
    // leaves row at 5, the line for Label9; the graph and Button2 follow at row + 1 and row + 2.
    row = 0;
    for (QWidget* value : {static_cast<QWidget*>(LabelState), static_cast<QWidget*>(LabelSessions),
                           static_cast<QWidget*>(LabelTracks), static_cast<QWidget*>(LabelMode),
                           static_cast<QWidget*>(EditVolumeName)})
        grid->addWidget(value, row++, 1, 1, 2);
    Label9 = new TLabel(PanelVolume, "Label9");
    Label9->SetCaption(LangText(1358));
    grid->addWidget(Label9, row, 0);
    UpDown1 = new TUpDown(PanelVolume, "UpDown1");
    UpDown1->SetVisible(DebugMode);
    UpDown1->OnClick = [this](TObject* sender, TUDBtnType button) { UpDown1Click(sender, button); };
    grid->addWidget(UpDown1, row, 2);

    PanelGraph = new TPanel(PanelVolume, "PanelGraph");
    PanelGraph->SetColor(palette().color(QPalette::Base));
    auto* graph = new QGridLayout(PanelGraph);
    PaintBoxGraph = new TPaintBox(PanelGraph, "PaintBoxGraph");
    PaintBoxGraph->setFixedSize(184, 76);
    PaintBoxGraph->OnPaint = Bind(this, &TFormDiscInfo::PaintBoxGraphPaint);
    PaintBoxUsed = new TPaintBox(PanelGraph, "PaintBoxUsed");
    PaintBoxFree = new TPaintBox(PanelGraph, "PaintBoxFree");
    for (auto [sample, color] : {std::pair{PaintBoxUsed, kUsedColor}, std::pair{PaintBoxFree, kFreeColor}}) {
        sample->setFixedSize(12, 12);
        // The handler runs long after this loop, so it holds its own copies of the pointer and the
        // colour.
        sample->OnPaint = [sample, color = color](TObject*) {
            sample->Canvas().BrushColor = ColorFromRgbValue(color);
            sample->Canvas().FillRect(0, 0, sample->Width(), sample->Height());
        };
    }
    Label11 = new TLabel(PanelGraph, "Label11");
    Label11->SetCaption(LangText(1359));
    Label12 = new TLabel(PanelGraph, "Label12");
    Label12->SetCaption(LangText(1360));
    LabelUsed = new TLabel(PanelGraph, "LabelUsed");
    LabelFree = new TLabel(PanelGraph, "LabelFree");
    for (TLabel* size : {LabelUsed, LabelFree})
        size->setMinimumWidth(70);
    LabelGauge = new TLabel(PanelGraph, "LabelGauge");
    LabelGauge->SetCaption(LangTextF(1357, 0));
    graph->addWidget(PaintBoxGraph, 0, 0, 3, 1);
    graph->addWidget(PaintBoxUsed, 0, 1);
    graph->addWidget(Label11, 0, 2);
    graph->addWidget(LabelUsed, 0, 3);
    graph->addWidget(PaintBoxFree, 1, 1);
    graph->addWidget(Label12, 1, 2);
    graph->addWidget(LabelFree, 1, 3);
    graph->addWidget(LabelGauge, 2, 1, 1, 3);
    grid->addWidget(PanelGraph, row + 1, 0, 1, 3);
    Button2 = new TButton(PanelVolume, "Button2", LangText(1361));
    Button2->SetVisible(DevelopmentMode);
    Button2->OnClick = Bind(this, &TFormDiscInfo::Button2Click);
    grid->addWidget(Button2, row + 2, 2);
    column->addWidget(PanelVolume, 1);

    PanelBotton = new TPanel(this, "PanelBotton");
    auto* bottom = new QHBoxLayout(PanelBotton);
    LabelStatus = new TLabel(PanelBotton, "LabelStatus");
    ButtonCdText = new TButton(PanelBotton, "ButtonCdText", LangText(1362));
    ButtonCdText->SetEnabled(false);
    ButtonCdText->OnClick = Bind(this, &TFormDiscInfo::ButtonCdTextClick);
    ButtonOk = new TButton(PanelBotton, "ButtonOk", LangText(40));
    // Default and Cancel on the same button let both Enter and Esc close the window.
    ButtonOk->SetDefault(true);
    ButtonOk->SetCancel(true);
    ButtonOk->OnClick = [this](TObject*) { SetModalResult(mrOk); };
    bottom->addWidget(LabelStatus, 1);
    bottom->addWidget(ButtonCdText);
    bottom->addWidget(ButtonOk);
    column->addWidget(PanelBotton);

    Timer = new TTimer(this, "Timer");
    Timer->SetInterval(3000);
    // Stays off until Reserch has finished, so that no tick polls the drive while the disc is
    // being read.
    Timer->SetEnabled(false);
    Timer->OnTimer = Bind(this, &TFormDiscInfo::TimerTimer);
    SetCaption(LangText(713));
    if (CustomMode)
        RestoreFormPlacement(this);
    // Paired with EnableMainte(true) in the destructor, so the main window stays in this state for
    // the whole life of the form, even when Reserch fails and nothing is shown.
    if (FormMain)
        FormMain->EnableMainte(false);
}

TFormDiscInfo::~TFormDiscInfo()
{
    Timer->SetEnabled(false);
    if (CustomMode)
        SaveFormPlacement(this);
    if (FormMain)
        FormMain->EnableMainte(true);
    LogLine("FormDiscInfo->FormDestroy(Begin) Tick=%d\n", int(RVElapsedTicks()));
}

void TFormDiscInfo::Execute()
{
    bool found = false;
    {
        // The inner scope destroys the hourglass object before the modal window opens.
        RVSetCursor hourglass(crHourGlass);
        ShowSplashText(LangText(1196));
        found = Reserch();
        ShowSplashText(nullptr);
    }
    if (found)
        ShowModalStacked(this);
}

// A block counts as 2 KB, so a megabyte is 512 blocks, or 500 in custom mode, which counts by
// 1000: 300000 blocks give 585 or 600. The division truncates, so anything under one megabyte
// gives 0; ShowSize makes up for that.
int TFormDiscInfo::Megabytes(int blocks) const { return blocks / ((CustomMode ? 1000 : 1024) / 2); }

// Returns false when there is nothing worth showing: no ready drive, unusable sizes, an unreadable
// TOC, or no disc information. A damaged disc or an unreadable volume descriptor is only reported,
// and the window still opens.
bool TFormDiscInfo::Reserch()
{
    LogLine("FormDiscInfo::Reserch(); Begin\n");
    for (bool measureAgain = true;;) {
        if (!drive_ || !drive_->WaitReady(3) || !ShowSize())
            return false;
        // A disc whose used and free blocks reach the drive's maximum is taken as misread. It is
        // ejected, loaded and measured once more; after a second such result the loop ends and the
        // latest figures are used. The sum is made in 64 bits so that two large counts cannot
        // overflow.
        if (std::int64_t(UsedBlocks) + FreeBlocks < drive_->MaxDiscBlocks)
            break;
        ErrorBox(LangText(1197));
        drive_->LoadEject(TRAY_EJECT);
        drive_->LoadEject(TRAY_LOAD);
        if (!drive_->WaitReady(15))
            return false;
        if (!measureAgain)
            break;
        measureAgain = false;
    }
    // Damage takes precedence over an open last session, as there is one status line for both.
    if (Damaged)
        LabelStatus->SetCaption(LangText(1198));
    else if (!Blank && !drive_->IsClosedLastSession())
        LabelStatus->SetCaption(LangText(1199));
    // Both steps ask the drive about track 1 and the last track, so they need at least one track.
    // ShowMode must come first, because ShowVolumeName appends to the mode text.
    if (LastTrack > 0) {
        ShowMode();
        if (!ShowVolumeName())
            return false;
    }
    // A drive of this type skips the MMC check and the disc information, and so keeps the state
    // text that ShowSize chose from the block counts.
    if (driveType_ != 0x0501) {
        if (!AspiSupportsMmc(drive_->DeviceId)) {
            ErrorBox(LangText(1200));
            return false;
        }
        if (!ShowDiscStatus())
            return false;
    }
    Timer->SetEnabled(true);
    ButtonOk->SetFocus();
    if (Damaged)
        ErrorBox(LangText(1201));
    LogLine("FormDiscInfo::Reserch(); End\n");
    return true;
}

// Measures the disc and fills the fields that the other steps and the painting rely on. False
// means the sizes are unusable, and Reserch then gives up.
bool TFormDiscInfo::ShowSize()
{
    LogLine("FormDiscInfo::ShowSize(); Begin\n");
    RVSetCursor hourglass(crHourGlass);
    FreeBlocks = drive_->GetFreeBlocks();
    Blank = drive_->IsBlankDisc();
    if (Blank) {
        UsedBlocks = 0;
        DiscAccepted = true;
    } else {
        const int nextSession = drive_->GetNextSessionAddress();
        const int nextTrack = drive_->GetNextTrackAddress();
        // Taking the largest lets one figure stand in for another that failed with -1; the result
        // is -1 only if none of the three is higher.
        UsedBlocks = std::max({drive_->GetUsedBlocks(), nextSession, nextTrack});
        if (FreeBlocks > 0 && nextSession < 0 && nextTrack < 0)
            ErrorBox(LangText(1202));
    }
    if (UsedBlocks == -1 || FreeBlocks == -1) {
        ErrorBox(LangText(1203));
        return false;
    }
    Damaged = drive_->IsDamagedDisc();
    LastSession = drive_->GetLastSession();
    LastTrack = drive_->GetLastTrack();
    LabelSessions->SetCaption(std::to_string(LastSession));
    LabelTracks->SetCaption(std::to_string(LastTrack));
    const int total = UsedBlocks + FreeBlocks;
    // A size that truncates to 0 MB is raised to 1 as long as there are blocks at all: 300 blocks
    // give 300 / 512 = 0, shown as 1. TotalMB of 0 therefore means no blocks, and the test below
    // also keeps it from dividing the percentage.
    TotalMB = std::max(Megabytes(total), total > 0 ? 1 : 0);
    UsedMB = std::max(Megabytes(UsedBlocks), UsedBlocks > 0 ? 1 : 0);
    FreeMB = Megabytes(FreeBlocks);
    if (TotalMB <= 0 || UsedMB < 0) {
        ErrorBox(LangText(714));
        return false;
    }
    UpDown1->SetPosition(UsedMB * 100 / TotalMB);
    // Nothing used gives 1207 with free space and 1206 without; a written disc gives 1204 while
    // space is left and 1205 when full. ShowDiscStatus may replace this with the drive's own
    // answer.
    const int state = UsedBlocks == 0 ? (FreeBlocks > 0 ? 1207 : 1206) : (FreeBlocks > 0 ? 1204 : 1205);
    LabelState->SetCaption(LangText(state));
    LogLine("FormDiscInfo::ShowSize(); End\n");
    return true;
}

// Picks one text from the block modes of the first and last track, in which bit 0x08 marks audio.
// The first matching case wins, so Photo CD and Video CD are tested before the general track
// patterns that they could also match.
bool TFormDiscInfo::ShowMode()
{
    LogLine("FormDiscInfo::ShowMode(); Begin\n");
    const int first = drive_->GetTrackBlockMode(1);
    const int last = drive_->GetTrackBlockMode(LastTrack);
    int audio = 0, dataTracks = 0;
    for (int track = 1; track <= LastTrack; ++track) {
        audio += drive_->IsAudioTrack(track);
        dataTracks += drive_->IsDataTrack(track);
    }
    const bool firstAudio = first & 0x08, lastAudio = last & 0x08;
    // Remains when no case below applies, as for several sessions with audio in both the first and
    // the last track and no data track.
    int text = 1211;
    if (drive_->IsPhotoCd())
        text = 1209;
    else if (drive_->IsVideoCd())
        text = 1210;
    else if (LastSession <= 1 && lastAudio)
        text = firstAudio ? 1211 : 1213;
    else if (LastSession > 1 && firstAudio && (last & 0x30))
        text = 1214;
    else if (LastSession > 0 && (last & 0x10))
        text = UsedBlocks + FreeBlocks > kHighCapacity ? 1215 : 1216;
    else if (LastSession > 0 && (last & 0x20))
        text = 1217;
    else if (dataTracks > 0 || audio == 0)
        text = 1218;
    LabelMode->SetCaption(LangText(text));
    // CD-Text is offered only when the disc begins with an audio track.
    ButtonCdText->SetEnabled(firstAudio);
    LogLine("FormDiscInfo::ShowMode(); End\n");
    return true;
}

// Takes the name from the volume descriptors of the last session. True does not mean a name was
// found: blank discs, audio sessions and a failed descriptor read keep the placeholder and still
// let the window open. Only a failed TOC read returns false.
bool TFormDiscInfo::ShowVolumeName()
{
    LogLine("FormDiscInfo::ShowVolumeName(); Begin\n");
    drive_->SetTestWrite(false);
    drive_->SetBlockMode(0x10, -1);
    EditVolumeName->SetText(LangText(152));
    if (Blank || (LastSession == 0 && drive_->IsAudioTrack(1)))
        return true;
    std::uint8_t toc0[4096];
    std::uint8_t toc1[12];
    if (!drive_->ReadToc(0, toc0, false, sizeof toc0) || !drive_->ReadToc(1, toc1, false, sizeof toc1)) {
        ErrorBox(LangText(1219));
        return false;
    }
    // The short TOC answer describes the first track of the last session: its number is in byte 6
    // and its start address, big-endian, in bytes 8 to 11.
    if (drive_->IsAudioTrack(toc1[6]))
        return true;
    const int start = platform::GetBeI32(toc1 + 8);
    std::uint8_t blocks[3 * 2048];
    // ISO 9660 leaves the first 16 blocks of a session unused, so the descriptors begin at start +
    // 16. Three blocks cover the primary descriptor and the two after it.
    if (!drive_->Read(start + 16, 3, 2048, blocks)) {
        ErrorBox(LangText(1220));
        LogLine("Error: Read PVD AspiSenseCode=%06X\n", unsigned(AspiSenseCode()));
        return true;
    }
    std::string name;
    // With one of these marks in the primary descriptor, the name comes only from a type 2
    // descriptor in block 1 or 2, and stays empty if there is none. The literals are split after
    // the hex escape because the C of CD001 is itself a hex digit and would be read as part of it.
    if (Begins(blocks + 1383, "QZK322.1 (137)", 14) || Begins(blocks + 1383, "QZK322.0.472", 12)) {
        for (int b = 1; b < 3 && name.empty(); ++b)
            if (Begins(blocks + b * 2048, "\x02" "CD001\x01", 7))
                name = JolietVolumeName(blocks + b * 2048);
    } else if (const std::uint8_t* joliet = FindJolietDescriptor(blocks, 3)) {
        // Another writer's Joliet tree: its name is the one that writer meant.
        name = JolietVolumeName(joliet);
    } else {
        // Without Joliet, the name is the primary descriptor's volume identifier: 32 bytes at
        // offset 40, with no terminating zero.
        name.assign(reinterpret_cast<const char*>(blocks + 40), 32);
    }
    EditVolumeName->SetText(Trimmed(name));
    // A boot record, if present, is the second descriptor, hence block 1. The 30 bytes are type 0,
    // CD001, version 1 and the 23 letters and spaces of the El Torito identifier.
    if (Begins(blocks + 2048, "\x00" "CD001\x01" "EL TORITO SPECIFICATION", 30))
        LabelMode->SetCaption(LabelMode->Caption() + LangText(1221));
    LogLine("FormDiscInfo::ShowVolumeName(); End\n");
    return true;
}

// Replaces the state worked out from block counts with the one the drive reports in the low two
// bits of byte 2.
bool TFormDiscInfo::ShowDiscStatus()
{
    RVSetCursor hourglass(crHourGlass);
    drive_->SetTestWrite(false);
    std::uint8_t info[162] = {};
    if (!drive_->ReadDiscInformation(info)) {
        ErrorBox(LangTextF(888, unsigned(AspiSenseCode())));
        return false;
    }
    switch (info[2] & 3) {
    case 1: LabelState->SetCaption(LangText(1204)); break;
    case 2: LabelState->SetCaption(LangText(1205)); break;
    case 3: LabelState->SetCaption("DiscStatus == 3"); break;
    // Reached only with status 0, an empty disc. There is no recorded mode to show, so the mode
    // line names the medium by capacity and by the erasable bit 0x10, and the volume name returns
    // to its placeholder.
    default: {
        const bool high = UsedBlocks + FreeBlocks > kHighCapacity;
        const bool erasable = info[2] & 0x10;
        const int medium = high ? (erasable ? 163 : 162) : (erasable ? 160 : 159);
        LabelState->SetCaption(LangText(1207));
        LabelMode->SetCaption(LangTextF(1208, LangText(medium)));
        EditVolumeName->SetText(LangText(152));
    }
    }
    return true;
}

// Rounds down, but any used space shows as at least 1: 350 of 702 MB gives 350000 / 702 = 498,
// then 49, while 5 of 4500 MB gives 0 and is raised to 1. A total of 0 does not divide.
int TFormDiscInfo::UsedPercent(int usedMB, int totalMB)
{
    int c = totalMB > 0 ? usedMB * 1000 / totalMB / 10 : 0;
    if (usedMB > 0)
        c = std::max(c, 1);
    return c;
}

// At 0 the ellipse is exactly the centre hole, at 100 it reaches both sides. Values between are
// squeezed into 20 to 89, so a small part still shows around the hole and a nearly full disc keeps
// a free rim. For 50 on 184 by 76, c becomes 55 and the corners are (33, 10) and (150, 57).
QRect TFormDiscInfo::UsedEllipse(int c, int w, int h)
{
    if (c > 0 && c < 100)
        c = c * 7 / 10 + 20;
    return QRect(QPoint(w * (40 - c * 40 / 100) / 100, h * (31 - c * 31 / 100) / 100),
                 QPoint(w * (c * 40 / 100 + 60) / 100, (c * 46 / 100 + 50) * h / 100));
}

// Also refreshes the size and percent labels, so a change of UsedMB needs only a repaint. The
// order matters: the free disc lies at the bottom, the used part covers its middle, and the hole
// in the panel's background colour goes on last.
void TFormDiscInfo::PaintBoxGraphPaint(TObject*)
{
    const QColor used = ColorFromRgbValue(kUsedColor), free = ColorFromRgbValue(kFreeColor);
    LabelUsed->SetCaption(FormatStr("%3dMB", UsedMB));
    LabelFree->SetCaption(FormatStr("%3dMB", FreeMB));
    const int c = UsedPercent(UsedMB, TotalMB);
    LabelGauge->SetCaption(LangTextF(1357, c));
    const int w = PaintBoxGraph->Width(), h = PaintBoxGraph->Height();
    TCanvas& canvas = PaintBoxGraph->Canvas();
    canvas.BrushColor = canvas.PenColor = free;
    canvas.Ellipse(0, 0, w, h);
    canvas.Ellipse(0, 0, w, h - 3);
    const QRect part = UsedEllipse(c, w, h);
    canvas.BrushColor = canvas.PenColor = used;
    canvas.Ellipse(part.left(), part.top(), part.right(), part.bottom());
    canvas.BrushColor = canvas.PenColor = palette().color(QPalette::Base);
    canvas.Ellipse(w * 2 / 5, h * 31 / 100, w * 3 / 5, h / 2);
}

// Lets debug mode try other fill levels: position 25 of 100 on a 700 MB disc draws 175 MB as used.
// The block counts stay as measured, and the lower bound of 1 avoids a division by zero.
void TFormDiscInfo::UpDown1Click(TObject*, TUDBtnType)
{
    UsedMB = UpDown1->Position() * TotalMB / std::max(1, UpDown1->Max());
    PaintBoxGraph->Repaint();
}

// Once the drive is no longer ready, as after an eject, the main window is told to reset its drive
// state. This window keeps showing what was read.
void TFormDiscInfo::TimerTimer(TObject*)
{
    if (drive_ && !drive_->IsReady(0) && FormMain)
        FormMain->ResetDriveState();
}

void TFormDiscInfo::ButtonCdTextClick(TObject*)
{
    if (!drive_)
        return;
    // Declared before the dialog, so that it outlives the dialog that is given its address.
    RVDriveDisc disc(drive_);
    // Not a child of this window, which the form stack disables meanwhile.
    TFormCdTextList dialog(nullptr);
    dialog.ShowFromDrive(&disc);
}

void TFormDiscInfo::Button2Click(TObject*)
{
    // A non-null pointer means an analysis window is already open, and a second one is not
    // started.
    if (FormDiscAnaliysis)
        return;
    TFormDiscAnaliysis analysis(nullptr, true);
    analysis.Execute();
}
