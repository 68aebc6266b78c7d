#pragma once
// TFormNetConfig: which media information folder mirel uses. It finds the computers
// of the network, asks a chosen one for its folder, can make a new media information
// folder with its catalogue file, and stores the choice for mirel and for the media
// information service.
#include "platform/vcl/extctrls.h"
#include "platform/vcl/form.h"
#include "platform/vcl/stdctrls.h"

#include <string>

class TFormNetConfig : public vcl::TForm {
public:
    enum { FolderSize = 260, CommentSize = 128, NetMediaShares = 100 };

    explicit TFormNetConfig(vcl::TForm* owner);
    ~TFormNetConfig() override;

    // True on OK; EditMediainfo then holds the chosen folder (its network form where
    // it has one), empty for none.
    bool Execute();
    // Refills the computer list; true when it holds a name.
    bool SearchComputers();
    // The default disc folder joined with the default media information folder name.
    static std::string DefaultFolder();

    vcl::TPanel* Panel1;
    vcl::TLabel* LabelTitle;
    vcl::TLabel* Label1;
    vcl::TComboBox* ComboBox;
    vcl::TButton* ButtonRefresh;
    vcl::TLabel* Label2;
    vcl::TEdit* EditMediainfo;
    vcl::TButton* ButtonReference;
    vcl::TLabel* Label3;
    vcl::TEdit* EditMediainfoWeb;
    vcl::TRadioGroup* RadioGroupBrowsMode;
    vcl::TLabel* Label4;
    vcl::TEdit* EditComment;
    vcl::TButton* ButtonOk;
    vcl::TButton* ButtonCancel;

    // The browse mode the last computer search ran in.
    int BrowseMode = 0;

private:
    void ButtonRefreshClick(vcl::TObject* sender);
    void ComboBoxChange(vcl::TObject* sender);
    void ButtonReferenceClick(vcl::TObject* sender);
    void ButtonOkClick(vcl::TObject* sender);
    void FormShow(vcl::TObject* sender);
    void FormHide(vcl::TObject* sender);

    bool ChosenIsThisComputer() const;
    // OK's steps for an existing media information folder and for a new one; false
    // leaves the dialog open.
    bool StoreExistingFolder(std::string& folder);
    bool MakeNewFolder(std::string& folder);
    // Writes the folder in use, and where it lies on this computer, for mirel and
    // the service.
    void StoreFolder(const std::string& folder);
};
