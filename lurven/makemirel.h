#pragma once
// TFormMakeMirel: a virtual disc from the project, made on the dialog's own copy of
// the items: the data image written by the formatter into the new disc folder, or one
// TRACKnn.WAV per audio item, with the header the disc manager reads.
#include "disc/aitem.h"
#include "disc/ditem.h"
#include "platform/vcl/vcl.h"
#include "virtual/format/mirel_header.h"

#include <functional>
#include <string>
#include <vector>

class RVDrive;

class TFormMakeMirel : public vcl::TForm {
public:
    explicit TFormMakeMirel(QWidget* owner = nullptr);
    ~TFormMakeMirel() override;

    bool StartData(DITEMS& items);
    bool StartAudio(AITEMS& items);
    void Reset();
    bool LockSourceDrives(bool lock);
    // A text whose second character is ":" as a path cut to the label, else as given.
    void ShowItem(const std::string& text);

    bool MakeData();
    bool MakeAudio();
    // The header of an audio disc of these items, in list order.
    static MirelHeader AudioHeader(const std::string& name, AITEMS& items);
    // The header of a data disc of this many image blocks.
    static MirelHeader DataHeader(const std::string& name, int imageBlocks, int projectBlocks);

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
    std::int64_t TotalBlocks = 0;
    // Told when the dialog closes: whether the user confirmed a finished disc.
    std::function<void(bool success)> OnEnd;

private:
    void ButtonOkClick(vcl::TObject* sender);
    void FormCloseQuery(vcl::TObject* sender, bool& canClose);
    void SetProgress(int percent);
    // The folder of the new disc (settings path joined with its name), created.
    bool CreateDiscFolder(std::string& folder);
    bool CopyWave(AITEM& item, const std::string& target, int track, std::int64_t before);
    bool ReadTrack(AITEM& item, const std::string& target, int track, std::int64_t before);

    bool working_ = false;
};

extern TFormMakeMirel* FormMakeMirel;
