#pragma once
// TFormSelectTrack: the user chooses a data session of the recorder's disc (to append
// to or to repair) or a track (to read); the right side shows the chosen one's root
// folder, through its Joliet descriptor when the suite's formatter made it.
#include "disc/disckind.h"
#include "platform/vcl/vcl.h"

class QSplitter;
class RVDrive;

// The open repair wizard, or null; inside it the chooser offers no "last session".
extern vcl::TForm* FormRepair;

class TFormSelectTrack : public vcl::TForm {
public:
    explicit TFormSelectTrack(QWidget* owner = nullptr);
    ~TFormSelectTrack() override;

    // -1 cancelled or not ready; 0 a blank disc or "no session"; 0x7FFFFFFF "the last";
    // else the chosen session (sessions) or track number.
    int Execute(int number, bool sessions);

    vcl::TPanel* PanelTop;
    vcl::TLabel* LabelTrackNumber;
    vcl::TCheckBox* CheckBoxLastTrack;
    vcl::TCheckBox* CheckBoxNoSelect;
    QSplitter* PanelMid;
    vcl::TPanel* PanelLeft;
    vcl::TLabel* Label2;
    vcl::TListView* ListViewTrackList;
    vcl::TPanel* PanelRight;
    vcl::TLabel* LabelOpenTrack;
    vcl::TListView* ListViewTrackItem;
    vcl::TPanel* PanelError;
    vcl::TPanel* PanelButton;
    vcl::TLabel* LabelStatus;
    vcl::TPanel* PanelFileSystem;
    vcl::TButton* ButtonOk;
    vcl::TButton* ButtonCancel;
    vcl::TImageList* ImageList;
    vcl::TTimer* Timer;

    void ListViewTrackListChange(vcl::TObject* sender);
    void CheckBoxLastTrackClick(vcl::TObject* sender);
    void CheckBoxNoSelectClick(vcl::TObject* sender);
    void ListViewTrackItemEnter(vcl::TObject* sender);
    void TimerTimer(vcl::TObject* sender);

    // The entries listed (session, track and start of each).
    const CDTRACKS& Entries() const { return entries_; }

private:
    bool Busy(bool on, vcl::TObject* sender);
    bool ShowTrackList();
    bool ShowContents();
    bool ReadRoot(int session, int start);
    void EnableTrackList(bool on);
    void EnableContents(bool on);
    void EnableList(vcl::TListView* list, bool on, bool (TFormSelectTrack::*fill)());
    void UpdateOk();
    int EntryNumber(int index) const;

    RVDrive* drive_;
    bool sessions_ = false;
    CDTRACKS entries_;
    int index_ = 0;
    int fileSystem_ = 0;
    bool lastReadable_ = true;
};
