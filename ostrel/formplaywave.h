#pragma once
// TFormPlayWave: a small modal player for wave files. It plays a list of files one
// after the other, shows each one's length and position, seeks with the track bar
// and the arrow keys, and sets the system's wave-out and auxiliary volume.
#include "platform/sound.h"
#include "platform/vcl/vcl.h"
#include "rvl/rvstr.h"

#include <cstdint>
#include <string>

class TFormPlayWave : public TForm {
public:
    explicit TFormPlayWave(QWidget* owner = nullptr);
    ~TFormPlayWave() override;

    // Plays the files (Windows-form paths), the first one at once, until the user
    // closes the player.
    void Execute(const RVStrs& files);
    void LoadFile(int index);

    TComboBox* ComboBoxFiles;
    TTrackBar* TrackBar;
    TLabel* LabelTotal;
    TLabel* LabelPosition;
    TButton* BitBtnPlay;
    TButton* BitBtnPause;
    TButton* BitBtnStop;
    TButton* BitBtnBfr;
    TButton* BitBtnNext;
    TButton* ButtonOpen;
    TButton* ButtonClose;
    TUpDown* UpDownVolumeLevel;
    TPanel* PanelVolumeLevel;
    TTimer* TimerPlay;
    TTimer* TimerProgress;
    platform::WavePlayer MediaPlayer;

    void FormCreate(TObject* sender);
    void FormDestroy(TObject* sender);
    void BitBtnPlayClick(TObject* sender);
    void BitBtnPauseClick(TObject* sender);
    void BitBtnStopClick(TObject* sender);
    void BitBtnBfrClick(TObject* sender);
    void BitBtnNextClick(TObject* sender);
    void ComboBoxFilesChange(TObject* sender);
    void ButtonOpenClick(TObject* sender);
    void ButtonCloseClick(TObject* sender);
    void TimerProgressTimer(TObject* sender);
    void TrackBarChange(TObject* sender);
    void UpDownVolumeLevelClick(TObject* sender, TUDBtnType button);
    void FormKeyDown(TObject* sender, Word& key, TShiftState shift);

    // Minutes and seconds as the labels show them: 01'30".
    static std::string TimeText(std::uint32_t ms);

private:
    // A Play, Pause or Stop within 500 ms of the last one is taken as the same press.
    bool Bounced() const;
    void Touch();
    void ShowList(int index);
    void StepList(int by);

    RVStrs files_;
    std::uint64_t lastAction_ = 0;
    bool acted_ = false;
};
