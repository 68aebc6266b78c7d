#pragma once
// TFormGapCtrl: the gap after audio tracks switched on or off in one step, after the
// tracks selected in the main window's track list or after every track.
#include "platform/vcl/vcl.h"

class TFormGapCtrl : public TForm {
public:
    explicit TFormGapCtrl(QWidget* owner = nullptr);
    ~TFormGapCtrl() override;

    // True when closed with OK and the flags were set; false at once without an
    // audio project.
    bool Execute();

    TLabel* Label1;
    TRadioButton* RadioButton1;   // a gap after the selected tracks
    TRadioButton* RadioButton2;   // no gap after the selected tracks
    TRadioButton* RadioButton3;   // a gap after every track
    TRadioButton* RadioButton4;   // no gap after any track
    TButton* ButtonOk;
    TButton* ButtonCancel;

    void RadioGroupGapCtrlClick(TObject* sender);
    void ButtonOkClick(TObject* sender);
    void ButtonCancelClick(TObject* sender);
};
