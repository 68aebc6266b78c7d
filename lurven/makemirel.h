#pragma once
// TFormMakeMirel: a virtual disc from the project, made on the dialog's own copy of
// the items: the data image written by the formatter into the new disc folder, or one
// TRACKnn.WAV per audio item, with the header the disc manager reads.
#include "lurven/stepform.h"
#include "virtual/format/mirel_header.h"

#include <string>

class TFormMakeMirel : public TFormProjectStep {
public:
    explicit TFormMakeMirel(QWidget* owner = nullptr);
    ~TFormMakeMirel() override;

    bool StartData(DITEMS& items);
    bool StartAudio(AITEMS& items);
    void Reset() override;

    bool MakeData();
    bool MakeAudio();
    // The header of an audio disc of these items, in list order.
    static MirelHeader AudioHeader(const std::string& name, AITEMS& items);
    // The header of a data disc of this many image blocks.
    static MirelHeader DataHeader(const std::string& name, int imageBlocks, int projectBlocks);

    std::int64_t TotalBlocks = 0;

private:
    void ButtonOkClick(vcl::TObject* sender);
    // The folder of the new disc (settings path joined with its name), created.
    bool CreateDiscFolder(std::string& folder);
    // What stopped the last make, as the user is told it; empty when nothing said why.
    std::string failure_;
    bool CopyWave(AITEM& item, const std::string& target, int track, std::int64_t before);
    bool ReadTrack(AITEM& item, const std::string& target, int track, std::int64_t before);
};

extern TFormMakeMirel* FormMakeMirel;
