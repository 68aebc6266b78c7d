/*
 * Shows the program's name and version, but only if a separate tool beside the program cannot be
 * started; when it runs, it takes the place of the dialog. The constructor lays out empty labels
 * and the button, and Execute fills them in once it knows that the dialog is needed.
 */
#include "forms/versiondialog.h"

#include "forms/formstack2.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "platform/process.h"
#include "platform/vcl/application.h"
#include "rvl/rvdate.h"
#include "rvl/rvfind.h"
#include "rvl/rvpathtext.h"

#include <QFont>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

QFont Sized(const QFont& base, int points, bool bold)
{
    QFont font = base;
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

std::string ToolPath()
{
    // The file name is appended directly, so DirectoryPart has to keep the separator at its end.
    return rvpathtext::DirectoryPart(ProgramPath()) + "TARNEL.EXE";
}

} // namespace

TFormVersion::TFormVersion(QWidget* owner) : TForm(owner)
{
    SetBorderStyle(vcl::bsDialog);
    SetFormStyle(vcl::fsStayOnTop);
    SetPosition(vcl::poScreenCenter);
    auto* column = new QVBoxLayout(ClientArea());
    column->setContentsMargins(24, 16, 24, 12);
    column->setSpacing(6);
    Label1 = new vcl::TLabel(this, "Label1");
    Label2 = new vcl::TLabel(this, "Label2");
    Label3 = new vcl::TLabel(this, "Label3");
    LabelStatus = new vcl::TLabel(this, "LabelStatus");
    for (vcl::TLabel* label : {Label1, Label2, Label3, LabelStatus}) {
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
    }
    column->addSpacing(8);
    auto* row = new QHBoxLayout;
    Button1 = new vcl::TButton(this, "Button1");
    Button1->SetModalResult(vcl::mrOk);
    Button1->SetCancel(true);
    Button1->SetDefault(true);
    row->addStretch(1);
    row->addWidget(Button1);
    row->addStretch(1);
    column->addLayout(row);
    DoCreate();
}

TFormVersion::~TFormVersion() { DoDestroy(); }

// The tool runs while the owner form takes no input; the owner is enabled again
// when it ends, so that the program's window never stays disabled.
bool TFormVersion::RunTool()
{
    platform::Process tool;
    if (!tool.Start(ToolPath())) return false;
    // Null when the parent is missing or is not a vcl form; the tool then runs without anything
    // being disabled.
    auto* owner = dynamic_cast<vcl::TForm*>(parentWidget());
    if (owner) owner->SetEnabled(false);
    while (tool.Wait(1000) != 0) WaitPumping(0);
    if (owner) owner->SetEnabled(true);
    return true;
}

void TFormVersion::Execute()
{
    // Blocks until the tool ends, while messages are still handled between the waits of 1000.
    ranTool_ = RunTool();
    if (ranTool_) return;
    SetCaption(vcl::Application ? vcl::Application->Title() : std::string());
    Label1->setFont(Sized(font(), 20, true));
    Label1->SetCaption(LangMacro('M'));
    int major = 0, minor = 0, build = 0;
    GetProgramVersion(&major, &minor, &build);
    Label2->setFont(Sized(font(), 12, false));
    Label2->SetCaption(LangTextF(3, major, minor, build));
    Label3->setFont(Sized(font(), 10, false));
    Label3->SetCaption(LangText(2));
    Button1->SetCaption(LangText(40));
    // In development mode the status line shows the time stamp of the program file, which tells
    // one build from the next even when the version number is the same.
    if (DevelopmentMode) {
        LabelStatus->SetCaption(RVDateTime(RVGetFileTime(ProgramPath().c_str())).Format());
    } else {
        LabelStatus->SetCaption(LangText(152));
    }
    // An empty status line would leave a gap under the version.
    LabelStatus->SetVisible(!LabelStatus->Caption().empty());
    ShowModalStacked(this);
}
