#pragma once
// TFormCdTextList: the whole CD-TEXT of a project or a disc as two track lists,
// English and Japanese, with each block's album title and performer above its list;
// edited row by row in the input dialog, loaded from and saved to CD-TEXT files, or
// shown as a disc holds it.
#include "disc/cdtext.h"
#include "platform/vcl/vcl.h"

#include <memory>

class AITEMS;
class DiscDrive;
class TFormCdTextInput;

class TFormCdTextList : public TForm {
public:
    explicit TFormCdTextList(QWidget* owner = nullptr);
    ~TFormCdTextList() override;

    // A copy edited; the caller's is rewritten on OK only when something changed.
    bool ExecuteForCdText(CDTEXT& cdtext);
    bool ExecuteForAudioItems(AITEMS& items);
    // The disc's CD-TEXT, read only; false (after a message) when it has none.
    bool ShowFromDrive(DiscDrive* drive);

    TCheckBox* CheckBox1;
    TLabel *Label1, *Label2, *Label3;
    TEdit *Edit1, *Edit2;
    TListView* ListView1;
    TCheckBox* CheckBox2;
    TLabel *Label4, *Label5, *Label6;
    TEdit *Edit3, *Edit4;
    TListView* ListView2;
    TButton *Button1, *Button2, *Button3, *Button4, *Button5;
    TPopupMenu* PopupMenu1;
    TMenuItem *MenuInput, *MenuInsert, *MenuDelete;

    void Button2Click(TObject* sender);
    void Button3Click(TObject* sender);
    void Button4Click(TObject* sender);
    void Button5Click(TObject* sender);
    void CheckBoxClick(TObject* sender);
    void PopupMenu1Popup(TObject* sender);
    void MenuInputClick(TObject* sender);
    void MenuInsertClick(TObject* sender);
    void MenuDeleteClick(TObject* sender);

    CDTEXT Text;

private:
    void SetEditing(bool editing);
    void Fill();
    void Take(CDTEXT& text);
    // The row meant by a row command: the selected row of the English list, else of
    // the Japanese one; -1 for none.
    int SelectedRow() const;

    bool japanese_;
    bool viewing_ = false;
    std::unique_ptr<TFormCdTextInput> input_;
};
