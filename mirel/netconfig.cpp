/*
 * Lets the user pick the computer and folder that hold the media information, and stores the
 * choice. Execute fills the computer list, proposes a folder from several sources in turn and runs
 * the dialog. Choosing a computer or browsing only changes the text of the folder field; settings
 * for the folder are written when OK is pressed. OK then either stores an existing folder or makes
 * a new one first, and both ways may turn a local path into its network form. The browse mode is
 * saved when the form is destroyed.
 */
#include "mirel/netconfig.h"

#include "forms/formplacement.h"
#include "forms/formstack2.h"
#include "forms/statuswindow.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/rvlog2.h"
#include "common/settings.h"
#include "common/utility.h"
#include "mediainfo/mediainfo.h"
#include "mediainfo/misserver.h"
#include "mirel/mediafolder.h"
#include "mirel/mainform.h"
#include "mirel/mountdisc.h"
#include "platform/msgbox.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/core/tregistry.h"
#include "rvl/gui/rvwin.h"
#include "rvl/rvnetwork.h"
#include "rvl/rvpath.h"
#include "rvl/rvregistry.h"
#include "rvl/rvsys.h"

#include <QGridLayout>
#include <QHBoxLayout>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace {

constexpr int kFullAccess = 2;
constexpr int kMaxShareName = 12;

