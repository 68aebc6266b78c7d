#pragma once
// TFormCopyReadContents: reads the layout of a copy's source disc into the copy's
// track table: every track's session, mode, start, length, pregap and gap, with what
// a plain TOC gets wrong on copied discs corrected (run-out blocks of a track written
// at once, Mode 2 marker blocks and unreadable ends, gaps other than 150 blocks,
// pregaps that hold sound), then the CD-TEXT, the catalogue number, the ISRCs and the
// disc kind. The read runs from a kick timer inside the modal loop.
#include "platform/vcl/vcl.h"

#include <cstdint>
#include <memory>

class CDTEXT;
class CDTRACK;
class CDTRACKS;
class RVDrive;
class RVDriveDisc;

class TFormCopyReadContents : public vcl::TForm {
public:
    // The drive and both tables are the copy's; the form fills them.
    TFormCopyReadContents(RVDrive* source, CDTRACKS* tracks, CDTEXT* cdText, QWidget* owner = nullptr);
    ~TFormCopyReadContents() override;

    // True when the table was filled; a refused or failed read leaves it empty.
    bool Execute();

    vcl::TLabel* LabelTitle;
    vcl::TLabel* LabelTrack;
    vcl::TLabel* LabelGauge;
    vcl::TProgressBar* ProgressBar;
    vcl::TButton* ButtonOk;
    vcl::TButton* ButtonCancel;
    vcl::TTimer* TimerKick;

    void ButtonOkClick(vcl::TObject* sender);
    void ButtonCancelClick(vcl::TObject* sender);
    void EnableCancel(bool on);

    // An audio pregap carries sound: the copy needs session or disc at once.
    bool NeedsSessionAtOnce = false;

private:
    void Read();
    bool ReadFromSubchannel();
    // One track from its full-TOC descriptor; false ends the loop.
    bool ReadTrack(int i, int count, CDTRACK& t);
    void SkipPatternBlocks(int& start, int& length);
    bool AdjustTrackLength(int start, int& length);
    bool IsActivePreGap(int start);
    bool AdjustGaps();
    void SetDiscKind();
    void ReadCodes();
    void Progress(int percent);

    RVDrive* drive_;
    CDTRACKS* tracks_;
    CDTEXT* cdText_;
    std::unique_ptr<RVDriveDisc> disc_;
    std::unique_ptr<std::uint8_t[]> fullToc_;
    std::uint8_t toc0_[796] = {};
    bool failed_ = false;
};

extern TFormCopyReadContents* FormCopyReadContents;
