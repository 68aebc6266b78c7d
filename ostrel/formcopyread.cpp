#include "ostrel/formcopyread.h"

#include "forms/formstack2.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/rvlog2.h"
#include "common/settings.h"
#include "common/utility.h"
#include "disc/cdtext.h"
#include "disc/disckind.h"
#include "disc/logdumps.h"
#include "ostrel/formmain.h"
#include "platform/byteorder.h"
#include "platform/msgbox.h"
#include "recording/Thrdinfo.h"
#include "scsi/aspi2.h"
#include "scsi/drivedisc.h"
#include "scsi/drives.h"

#include <QBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

TFormCopyReadContents* FormCopyReadContents = nullptr;

namespace {

constexpr const char* kSource = "formcopyread";
constexpr int kFullTocBytes = 5449;

// The first blocks of some Mode 2 tracks carry this marker instead of data.
constexpr std::uint8_t kMarker[17] = {0x54, 0x44, 0x49, 0x01, 0x50, 0x01, 0x02, 0x02, 0x02,
                                      0x80, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};

int Tick() { return int(RVElapsedTicks()); }

} // namespace

TFormCopyReadContents::TFormCopyReadContents(RVDrive* source, CDTRACKS* tracks, CDTEXT* cdText, QWidget*)
    // No Qt parent: a child would share the disabling of the windows below the form stack's top.
    : TForm(nullptr), drive_(source), tracks_(tracks), cdText_(cdText), fullToc_(new std::uint8_t[kFullTocBytes])
{
    LogLine("FormCopyReadContects->FormCreate(Begin) Tick=%d\n", Tick());
    FormCopyReadContents = this;
    setObjectName("FormCopyReadContents");
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    auto* column = new QVBoxLayout(ClientArea());
    LabelTitle = new TLabel(this, "LabelTitle");
    QFont bold = LabelTitle->font();
    bold.setBold(true);
    LabelTitle->setFont(bold);
    LabelTrack = new TLabel(this, "LabelTrack");
    ProgressBar = new TProgressBar(this, "ProgressBar");
    ProgressBar->SetMax(100);
    LabelGauge = new TLabel(this, "LabelGauge");
    column->addWidget(LabelTitle);
    column->addWidget(LabelTrack);
    column->addWidget(ProgressBar);
    column->addWidget(LabelGauge);
    ButtonOk = new TButton(this, "ButtonOk", LangText(40));
    ButtonOk->SetEnabled(false);
    ButtonOk->OnClick = Bind(this, &TFormCopyReadContents::ButtonOkClick);
    ButtonCancel = new TButton(this, "ButtonCancel", LangText(41));
    ButtonCancel->SetCancel(true);
    ButtonCancel->SetModalResult(mrCancel);
    ButtonCancel->OnClick = Bind(this, &TFormCopyReadContents::ButtonCancelClick);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    column->addLayout(buttons);
    TimerKick = new TTimer(this);
    TimerKick->SetEnabled(false);
    TimerKick->OnTimer = Bind(this, &TFormCopyReadContents::ButtonOkClick);
    if (FormMain)
        setFont(FormMain->font());
    SetCaption(Application ? Application->Title() : "");
    resize(303, 148);
}

TFormCopyReadContents::~TFormCopyReadContents()
{
    if (FormCopyReadContents == this)
        FormCopyReadContents = nullptr;
}

bool TFormCopyReadContents::Execute()
{
    if (FormMain)
        FormMain->EnableMainte(false);
    LabelTitle->SetCaption(LangText(805));
    LabelTrack->SetCaption(LangText(806));
    ProgressBar->SetPosition(0);
    LabelGauge->SetCaption("0%");
    ButtonOk->SetEnabled(false);
    EnableCancel(true);
    TimerKick->SetEnabled(true);
    const int result = ShowModalStacked(this);
    LogLine("##### Ostrel Copy mode read contents information #####\n");
    LogLine("Drive: %s\n", drive_ ? drive_->DisplayName.c_str() : "");
    if (TheLog && tracks_)
        DumpTrackList(*TheLog, *tracks_);
    if (FormMain)
        FormMain->EnableMainte(true);
    return result == mrOk;
}

void TFormCopyReadContents::EnableCancel(bool on)
{
    ButtonCancel->SetEnabled(on);
    if (on)
        ButtonCancel->setCursor(Qt::ArrowCursor);
    else
        ButtonCancel->unsetCursor();
}

void TFormCopyReadContents::ButtonCancelClick(TObject*) { EnableCancel(false); }

void TFormCopyReadContents::Progress(int percent)
{
    ProgressBar->SetPosition(percent);
    LabelGauge->SetCaption(LangTextF(157, percent));
}

