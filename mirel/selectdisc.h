#pragma once
// TFormSelectDisc: the disc chooser a writer asks for when it wants a disc in one of
// the virtual drives. It lists the rack's discs that can go into that drive, takes
// folders dropped on it, and mounts the chosen disc; it frees itself when it closes.
#include "platform/vcl/form.h"
#include "platform/vcl/listview.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/timer.h"

#include <string>
#include <vector>

class RVQuarn;
class RVQuarnd;

class TFormSelectDisc : public vcl::TForm {
public:
    explicit TFormSelectDisc(vcl::TForm* owner);
    ~TFormSelectDisc() override;

    // Shows the chooser for the drive, or mounts the drive's pending disc at once, or
    // says why there is nothing to choose; the chooser frees itself in every case.
    void Execute(RVQuarnd* drive);
    // The folders named by a drop from the desktop's file manager.
    void WMDropFiles(const std::vector<std::string>& names);

    vcl::TLabel* LabelPrompt;
    vcl::TListView* ListViewDiscs;
    vcl::TButton* ButtonBlank;
    vcl::TButton* ButtonOk;
    vcl::TButton* ButtonCancel;
    vcl::TButton* ButtonDelete;
    vcl::TTimer* Timer;
    vcl::TImageList* ImageList;

    RVQuarnd* Drive() const { return drive_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Let go of the main form's pointer and offer; Leave also frees the chooser.
    void Finish();
    void Leave();
    void FillList();
    bool IsOffered(RVQuarn* disc);
    bool MountChosen(RVQuarn* disc);
    void SetBusy(bool busy);
    void ButtonOkClick(vcl::TObject* sender);
    void ButtonBlankClick(vcl::TObject* sender);
    void ButtonDeleteClick(vcl::TObject* sender);
    void TimerTimer(vcl::TObject* sender);
    void FormShow(vcl::TObject* sender);
    void FormHide(vcl::TObject* sender);

    RVQuarnd* drive_ = nullptr;
    bool recordable_ = false;
    bool finished_ = false;
};

// The open chooser, null while none is open.
extern TFormSelectDisc* FormSelectDisc;
