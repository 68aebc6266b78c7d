/*
 * Plays a list of wave files in a modal window, moving to the next file when one ends. LoadFile
 * opens an entry and turns on TimerPlay, whose handler is the Play click itself, so automatic and
 * manual starts take the same path. While a file plays, TimerProgress copies the player's position
 * to the bar and decides when the file is over. The enabled states of the Play, Pause and Stop
 * buttons serve as the player's state, and their handlers check them. files_ and the combo box
 * must keep the same order, since one index serves both.
 */
#include "ostrel/formplaywave.h"

#include "common/langtext.h"
#include "common/msgbox.h"
#include "common/rvlog2.h"
#include "forms/viewsettings.h"
#include "ostrel/formmain.h"
#include "platform/clock.h"

#include <QBoxLayout>
#include <QStyle>

namespace {

constexpr std::uint64_t kBounceMs = 500;
constexpr int kVolumeStep = 655;

// Tick spacing in seconds, by the file's length: about a dozen ticks on the bar.
int TickFrequency(std::uint32_t ms)
{
    // Ordered by rising limit, because the first match wins. A file of 200000 ms passes the first
    // two limits and gets 10 s; one of exactly 60000 ms is not below the first limit and gets 5 s.
    const struct {
        std::uint32_t below;
        int seconds;
    } steps[] = {{60000, 2}, {120000, 5}, {300000, 10}, {600000, 15}, {1200000, 30}, {3000000, 60}};
    for (const auto& step : steps)
        if (ms < step.below)
            return step.seconds;
    return 120;
}

} // namespace

TFormPlayWave::TFormPlayWave(QWidget* owner) : TForm(owner)
{
    setObjectName("FormPlayWave");
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    SetKeyPreview(true);
    auto* column = new QVBoxLayout(ClientArea());
    ComboBoxFiles = new TComboBox(this, "ComboBoxFiles");
    ComboBoxFiles->SetStyle(csDropDownList);
    ComboBoxFiles->OnChange = Bind(this, &TFormPlayWave::ComboBoxFilesChange);
    column->addWidget(ComboBoxFiles);
    auto* times = new QHBoxLayout;
    LabelPosition = new TLabel(this, "LabelPosition");
    LabelTotal = new TLabel(this, "LabelTotal");
    for (TLabel* label : {LabelPosition, LabelTotal}) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }
    times->addWidget(LabelPosition);
    times->addStretch(1);
    times->addWidget(LabelTotal);
    column->addLayout(times);
    TrackBar = new TTrackBar(this, "TrackBar");
    TrackBar->OnChange = Bind(this, &TFormPlayWave::TrackBarChange);
    column->addWidget(TrackBar);

    auto* controls = new QHBoxLayout;
    const struct {
        TButton** button;
        const char* name;
        QStyle::StandardPixmap glyph;
        void (TFormPlayWave::*click)(TObject*);
    } glyphs[] = {{&BitBtnBfr, "BitBtnBfr", QStyle::SP_MediaSkipBackward, &TFormPlayWave::BitBtnBfrClick},
                  {&BitBtnPlay, "BitBtnPlay", QStyle::SP_MediaPlay, &TFormPlayWave::BitBtnPlayClick},
                  {&BitBtnPause, "BitBtnPause", QStyle::SP_MediaPause, &TFormPlayWave::BitBtnPauseClick},
                  {&BitBtnStop, "BitBtnStop", QStyle::SP_MediaStop, &TFormPlayWave::BitBtnStopClick},
                  {&BitBtnNext, "BitBtnNext", QStyle::SP_MediaSkipForward, &TFormPlayWave::BitBtnNextClick}};
    for (const auto& g : glyphs) {
        *g.button = new TButton(this, g.name);
        (*g.button)->setIcon(style()->standardIcon(g.glyph));
        (*g.button)->OnClick = Bind(this, g.click);
        controls->addWidget(*g.button);
    }
    controls->addStretch(1);
    PanelVolumeLevel = new TPanel(this, "PanelVolumeLevel");
    PanelVolumeLevel->setMinimumWidth(40);
    UpDownVolumeLevel = new TUpDown(this, "UpDownVolumeLevel");
    UpDownVolumeLevel->SetMin(0);
    UpDownVolumeLevel->SetMax(100);
    UpDownVolumeLevel->SetIncrement(5);
    UpDownVolumeLevel->OnClick = Bind(this, &TFormPlayWave::UpDownVolumeLevelClick);
    controls->addWidget(PanelVolumeLevel);
    controls->addWidget(UpDownVolumeLevel);
    column->addLayout(controls);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ButtonOpen = new TButton(this, "ButtonOpen");
    ButtonOpen->OnClick = Bind(this, &TFormPlayWave::ButtonOpenClick);
    ButtonClose = new TButton(this, "ButtonClose");
    ButtonClose->SetCancel(true);
    ButtonClose->OnClick = Bind(this, &TFormPlayWave::ButtonCloseClick);
    buttons->addWidget(ButtonOpen);
    buttons->addWidget(ButtonClose);
    column->addLayout(buttons);

    TimerPlay = new TTimer(this, "TimerPlay");
    TimerPlay->SetInterval(100);
    TimerPlay->OnTimer = Bind(this, &TFormPlayWave::BitBtnPlayClick);
    TimerProgress = new TTimer(this, "TimerProgress");
    TimerProgress->SetInterval(500);
    TimerProgress->SetEnabled(false);
    TimerProgress->OnTimer = Bind(this, &TFormPlayWave::TimerProgressTimer);
    OnKeyDown = Bind(this, &TFormPlayWave::FormKeyDown);

    SetCaption(Application->Title());
    if (FormMain)
        setFont(FormMain->font());
    ButtonOpen->SetCaption(LangText(446));
    ButtonClose->SetCaption(LangText(47));
    // Runs last because it sets the state of buttons, timers and labels that must exist by then.
    FormCreate(this);
}

