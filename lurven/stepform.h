#pragma once
// What the make and write dialogs share: their controls and layout, the dialog's own
// copy of the project, the gauge and the item line, the locks on the source drives of
// CD tracks, and a close that is refused while the dialog works.
#include "disc/aitem.h"
#include "disc/ditem.h"
#include "platform/vcl/vcl.h"

#include <functional>
#include <string>
#include <vector>

class RVDrive;

class TFormProjectStep : public vcl::TForm {
public:
    // finishText: the bold line of the finished view.
    TFormProjectStep(QWidget* owner, const char* name, int finishText);
    ~TFormProjectStep() override;

    virtual void Reset() = 0;
    bool LockSourceDrives(bool lock);
    // A text whose second character is ":" as a path cut to the label, else as given.
    void ShowItem(const std::string& text);

    vcl::TLabel* LabelTitle = nullptr;
    vcl::TLabel* LabelItem = nullptr;
    vcl::TLabel* LabelGauge = nullptr;
    vcl::TLabel* LabelFinish = nullptr;
    vcl::TImage* ImageFinish = nullptr;
    vcl::TProgressBar* ProgressBar = nullptr;
    vcl::TButton* ButtonOk = nullptr;
    vcl::TButton* ButtonCancel = nullptr;
    vcl::TTimer* TimerKick = nullptr;

    DITEMS DataItems;
    AITEMS AudioItems;
    std::vector<RVDrive*> LockedDrives;
    // Told when the dialog closes: whether the user confirmed a finished step.
    std::function<void(bool success)> OnEnd;

protected:
    // The caption, the dialog's copy of a data project (the audio list emptied), Reset.
    void TakeData(DITEMS& items, int caption);
    // The same for an audio project, then its source drives locked; when one cannot
    // be, they are unlocked again, text 134 is shown and the answer is false.
    bool TakeAudio(AITEMS& items, int caption);
    void SetProgress(int percent);
    // The buttons before the start: Cancel usable, Return and Escape left to the
    // controls. Once the step has ended OK is the only button and takes both keys.
    void ButtonsForStart();
    void ButtonsForEnd();
    // Runs after a new item line, before the messages are pumped.
    virtual void ItemShown() {}

    bool working_ = false;

private:
    void FormCloseQuery(vcl::TObject* sender, bool& canClose);
};
