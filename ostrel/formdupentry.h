#pragma once
// TFormDupEntry: an item whose disc name is already taken, by the session the project
// is appended to or by another item. The user overwrites the earlier entry, gives the
// item another name, or stops.
#include "platform/vcl/vcl.h"

class DITEM;

class TFormDupEntry : public TForm {
public:
    explicit TFormDupEntry(QWidget* owner = nullptr);
    ~TFormDupEntry() override;

    bool Execute(DITEM* item);
    bool IsValidItemName(const char* name);

    TImage* Image1;
    TLabel* LabelTitle;
    TLabel* LabelNameTtl;
    TPanel* PanelName;
    TLabel* LabelOrgInfoTtl;
    TPanel* PanelOrgInfo;
    TLabel* LabelPrompt;
    TLabel* LabelNewInfoTtl;
    TPanel* PanelNewInfo;
    TButton* ButtonOverWrite;
    TButton* ButtonRename;
    TButton* ButtonCancel;

    void ButtonOverWriteClick(TObject* sender);
    void ButtonRenameClick(TObject* sender);

private:
    DITEM* item_ = nullptr;
};
