#pragma once
// TFormExcept: what a data project leaves out when it copies a folder to the disc:
// files and folders below the item's folder, file extensions, hidden files, and
// whether these choices become the defaults.
#include "platform/vcl/vcl.h"

#include <string>
#include <vector>

// The open dialog for several files (title and filter by language text), starting in
// folder; the chosen files, none when cancelled.
std::vector<std::string> ChooseFiles(int title, int filter, const std::string& folder);

class TFormExcept : public TForm {
public:
    explicit TFormExcept(QWidget* owner = nullptr);
    ~TFormExcept() override;

    // True when closed with OK; the caller reads the list, the memo and the boxes.
    bool Execute(const char* basePath);
    bool AddPath(const std::string& path);
    void SortList();

    TLabel* LabelComment;
    TLabel* LabelItems;
    TListView* ListViewItems;
    TLabel* LabelExtensions;
    TMemo* MemoExtensions;
    TCheckBox* CheckBoxExceptHidden;
    TCheckBox* CheckBoxDefault;
    TButton* ButtonOk;
    TButton* ButtonCancel;
    TPopupMenu* PopupMenu;
    TMenuItem* pmAppendDirectory;
    TMenuItem* pmAppendFile;
    TMenuItem* pmDelete;

    void ButtonOkClick(TObject* sender);
    void ButtonCancelClick(TObject* sender);
    void pmAppendDirectoryClick(TObject* sender);
    void pmAppendFileClick(TObject* sender);
    void pmDeleteClick(TObject* sender);
    void PopupMenuPopup(TObject* sender);
    void ListViewItemsKeyDown(TObject* sender, Word& key, TShiftState shift);

    std::string BasePath;

private:
    // Where the pickers start: the selected entry's folder, else the base path.
    std::string StartFolder() const;
};
