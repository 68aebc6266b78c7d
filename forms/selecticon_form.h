#pragma once
// The icon picker: lists the icons of an icon file or library and gives back the one
// the user picks. The disc window, the build dialog and the copy dialog use it.
#include "platform/vcl/vcl.h"

#include <QIcon>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TFormSelectIcon : public vcl::TForm {
public:
    explicit TFormSelectIcon(QWidget* owner = nullptr);
    ~TFormSelectIcon() override;

    // The icons of file (Windows form), or without one of the library used last;
    // the picked icon, owned by the caller, or null on Cancel.
    std::unique_ptr<QIcon> Execute(const std::string& file = {});
    // Lists the icons of the file in the edit; their number.
    int LoadIcons();

    vcl::TLabel* LabelFile = nullptr;
    vcl::TEdit* EditFile = nullptr;
    vcl::TButton* ButtonBrowse = nullptr;
    vcl::TLabel* LabelIcon = nullptr;
    vcl::TListView* ListViewIcons = nullptr;
    vcl::TButton* ButtonOk = nullptr;
    vcl::TButton* ButtonCancel = nullptr;

private:
    void ButtonBrowseClick(vcl::TObject* sender);
    void ListViewIconsSelect(vcl::TObject* sender);

    vcl::TImageList* images_ = nullptr;
};

// An icon as the bytes of an icon file (its 32 x 32 picture); empty for a null icon.
std::vector<std::uint8_t> IconFileBytes(const QIcon& icon);