void TFormCopyReadContents::ButtonOkClick(TObject*)
{
    TimerKick->SetEnabled(false);
    if (tracks_)
        tracks_->Clear();
    ButtonOk->SetEnabled(false);
    EnableCancel(true);
    failed_ = false;
    NeedsSessionAtOnce = false;
    if (!drive_ || !tracks_ || !cdText_) {
        SetModalResult(mrAbort);
        return;
    }
    disc_ = std::make_unique<RVDriveDisc>(drive_);
    Read();
    if (ModalResult() != mrOk)
        tracks_->Clear();
}

void TFormCopyReadContents::Read()
{
    if (!drive_->WaitReady(3)) {
        SetModalResult(mrCancel);
        return;
    }
    if (drive_->IsBlankDisc()) {
        InfoBox(LangText(807));
        SetModalResult(mrAbort);
        return;
    }
    drive_->SetSpeed(0x7FFFFFFF);
    std::memset(fullToc_.get(), 0, kFullTocBytes);
    if (!drive_->ReadToc(2, fullToc_.get(), false, kFullTocBytes) || !drive_->ReadToc(0, toc0_, false, sizeof toc0_)) {
        ErrorBox(LangText(887));
        SetModalResult(mrAbort);
        return;
    }
    drive_->LoadEject(TRAY_LOAD_LOCK);
    if (drive_->GetSessionCount() == 2 && drive_->IsMixedSessionToc()) {
        const bool read = ReadFromSubchannel();
        drive_->LoadEject(TRAY_ALLOW_REMOVAL);
        if (read) {
            const int n = tracks_->Count();
            LabelTrack->SetCaption(LangTextF(809, n, n));
            Progress(100);
            WaitPumping(1000);
            SetModalResult(mrOk);
        } else {
            ErrorBox(LangText(887));
            SetModalResult(mrAbort);
        }
        return;
    }
    if (drive_->IsPhotoCd())
        tracks_->DiscKind = DISC_KIND_PHOTOCD;
    else if (drive_->IsVideoCd())
        tracks_->DiscKind = DISC_KIND_VIDEOCD;
    tracks_->DiscClosed = drive_->IsDiscClosed() ? 1 : 0;
    LogLine("%s(%d) CopyReadContent TOC0\n", kSource, __LINE__);
    if (TheLog)
        TheLog->DumpToc0(toc0_);
    LogLine("%s(%d) CopyReadContent TOC2\n", kSource, __LINE__);
    if (TheLog)
        TheLog->DumpFullToc(2, fullToc_.get(), true);

    tracks_->Sessions = drive_->GetSessionCount();
    const int n = drive_->GetTrackCount();
    if (n < 0) {
        ErrorBox(LangText(808));
        SetModalResult(mrAbort);
        drive_->LoadEject(TRAY_ALLOW_REMOVAL);
        return;
    }
    LogLine("CopyReadContents: SrcDiscTracks=%d\n", n);
    NeedsSessionAtOnce = false;
    for (int i = 1; i <= n && ModalResult() == mrNone; ++i) {
        CDTRACK t;
        if (!ReadTrack(i, n, t))
            break;
    }
    if (ModalResult() == mrNone) {
        if (cdText_->ReadFromDrive(disc_.get()))
            cdText_->ToTracks(*tracks_);
        ReadCodes();
    }
    drive_->LoadEject(TRAY_ALLOW_REMOVAL);
    if (ModalResult() != mrNone)
        return;
    Progress(100);
    if (tracks_->Count() == 0) {
        ErrorBox(LangText(813));
        SetModalResult(mrAbort);
        return;
    }
    if (!AdjustGaps())
        failed_ = true;
    SetDiscKind();
    for (int k = 0; k < tracks_->Count(); ++k) {
        std::uint8_t info[28] = {};
        if (drive_->ReadTrackInformation(tracks_->Item(k)->TrackNumber, info) && TheLog)
            TheLog->DumpTrackInfo(info);
    }
    if (DebugMode && TheLog) {
        TheLog->DumpToc0(toc0_);
        TheLog->DumpFullToc(2, fullToc_.get(), false);
    }
    WaitPumping(1000);
    SetModalResult(failed_ ? mrAbort : mrOk);
}

bool TFormCopyReadContents::ReadFromSubchannel()
{
    LabelTrack->SetCaption(LangTextF(809, 1, drive_->GetTrackCount()));
    return tracks_->ReadTracksFromSubchannel(disc_.get()) && tracks_->Count() > 0;
}

