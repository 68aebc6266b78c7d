#pragma once
// The progress dialog of a real-disc copy: it reads the source disc's track table,
// copies the disc into a new virtual disc folder (recording/copydisc.h) while it shows
// the progress, and ends with a summary of the new disc.
#include "platform/vcl/vcl.h"

#include <QPixmap>
#include <cstdint>
#include <memory>
#include <string>

class RVDrive;
class RVDiscCopy;
class CDTRACKS;

class TFormCopyDisc2 : public vcl::TForm {
public:
    explicit TFormCopyDisc2(QWidget* owner = nullptr);
    ~TFormCopyDisc2() override;

    // The source disc's table and icon; true when it has tracks. A failure is shown,
    // except a cancel (Cancelled()).
    bool ExecuteRead(RVDrive* drive);
    bool Cancelled() const { return cancelled_; }
    void SetDrive(RVDrive* drive);
    // The audio choice of the options dialog among count choices: with five (WMA
    // available) the second makes WMA files and the others shift by one.
    void SetAudioChoice(int index, int count);
    // The disc's picture (the icon the copy is given).
    const QPixmap& Picture() const { return picture_; }
    // Copies into the folder (Windows form) with the options set on Copier(); false
    // when the copy failed or the dialog ended by Cancel. The result More is 16.
    bool ExecuteCopy(const std::string& folder);
    // The summary of the new disc in the folder (Windows form): a disc of file tracks
    // or an image file by its files, any other by its tracks.
    void ShowResult(const std::string& folder);
    // 0 reading, 1 copying, 2 result.
    void SetLayout(int layout);

    RVDiscCopy* Copier() const { return copier_.get(); }
    enum { mrMore = 16 };

    vcl::TLabel* Label1 = nullptr;
    vcl::TLabel* Label2 = nullptr;
    vcl::TLabel* Label3 = nullptr;
    vcl::TLabel* Label4 = nullptr;
    vcl::TProgressBar* ProgressBar = nullptr;
    vcl::TButton* ButtonCancel = nullptr;
    vcl::TButton* ButtonMore = nullptr;
    vcl::TButton* ButtonExit = nullptr;
    vcl::TPanel* PanelFinish = nullptr;
    vcl::TLabel* LabelName = nullptr;
    vcl::TLabel* LabelTitle = nullptr;
    vcl::TPanel* PanelFormat = nullptr;
    vcl::TLabel* Label00 = nullptr;
    vcl::TLabel* Label10 = nullptr;
    vcl::TLabel* Label20 = nullptr;
    vcl::TLabel* Label21 = nullptr;
    vcl::TLabel* Label01 = nullptr;
    vcl::TLabel* Label02 = nullptr;
    vcl::TLabel* Label11 = nullptr;
    vcl::TLabel* Label12 = nullptr;
    vcl::TLabel* Label22 = nullptr;

private:
    void FormCreate(vcl::TObject* sender);
    bool ShowProgress(int done, int total);
    void ShowFailure();
    bool ShowFileDiscResult(const std::string& folder);
    void ShowTrackDiscResult(const std::string& folder);
    bool CancelAsked();

    bool ReadFailed();
    void TakePicture(int resource);
    // The icon of the disc in the drive, read with the disc's own file system.
    bool TakeDiscIcon(RVDrive* drive);

    std::unique_ptr<RVDiscCopy> copier_;
    bool cancelled_ = false;
    QPixmap picture_;
    unsigned startTick_ = 0;
};

// The text number of a disc kind's name (the copy dialogs show it).
int DiscKindText(std::int32_t kind, bool large, bool mode2);
// The text number of the kind of a disc's files (GetFileKind).
int FileKindText(int kind);
// Megabytes, rounded up.
int MBytes(std::uint64_t bytes);
// The bytes of a table's audio or data tracks with their gaps and unreadable tails.
std::uint64_t TrackBytes(const CDTRACKS& tracks, bool audio);