TFormPlayWave::~TFormPlayWave() { FormDestroy(this); }

void TFormPlayWave::Execute(const RVStrs& files)
{
    files_ = files;
    BitBtnNext->SetEnabled(files_.Count() > 1);
    BitBtnBfr->SetEnabled(files_.Count() > 1);
    ShowList(0);
    // Opening the file before the modal call is enough to start it: TimerPlay fires once the
    // window is running.
    if (files_.Count() > 0)
        LoadFile(0);
    ShowModal();
    MediaPlayer.Close();
    files_.Clear();
}

void TFormPlayWave::FormCreate(TObject*)
{
    BitBtnPlay->SetEnabled(false);
    BitBtnPause->SetEnabled(false);
    BitBtnStop->SetEnabled(false);
    TimerPlay->SetEnabled(false);
    TrackBar->SetEnabled(false);
    acted_ = false;
    std::uint32_t volume = 0;
    platform::waveOutGetVolume(0, &volume);
    // The low 16 bits are the left channel's level. Full volume, 65535 / 655, gives 100, the top
    // of the control's range.
    UpDownVolumeLevel->SetPosition(int((volume & 0xFFFF) / kVolumeStep));
    PanelVolumeLevel->SetCaption(std::to_string(UpDownVolumeLevel->Position()));
    LabelTotal->SetCaption(TimeText(0));
    LabelPosition->SetCaption(TimeText(0));
}

void TFormPlayWave::FormDestroy(TObject*) { MediaPlayer.Close(); }

std::string TFormPlayWave::TimeText(std::uint32_t ms)
{
    // Part seconds are dropped and minutes run on past the hour: 90500 ms gives 01'30" and 3725000
    // ms gives 62'05".
    const std::uint32_t seconds = ms / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02u'%02u\"", seconds / 60, seconds % 60);
    return text;
}

bool TFormPlayWave::Bounced() const
{
    // acted_ covers the time before the first action, when lastAction_ is still 0 and a low tick
    // count would look like a repeated press.
    return acted_ && platform::GetTickCount64() - lastAction_ < kBounceMs;
}

void TFormPlayWave::Touch()
{
    lastAction_ = platform::GetTickCount64();
    acted_ = true;
}

void TFormPlayWave::ShowList(int index)
{
    ComboBoxFiles->Items().Clear();
    for (int i = 0; i < files_.Count(); ++i)
        ComboBoxFiles->Items().Add(files_.Item(i));
    if (index < files_.Count())
        ComboBoxFiles->SetItemIndex(index);
}

