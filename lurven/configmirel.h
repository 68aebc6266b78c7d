#pragma once
// TFormConfigMirel: where a new virtual disc goes, a writable parent folder and the
// name of the disc's own folder inside it (today's date by default). The parent
// folder accepted last is proposed next time.
#include "platform/vcl/vcl.h"

class TFormConfigMirel : public vcl::TForm {
public:
    explicit TFormConfigMirel(QWidget* owner = nullptr);
    ~TFormConfigMirel() override;

    // True when closed with OK; the caller then reads EditPath and EditName.
    bool Execute();

    vcl::TLabel* LabelComment = nullptr;
    vcl::TLabel* LabelName = nullptr;
    vcl::TLabel* LabelPath = nullptr;
    vcl::TEdit* EditName = nullptr;
    vcl::TEdit* EditPath = nullptr;
    vcl::TButton* ButtonOk = nullptr;
    vcl::TButton* ButtonCancel = nullptr;
    vcl::TButton* ButtonBrowse = nullptr;

private:
    void ButtonOkClick(vcl::TObject* sender);
    void ButtonBrowseClick(vcl::TObject* sender);
    void EditKeyUp(vcl::TObject* sender);
};

extern TFormConfigMirel* FormConfigMirel;

// "%Y%m%d" of the local date: the name proposed for a new disc.
std::string TodayDiscName();