// Adds a backslash only where one is needed: "C:\" and "Info" give "C:\Info", and so do "C:" and
// "Info". An empty folder gives the bare name.
std::string Join(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

// Trailing backslashes are dropped first, so "D:\Data\Info\" gives "Info" and not an empty name. A
// path of nothing but backslashes gives an empty string.
std::string LastComponent(std::string path)
{
    while (!path.empty() && path.back() == '\\') path.pop_back();
    const std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The computer a network path names; empty for a path with a drive letter.
std::string ComputerOf(const std::string& path)
{
    if (path.rfind("\\\\", 0) != 0) return {};
    // The search starts behind the two leading backslashes. In "\\STUDIO\Disc" the next one is at
    // 8, so six characters from position 2 are taken; without a further backslash the rest is the
    // name.
    const std::size_t end = path.find('\\', 2);
    return path.substr(2, end == std::string::npos ? std::string::npos : end - 2);
}

// An empty result means that no network form was found; StoreExistingFolder uses this as its test
// for whether a share is still needed.
std::string NetworkFormOf(const std::string& path)
{
    char network[260] = {};
    return RVGetNetworkPath(path.c_str(), network) ? std::string(network) : std::string();
}

bool IsLocalFolder(const std::string& path)
{
    char local[260] = {};
    return RVGetLocalPath(path.c_str(), local);
}

bool SameName(const std::string& a, const std::string& b)
{
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The cast is needed since tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The first share of another computer that is a media information folder, or holds
// one under the usual name; empty when none is.
std::string SharedMediaFolder(const std::string& computer)
{
    RVNetWorkShareEnum shares(computer.c_str());
    for (int i = 0; i < shares.Count(); ++i) {
        const std::string share = "\\\\" + computer + "\\" + shares.Item(i)->Name;
        // The share itself is tried before the subfolder, so a share that is a media information
        // folder wins over one nested in it.
        for (const std::string& folder : {share, Join(share, LangText(1160))})
            if (IsMediaInfoFolder(folder)) return folder;
    }
    return {};
}

// The machine-wide copy the media information service reads, for the logged-on user.
void WriteMachineCopy(const char* name, const std::string& value)
{
    RVRegistry2 machine(platform::HKEY_LOCAL_MACHINE, nullptr);
    // If the key cannot be created, the copy is left out without a message, and the caller goes
    // on.
    if (machine.CreateKeyFormat("%s\\Users\\%s", LangText(22), RvGetUserName())) machine.WriteString(name, value.c_str());
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

} // namespace

TFormNetConfig::TFormNetConfig(vcl::TForm* owner) : vcl::TForm(owner)
{
    setObjectName("FormNetConfig");
    SetBorderStyle(vcl::bsSingle);
    SetPosition(vcl::poScreenCenter);
    if (vcl::Application && vcl::Application->MainForm()) setFont(vcl::Application->MainForm()->font());
    Panel1 = new vcl::TPanel(this, "Panel1");
    LabelTitle = new vcl::TLabel(Panel1, "LabelTitle");
    LabelTitle->SetWordWrap(true);
    Label1 = new vcl::TLabel(Panel1, "Label1");
    ComboBox = new vcl::TComboBox(Panel1, "ComboBox");
    ComboBox->SetStyle(vcl::csDropDownList);
    ButtonRefresh = new vcl::TButton(Panel1, "ButtonRefresh");
    Label2 = new vcl::TLabel(Panel1, "Label2");
    EditMediainfo = new vcl::TEdit(Panel1, "EditMediainfo");
    EditMediainfo->SetMaxLength(FolderSize);
    ButtonReference = new vcl::TButton(Panel1, "ButtonReference");
    Label3 = new vcl::TLabel(Panel1, "Label3");
    EditMediainfoWeb = new vcl::TEdit(Panel1, "EditMediainfoWeb");
    RadioGroupBrowsMode = new vcl::TRadioGroup(Panel1, "RadioGroupBrowsMode");
    Label4 = new vcl::TLabel(Panel1, "Label4");
    EditComment = new vcl::TEdit(Panel1, "EditComment");
    EditComment->SetMaxLength(CommentSize);
    ButtonOk = new vcl::TButton(this, "ButtonOk");
    ButtonOk->SetDefault(true);
    ButtonCancel = new vcl::TButton(this, "ButtonCancel");
    ButtonCancel->SetCancel(true);
    ButtonCancel->SetModalResult(vcl::mrCancel);

    auto* grid = new QGridLayout(Panel1);
    grid->addWidget(LabelTitle, 0, 0, 1, 3);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(ComboBox, 1, 1);
    grid->addWidget(ButtonRefresh, 1, 2);
    grid->addWidget(Label2, 2, 0);
    grid->addWidget(EditMediainfo, 2, 1);
    grid->addWidget(ButtonReference, 2, 2);
    grid->addWidget(Label3, 3, 0);
    grid->addWidget(EditMediainfoWeb, 3, 1, 1, 2);
    grid->addWidget(Label4, 4, 0);
    grid->addWidget(EditComment, 4, 1, 1, 2);
    grid->addWidget(RadioGroupBrowsMode, 5, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    auto* frame = new QGridLayout(ClientArea());
    frame->addWidget(Panel1, 0, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    frame->addLayout(buttons, 1, 0);
    resize(475, CustomMode ? 296 : 312);

    SetCaption(LangText(987));
    LabelTitle->SetCaption(LangText(988));
    Label1->SetCaption(LangText(989));
    ButtonRefresh->SetCaption(LangText(55));
    Label2->SetCaption(LangText(990));
    EditMediainfo->SetText(LangText(152));
    ButtonReference->SetCaption(LangText(58));
    Label3->SetCaption(LangText(991));
    RadioGroupBrowsMode->SetCaption(LangText(992));
    RadioGroupBrowsMode->SetItems(Lines(LangText(993)));
    EditComment->SetText(LangText(152));
    ButtonOk->SetCaption(LangText(40));
    ButtonCancel->SetCaption(LangText(41));
    // OK stays off until Execute has searched and proposed a folder.
    ButtonOk->SetEnabled(false);
    Label4->SetVisible(CustomMode);
    EditComment->SetVisible(CustomMode);
    RadioGroupBrowsMode->SetVisible(!CustomMode);

    RVStr web;
    ReadSettingString("MediaInfoWeb", web);
    EditMediainfoWeb->SetText(web.IsEmpty() ? LangText(1161) : web.CStr());
    // Filling the field must not count as an edit: ButtonOkClick writes the address only when it
    // is modified, so the default text is not stored as the user's own.
    EditMediainfoWeb->SetModified(false);
    BrowseMode = ReadSettingInt("ComputerBrowsMode", 0);
    RadioGroupBrowsMode->SetItemIndex(BrowseMode);

    // The handlers are bound after the fields have their first values, so none of them runs during
    // the filling above.
    ButtonRefresh->OnClick = vcl::Bind(this, &TFormNetConfig::ButtonRefreshClick);
    ComboBox->OnChange = vcl::Bind(this, &TFormNetConfig::ComboBoxChange);
    ButtonReference->OnClick = vcl::Bind(this, &TFormNetConfig::ButtonReferenceClick);
    ButtonOk->OnClick = vcl::Bind(this, &TFormNetConfig::ButtonOkClick);
    OnShow = vcl::Bind(this, &TFormNetConfig::FormShow);
    OnHide = vcl::Bind(this, &TFormNetConfig::FormHide);
    if (CustomMode) RestoreFormPlacement(this);
    DoCreate();
}

TFormNetConfig::~TFormNetConfig()
{
    DoDestroy();
    // The smaller of the mode last searched with and the mode now selected is stored. Searching
    // with 0 and then selecting 1 without a refresh stores 0; 1 is kept only if it was both used
    // and still selected.
    WriteSettingInt("ComputerBrowsMode", std::min(BrowseMode, RadioGroupBrowsMode->ItemIndex()));
    SaveFormPlacement(this);
}

// The disc folder in use comes first, then the stored path, then "C:\MIREL". The usual subfolder
// name is added to whichever is found, and the folder need not exist yet.
std::string TFormNetConfig::DefaultFolder()
{
    std::string folder = FormMain ? FormMain->DefaultDiscFolder() : std::string();
    if (folder.empty()) {
        RVStr saved;
        ReadSettingString("DefaultMirelPath", saved);
        folder = saved.IsEmpty() ? "C:\\MIREL" : saved.CStr();
    }
    return Join(folder, LangText(1160));
}

bool TFormNetConfig::Execute()
{
    ShowSplashText(LangText(996));
    {
        // The inner block ends the hourglass before the dialog opens, so the user does not work
        // under a busy cursor.
        RVSetCursor hourglass(vcl::crHourGlass);
        SearchComputers();
        // The sources are asked in order, each only if those before gave nothing: the field, the
        // open media information, the stored setting, the server's paths and last the default
        // folder.
        std::string folder = EditMediainfo->Text();
        if (folder.empty() && TheMediaInfo()) folder = TheMediaInfo()->GetPath();
        if (folder.empty()) {
            RVStr stored;
            ReadSettingString("MediaInfoPath", stored);
            folder = stored.CStr();
        }
        if (folder.empty()) {
            std::vector<std::string> found;
            if (MediainfoServer() && MediainfoServer()->CollectMediaInfoPaths(found) && IsMediaInfoFolder(found[0]))
                folder = found[0];
        }
        if (folder.empty()) folder = DefaultFolder();
        EditMediainfo->SetText(folder);
        if (IsMediaInfoFolder(folder)) {
            // A path with a drive letter gives an empty computer name, which matches no named
            // entry, so the selection stays as it was.
            const std::string computer = ComputerOf(folder);
            for (int i = 0; i < ComboBox->Items().Count(); ++i)
                if (SameName(ComboBox->Items().Get(i), computer)) ComboBox->SetItemIndex(i);
        }
        ButtonOk->SetEnabled(true);
    }
    ShowSplashText(nullptr);
    return ShowModalStacked(this) == vcl::mrOk;
}

// Refills the list and tells whether it has any entry. The quick way asks the media information
// server; without a server the list stays empty and the result is false.
bool TFormNetConfig::SearchComputers()
{
    if (TheLog) TheLog->Print("SerchComputer\n");
    RVSetCursor hourglass(vcl::crHourGlass);
    ComboBox->Items().Clear();
    std::vector<std::string> names;
    // In custom mode the radio group is hidden, so the quick way is taken whatever its index,
    // unless debug mode is on.
    const bool quick = RadioGroupBrowsMode->ItemIndex() == 0 || (CustomMode && !DebugMode);
    if (quick) {
        if (MediainfoServer()) MediainfoServer()->ListComputers(names);
    } else {
        RVNetEnum network;
        network.Enumerate(1);
        for (int i = 0; i < network.Count(); ++i) {
            const RVNetEnumItem* item = network.Item(i);
            if (item->DisplayType != 2) continue;
            // Names are stored without the leading backslashes, so "\\STUDIO" becomes "STUDIO" and
            // can be compared with ComputerOf and with this computer's name.
            const char* name = item->RemoteName;
            names.push_back(std::strncmp(name, "\\\\", 2) == 0 ? name + 2 : name);
        }
        // A network search that finds nothing still offers this computer, so a local folder can be
        // chosen.
        if (names.empty()) names.push_back(RVGetComputerName());
    }
    for (const std::string& name : names) ComboBox->Items().Add(name);
    // Remembers the mode this search was made with; the destructor compares it with the selection.
    BrowseMode = RadioGroupBrowsMode->ItemIndex();
    return ComboBox->Items().Count() > 0;
}

void TFormNetConfig::ButtonRefreshClick(vcl::TObject*)
{
    if (SearchComputers()) ComboBox->SetItemIndex(0);
}

bool TFormNetConfig::ChosenIsThisComputer() const
{
    return SameName(ComboBox->Text(), RVGetComputerName());
}

void TFormNetConfig::ComboBoxChange(vcl::TObject*)
{
    RVSetCursor hourglass(vcl::crHourGlass);
    const std::string computer = ComboBox->Text();
    if (!ChosenIsThisComputer()) {
        // The connection is tried without a password first, because the shares are looked at
        // further down. Errors other than a refused access do not stop the search for a folder.
        DWORD error = RvNetAddConnection(computer.c_str(), nullptr, nullptr) ? 0 : RvNetConnectionResult();
        if (error == platform::ERROR_ACCESS_DENIED && DebugMode) {
            std::string password;
            if (vcl::InputQuery("Connect", "Password for \\\\" + computer, password)) {
                error = RvNetAddConnection(computer.c_str(), nullptr, password.c_str()) ? 0 : RvNetConnectionResult();
                if (error) RVDebugMessageF("Result=%d", static_cast<int>(error));
            }
        }
        // Tests the error again because the password try may have replaced it: after a good
        // password it is 0 and the method goes on. If access is still refused, the field is
        // emptied so the folder of the previous computer does not stay.
        if (error == platform::ERROR_ACCESS_DENIED) {
            if (CustomMode) ErrorBoxF(LangText(126), computer.c_str());
            EditMediainfo->SetText("");
            return;
        }
    }
    std::string folder;
    if (MediainfoServer()) MediainfoServer()->GetMediaInfoPath(computer, folder);
    // A computer whose server does not answer still shows its media information
    // folder through its shares.
    if (folder.empty() && !ChosenIsThisComputer()) folder = SharedMediaFolder(computer);
    if (folder.empty() && ChosenIsThisComputer()) folder = DefaultFolder();
    EditMediainfo->SetText(folder);
}

void TFormNetConfig::ButtonReferenceClick(vcl::TObject*)
{
    const bool here = ChosenIsThisComputer();
    RVBrowseFolder browse(this);
    browse.Caption.Assign(LangText(864));
    browse.Title.Assign(LangText(865));
    browse.Flags = RVBrowseFolder::BIF_RETURNONLYFSDIRS | RVBrowseFolder::BIF_STATUSTEXT;
    browse.Root = RVBrowseFolder::CSIDL_DESKTOP;
    // An empty field opens the browser at the chosen computer, otherwise at the folder already
    // entered.
    const std::string start = EditMediainfo->Text().empty() ? "\\\\" + ComboBox->Text() : EditMediainfo->Text();
    browse.Folder.Assign(start.c_str());
    // The rule differs by computer: here any writable folder will do, since a new one can be made
    // inside it, while elsewhere the folder must already hold media information.
    browse.SelectionCheck = [here](const char* path) {
        return here ? IsWritableFolder(path) : IsMediaInfoFolder(path);
    };
    if (!browse.Execute(this)) return;
    std::string folder = browse.Folder.CStr();
    // Checked on the folder that was picked, before the usual name is added, because the joined
    // folder may not exist yet. "D:\Data" that holds no media information becomes a subfolder of
    // itself in the next step.
    const bool writable = IsWritableFolder(folder.c_str());
    if (here && !IsMediaInfoFolder(folder)) folder = Join(folder, LangText(1160));
    EditMediainfo->SetText(folder);
    ButtonOk->SetEnabled(writable);
}

void TFormNetConfig::ButtonOkClick(vcl::TObject*)
{
    // An emptied field deletes the setting, so the next form shows the default text again. An
    // untouched field changes nothing.
    if (EditMediainfoWeb->Modified()) {
        if (!EditMediainfoWeb->Text().empty()) WriteSettingString("MediaInfoWeb", EditMediainfoWeb->Text());
        else if (auto key = OpenSettingsKey(false)) key->DeleteValue("MediaInfoWeb");
    }
    std::string folder = EditMediainfo->Text();
    if (IsMediaInfoFolder(folder)) {
        // A failed store has shown its own message; returning without a modal result keeps the
        // dialog open for another try. The call may also change folder to its network form.
        if (!StoreExistingFolder(folder)) return;
    } else if (!folder.empty() && !IsLocalFolder(folder)) {
        // Another computer's share is only ever read: a folder there that holds no
        // catalogue is not made into one.
        MsgBox(platform::MB_OK | platform::MB_ICONERROR, LangText(1003));
        return;
    } else if (!folder.empty()) {
        // A new folder is the folder in use from now on, as a chosen one is: it is
        // stored the same way, so that the service and other computers' questions
        // are not answered with the folder used before.
        if (!MakeNewFolder(folder) || !StoreExistingFolder(folder)) return;
    }
    // An empty folder on this computer withdraws the local folder from both places, the user's
    // settings and the machine-wide copy. The stored MediaInfoPath is left as it is.
    if (ChosenIsThisComputer() && folder.empty()) {
        WriteSettingString("LocalMediaInformation", "");
        WriteMachineCopy("LocalMediaInformation", "");
    }
    // The folder is tested again because the steps above may have rewritten or created it. The
    // dialog closes with OK only from here.
    if (folder.empty() || IsMediaInfoFolder(folder)) {
        EditMediainfo->SetText(folder);
        SetModalResult(vcl::mrOk);
        return;
    }
    MsgBox(platform::MB_OK | platform::MB_ICONERROR, LangText(1003));
}

// Changes the caller's path to its network form where there is one and then stores it. A path that
// is not on a local drive is stored as given. False means that an error box was shown and nothing
// was stored.
bool TFormNetConfig::StoreExistingFolder(std::string& folder)
{
    if (RVIsLocalDrivePath(folder.c_str())) {
        if (CustomMode) {
            // The share call's result is not looked at; the loop asks again whether the folder now
            // has a network form. If NETMEDIA0 does not bring one, the next round tries NETMEDIA1,
            // until NetMediaShares names have been tried.
            for (int n = 0; NetworkFormOf(folder).empty(); ++n) {
                if (n >= NetMediaShares) {
                    ErrorBox(LangText(850));
                    return false;
                }
                const std::string name = "NETMEDIA" + std::to_string(n);
                RvNetShareAdd(name.c_str(), folder.c_str(), LangText(823), kFullAccess);
            }
        }
        // Outside custom mode no share is made, but one that already covers the folder is still
        // used.
        const std::string network = NetworkFormOf(folder);
        if (!network.empty()) folder = network;
    }
    StoreFolder(folder);
    return true;
}

void TFormNetConfig::StoreFolder(const std::string& folder)
{
    WriteSettingString("MediaInfoPath", folder);
    WriteMachineCopy("MediaInfoPath", folder);
    // A folder of another computer changes just the path in use. The local entry keeps its value,
    // since it tells which folder this computer offers.
    if (!IsLocalFolder(folder)) return;
    WriteSettingString("LocalMediaInformation", folder);
    WriteMachineCopy("LocalMediaInformation", folder);
}

bool TFormNetConfig::MakeNewFolder(std::string& folder)
{
    // An existing folder gets a subfolder with the usual name, while a path that does not exist is
    // made as typed. So a missing "D:\Data\Info" is created itself and its name is "Info".
    const bool typedExists = RVIsDirectory(folder.c_str());
    const std::string name = typedExists ? std::string(LangText(1160)) : LastComponent(folder);
    const std::string made = typedExists ? Join(folder, name) : folder;
    // Set only when this call makes the folder, so a failed share removes nothing that was there
    // before.
    bool createdHere = false;
    if (!RVIsDirectory(made.c_str())) {
        if (!MakeMediaFolder(made)) {
            ErrorBox(LangTextF(902, made.c_str()));
            return false;
        }
        createdHere = true;
    }
    folder = made;
    if (RVIsLocalDrivePath(made.c_str()) && CustomMode) {
        // The share name is cut to twelve characters: "MediaInformation" is shared as
        // "MediaInforma". The folder on disk keeps its full name.
        const std::string share = name.substr(0, kMaxShareName);
        if (!RvNetShareAdd(share.c_str(), made.c_str(), LangText(823), kFullAccess)) {
            const DWORD error = RvNetShareResult();
            // RvNetShareResult is read right after the failed call. Code 2116 is reported with the
            // folder, 2118 with the share name, and other codes with their number.
            if (error == 2116) ErrorBox(LangTextF(928, made.c_str()));
            else if (error == 2118) ErrorBox(LangTextF(926, share.c_str()));
            else ErrorBox(LangTextF(929, static_cast<int>(error)));
            if (createdHere) RemoveMediaFolder(made);
            return false;
        }
        folder = std::string("\\\\") + RVGetComputerName() + "\\" + share;
    }
    // The catalogue is written through the local path in made, even when folder already holds the
    // share's network path for the caller.
    if (!WriteFirstCatalogue(made, RVGetComputerName(), name, LangText(823))) {
        ErrorBox(LangTextF(902, made.c_str()));
        return false;
    }
    return true;
}

void TFormNetConfig::FormShow(vcl::TObject*)
{
    if (FormMain) FormMain->EnterTaskTray(false);
}

void TFormNetConfig::FormHide(vcl::TObject*)
{
    // The tray state is entered again only if no disc window exists; FormShow left it without that
    // condition.
    if (FormMain && !FormMountDisc) FormMain->EnterTaskTray(true);
}