bool TFormCopyReadContents::ReadTrack(int i, int count, CDTRACK& t)
{
    LabelTrack->SetCaption(LangTextF(809, i, count));
    LogLine("CopyReadContents: Track %d begin(Tick=%d)\n", i, Tick());
    Progress((100 * i - 100) / count);
    const std::uint8_t* toc = fullToc_.get();
    const int entries = std::max(0, (int(platform::GetBe16(toc)) - 2) / 11);
    const std::uint8_t* descriptor = nullptr;
    for (int e = 0; e < entries && !descriptor; ++e)
        if (toc[4 + 11 * e + 3] == i)
            descriptor = toc + 4 + 11 * e;
    if (!descriptor)
        return true;
    t.Session = descriptor[0];
    t.TrackNumber = i;
    LogLine("    GetTrackAddress Begin(Tick=%d)\n", Tick());
    t.Start = drive_->GetTrackStart(i);
    LogLine("    GetBlockMode    Begin(Tick=%d)\n", Tick());
    int mode = drive_->GetTrackBlockMode(i);
    t.BlockMode = t.TocBlockMode = std::uint8_t(mode);
    t.BlockSize = (mode & 0x08) ? 2352 : 2048;
    drive_->SetBlockMode(t.BlockMode, t.BlockSize);
    LogLine("    GetTrackSize    Begin(Tick=%d)\n", Tick());
    t.Length = drive_->GetTrackLength(i);
    t.GapAfter = 0;

    if (t.BlockMode == 0x10) {
        // A track written at once ends in two run-out blocks that cannot be read back.
        std::vector<std::uint8_t> block(2048);
        for (int j = t.Length - 2; j < t.Length; ++j) {
            if (!drive_->Read(t.Start + j, 1, 2048, block.data())) {
                t.GapAfter = t.Length - j;
                t.UnreadableTail = t.GapAfter;
                t.Length = j;
                break;
            }
        }
    }
    if (t.BlockMode & 0x20) {
        if (tracks_->DiscKind == DISC_KIND_VIDEOCD)
            mode = i == 1 ? 0x21 : 0x22;
        else if (tracks_->DiscKind == DISC_KIND_PHOTOCD || drive_->IsIsoTrack(i))
            mode = 0x21;
        else
            mode = drive_->GetTrackBlockMode(i);
        t.BlockMode = std::uint8_t(mode);
        drive_->SetBlockMode(mode, 2336);
        if (drive_->CanReadBlock(t.Start + 16, 2336)) {
            t.BlockMode = drive_->BlockMode;
            t.BlockSize = 2336;
        } else if (MsgBox(MB_YESNO | MB_ICONWARNING, LangText(810)) == IDNO) {
            SetModalResult(mrNo);
            return false;
        } else {
            drive_->SetBlockMode(mode, 2048);
            t.BlockSize = 2048;
        }
        SkipPatternBlocks(t.Start, t.Length);
        const int before = t.Length;
        if (!AdjustTrackLength(t.Start, t.Length) && t.Length != before &&
            MsgBox(MB_YESNO | MB_ICONWARNING, LangTextF(811, i, before, t.Length)) == IDNO)
            t.Length = before;
        t.GapAfter = before - t.Length;
    }
    const bool audio = (t.BlockMode & 0x08) != 0;
    if (audio && i < count) {
        t.ReadableTail = drive_->IsReadableAfterTrack(t.Start + t.Length) ? 1 : 0;
        if (t.ReadableTail)
            t.ActiveTail = drive_->HasAudioAfterTrack(t.Start + t.Length) ? 1 : 0;
    }
    t.Pregap = 0;
    const CDTRACK* last = tracks_->LastTrack();
    if (last && audio && (last->BlockMode & 0x08)) {
        LogLine("    IsActivePreGap  Begin(Tick=%d)\n", Tick());
        if (IsActivePreGap(t.Start)) {
            t.Pregap = 150;
            NeedsSessionAtOnce = true;
        }
    }
    if (t.Length < 0 || t.Length > drive_->MaxDiscBlocks)
        failed_ = true;
    if (t.BlockMode == 0 || t.Length == -1) {
        ErrorBox(LangText(812));
        SetModalResult(mrAbort);
        return false;
    }
    tracks_->AddTrackCopy(t);
    WaitPumping(100);
    return ModalResult() != mrCancel;
}

void TFormCopyReadContents::SkipPatternBlocks(int& start, int& length)
{
    std::vector<std::uint8_t> block(2048);
    for (int n = 0; n < 100; ++n) {
        if (!drive_->Read(start, 1, 2048, block.data()) || std::memcmp(block.data(), kMarker, sizeof kMarker) != 0)
            return;
        ++start;
        --length;
    }
}

