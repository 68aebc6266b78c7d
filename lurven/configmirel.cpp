#include "lurven/configmirel.h"

#include "forms/formstack2.h"
#include "common/langtext.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/userpath.h"
#include "platform/vcl/pathbox.h"
#include "rvl/gui/rvwin.h"
#include "rvl/rvnetwork.h"
#include "rvl/rvpath.h"
#include "rvl/rvregistry.h"

#include <ctime>

TFormConfigMirel* FormConfigMirel = nullptr;

using namespace vcl;

namespace {

constexpr const char* kFixedFolder = "C:\\MIREL";

// The discs' folder the disc manager uses too; on a first run OK makes it.
std::string DefaultFolder() { return kFixedFolder; }

// The nearest folder at or above folder that exists (or the name itself when that is
// a file); empty when none does.
std::string NearestExisting(std::string folder)
{
    while (!folder.empty() && !RVPathExists(folder.c_str(), 0) && !RVIsDirectory(folder.c_str())) {
        const std::size_t cut = folder.find_last_of('\\');
        if (cut == std::string::npos || cut + 1 < 3)
            return {};
        folder.resize(cut < 3 ? 3 : cut);
    }
    return folder;
}

// Why folder cannot take the disc: 0 when it can (it is a writable folder, or it is
// missing and can be made below the nearest folder that exists), else the text that
// says why.
int FolderFault(const std::string& folder)
{
    if (RVIsWritableFolder(folder.c_str()))
        return 0;
    if (RVIsDirectory(folder.c_str()))
        return 344;
    if (RVPathExists(folder.c_str(), 0))
        return 345;
    const std::string existing = NearestExisting(folder);
    return !existing.empty() && RVIsWritableFolder(existing.c_str()) ? 0 : 294;
}

// Makes folder and every missing folder above it.
bool MakeFolders(const std::string& folder)
{
    if (RVIsDirectory(folder.c_str()))
        return true;
    const std::size_t cut = folder.find_last_of('\\');
    if (cut != std::string::npos && cut >= 3)
        MakeFolders(folder.substr(0, cut));
    return platform::CreateDirectory(folder) || RVIsDirectory(folder.c_str());
}

// The folder the disc manager uses for new discs, when it names an existing one.
std::string ManagerFolder()
{
    RVRegistry key(LangText(22));
    for (const char* name : {"DefaultZeltoPath", "DefaultMirelPath"}) {
        RVStr value;
        if (key.ReadString(name, value) && RVIsDirectory(value.CStr()))
            return value.CStr();
    }
    return {};
}

} // namespace

std::string TodayDiscName()
{
    const std::time_t now = std::time_t(platform::WallClockSeconds());
    std::tm local{};
    localtime_r(&now, &local);
    char name[16];
    std::strftime(name, sizeof name, "%Y%m%d", &local);
    return name;
}

TFormConfigMirel::TFormConfigMirel(QWidget* owner) : TForm(owner)
{
    SetName("FormConfigMirel");
    FormConfigMirel = this;
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    SetCaption(LangText(331));
    LabelComment = new TLabel(this, "LabelComment");
    LabelName = new TLabel(this, "LabelName");
    LabelPath = new TLabel(this, "LabelPath");
    EditName = new TEdit(this, "EditName");
    EditPath = new TEdit(this, "EditPath");
    vcl::SetPathBox(EditPath);
    ButtonOk = new TButton(this, "ButtonOk", LangText(40));
    ButtonCancel = new TButton(this, "ButtonCancel", LangText(41));
    ButtonBrowse = new TButton(this, "ButtonBrowse", LangText(59));
    LabelComment->SetCaption(LangText(332));
    LabelComment->SetWordWrap(true);
    LabelName->SetCaption(LangText(333));
    LabelPath->SetCaption(LangText(334));
    // The "&" of a caption marks the key that moves to the box; the label shows it underlined.
    LabelName->setBuddy(EditName);
    LabelPath->setBuddy(EditPath);
    ButtonOk->SetDefault(true);
    ButtonCancel->SetCancel(true);
    ButtonOk->OnClick = [this](TObject* s) { ButtonOkClick(s); };
    ButtonCancel->OnClick = [this](TObject*) { SetModalResult(mrCancel); };
    ButtonBrowse->OnClick = [this](TObject* s) { ButtonBrowseClick(s); };
    EditName->OnChange = [this](TObject* s) { EditKeyUp(s); };
    EditPath->OnChange = [this](TObject* s) { EditKeyUp(s); };
    LabelComment->SetBounds(12, 10, 359, 36);
    LabelName->SetBounds(12, 54, 359, 16);
    EditName->SetBounds(12, 72, 359, 22);
    LabelPath->SetBounds(12, 102, 359, 16);
    EditPath->SetBounds(12, 120, 271, 22);
    ButtonBrowse->SetBounds(291, 119, 80, 24);
    ButtonOk->SetBounds(203, 160, 80, 24);
    ButtonCancel->SetBounds(291, 160, 80, 24);
}

TFormConfigMirel::~TFormConfigMirel()
{
    if (FormConfigMirel == this)
        FormConfigMirel = nullptr;
}

bool TFormConfigMirel::Execute()
{
    SetClientSize(383, 201);
    RVStr folder;
    if (!ReadSettingString("DefaultMirelPath", folder) || !RVIsDirectory(folder.CStr()))
        folder = ManagerFolder().c_str();
    EditPath->SetText(RVIsDirectory(folder.CStr()) ? std::string(folder.CStr()) : DefaultFolder());
    EditName->SetText(TodayDiscName());
    EditKeyUp(nullptr);
    if (ShowModalStacked(this) != mrOk)
        return false;
    WriteSettingString("DefaultMirelPath", EditPath->Text());
    return true;
}

void TFormConfigMirel::ButtonOkClick(TObject*)
{
    // A relative folder is taken from the current folder, as a command line takes it.
    const std::string folder = platform::UserToFullWinPath(EditPath->Text());
    if (EditName->Text().empty() || folder.empty())
        return;
    if (const int fault = FolderFault(folder)) {
        ErrorBox(LangTextF(fault, platform::WinPathForUser(folder).c_str()));
        return;
    }
    if (!MakeFolders(folder)) {
        ErrorBox(LangTextF(294, platform::WinPathForUser(folder).c_str()));
        return;
    }
    EditPath->SetText(folder);
    RVPath path(folder);
    if (!path.IsDirectory()) {
        ErrorBox(LangText(134));
        return;
    }
    path.Append(EditName->Text());
    if (path.Exists()) {
        ErrorBox(LangText(335));
        return;
    }
    SetModalResult(mrOk);
}

void TFormConfigMirel::ButtonBrowseClick(TObject*)
{
    RVBrowseFolder browse(this);
    browse.Title = LangText(153);
    browse.Folder = platform::UserToFullWinPath(EditPath->Text()).c_str();
    browse.Flags = RVBrowseFolder::BIF_RETURNONLYFSDIRS | RVBrowseFolder::BIF_STATUSTEXT;
    browse.SelectionCheck = [](const char* path) { return RVIsWritableFolder(path); };
    if (!browse.Execute())
        return;
    EditPath->SetText(browse.Folder.CStr());
    ButtonOk->SetEnabled(!EditName->Text().empty());
}

// OK waits only for both names: a folder that cannot take the disc is refused on OK
// with the reason.
void TFormConfigMirel::EditKeyUp(TObject*)
{
    ButtonOk->SetEnabled(!EditName->Text().empty() && !EditPath->Text().empty());
}
