#pragma once
// TFormRename: a name the chosen file system takes, for each source that the name
// check found wanting (the list mode), or a new disc name for one item (the rename
// mode). Proposals follow the file system's rules and number their way out of a clash.
#include "platform/vcl/vcl.h"

#include <cstdint>
#include <string>

class ALTNAME;
class ALTNAMES;
class DITEM;

class TFormRename : public TForm {
public:
    explicit TFormRename(QWidget* owner = nullptr);
    ~TFormRename() override;

    bool Execute();
    bool ProposeName(ALTNAME* entry);
    bool NameClashes(const char* path);
    bool IsValidName(const char* name) const;

    // One of the two is set before Execute.
    DITEM* Item = nullptr;
    ALTNAMES* Entries = nullptr;

    char Proposal[260] = {};
    bool IsFile = true;
    bool SystemShortName = false;
    char Location[260] = {};
    int Counter = 0;

    TPanel* PanelFileSystemError;
    TLabel* LabelFileSystemErrorTitle;
    TLabel* LabelFileSystemTtl;
    TLabel* LabelFileSystem;
    TLabel* LabelLocationTtl;
    TLabel* LabelLocation;
    TLabel* LabelFileNameTtl;
    TLabel* LabelFileName;
    TPanel* PanelRename;
    TLabel* LabelRenameTitle;
    TLabel* LabelOrgNameTtl;
    TPanel* PanelOrgName;
    TLabel* LabelAltNameTtl;
    TEdit* EditAltName;
    TCheckBox* CheckBoxAutoRename;
    TButton* ButtonOk;
    TButton* ButtonCancel;

    void ButtonOkClick(TObject* sender);

private:
    bool RunEntries();
    bool RunRename();
    bool NumberedJoliet(const std::string& base, const std::string& extension);
    bool NumberedShort(const std::string& extension);
    // The location's folder with name as its last component.
    std::string Sibling(const std::string& name) const;
};
