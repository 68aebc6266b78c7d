#pragma once
// TFormDebug (mirel's): the report settings of the virtual drives, read and sent
// through the first drive's information record and kept for the 9x adapter's next
// start; the manager's log and mode switches; a disc's track dump and a test message
// to other computers. Closing it switches every driver report off again.
#include "platform/vcl/extctrls.h"
#include "platform/vcl/form.h"
#include "platform/vcl/stdctrls.h"

class RVQuarnd;

class TFormDebug : public vcl::TForm {
public:
    explicit TFormDebug(vcl::TForm* owner);
    // Saves the placement and the switches and turns every driver report off.
    ~TFormDebug() override;

    bool Execute();

    vcl::TComboBox* ComboBoxSerialPort;
    vcl::TComboBox* ComboBoxSerialReportLevel;
    vcl::TComboBox* ComboBoxParallelPort;
    vcl::TComboBox* ComboBoxParallelReportLevel;
    vcl::TEdit* EditTraceCount;
    vcl::TUpDown* UpDownTraceLimit;
    vcl::TButton* ButtonRecv;
    vcl::TButton* ButtonSend;
    vcl::TButton* ButtonPrint;
    vcl::TGroupBox* GroupBoxLog;
    vcl::TEdit* EditLog;
    vcl::TCheckBox* CheckBoxLog;
    vcl::TButton* ButtonNewLog;
    vcl::TCheckBox* CheckBoxFormulate;
    vcl::TCheckBox* CheckBoxCustom;
    vcl::TCheckBox* CheckBoxDebug;
    vcl::TCheckBox* CheckBoxNextVersion;
    vcl::TCheckBox* CheckBoxExpert;
    vcl::TCheckBox* CheckBoxSpecial;
    vcl::TComboBox* ComboBoxInfoDisc;
    vcl::TButton* ButtonShowDiscInfo;
    vcl::TButton* ButtonTest;
    vcl::TButton* ButtonExpand;
    vcl::TButton* ButtonClose;

    void ButtonRecvClick(vcl::TObject* sender);
    void ButtonSendClick(vcl::TObject* sender);
    void ButtonPrintClick(vcl::TObject* sender);
    void ButtonNewLogClick(vcl::TObject* sender);
    void ButtonShowDiscInfoClick(vcl::TObject* sender);
    void ButtonTestClick(vcl::TObject* sender);
    void CheckBoxCustomClick(vcl::TObject* sender);

private:
    // The combo boxes, the trace limit and the printf switch sent with mode 0x01; on
    // success the 9x adapter's INI file keeps the same settings.
    bool SendSettings(int printfSwitch, bool withPrintf);
    RVQuarnd* FirstDrive() const;

    bool logEdited_ = false;
};

// The dialog as the main window and the disc window run it: created, executed and
// deleted (a second run while one is open does nothing).
void RunReportSettings(vcl::TForm* owner);
extern TFormDebug* FormDebug;
