#pragma once
// TFormMyServer: turns the own exchange server on or off, chooses its folder, and
// registers or confirms its my-server name with the name service under the password
// the user gives here.
#include "platform/vcl/vcl.h"
#include "rvl/rvnet.h"

#include <string>

class TFormMain;

class TFormMyServer : public vcl::TForm {
public:
    explicit TFormMyServer(TFormMain* owner);

    // Filled from the settings; true when the dialog closed with OK.
    bool Execute();

    vcl::TLabel *LabelComment, *LabelDomain, *LabelPassword, *LabelDirectory, *LabelLoginMessage, *LabelStatus;
    vcl::TEdit *EditDomain, *EditPassword, *EditDirectory, *EditLoginMessage;
    vcl::TCheckBox* CheckBoxRun;
    vcl::TButton *ButtonOk, *ButtonCancel;

    void ButtonOkClick(vcl::TObject* sender);
    void EditDomainKeyPress(vcl::TObject* sender, char& key);
    void EditDomainKeyUp(vcl::TObject* sender);
    int ShowInfo(const std::string& text);
    void ShowError(const std::string& text);
    void SetStatus(const std::string& text);

private:
    // The name service's answer to a request, asked of its first server off the
    // window's thread while the windows serve their events; false when none came (the
    // error shown, unless Cancel or the program's end stopped the wait).
    bool Ask(const std::string& request, std::string& answer);
    // Cancel was pressed, or the program ends: the dialog is not to wait any longer.
    bool Stopping() const;
    // A new name: REG, and the full host name the name service gives it.
    bool RegisterName();
    // A name registered before: SET with its password.
    bool ConfirmName();
    // Stores the outcome and closes with OK when ok.
    void Finish(bool ok);

    TFormMain* main_;
    RVSocket socket_;
};
