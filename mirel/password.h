#pragma once
// TFormPassword: the question for a disc's password before the disc is used, and for a
// newly chosen password typed a second time. A password has 2 to 8 letters and
// digits and is compared exactly.
#include "platform/vcl/form.h"
#include "platform/vcl/stdctrls.h"

#include <functional>
#include <string>

class TFormPassword : public vcl::TForm {
public:
    explicit TFormPassword(vcl::TForm* owner);
    ~TFormPassword() override;

    // True when the expected password is empty (no dialog) or was typed exactly;
    // false on Cancel.
    bool Execute(const std::string& expected);
    // The same with the texts for typing a new password again.
    bool Confirm(const std::string& newPassword);
    // The same for a password the caller checks (one kept only as a hash).
    bool Execute(const std::function<bool(const std::string&)>& accepts);
    // Drops, with a beep, a typed key that is not an ASCII letter, digit or control key.
    static void FilterKey(char& key);
    // Whether a password question is open.
    static bool IsOpen();

    vcl::TLabel* LabelTitle;
    vcl::TMaskEdit* MaskEdit;
    vcl::TButton* ButtonOk;
    vcl::TButton* ButtonCancel;

    // The publishing dialog, when it is the owner (placement and position differ).
    vcl::TForm* PublishingDialog = nullptr;
    // Why a typed password was not taken, when the check knows better than "not
    // correct" (an owner that did not answer); empty for that text.
    std::function<std::string()> Refusal;

private:
    void MaskEditKeyPress(vcl::TObject* sender, char& key);
    void MaskEditChange(vcl::TObject* sender);
    void ButtonOkClick(vcl::TObject* sender);
    void ButtonCancelClick(vcl::TObject* sender);
    void FitHeight();

    std::function<bool(const std::string&)> accepts_;
};
