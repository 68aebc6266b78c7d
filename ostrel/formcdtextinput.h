#pragma once
// TFormCdTextInput: the CD-TEXT of one track at a time, the album's and the track's
// title and performer in the English block and, on a Japanese system, in the
// Japanese block, with a button that steps to the next track.
#include "disc/cdtext.h"
#include "platform/vcl/vcl.h"

#include <array>

class AITEMS;

class TFormCdTextInput : public TForm {
public:
    explicit TFormCdTextInput(QWidget* owner = nullptr);
    ~TFormCdTextInput() override;

    // The CD-TEXT of the items from track (0-based), written back into them on OK.
    bool ExecuteForAudioItems(AITEMS& items, int track);
    // A copy of cdtext edited from track, copied back on OK.
    bool ExecuteForCdText(CDTEXT& cdtext, int track);

    TCheckBox* CheckBox1;
    TLabel *Label1, *Label2, *Label3, *Label4;
    TEdit *Edit1, *Edit2, *Edit3, *Edit4;
    TCheckBox* CheckBox2;
    TLabel *Label5, *Label6, *Label7, *Label8;
    TEdit *Edit5, *Edit6, *Edit7, *Edit8;
    TCheckBox* CheckBox3;
    // Why OK is off, when it is: the block and its texts still to fill in.
    TLabel* LabelOkHint;
    TButton* ButtonNext;
    TButton* ButtonOk;
    TButton* ButtonCancel;

    void ButtonNextClick(TObject* sender);
    void ButtonOkClick(TObject* sender);
    void ButtonCancelClick(TObject* sender);
    void CheckBox3Click(TObject* sender);
    // OK only while every checked block has its four strings all filled or all empty;
    // while it is off, the line above the buttons says which texts are missing.
    void UpdateOk();

    CDTEXT Text;
    int Track = 0;

private:
    bool Run(int track);
    void ShowTrack();
    bool TakeEdits();

    bool japanese_;
};
