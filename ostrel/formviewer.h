#pragma once
// TFormViewer: one block of the disc in any drive as a hex dump, in a chosen sector
// layout, cooked or raw, with the P and Q sub-channel decoded from a raw block read
// with its sub-channel; the block can be saved or printed.
#include "platform/vcl/vcl.h"

#include <cstdint>
#include <string>
#include <vector>

class RVDrive;

class TFormViewer : public vcl::TForm {
public:
    explicit TFormViewer(QWidget* owner = nullptr);
    ~TFormViewer() override;

    void Execute();

    vcl::TMemo* Memo;
    vcl::TPanel* PanelFile;
    vcl::TEdit* EditFileName;
    vcl::TButton* ButtonFile;
    vcl::TEdit* EditOffset;
    vcl::TPanel* PanelBlock;
    vcl::TComboBox* ComboBoxDrive;
    vcl::TEdit* EditBlockAddress;
    vcl::TScrollBar* ScrollBar;
    vcl::TButton* ButtonM1000;
    vcl::TButton* ButtonM100;
    vcl::TButton* ButtonM10;
    vcl::TButton* ButtonP10;
    vcl::TButton* ButtonP100;
    vcl::TButton* ButtonP1000;
    vcl::TComboBox* ComboBoxMode;
    vcl::TCheckBox* CheckBoxRawMode;
    vcl::TCheckBox* CheckBoxWithSubChannel;
    vcl::TButton* ButtonRead;
    vcl::TPanel* PanelBottom;
    vcl::TButton* ButtonSave;
    vcl::TButton* ButtonPrint;
    vcl::TButton* ButtonClose;
    vcl::TTimer* Timer;

    void ComboBoxDriveChange(vcl::TObject* sender);
    void ButtonReadClick(vcl::TObject* sender);
    void CheckBoxRawModeClick(vcl::TObject* sender);
    void ButtonSaveClick(vcl::TObject* sender);
    void ButtonPrintClick(vcl::TObject* sender);
    void ShowBlock();
    void ApplyMode();

    // The block as read (2448 bytes, zeros past the block size) and its size.
    std::uint8_t Block[2448] = {};
    int BlockSize = 2048;

    // The 12 bytes of a sub-channel (P: bit 7, Q: bit 6) from the 96 bytes after a
    // raw block.
    static std::vector<std::uint8_t> SubChannel(const std::uint8_t* subcode, int bit);

private:
    void FillDrives();
    void Step(int delta);
    void ShowLines(const std::vector<std::string>& lines);

    RVDrive* drive_ = nullptr;
    std::vector<RVDrive*> drives_;
};
