#pragma once
// TFormPlayMmd: the player that auto-play starts for a disc's files one after another,
// and the delay before the next file.
#include "platform/vcl/extctrls.h"
#include "platform/vcl/form.h"
#include "platform/vcl/stdctrls.h"

#include <string>

class VDPlayMmd;

class TFormPlayMmd : public vcl::TForm {
public:
    explicit TFormPlayMmd(vcl::TForm* owner);
    ~TFormPlayMmd() override;

    // Shows the object's player and delay; on OK they take the dialog's. True on OK.
    bool Execute(VDPlayMmd& play);
    // A program file that exists (programs carry no extension on this platform).
    static bool IsPlayerFile(const std::string& text);

    vcl::TLabel* Label1;
    vcl::TLabel* Label2;
    vcl::TEdit* Edit1;
    vcl::TButton* ButtonRefer;
    vcl::TLabel* Label3;
    vcl::TUpDown* UpDown1;
    vcl::TPanel* Panel1;
    vcl::TButton* ButtonOk;
    vcl::TButton* ButtonCancel;

private:
    void ButtonReferClick(vcl::TObject* sender);
    void Edit1KeyUp(vcl::TObject* sender);
};
