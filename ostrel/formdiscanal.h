#pragma once
// TFormDiscAnaliysis: the raw analysis of any drive's disc (addresses, sizes, the track
// table, the TOC and the PMA), written into the program log and shown in the window.
#include "platform/vcl/vcl.h"

#include <string>

class RVDrive;

class TFormDiscAnaliysis;
// The open analysis window, or null.
extern TFormDiscAnaliysis* FormDiscAnaliysis;

class TFormDiscAnaliysis : public vcl::TForm {
public:
    // operationHeld: the command that opens the window holds the main window's
    // operation flag.
    explicit TFormDiscAnaliysis(QWidget* owner = nullptr, bool operationHeld = false);
    ~TFormDiscAnaliysis() override;

    void Execute();
    // Shows a report made elsewhere of that drive's disc.
    void ShowReport(RVDrive* drive, const std::string& report);

    vcl::TComboBox* ComboBoxDrive;
    vcl::TButton* ButtonAnaliysis;
    vcl::TButton* ButtonClose;
    vcl::TButton* ButtonPrint;
    vcl::TMemo* Memo;

    void ButtonAnaliysisClick(vcl::TObject* sender);

private:
    void ShowDrive(RVDrive* drive);
    bool operationHeld_;
};
