#pragma once
// TFormOnRack: the name under which a disc is put on the rack.
#include "platform/vcl/extctrls.h"
#include "platform/vcl/form.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/timer.h"

#include <string>

class TFormOnRack : public vcl::TForm {
public:
    enum { NameSize = 100 };
    explicit TFormOnRack(vcl::TForm* owner);
    ~TFormOnRack() override;

    // The proposed name on entry; after OK the edited one. True on OK.
    bool Execute(std::string& name);

    vcl::TPanel* Panel;
    vcl::TLabel* LabelTitle;
    vcl::TLabel* LabelCdName;
    vcl::TEdit* EditCdName;
    vcl::TLabel* LabelDirectory;
    vcl::TEdit* EditDirectory;
    vcl::TButton* ButtonReference;
    vcl::TButton* ButtonOk;
    vcl::TButton* ButtonCancel;
    vcl::TTimer* Timer;

private:
    void EditCdNameChange(vcl::TObject* sender);
    void ButtonReferenceClick(vcl::TObject* sender);
    void TimerTimer(vcl::TObject* sender);
};