void TFormPlayWave::LoadFile(int index)
{
    BitBtnStopClick(this);
    MediaPlayer.Close();
    // Checked after the earlier file is closed, so a bad index leaves the player with no file
    // open.
    if (index < 0 || index >= files_.Count())
        return;
    ComboBoxFiles->SetItemIndex(index);
    TrackBar->SetPosition(0);
    LabelTotal->SetCaption(TimeText(0));
    const std::string file = files_.Item(index);
    if (!MediaPlayer.Open(file)) {
        ErrorBoxF(LangText(881), file.c_str());
        // The entry leaves both lists together so their indexes still agree. No other file is
        // loaded in its place; that is left to the user.
        files_.Delete(index);
        ComboBoxFiles->Items().Delete(index);
        const bool several = files_.Count() > 1;
        BitBtnNext->SetEnabled(several);
        BitBtnBfr->SetEnabled(several);
        return;
    }
    const std::uint32_t length = MediaPlayer.Length();
    LabelTotal->SetCaption(TimeText(length));
    // Play must be enabled before the timer fires: the Play handler turns the timer off and then
    // gives up if the button is disabled, which would lose the automatic start.
    BitBtnPlay->SetEnabled(true);
    TimerPlay->SetEnabled(true);
    TrackBar->SetSelStart(0);
    TrackBar->SetSelEnd(0);
    const int frequency = TickFrequency(length);
    TrackBar->SetFrequency(frequency);
    TrackBar->SetMax(int(length / 1000));
    TrackBar->SetLineSize(frequency / 10);
    TrackBar->SetPageSize(frequency);
}

void TFormPlayWave::BitBtnPlayClick(TObject*)
{
    // This test comes before the timer is turned off, so an automatic start that falls within 500
    // ms of a Stop is only put off: TimerPlay keeps firing every 100 ms until one call gets
    // through. That is how the next file starts after LoadFile has stopped the last one.
    if (Bounced())
        return;
    TimerPlay->SetEnabled(false);
    if (!BitBtnPlay->Enabled())
        return;
    BitBtnPlay->SetEnabled(false);
    BitBtnPause->SetEnabled(true);
    BitBtnStop->SetEnabled(true);
    ButtonOpen->SetEnabled(false);
    TimerProgress->SetEnabled(true);
    TrackBar->SetEnabled(true);
    MediaPlayer.Play();
    Touch();
}

void TFormPlayWave::BitBtnStopClick(TObject*)
{
    if (Bounced() || !BitBtnStop->Enabled())
        return;
    BitBtnStop->SetEnabled(false);
    BitBtnPause->SetEnabled(false);
    BitBtnPlay->SetEnabled(true);
    ButtonOpen->SetEnabled(true);
    TimerProgress->SetEnabled(false);
    TrackBar->SetPosition(0);
    TrackBar->SetEnabled(false);
    LabelPosition->SetCaption(TimeText(0));
    MediaPlayer.Stop();
    // Play does not seek, so the return to the start has to happen here.
    MediaPlayer.SetPosition(0);
    Touch();
}

void TFormPlayWave::BitBtnPauseClick(TObject*)
{
    if (Bounced() || !BitBtnPause->Enabled())
        return;
    // The progress timer and the track bar stay on and the position is kept, so Play goes on from
    // here. Opening other files has to wait for Stop.
    BitBtnPause->SetEnabled(false);
    BitBtnPlay->SetEnabled(true);
    BitBtnStop->SetEnabled(true);
    MediaPlayer.Pause();
    Touch();
}

void TFormPlayWave::BitBtnBfrClick(TObject*) { StepList(-1); }

void TFormPlayWave::BitBtnNextClick(TObject*) { StepList(1); }

// The list is a ring: before the first comes the last, after the last the first.
void TFormPlayWave::StepList(int by)
{
    // LoadFile stops through the Stop button's handler, which ignores a call too soon after the
    // last action; this direct call silences the player in that case too.
    MediaPlayer.Stop();
    const int count = files_.Count();
    if (count == 0)
        return;
    const int at = ComboBoxFiles->ItemIndex();
    // Adding count keeps the sum from going negative: with three files, a step back from 0 gives
    // (0 - 1 + 3) % 3 = 2, and a step on from 2 gives 0. With nothing selected, back means the
    // last file and on means the first.
    LoadFile(at < 0 ? (by < 0 ? count - 1 : 0) : (at + by + count) % count);
}

void TFormPlayWave::ComboBoxFilesChange(TObject*)
{
    MediaPlayer.Stop();
    LoadFile(ComboBoxFiles->ItemIndex());
}

