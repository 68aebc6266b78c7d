#pragma once
// TFormMakeBlank: where, under which name and how large a new blank virtual disc is
// made. The main form keeps the choice for the next time and makes the disc from it.
#include "platform/vcl/form.h"
#include "platform/vcl/stdctrls.h"

#include <cstdint>
#include <string>

class TFormMakeBlank : public vcl::TForm {
public:
    // Blocks of one item of the size list ("650 MB" megabytes, "4.7 GB" gigabytes).
    static std::int32_t BlocksOf(const std::string& item);

    explicit TFormMakeBlank(vcl::TForm* owner);
    ~TFormMakeBlank() override;

    // The chosen size in blocks, or 0 for Cancel or a size too small; on a size the
    // main form holds the chosen folder and name.
    std::int32_t Execute();

    vcl::TLabel* LabelComment;
    vcl::TLabel* LabelSize;
    vcl::TComboBox* ComboBoxSize;
    vcl::TLabel* LabelName;
    vcl::TEdit* EditName;
    vcl::TLabel* LabelPath;
    vcl::TEdit* EditPath;
    vcl::TButton* ButtonBrows;
    vcl::TButton* ButtonOk;
    vcl::TButton* ButtonCancel;

private:
    void ButtonOkClick(vcl::TObject* sender);
    void ButtonBrowsClick(vcl::TObject* sender);
    // The next automatic name that is neither a known disc nor a folder at the path.
    std::string FreeAutomaticName();
    bool IsKnownName(const std::string& name) const;
};

// The dialog as the disc window and the disc chooser run it: created, executed and
// deleted. The size in blocks, 0 for Cancel or while the dialog is open already;
// TFormMain::NewBlankDisc then makes the disc from the choice.
std::int32_t RunMakeBlank(vcl::TForm* owner);
// The open dialog, null while none is.
extern TFormMakeBlank* FormMakeBlank;
