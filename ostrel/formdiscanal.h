#pragma once
// TFormDiscAnaliysis: the raw analysis of any drive's disc written into the program
// log (addresses, sizes, the track table, the TOC and the PMA); development mode only.
#include "platform/vcl/vcl.h"

class TFormDiscAnaliysis;
// The open analysis window, or null.
extern TFormDiscAnaliysis* FormDiscAnaliysis;

class TFormDiscAnaliysis : public vcl::TForm {
public:
    explicit TFormDiscAnaliysis(QWidget* owner = nullptr, bool fromDiscInfo = false);
    ~TFormDiscAnaliysis() override;

    void Execute();

    vcl::TComboBox* ComboBoxDrive;
    vcl::TButton* ButtonAnaliysis;
    vcl::TButton* ButtonClose;
    vcl::TButton* ButtonPrint;
    vcl::TMemo* Memo;

    void ButtonAnaliysisClick(vcl::TObject* sender);

private:
    bool openedFromDiscInfo_;
};
