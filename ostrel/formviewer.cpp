/*
 * Reads one block at a time from a chosen drive and lays it out as a hex dump. Execute fills the
 * drive list and reads once before the dialog appears; later reads come from the buttons, the
 * boxes and the scroll bar's timer, and end in ShowBlock. ApplyMode settles BlockSize and the
 * drive's block mode, so it has to run before a read in a changed layout. ShowBlock leaves the
 * bytes in Block, and saving and printing take them from there without touching the disc again.
 */
#include "ostrel/formviewer.h"

#include "forms/formstack2.h"
#include "common/langtext.h"
#include "common/msgbox.h"
#include "common/rvlog2.h"
#include "platform/vcl/core/printer.h"
#include "ostrel/sourcefiles.h"
#include "platform/vcl/pathbox.h"
#include "scsi/aspi2.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <QBoxLayout>
#include <QFontDatabase>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The rows of the mode box: block mode and cooked size.
struct ModeRow {
    int mode;
    int size;
};
// The index is also the row in ComboBoxMode, so the order has to match the captions added in the
// constructor and the numbers RowOfMode returns.
constexpr ModeRow kModes[] = {{0x08, 2352}, {0x10, 2048}, {0x20, 2336}, {0x21, 2336}, {0x22, 2336}};
constexpr int kRawSize = 2352;
// 2352 bytes of raw block followed by 96 bytes of sub-channel; Block in the class is exactly this
// large.
constexpr int kRawWithSubChannel = 2448;
constexpr int kLastBlock = 360000;

// The way back from a drive's block mode to its row in kModes. 0x09 shares row 0 with 0x08, and an
// unknown mode gives -1, which ShowBlock takes as "leave the box alone".
int RowOfMode(int mode)
{
    switch (mode) {
    case 0x08: case 0x09: return 0;
    case 0x10: return 1;
    case 0x20: return 2;
    case 0x21: return 3;
    case 0x22: return 4;
    default: return -1;
    }
}

// Builds the offset, the hex bytes and their characters as one line. The format must take a single
// int and its result is cut at 15 characters.
std::string HexLine(const char* format, int offset, const std::uint8_t* bytes, int count, bool separators, char unprintable)
{
    char text[16];
    std::snprintf(text, sizeof text, format, offset);
    std::string line = text;
    for (int i = 0; i < count; ++i) {
        // With separators a dash replaces the blank before bytes 8, 16 and 24 of a 32-byte line;
        // byte 0 never gets one.
        std::snprintf(text, sizeof text, separators && i && i % 8 == 0 ? "-%02X" : " %02X", bytes[i]);
        line += text;
    }
    line += separators ? "  " : " - ";
    // Bytes outside 0x20 to 0x7E are replaced, so a line feed in the data cannot break the line.
    for (int i = 0; i < count; ++i)
        line += bytes[i] < 0x20 || bytes[i] > 0x7E || (separators && bytes[i] == 0x20) ? unprintable : char(bytes[i]);
    return line;
}

} // namespace