// The end of a Mode 2 track: the first block of its last 150 that cannot be read
// ends it. True when the drive's reason is the end of the readable area or a read
// error, which a copied disc's run-out gives.
bool TFormCopyReadContents::AdjustTrackLength(int start, int& length)
{
    std::vector<std::uint8_t> blocks(15 * 2336);
    for (int o = length - 150; o < length; o += 15) {
        const int at = std::max(o, 0);
        const int n = std::min(15, length - at);
        if (drive_->Read(start + at, n, 2336, blocks.data()))
            continue;
        for (int one = at; one < at + n; ++one) {
            if (drive_->Read(start + one, 1, 2336, blocks.data()))
                continue;
            LogLine("FormCopyReadContents: Adjust track length %d to %d\n", length, one);
            length = one;
            switch (AspiSenseCode() & 0xFFFF) {
            case 0x0000: case 0x0600: case 0x1100: case 0x6300: case 0x6400: return true;
            default: return false;
            }
        }
    }
    return true;
}

bool TFormCopyReadContents::IsActivePreGap(int start)
{
    std::vector<std::uint8_t> blocks(15 * 2352);
    int loudest = 0;
    drive_->SetBlockMode(0x08, 2352);
    for (int part = 0; part < 10; ++part) {
        if (!drive_->Read(start - 150 + 15 * part, 15, 2352, blocks.data()))
            return false;
        for (std::size_t at = 0; at + 1 < blocks.size(); at += 2) {
            const int sample = std::int16_t(blocks[at] | blocks[at + 1] << 8);
            loudest = std::max(loudest, std::abs(sample));
        }
    }
    return loudest > SilentLevel;
}

// The gap after each track from where the next one starts. A negative gap means
// the TOC has a track end past the next track's start: the plain way, adding it to
// the track's length, cuts blocks off the copy without a word, so the read fails.
bool TFormCopyReadContents::AdjustGaps()
{
    bool whole = true;
    const int count = tracks_->Count();
    for (int k = 0; k < count; ++k) {
        CDTRACK* t = tracks_->Item(k);
        const int end = t->Start + t->Length;
        int gap;
        if (k + 1 < count) {
            gap = TrackGap(*t, *tracks_->Item(k + 1));
        } else {
            int leadOut = drive_->GetSessionLeadOut(0);
            if (count < drive_->GetTrackCount())
                leadOut = drive_->GetTrackStart(count + 1) - 150;
            gap = leadOut - end;
        }
        if (gap != 0)
            LogLine("FormCopyReadContents: Track %d Adjust gap = %d\n", k + 1, gap);
        if (gap < 0) {
            ErrorBox(LangTextF(816, t->TrackNumber, -gap));
            whole = false;
            gap = 0;
        }
        t->GapAfter = gap;
    }
    return whole;
}

void TFormCopyReadContents::SetDiscKind()
{
    const int count = tracks_->Count();
    for (int s = 1; s <= 99; ++s) {
        int mode = -1;
        for (int k = 0; k < count; ++k) {
            const CDTRACK* t = tracks_->Item(k);
            if (t->Session != s)
                continue;
            if (mode < 0)
                mode = t->TocBlockMode;
            else if (t->TocBlockMode != mode)
                mode = 0x20;
        }
        if (mode < 0)
            continue;
        for (int k = 0; k < count; ++k)
            if (tracks_->Item(k)->Session == s)
                tracks_->Item(k)->TocBlockMode = std::uint8_t(mode);
    }
    tracks_->Recount();
    const CDTRACK* first = tracks_->Item(0);
    if (tracks_->DiscKind == DISC_KIND_PHOTOCD) {
        BlockMode = 0x20;
    } else if (tracks_->DiscKind == DISC_KIND_VIDEOCD) {
        BlockMode = 0x22;
    } else if (tracks_->AudioTracks == 0) {
        tracks_->DiscKind = DISC_KIND_DATA;
        if (tracks_->Sessions > 1)
            WriteType = 0;
        BlockMode = first->TocBlockMode;
    } else if (tracks_->DataTracks == 0) {
        tracks_->DiscKind = DISC_KIND_AUDIO;
        BlockMode = 0x08;
    } else if (first->BlockMode & 0x08) {
        tracks_->DiscKind = DISC_KIND_CDEXTRA;
        if (WriteType == 2)
            WriteType = 1;
        BlockMode = 0x20;
    } else {
        tracks_->DiscKind = DISC_KIND_MIXED;
        BlockMode = first->BlockMode;
    }
}

// The catalogue number and the ISRCs, which a copy must carry like the CD-TEXT.
void TFormCopyReadContents::ReadCodes()
{
    tracks_->Mcn[0] = '\0';
    ReadSubChannelText(disc_.get(), 2, 0, tracks_->Mcn, sizeof tracks_->Mcn);
    for (int k = 0; k < tracks_->Count(); ++k) {
        CDTRACK* t = tracks_->Item(k);
        if (t->BlockMode & 0x08)
            ReadSubChannelText(disc_.get(), 3, t->TrackNumber, t->Isrc, sizeof t->Isrc);
    }
}
