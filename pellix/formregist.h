#pragma once
// TFormRegist: a new user chooses an alias and a password for a server, which issues
// the user ID. TFormChangePassword: a logged-in user changes his password.
#include "platform/vcl/vcl.h"

class PELLIXP;
class TFormMain;

class TFormRegist : public vcl::TForm {
public:
    explicit TFormRegist(TFormMain* owner);

    // Filled from the main window's login page; on OK the page takes the entries back.
    bool Execute();

    vcl::TLabel *LabelVersion, *LabelRegist, *LabelAlias, *LabelPassword, *LabelHost;
    vcl::TEdit *EditAlias, *EditPassword;
    vcl::TComboBox* ComboBoxHost;
    vcl::TCheckBox* CheckBoxPassword;
    vcl::TButton *ButtonPassword, *ButtonRegist, *ButtonCancel;

    void ButtonRegistClick(vcl::TObject* sender);
    int ShowInfo(const std::string& text);
    void ShowError(const PELLIXP& client, const std::string& defaultText);

private:
    TFormMain* main_;
    bool passwordTyped_ = false;
};

class TFormChangePassword : public vcl::TForm {
public:
    explicit TFormChangePassword(TFormMain* owner);

    bool Execute();

    vcl::TLabel *Label1, *Label2, *Label3, *Label4;
    vcl::TEdit *Edit1, *Edit2, *Edit3;
    vcl::TButton *Button1, *Button2;

    void Button1Click(vcl::TObject* sender);
    void MaskEditKeyUp(vcl::TObject* sender);

private:
    TFormMain* main_;
};
