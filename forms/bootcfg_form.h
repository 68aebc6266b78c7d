#pragma once
// The boot image dialog: names the 1.44 MB floppy image that makes a data disc
// bootable (disc/bootcfg.h), or reads the floppy in drive A: into that file.
#include "platform/vcl/vcl.h"

#include <string>

class TFormBootCfg : public vcl::TForm {
public:
    explicit TFormBootCfg(QWidget* owner = nullptr);
    ~TFormBootCfg() override;

    // path: the image file, or null/empty for the remembered one. True when an image
    // was made from the floppy.
    bool Execute(const char* path);
    bool ReadFloppy(int drive, const char* path);
    const std::string& ImagePath() const { return imagePath_; }

    vcl::TLabel* LabelProgress = nullptr;
    vcl::TLabel* LabelGauge = nullptr;
    vcl::TProgressBar* ProgressBar = nullptr;
    vcl::TButton* ButtonOk = nullptr;
    vcl::TButton* ButtonCancel = nullptr;

private:
    void FormCreate(vcl::TObject* sender);
    void FormDestroy(vcl::TObject* sender);
    void ButtonOkClick(vcl::TObject* sender);
    void ButtonCancelClick(vcl::TObject* sender);
    void UseImage();

    std::string imagePath_;
    bool imageMade_ = false;
    bool readFinished_ = false;
};

extern TFormBootCfg* FormBootCfg;
