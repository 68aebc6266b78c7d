#pragma once
// TFormForward: passes an item that lies on the exchange server on to other users,
// with new addressees and a comment, without fetching it.
#include "pellix/server/datalist.h"
#include "platform/vcl/vcl.h"

class PELLIXP;
class TFormMain;

class TFormForward : public vcl::TForm {
public:
    explicit TFormForward(TFormMain* owner);

    // Forwards a copy of item; true when it was forwarded (the dialog closed with OK).
    bool Execute(const PELLIXD& item);

    vcl::TLabel *LabelComment, *LabelSendTo, *LabelMessage, *LabelStatus;
    vcl::TComboBox* ComboBoxSendTo;
    vcl::TEdit* EditMessage;
    vcl::TButton *ButtonOk, *ButtonCancel;
    vcl::TTimer* Timer;

    void ButtonOkClick(vcl::TObject* sender);
    void TimerTimer(vcl::TObject* sender);
    int ShowInfo(const std::string& text);
    void ShowError(const PELLIXP& client, const std::string& defaultText);

private:
    TFormMain* main_;
    PELLIXD item_;
};

namespace pellix {

// The addressee text split at ",", or nothing when a part is neither a user name nor
// begins with "ALL" (any case); parts are taken as typed.
bool SplitAddressees(const std::string& text, std::vector<std::string>& parts);
// Copies an editable box's list, selection and text.
void CopyComboBox(vcl::TComboBox* from, vcl::TComboBox* to);

} // namespace pellix
