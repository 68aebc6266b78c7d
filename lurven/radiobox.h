#pragma once
// TFormRadioBox: the simple writer's question box, with up to two lines of text, up
// to four choices and one check box. The caller resets it, sets the texts it needs,
// presets the choices and reads the checked controls after Execute; a control whose
// caption is empty is hidden and the box shrinks to what is left.
#include "platform/vcl/vcl.h"

class TFormRadioBox : public vcl::TForm {
public:
    explicit TFormRadioBox(QWidget* owner = nullptr);
    ~TFormRadioBox() override;

    void Reset();
    // Lays the box out and shows it; true when closed with OK.
    bool Execute();

    vcl::TLabel* Label1 = nullptr;
    vcl::TLabel* Label2 = nullptr;
    vcl::TRadioButton* RadioButton1 = nullptr;
    vcl::TRadioButton* RadioButton2 = nullptr;
    vcl::TRadioButton* RadioButton3 = nullptr;
    vcl::TRadioButton* RadioButton4 = nullptr;
    vcl::TCheckBox* CheckBox1 = nullptr;
    vcl::TButton* ButtonOk = nullptr;
    vcl::TButton* ButtonCancel = nullptr;

private:
    void RadioButtonClick(vcl::TObject* sender);
};

extern TFormRadioBox* FormRadioBox;

// The four choices of a question: the lines of a language text.
void SetChoices(TFormRadioBox& box, int text);
