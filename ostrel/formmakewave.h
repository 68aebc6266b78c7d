#pragma once
// TFormMakeWave: audio tracks of a CD in any drive copied into WAV files. The tracks
// of the chosen drive's disc are listed; dropping tracks on the file list asks for each
// file's name; OK reads them through the progress dialog (TFormMakeWaveExec).
#include "platform/vcl/vcl.h"
#include "rvl/rvlist.h"

#include <cstdint>
#include <vector>

class RVDrive;

// One track of the disc, and one file to make of it.
struct RVWaveFile {
    RVDrive* Drive = nullptr;
    std::int32_t Track = 0;
    std::int32_t ReadSpeed = 0;     // -1 or 0: the drive's own speed
    std::int32_t Start = 0;
    std::int32_t Blocks = 0;
    bool Write = false;
    bool Attached = false;          // the drive's attach count was taken for it
    char Caption[64] = {};
    char Path[260] = {};
};

class RVWaveFiles : public RVList<RVWaveFile> {
public:
    ~RVWaveFiles();
    // Releases the attach counts the entries hold.
    void ReleaseDrives();
};

class TFormMakeWave : public vcl::TForm {
public:
    explicit TFormMakeWave(QWidget* owner = nullptr);
    ~TFormMakeWave() override;

    void Execute();

    vcl::TComboBox* ComboBoxDrive;
    vcl::TLabel* LabelLetter;
    vcl::TLabel* LabelInterface;
    vcl::TLabel* LabelPort;
    vcl::TLabel* LabelReadSpeed;
    vcl::TComboBox* ComboBoxReadSpeed;
    vcl::TListView* ListViewTrack;
    vcl::TPanel* PanelSrcInfo;
    vcl::TListView* ListViewFile;
    vcl::TButton* ButtonRename;
    vcl::TButton* ButtonUp;
    vcl::TButton* ButtonDown;
    vcl::TButton* ButtonDelete;
    vcl::TButton* ButtonDeleteAll;
    vcl::TButton* ButtonOk;
    vcl::TButton* ButtonClose;
    vcl::TButton* ButtonCancel;
    vcl::TPopupMenu* PopupMenu;
    vcl::TMenuItem* MenuRename;
    vcl::TMenuItem* MenuRegistAudio;
    vcl::TMenuItem* MenuUp;
    vcl::TMenuItem* MenuDown;
    vcl::TMenuItem* MenuDelete;
    vcl::TMenuItem* MenuDeleteAll;
    vcl::TMenuItem* MenuPlayWave;
    vcl::TMenuItem* MenuDeleteFile;
    vcl::TMenuItem* MenuAllCopy;
    vcl::TMenuItem* MenuReadCdTest;
    vcl::TTimer* Timer;

    void ComboBoxDriveChange(vcl::TObject* sender);
    void ListViewTrackDblClick(vcl::TObject* sender);
    void ListViewFileDragOver(vcl::TObject* sender, vcl::TObject* source, int x, int y, bool& accept);
    void ListViewFileDragDrop(vcl::TObject* sender, vcl::TObject* source, int x, int y);
    void MenuAllCopyClick(vcl::TObject* sender);
    void MenuRenameClick(vcl::TObject* sender);
    void MenuUpClick(vcl::TObject* sender);
    void MenuDownClick(vcl::TObject* sender);
    void MenuDeleteClick(vcl::TObject* sender);
    void MenuDeleteAllClick(vcl::TObject* sender);
    void MenuDeleteFileClick(vcl::TObject* sender);
    void MenuRegistAudioClick(vcl::TObject* sender);
    void MenuPlayWaveClick(vcl::TObject* sender);
    void PopupMenuPopup(vcl::TObject* sender);
    void MenuReadCdTestClick(vcl::TObject* sender);
    void ButtonOkClick(vcl::TObject* sender);
    void TimerTimer(vcl::TObject* sender);
    void UpdateComponent();
    bool ReadTracks(bool wait);

    RVWaveFiles Tracks;
    RVWaveFiles Files;
    int NextNumber = 1;
    RVDrive* Drive = nullptr;

private:
    void RefreshDrives();
    void ShowDriveInfo();
    void AddFile(const RVWaveFile& track, const char* caption, const std::string& path);
    // The selected tracks appended to the file list, each under a name the user chooses.
    void TakeSelectedTracks();
    int ChosenSpeed() const;
    void MoveSelected(int step);
    void SelectAllWhenNoneFocused();

    std::vector<RVDrive*> drives_;
    std::uint32_t lastRead_ = 0;
    int notReady_ = 0;
};
