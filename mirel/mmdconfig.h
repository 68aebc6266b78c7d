#pragma once
// TFormMmdConfig: how many computers may use a published disc at once, and the
// password other users must give. Edits the disc record or catalogue entry in place.
#include "platform/vcl/extctrls.h"
#include "platform/vcl/form.h"
#include "platform/vcl/stdctrls.h"
#include "rvl/gui/Tchkbx.h"

#include <cstdint>
#include <functional>
#include <string>

class RVMediaItem;
class RVQuarn;

class TFormMmdConfig : public vcl::TForm {
public:
    enum : std::int32_t { Unlimited = 0x7fffffff, MinPassword = 2, MaxPassword = 8 };

    // The three boxes' states are loaded here, so that a publisher can read
    // CheckBoxShowNextTime before showing anything.
    explicit TFormMmdConfig(vcl::TForm* owner);
    ~TFormMmdConfig() override;

    // True on OK; the disc's access limit and password then hold the new values.
    // A disc with a password asks for it first; a wrong or cancelled answer changes
    // nothing and returns false.
    bool Execute(RVQuarn& disc);
    // The same for a catalogue entry, whose password is kept only as a hash.
    bool Execute(RVMediaItem& item);

    vcl::TLabel* LabelTitle;
    vcl::TCheckBox* CheckBoxAccessLimit;
    vcl::TMaskEdit* MaskEditAccessLimit;
    vcl::TUpDown* UpDownAccessLimit;
    vcl::TCheckBox* CheckBoxPassword;
    vcl::TMaskEdit* MaskEditPassword;
    TCheckBoxX* CheckBoxShowNextTime;
    vcl::TButton* ButtonOk;
    vcl::TButton* ButtonCancel;

private:
    struct Record {
        std::string name;
        std::int32_t limit;
        bool hasPassword;
        std::function<bool(const std::string&)> accepts;
    };
    // Runs the dialog over one record; on OK limit and password hold the choice and
    // changedPassword tells whether a new one was typed.
    bool Run(const Record& record, std::int32_t& limit, std::string& password, bool& changedPassword);
    bool AskPassword(const Record& record, std::string& typed);
    void CheckBoxAccessLimitClick(vcl::TObject* sender);
    void UpDownAccessLimitClick(vcl::TObject* sender, vcl::TUDBtnType button);
    void CheckBoxPasswordClick(vcl::TObject* sender);
    void MaskEditPasswordKeyPress(vcl::TObject* sender, char& key);
    void MaskEditPasswordChange(vcl::TObject* sender);
    void ButtonOkClick(vcl::TObject* sender);
    void ButtonCancelClick(vcl::TObject* sender);
    void Colour(vcl::TMaskEdit* edit, bool on);
};
