#pragma once
// TFormConfigPwin: when the notification window shows, and whether it shows the
// comments that come with items.
#include "platform/vcl/vcl.h"

class TFormMain;

class TFormConfigPwin : public vcl::TForm {
public:
    explicit TFormConfigPwin(TFormMain* owner);

    bool Execute();

    vcl::TLabel *Label1, *Label2;
    vcl::TComboBox *ComboBox1, *ComboBox2;
    vcl::TButton *Button1, *Button2;

    void Button1Click(vcl::TObject* sender);

private:
    TFormMain* main_;
};