TFormViewer::TFormViewer(QWidget* owner) : TForm(owner)
{
    setObjectName("FormViewer");
    auto* column = new QVBoxLayout(ClientArea());
    Memo = new TMemo(this, "Memo");
    Memo->SetReadOnly(true);
    Memo->SetWordWrap(false);
    Memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    column->addWidget(Memo, 1);

    PanelFile = new TPanel(this, "PanelFile");
    auto* file = new QHBoxLayout(PanelFile);
    EditFileName = new TEdit(PanelFile, "EditFileName");
    vcl::SetPathBox(EditFileName);
    ButtonFile = new TButton(PanelFile, "ButtonFile", "...");
    EditOffset = new TEdit(PanelFile, "EditOffset");
    file->addWidget(EditFileName, 1);
    file->addWidget(ButtonFile);
    file->addWidget(EditOffset);
    column->addWidget(PanelFile);

    PanelBlock = new TPanel(this, "PanelBlock");
    auto* block = new QHBoxLayout(PanelBlock);
    ComboBoxDrive = new TComboBox(PanelBlock, "ComboBoxDrive");
    ComboBoxDrive->SetStyle(csDropDownList);
    ComboBoxDrive->OnChange = Bind(this, &TFormViewer::ComboBoxDriveChange);
    EditBlockAddress = new TEdit(PanelBlock, "EditBlockAddress");
    EditBlockAddress->SetText("0");
    ScrollBar = new TScrollBar(PanelBlock, "ScrollBar");
    ScrollBar->SetMin(0);
    ScrollBar->SetMax(kLastBlock);
    // The address follows the thumb at once, but the disc is read only after the scroll ends:
    // tracking stops the timer and the end of the scroll starts it.
    ScrollBar->OnScroll = [this](TObject*, TScrollCode code, int& position) {
        EditBlockAddress->SetText(std::to_string(position));
        if (code == scEndScroll)
            Timer->SetEnabled(true);
        else if (code == scTrack)
            Timer->SetEnabled(false);
    };
    block->addWidget(ComboBoxDrive);
    block->addWidget(EditBlockAddress);
    block->addWidget(ScrollBar, 1);
    // Each tuple carries the address of the member to fill. The lambda copies delta by its own
    // initializer, since the loop variable is gone when the click comes.
    for (auto [button, name, caption, delta] :
         {std::tuple{&ButtonM1000, "ButtonM1000", "-1000", -1000}, std::tuple{&ButtonM100, "ButtonM100", "-100", -100},
          std::tuple{&ButtonM10, "ButtonM10", "-10", -10}, std::tuple{&ButtonP10, "ButtonP10", "+10", 10},
          std::tuple{&ButtonP100, "ButtonP100", "+100", 100}, std::tuple{&ButtonP1000, "ButtonP1000", "+1000", 1000}}) {
        *button = new TButton(PanelBlock, name, caption);
        (*button)->OnClick = [this, delta = delta](TObject*) { Step(delta); };
        block->addWidget(*button);
    }
    ComboBoxMode = new TComboBox(PanelBlock, "ComboBoxMode");
    ComboBoxMode->SetStyle(csDropDownList);
    ComboBoxMode->OnChange = Bind(this, &TFormViewer::ButtonReadClick);
    CheckBoxRawMode = new TCheckBox(PanelBlock, "CheckBoxRawMode", "RAW MODE");
    CheckBoxRawMode->OnClick = Bind(this, &TFormViewer::CheckBoxRawModeClick);
    CheckBoxWithSubChannel = new TCheckBox(PanelBlock, "CheckBoxWithSubChannel", "SUB CHANNEL");
    ButtonRead = new TButton(PanelBlock, "ButtonRead", "READ");
    ButtonRead->OnClick = Bind(this, &TFormViewer::ButtonReadClick);
    for (QWidget* w : std::initializer_list<QWidget*>{ComboBoxMode, CheckBoxRawMode, CheckBoxWithSubChannel, ButtonRead})
        block->addWidget(w);
    column->addWidget(PanelBlock);

    PanelBottom = new TPanel(this, "PanelBottom");
    auto* bottom = new QHBoxLayout(PanelBottom);
    ButtonSave = new TButton(PanelBottom, "ButtonSave", "Save");
    ButtonSave->OnClick = Bind(this, &TFormViewer::ButtonSaveClick);
    ButtonPrint = new TButton(PanelBottom, "ButtonPrint", "Print");
    ButtonPrint->OnClick = Bind(this, &TFormViewer::ButtonPrintClick);
    ButtonClose = new TButton(PanelBottom, "ButtonClose", "Close");
    ButtonClose->OnClick = [this](TObject*) { SetModalResult(mrOk); };
    bottom->addStretch(1);
    bottom->addWidget(ButtonSave);
    bottom->addWidget(ButtonPrint);
    bottom->addWidget(ButtonClose);
    column->addWidget(PanelBottom);
    Timer = new TTimer(this);
    Timer->SetEnabled(false);
    // Switched off before the read, so one finished scroll gives one read.
    Timer->OnTimer = [this](TObject*) {
        Timer->SetEnabled(false);
        ShowBlock();
    };

    // 147 empty lines are the height of a raw block, 2352 / 16.
    ShowLines(std::vector<std::string>(147));
    for (const char* mode : {"Mode0", "Mode1", "Mode2", "Mode2 Form1", "Mode2 Form2"})
        ComboBoxMode->Items().Add(mode);
    CheckBoxWithSubChannel->SetEnabled(false);
    resize(720, 560);
}

