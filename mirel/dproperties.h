#pragma once
// TFormDProperties: a virtual disc's name, kind, size, compression and folder, for a
// disc of the rack or the disc in a virtual drive.
#include "platform/vcl/form.h"
#include "platform/vcl/stdctrls.h"

#include <cstdint>
#include <string>

class RVQuarn;
class RVQuarnd;

class TFormDProperties : public vcl::TForm {
public:
    explicit TFormDProperties(vcl::TForm* owner);
    ~TFormDProperties() override;

    // The disc the drive holds (the drive must hold one); the modal result.
    int ExecuteForDrive(RVQuarnd* drive);
    int ExecuteForDisc(RVQuarn* disc);
    // "%dMB" of a size in bytes, to the nearest MiB; anything below 1 MiB shows 1.
    static std::string SizeText(std::int64_t bytes);

    vcl::TLabel* LabelTitle;
    vcl::TLabel* LabelName;
    vcl::TEdit* EditName;
    vcl::TLabel* LabelType;
    vcl::TPanel* PanelType;
    vcl::TLabel* LabelSize;
    vcl::TPanel* PanelSize;
    vcl::TLabel* LabelImageType;
    vcl::TPanel* PanelImageType;
    vcl::TLabel* LabelImageLocation;
    vcl::TPanel* PanelImageLocation;
    vcl::TButton* ButtonOk;
    vcl::TButton* ButtonCancel;

private:
    int Show(RVQuarnd* drive, RVQuarn* disc);

    RVQuarnd* drive_ = nullptr;
    RVQuarn* disc_ = nullptr;
};

// The properties as the disc window's commands show them: created, executed, deleted.
// The modal result; on OK, name (when given) holds the disc name as the user left it.
int ShowDiscProperties(vcl::TForm* owner, RVQuarn* disc, std::string* name = nullptr);
int ShowDriveProperties(vcl::TForm* owner, RVQuarnd* drive, std::string* name = nullptr);
