#pragma once
// TFormDiscInfo: what the disc in the recorder holds: its state, sessions and tracks,
// used and free space (as megabytes and as a drawn disc), its mode and the last
// session's volume name; in development mode the raw analysis window is a button away.
#include "platform/vcl/paintbox.h"
#include "platform/vcl/vcl.h"

#include <cstdint>

class RVDrive;

class TFormDiscInfo : public vcl::TForm {
public:
    explicit TFormDiscInfo(QWidget* owner = nullptr);
    ~TFormDiscInfo() override;

    // Reads the disc and, when that worked, shows the window modally.
    void Execute();

    vcl::TPanel* PanelVolume;
    vcl::TLabel* Label1;
    vcl::TLabel* Label2;
    vcl::TLabel* Label3;
    vcl::TLabel* Label4;
    vcl::TLabel* Label5;
    vcl::TLabel* Label9;
    vcl::TLabel* LabelState;
    vcl::TLabel* LabelSessions;
    vcl::TLabel* LabelTracks;
    vcl::TLabel* LabelMode;
    vcl::TEdit* EditVolumeName;
    vcl::TUpDown* UpDown1;
    vcl::TButton* Button2;
    vcl::TPanel* PanelGraph;
    vcl::TPaintBox* PaintBoxGraph;
    vcl::TPaintBox* PaintBoxUsed;
    vcl::TPaintBox* PaintBoxFree;
    vcl::TLabel* Label11;
    vcl::TLabel* Label12;
    vcl::TLabel* LabelUsed;
    vcl::TLabel* LabelFree;
    vcl::TLabel* LabelGauge;
    vcl::TPanel* PanelBotton;
    vcl::TLabel* LabelStatus;
    vcl::TButton* ButtonOk;
    vcl::TButton* ButtonCdText;
    vcl::TTimer* Timer;

    bool Reserch();
    void PaintBoxGraphPaint(vcl::TObject* sender);
    void UpDown1Click(vcl::TObject* sender, vcl::TUDBtnType button);
    void TimerTimer(vcl::TObject* sender);
    void ButtonCdTextClick(vcl::TObject* sender);
    void Button2Click(vcl::TObject* sender);

    // The drawn disc's used part as a whole percent, and its bounding rectangle.
    static int UsedPercent(int usedMB, int totalMB);
    static QRect UsedEllipse(int percent, int width, int height);

    int UsedBlocks = 0;
    int FreeBlocks = 0;
    int TotalMB = 0;
    int UsedMB = 0;
    int FreeMB = 0;
    bool Damaged = false;
    bool Blank = false;
    int LastSession = 0;
    int LastTrack = 0;

private:
    bool ShowSize();
    bool ShowMode();
    bool ShowVolumeName();
    bool ShowDiscStatus();
    int Megabytes(int blocks) const;

    RVDrive* drive_;
    std::uint16_t driveType_ = 0;
};
