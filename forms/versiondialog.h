#pragma once
// The about box: the program's name, version and build, or, when the outside
// version tool TARNEL.EXE stands beside the program, that tool instead.
#include "platform/vcl/form.h"
#include "platform/vcl/stdctrls.h"

class TFormVersion : public vcl::TForm {
public:
    explicit TFormVersion(QWidget* owner);
    ~TFormVersion() override;

    void Execute();
    // True when the last Execute ran the version tool rather than the box.
    bool RanTool() const { return ranTool_; }

    vcl::TLabel* Label1;
    vcl::TLabel* Label2;
    vcl::TLabel* Label3;
    vcl::TLabel* LabelStatus;
    vcl::TButton* Button1;

private:
    bool RunTool();
    bool ranTool_ = false;
};