TFormViewer::~TFormViewer() = default;

// Row 1 is the cooked 2048-byte mode. The first read happens before the dialog is shown, so it
// opens with a block or an error line in place.
void TFormViewer::Execute()
{
    SetCaption(LangText(1532));
    FillDrives();
    ComboBoxMode->SetItemIndex(1);
    ButtonReadClick(nullptr);
    ShowModalStacked(this);
}

// Keeps drives_ in step with the rows of the box, so a row number indexes both. CurrentDrive is
// preselected when it is listed, else the first drive; without drives the row is -1 and drive_ is
// null, which ShowBlock reports as a failed read.
void TFormViewer::FillDrives()
{
    ComboBoxDrive->Items().Clear();
    drives_.clear();
    for (int i = 0; DriveKeeper && i < 32 && i < DriveKeeper->Count(); ++i) {
        RVDrive* drive = DriveKeeper->GetDrive(i);
        char row[128];
        std::snprintf(row, sizeof row, "(%c:) %s", drive->Letter() ? drive->Letter() : '?', drive->DisplayName.c_str());
        ComboBoxDrive->Items().Add(row);
        drives_.push_back(drive);
    }
    int row = drives_.empty() ? -1 : 0;
    for (std::size_t i = 0; i < drives_.size(); ++i)
        if (drives_[i] == CurrentDrive)
            row = int(i);
    ComboBoxDrive->SetItemIndex(row);
    drive_ = row >= 0 ? drives_[row] : nullptr;
}

void TFormViewer::ComboBoxDriveChange(TObject*)
{
    const int row = ComboBoxDrive->ItemIndex();
    drive_ = row >= 0 && row < int(drives_.size()) ? drives_[row] : nullptr;
    ShowBlock();
}

// Raw mode overrides the row's size but keeps its mode: "Mode2 Form1" read raw asks for mode 0x21
// with 2352 bytes, or 2448 with the sub-channel. No selection counts as row 0.
void TFormViewer::ApplyMode()
{
    const int row = std::max(ComboBoxMode->ItemIndex(), 0);
    BlockSize = !CheckBoxRawMode->Checked()            ? kModes[row].size
                : CheckBoxWithSubChannel->Checked()    ? kRawWithSubChannel
                                                       : kRawSize;
    if (drive_)
        drive_->SetBlockMode(kModes[row].mode, BlockSize);
}

void TFormViewer::ButtonReadClick(TObject*)
{
    ApplyMode();
    ShowBlock();
}

// The sub-channel goes only with raw blocks, so each change of raw mode clears it. Nothing is read
// until READ is pressed.
void TFormViewer::CheckBoxRawModeClick(TObject*)
{
    CheckBoxWithSubChannel->SetEnabled(CheckBoxRawMode->Checked());
    CheckBoxWithSubChannel->SetChecked(false);
}

// The position is read back from the bar, so the address shown is the one the bar really took.
void TFormViewer::Step(int delta)
{
    ScrollBar->SetPosition(ScrollBar->Position() + delta);
    EditBlockAddress->SetText(std::to_string(ScrollBar->Position()));
    ShowBlock();
}

void TFormViewer::ShowLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    Memo->SetText(text);
}

// Gathers one bit from each of the 96 bytes, highest bit first. For Q (bit 6), a set bit in
// subcode[9] lands in channel[1] as 0x80 >> 1 = 0x40.
std::vector<std::uint8_t> TFormViewer::SubChannel(const std::uint8_t* subcode, int bit)
{
    std::vector<std::uint8_t> channel(12, 0);
    for (int k = 0; k < 96; ++k)
        if (subcode[k] & (1 << bit))
            channel[k / 8] |= std::uint8_t(0x80 >> (k % 8));
    return channel;
}