void TFormPlayWave::ButtonOpenClick(TObject*)
{
    TOpenDialog dialog;
    dialog.DefaultExt = "WAV";
    dialog.Options |= ofAllowMultiSelect;
    const int at = ComboBoxFiles->ItemIndex();
    if (files_.Count() > 0)
        dialog.FileName = files_.Item(at >= 0 ? at : 0);
    dialog.Filter = LangText(177);
    RestoreInitialDir("WaveFileDirectory", &dialog);
    if (!dialog.Execute())
        return;
    SaveInitialDir("WaveFileDirectory", &dialog);
    files_.Clear();
    // The chosen files replace the list. An empty Files means the dialog gave its choice in
    // FileName alone.
    for (const std::string& file : dialog.Files.empty() ? std::vector<std::string>{dialog.FileName} : dialog.Files)
        files_.Add(file);
    ShowList(0);
    BitBtnNext->SetEnabled(files_.Count() > 1);
    BitBtnBfr->SetEnabled(files_.Count() > 1);
    LoadFile(0);
}

void TFormPlayWave::ButtonCloseClick(TObject*) { Close(); }

void TFormPlayWave::TimerProgressTimer(TObject*)
{
    // Off while the handler works, and turned on again only if the file goes on; the branch for
    // the end of a file returns without doing so.
    TimerProgress->SetEnabled(false);
    const int seconds = int(MediaPlayer.Position() / 1000);
    TrackBar->SetSelEnd(seconds);
    TrackBar->SetPosition(seconds);
    LabelPosition->SetCaption(TimeText(MediaPlayer.Position()));
    // Both sides are whole seconds: a file of 200.7 s has a Max of 200 and counts as finished when
    // the position reaches 200 s.
    if (TrackBar->SelEnd() >= TrackBar->Max()) {
        TrackBar->SetPosition(0);
        const int at = ComboBoxFiles->ItemIndex();
        // Unlike the Next button, playing on does not wrap: after the last file the player stops.
        if (at >= 0 && at + 1 < files_.Count()) {
            LoadFile(at + 1);
        } else {
            BitBtnStopClick(this);
        }
        // Stop left the timer off; the next file's play turns it on again.
        return;
    }
    TimerProgress->SetEnabled(true);
}

void TFormPlayWave::TrackBarChange(TObject*)
{
    // The bar is disabled from Stop until the next Play, so moving it then does not start the
    // sound.
    if (!TrackBar->Enabled())
        return;
    // The bar counts seconds and the player milliseconds: position 90 seeks to 90000.
    MediaPlayer.SetPosition(std::uint32_t(TrackBar->Position()) * 1000);
    MediaPlayer.Play();
}

void TFormPlayWave::UpDownVolumeLevelClick(TObject*, TUDBtnType)
{
    const int level = UpDownVolumeLevel->Position();
    PanelVolumeLevel->SetCaption(std::to_string(level));
    // The same level goes into both 16-bit halves, one for each channel. Level 50 gives 32750, or
    // 7FEE hex, and both becomes 7FEE7FEE. Even level 100 gives 65500, which fits 16 bits, so the
    // halves cannot overlap.
    const std::uint32_t v = std::uint32_t(level * kVolumeStep);
    const std::uint32_t both = v | v << 16;
    const platform::MMRESULT wr = platform::waveOutSetVolume(0, both);
    const platform::MMRESULT ar = platform::auxSetVolume(0, both);
    std::uint32_t wave = 0, aux = 0;
    platform::waveOutGetVolume(0, &wave);
    platform::auxGetVolume(0, &aux);
    if (TheLog)
        TheLog->Print("CV=%08X WR=%d W=%08X AR=%d A=%08X\n", both, int(wr), wave, int(ar), aux);
}

void TFormPlayWave::FormKeyDown(TObject*, Word& key, TShiftState shift)
{
    // With ticks 30 s apart, Shift and an arrow move 30 s, the arrow alone 3 s.
    const int step = (shift & ssShift) ? TrackBar->Frequency() : TrackBar->Frequency() / 10;
    switch (key) {
    case VK_LEFT:
        TrackBar->SetPosition(TrackBar->Position() - step);
        TrackBarChange(TrackBar);
        break;
    case VK_RIGHT:
        TrackBar->SetPosition(TrackBar->Position() + step);
        TrackBarChange(TrackBar);
        break;
    case VK_UP:
        BitBtnBfrClick(this);
        break;
    case VK_DOWN:
        BitBtnNextClick(this);
        break;
    default:
        return;
    }
    // Clearing the key marks it as used, so the focused control does not act on the same press;
    // other keys returned above and go through.
    key = 0;
}
