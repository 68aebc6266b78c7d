#pragma once
// TFormReadTrack: copies one track of the disc in the recorder into a file, a data
// track as an image in its own layout or one chosen on the Config page, any track
// as a raw track file. The read thread does the reading.
#include "platform/vcl/vcl.h"

class RVDrive;

// The last track file written; the save dialog starts from it.
extern char TrackFilePath[260];

class TFormReadTrack : public vcl::TForm {
public:
    explicit TFormReadTrack(QWidget* owner = nullptr);
    ~TFormReadTrack() override;

    // True when a track was read into a file.
    bool Execute();

    vcl::TLabel* LabelTitle;
    vcl::TPageControl* PageControl;
    vcl::TTabSheet* TabSheetCopy;
    vcl::TTabSheet* TabSheetConfig;
    vcl::TLabel* LabelTrackNumber;
    vcl::TComboBox* ComboBoxTrack;
    vcl::TButton* ButtonTrackNumber;
    vcl::TButton* ButtonRefresh;
    vcl::TLabel* LabelStartBlock;
    vcl::TLabel* LabelNumberOfBlocks;
    vcl::TLabel* LabelTrackSize;
    vcl::TProgressBar* ProgressBar;
    vcl::TLabel* LabelGauge;
    vcl::TLabel* LabelMessage;
    vcl::TButton* ButtonStart;
    vcl::TButton* ButtonCancel;
    vcl::TComboBox* ComboBoxMode;
    vcl::TComboBox* ComboBoxHeader;
    vcl::TCheckBox* CheckBoxData;
    vcl::TLabel* LabelStatus;

    void ButtonRefreshClick(vcl::TObject* sender);
    void ComboBoxTrackChange(vcl::TObject* sender);
    void ButtonTrackNumberClick(vcl::TObject* sender);
    void ButtonStartClick(vcl::TObject* sender);

    int SelectedTrack() const;
    // The blocks the last read asked for, and the size of each.
    int ReadBlocks = 0;
    int ReadBlockSize = 0;
    bool CancelRequested = false;

private:
    bool ReadTrack(int track, const std::string& file);
    void EnableStart(bool on);

    RVDrive* drive_;
    int trackCount_ = 0;
};