void TFormViewer::ShowBlock()
{
    const std::string typed = EditBlockAddress->Text();
    char* end = nullptr;
    const long number = std::strtol(typed.c_str(), &end, 10);
    // A rest such as the "a" of "12a" stops the parse early and is refused. Empty text needs its
    // own test, because there the parse ends on the terminator.
    if (typed.empty() || *end) {
        ErrorBoxF("'%s' is not a valid integer value", typed.c_str());
        return;
    }
    ScrollBar->SetPosition(int(number));
    // 2048 bytes give 128 lines and 2352 give 147; 2448 give 153 and two more, where P goes to
    // index 153 and Q to 154.
    const int count = BlockSize / 16 + (BlockSize > kRawSize ? 2 : 0);
    std::vector<std::string> lines(std::size_t(count), LangText(152));
    ShowLines(lines);
    // Cleared first, so a 2048-byte block does not keep the tail of a raw block read before it.
    std::memset(Block, 0, sizeof Block);
    if (!drive_ || !drive_->Read(int(number), 1, BlockSize, Block)) {
        ShowLines({LangTextF(1192, unsigned(AspiSenseCode()), AspiError())});
        return;
    }
    // The box follows the mode the drive holds after the read, which need not be the one picked.
    const int row = RowOfMode(drive_->BlockMode);
    if (row >= 0)
        ComboBoxMode->SetItemIndex(row);
    LogLine("Read: %d, Mode: %02X\n", int(number), unsigned(drive_->BlockMode));
    for (int i = 0; i < BlockSize / 16; ++i)
        lines[std::size_t(i)] = HexLine("  %03X:", i * 16, Block + i * 16, 16, false, '.');
    if (BlockSize > kRawSize) {
        LogLine("SubChannel: %d\n", int(number));
        const char* names[] = {"Pch:", "Qch:"};
        for (int c = 0; c < 2; ++c) {
            std::string line = names[c];
            char byte[8];
            // c = 0 takes bit 7 for P and c = 1 takes bit 6 for Q.
            for (std::uint8_t b : SubChannel(Block + kRawSize, 7 - c)) {
                std::snprintf(byte, sizeof byte, " %02X", b);
                line += byte;
            }
            LogLine("%s\n", line.c_str());
            lines[std::size_t(BlockSize / 16 + c)] = line;
        }
    }
    ShowLines(lines);
}

void TFormViewer::ButtonSaveClick(TObject*)
{
    TSaveDialog dialog;
    dialog.Title = "Sector " + EditBlockAddress->Text();
    dialog.Options |= ofOverwritePrompt;
    if (!dialog.Execute() || dialog.FileName.empty())
        return;
    // The block as it was read: its size, and sub-channel bytes only when asked for.
    WriteWholeFile(dialog.FileName.c_str(), Block, std::uint32_t(BlockSize));
}

void TFormViewer::ButtonPrintClick(TObject*)
{
    TPrinter& printer = Printer();
    if (!printer.BeginDoc())
        return;
    printer.SetFontSize(8);
    const int h = printer.TextHeight(" ");
    const int x = printer.TextHeight(" ") * 10 / 2;
    const std::string drive = drive_ ? drive_->DisplayName : "";
    printer.TextOut(x, 100, "Drive: " + drive + "  Block: " + EditBlockAddress->Text());
    // Every byte, the last half line of a raw block included.
    const int lines = (BlockSize + 31) / 32;
    // Spreads the lines over the height left under the heading; the max keeps the division from
    // zero.
    const int spacing = (printer.PageHeight() - 100 - 2 * h) / std::max(lines, 1);
    for (int i = 0; i < lines; ++i) {
        // A raw block of 2352 bytes gives 74 lines: 73 full ones cover 2336 bytes and the last has
        // 16.
        const int count = std::min(32, BlockSize - i * 32);
        printer.TextOut(x, 2 * h + 100 + i * spacing, HexLine("%03X:", i * 32, Block + i * 32, count, true, ' '));
    }
    printer.EndDoc();
}
