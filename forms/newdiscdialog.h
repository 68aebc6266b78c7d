#pragma once
// The message dialog about the disc in the recorder: a bold title, the system icon
// of the message's kind and the suite's own button texts.
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/form.h"
#include "platform/vcl/stdctrls.h"

class TFormNewDisc : public vcl::TForm {
public:
    explicit TFormNewDisc(QWidget* owner);
    ~TFormNewDisc() override;

    // flags: the message-box icon (0x10 error, 0x20 question, 0x30 warning, 0x40
    // information), buttons (1 OK and Cancel, 4 Yes and No, else OK) and 0x100 for
    // the second button as default. The button pressed: IDOK, IDCANCEL, IDYES, IDNO.
    int Execute(unsigned flags, const char* text);

    vcl::TLabel* LabelTitle;
    vcl::TBevel* Bevel1;
    vcl::TImage* Image;
    vcl::TLabel* LabelMessage;
    vcl::TButton* ButtonOk;
    vcl::TButton* ButtonCancel;
    vcl::TButton* ButtonYes;
    vcl::TButton* ButtonNo;

private:
    void Arrange(bool withImage, vcl::TButton* first, vcl::TButton* second);
};

// The system's icon and sound of a message-box icon value (0x10 to 0x40); false for
// any other value.
bool MessageIcon(unsigned icon, QIcon& picture);
