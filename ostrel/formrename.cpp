/*
 * Finds names that the chosen file system accepts, in one of two modes. With Entries set, Execute
 * walks the list: ProposeName fits each source's name to the rules, numbers it if it clashes, and
 * the user confirms or edits the result. Without Entries, it edits the disc name of Item directly.
 * FileSystem picks the rules and is copied to CurrentFileSystem ahead of the name checks.
 * ProposeName also leaves Location, Proposal and SystemShortName for the OK handler, so it has to
 * run before an entry is shown. Counter runs on from entry to entry.
 */
#include "ostrel/formrename.h"

#include "forms/formstack2.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/utility.h"
#include "disc/ditem.h"
#include "disc/fixedtext.h"
#include "ostrel/formmain.h"
#include "ostrel/sourcefiles.h"
#include "ostrel/unitdata.h"
#include "platform/codepage.h"
#include "rvl/gui/rvwin.h"

#include "rvl/rvpathtext.h"

#include <QBoxLayout>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Lower-case letters are not kept; ProposeName gets here with a short name or an upper-cased one.
bool IsIsoKeptChar(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// n counts bytes, and MbcsCutLength picks the end so that a multi-byte character is not cut in
// half.
std::string CutBytes(const std::string& text, std::size_t n)
{
    return text.substr(0, platform::MbcsCutLength(text, n));
}

// Gives C:\Data for C:\Data\A.TXT, and an empty string for a path without a backslash.
std::string FolderOf(const char* path)
{
    const char* slash = std::strrchr(path, '\\');
    return slash ? std::string(path, std::size_t(slash - path)) : std::string();
}

} // namespace

TFormRename::TFormRename(QWidget* owner) : TForm(owner)
{
    setObjectName("FormRename");
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    auto* column = new QVBoxLayout(ClientArea());
    PanelFileSystemError = new TPanel(this, "PanelFileSystemError");
    auto* error = new QGridLayout(PanelFileSystemError);
    LabelFileSystemErrorTitle = new TLabel(PanelFileSystemError, "LabelFileSystemErrorTitle");
    LabelFileSystemTtl = new TLabel(PanelFileSystemError, "LabelFileSystemTtl");
    LabelFileSystem = new TLabel(PanelFileSystemError, "LabelFileSystem");
    LabelLocationTtl = new TLabel(PanelFileSystemError, "LabelLocationTtl");
    LabelLocation = new TLabel(PanelFileSystemError, "LabelLocation");
    LabelFileNameTtl = new TLabel(PanelFileSystemError, "LabelFileNameTtl");
    LabelFileName = new TLabel(PanelFileSystemError, "LabelFileName");
    error->addWidget(LabelFileSystemErrorTitle, 0, 0, 1, 2);
    error->addWidget(LabelFileSystemTtl, 1, 0);
    error->addWidget(LabelFileSystem, 1, 1);
    error->addWidget(LabelLocationTtl, 2, 0);
    error->addWidget(LabelLocation, 2, 1);
    error->addWidget(LabelFileNameTtl, 3, 0);
    error->addWidget(LabelFileName, 3, 1);
    PanelRename = new TPanel(this, "PanelRename");
    auto* rename = new QGridLayout(PanelRename);
    LabelRenameTitle = new TLabel(PanelRename, "LabelRenameTitle");
    LabelOrgNameTtl = new TLabel(PanelRename, "LabelOrgNameTtl");
    PanelOrgName = new TPanel(PanelRename, "PanelOrgName");
    rename->addWidget(LabelRenameTitle, 0, 0, 1, 2);
    rename->addWidget(LabelOrgNameTtl, 1, 0);
    rename->addWidget(PanelOrgName, 1, 1);
    LabelAltNameTtl = new TLabel(this, "LabelAltNameTtl");
    EditAltName = new TEdit(this, "EditAltName");
    CheckBoxAutoRename = new TCheckBox(this, "CheckBoxAutoRename");
    ButtonOk = new TButton(this, "ButtonOk");
    ButtonOk->SetDefault(true);
    // OK has no modal result of its own, unlike Cancel: the handler sets it once the name has
    // passed the checks, and until then the dialog stays open.
    ButtonOk->OnClick = Bind(this, &TFormRename::ButtonOkClick);
    ButtonCancel = new TButton(this, "ButtonCancel");
    ButtonCancel->SetCancel(true);
    ButtonCancel->SetModalResult(mrCancel);
    column->addWidget(PanelFileSystemError);
    column->addWidget(PanelRename);
    column->addWidget(LabelAltNameTtl);
    column->addWidget(EditAltName);
    column->addWidget(CheckBoxAutoRename);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    column->addLayout(buttons);
    if (FormMain)
        setFont(FormMain->font());
    SetCaption(Application ? Application->Title() : "");
    ButtonOk->SetCaption(LangText(56));
    ButtonCancel->SetCaption(LangText(41));
    LabelFileSystemTtl->SetCaption(LangText(983));
    LabelLocationTtl->SetCaption(LangText(988));
    LabelFileNameTtl->SetCaption(LangText(989));
    LabelOrgNameTtl->SetCaption(LangText(982));
    LabelAltNameTtl->SetCaption(LangText(990));
    CheckBoxAutoRename->SetCaption(LangText(992));
    // Outside custom mode the box is hidden.
    CheckBoxAutoRename->SetVisible(CustomMode);
    EditAltName->SetText(LangText(152));
}

TFormRename::~TFormRename() = default;

// Changes the global CurrentFileSystem although it is const. IsFile must already describe the
// source being checked, as it selects the file or the folder rules.
bool TFormRename::IsValidName(const char* name) const
{
    CurrentFileSystem = std::uint8_t(FileSystem);
    return IsFile ? IsValidFileName(name) : IsValidDirectoryName(name);
}

// Relies on Location, which ProposeName sets. With C:\Data\long.txt there, A.TXT becomes
// C:\Data\A.TXT.
std::string TFormRename::Sibling(const std::string& name) const
{
    const std::string folder = FolderOf(Location);
    return folder.empty() ? name : folder + "\\" + name;
}

// A name is taken if an entry from the same source folder already has it as its new name, compared
// without regard to case, or if PathExistsAny finds the path. Entries not yet named have an empty
// AltName and so match nothing.
bool TFormRename::NameClashes(const char* path)
{
    const char* name = FileNamePart(path);
    const std::string folder = FolderOf(path);
    if (Entries) {
        for (int i = 0; i < Entries->Count(); ++i) {
            const ALTNAME* other = Entries->Item(i);
            if (strcasecmp(other->AltName, name) == 0 && strcasecmp(FolderOf(other->SourcePath).c_str(), folder.c_str()) == 0)
                return true;
        }
    }
    return PathExistsAny(path);
}

// Puts ~ and Counter between base and extension: Report and .txt with Counter 0 give Report~0.txt.
// Returns false, with Proposal untouched, once Counter passes 9999.
bool TFormRename::NumberedJoliet(const std::string& base, const std::string& extension)
{
    std::string name = base + extension;
    while (true) {
        if (!extension.empty()) {
            const std::size_t dot = name.rfind('.');
            if (dot != std::string::npos)
                name.erase(dot);
        }
        std::string tried;
        // Shortens the base byte by byte until the name with its suffix is valid, so the number
        // and the extension survive whole. At n == 0 the loop ends whatever the check says.
        for (std::size_t n = name.size();; --n) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, "~%d%s", Counter, extension.c_str());
            tried = CutBytes(name, n) + suffix;
            if (IsValidFileName(tried.c_str()) || n == 0)
                break;
        }
        if (!NameClashes(Sibling(tried).c_str())) {
            SetFixedText(Proposal, tried);
            return true;
        }
        if (++Counter > 9999)
            return false;
        name = tried;
    }
}

// Drops the old name and keeps only the extension: Counter 12 gives FILE0012.TXT for a file and
// DIR00012 for a folder, 8 characters before the extension either way. Counter stays at the number
// used, and the next call steps past it if that name is taken by then.
bool TFormRename::NumberedShort(const std::string& extension)
{
    for (;; ++Counter) {
        if (Counter > 9999)
            return false;
        char name[64];
        std::snprintf(name, sizeof name, IsFile ? "FILE%04d%s" : "DIR%05d%s", Counter, extension.c_str());
        if (!NameClashes(Sibling(name).c_str())) {
            SetFixedText(Proposal, name);
            return true;
        }
    }
}

// Leaves the result in Proposal. AltName is filled only when a short-name system accepts the
// source's own name as it is; RunEntries takes that as a sign that there is nothing to ask.
// Returns false when the numbers run out.
bool TFormRename::ProposeName(ALTNAME* entry)
{
    CurrentFileSystem = std::uint8_t(FileSystem);
    SetFixedText(Location, entry->SourcePath);
    std::string name = FileNamePart(entry->SourcePath);
    SystemShortName = false;
    // These two systems start from the source's short name, or from its upper-cased name if it has
    // none; the others start from the name as it stands.
    const bool shortNames = FileSystem == 1 || FileSystem == 2;
    if (shortNames) {
        SourceEntry found;
        if (!FindSource(entry->SourcePath, found))
            name.clear();
        else
            name = !found.shortName.empty() ? found.shortName : rvpathtext::UpperCase(found.name);
        // As long as the short name stays unaltered, its path can lead to the source itself, so
        // finding it is no clash. Every change below clears the flag and brings the clash test
        // back.
        SystemShortName = true;
    }
    if (FileSystem == 1) {
        // Steps by whole characters. Multi-byte ones pass unchanged, and a single byte that is not
        // kept becomes an underscore: AB-C.TXT turns into AB_C.TXT.
        for (std::size_t i = 0; i < name.size();) {
            const int length = platform::CharLength(name.c_str() + i);
            if (length == 1 && !IsIsoKeptChar(static_cast<unsigned char>(name[i]))) {
                name[i] = '_';
                SystemShortName = false;
            }
            i += std::size_t(length);
        }
        const std::size_t dot = name.rfind('.');
        if (!IsFile && dot != std::string::npos) {
            // A folder name loses its last dot here. ABCDE.FGH, 9 bytes long, closes up to the 8
            // of ABCDEFGH; ABCDEFGH.IJK is cut to ABCDEFGH; the shorter AB.C becomes AB_C.
            if (name.size() == 9)
                name.erase(dot, 1);
            else if (name.size() > 9)
                name.erase(dot);
            else
                name[dot] = '_';
            SystemShortName = false;
        }
    }
    std::string base = name, extension;
    // An ending counts as an extension only up to 4 bytes with its dot: .jpg is split off, .jpeg
    // stays in the base.
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && name.size() - dot <= 4) {
        extension = name.substr(dot);
        base = name.substr(0, dot);
    }
    if (!shortNames) {
        std::size_t n = base.size();
        // Bytes come off the end of the base, so the extension is kept while the name shrinks to a
        // valid length.
        while (n > 0 && !IsValidFileName((CutBytes(base, n) + extension).c_str()))
            --n;
        const std::string proposal = CutBytes(base, n) + extension;
        SetFixedText(Proposal, proposal);
        if (!NameClashes(Sibling(proposal).c_str()))
            return true;
        return NumberedJoliet(CutBytes(base, n), extension);
    }
    name = base + extension;
    if (IsValidName(name.c_str())) {
        SetFixedText(Proposal, name);
        if (strcasecmp(name.c_str(), FileNamePart(entry->SourcePath)) == 0) {
            SetFixedText(entry->AltName, name);
            return true;
        }
        if (SystemShortName || !NameClashes(Sibling(name).c_str()))
            return true;
    }
    // Reached when the short name is invalid, or when it was altered and now clashes.
    return NumberedShort(extension);
}

// Entries wins if both are set; without it Item must not be null, since RunRename uses it
// unchecked.
bool TFormRename::Execute()
{
    CurrentFileSystem = std::uint8_t(FileSystem);
    return Entries ? RunEntries() : RunRename();
}

// Stops with false at the first cancelled entry; the names given before it stay in the list.
bool TFormRename::RunEntries()
{
    PanelFileSystemError->Show();
    PanelRename->Hide();
    SetCaption(LangText(978));
    LabelFileSystemErrorTitle->SetCaption(LangText(979));
    const int system = FileSystem == 1 ? 984 : FileSystem == 2 ? 985 : FileSystem == 20 ? 987 : 986;
    LabelFileSystem->SetCaption(LangText(system));
    SetModalResult(mrNone);
    for (int i = 0; i < Entries->Count(); ++i) {
        ALTNAME* entry = Entries->Item(i);
        // The pair's item is the project item it lies under, not the entry itself.
        SourceEntry found;
        // What is found on the disk decides between file and folder; the entry's own answer serves
        // only when the source cannot be found.
        IsFile = FindSource(entry->SourcePath, found) ? !found.folder : entry->IsFile();
        RVSetMinimizedPath(LabelLocation, entry->SourcePath);
        LabelFileName->SetCaption(FileNamePart(entry->SourcePath));
        ProposeName(entry);
        if (entry->AltName[0])
            continue;
        EditAltName->SetText(Proposal);
        EditAltName->SelectAll();
        // Starts as OK, so that with the automatic box ticked the proposal is taken without a
        // dialog. The box is read for each entry, so ticking it on one covers the rest.
        int result = mrOk;
        if (!CheckBoxAutoRename->Checked()) {
            SetModalResult(mrNone);
            result = ShowModalStacked(this);
        }
        if (result != mrOk)
            return false;
        SetFixedText(entry->AltName, EditAltName->Text());
        // Item may be a folder that contains the source, and such an item must keep its disc name;
        // it is renamed only if its path is the source's own.
        if (entry->Item && strcasecmp(entry->SourcePath, entry->Item->SourcePath) == 0)
            SetFixedText(entry->Item->DiscName, EditAltName->Text());
    }
    return true;
}

// The OK handler writes into Item before it checks the name, so a cancel has to undo what a
// refused try left there.
bool TFormRename::RunRename()
{
    PanelFileSystemError->Hide();
    PanelRename->Show();
    SetCaption(LangText(980));
    LabelRenameTitle->SetCaption(LangText(981));
    IsFile = Item->IsFile();
    PanelOrgName->SetCaption(FileNamePart(Item->SourcePath));
    // A cancelled edit leaves the name it found, not the refused text.
    const std::string before = FileNamePart(Item->DiscName);
    EditAltName->SetText(Item->DiscName);
    EditAltName->SelectAll();
    SetModalResult(mrNone);
    const int result = ShowModalStacked(this);
    if (result == mrOk) {
        // Copied to a string first, because FileNamePart points into the very buffer being
        // written.
        SetFixedText(Item->DiscName, std::string(FileNamePart(Item->DiscName)));
        return true;
    }
    SetFixedText(Item->DiscName, before);
    Item->ShortName[0] = '\0';
    return result == mrNone;
}

void TFormRename::ButtonOkClick(TObject*)
{
    const std::string text = EditAltName->Text();
    // List mode: a refused name sets no modal result, so the dialog stays open. RunEntries copies
    // the accepted text into the entry.
    if (!Item) {
        const std::string path = Sibling(text);
        if ((SystemShortName || !NameClashes(path.c_str())) && IsValidName(text.c_str()))
            SetModalResult(mrOk);
        else
            ErrorBox(LangText(993));
        return;
    }
    // A bar separates a long name from a short one: Long name.txt|LONG.TXT fills both fields.
    // Without a bar the whole text is the disc name and the short name is emptied.
    const std::size_t bar = text.find('|');
    const std::string name = text.substr(0, bar);
    // Both parts are cut to their fields, never past them.
    SetFixedText(Item->DiscName, CutBytes(name, sizeof Item->DiscName - 1));
    SetFixedText(Item->ShortName, bar == std::string::npos ? std::string() : CutBytes(text.substr(bar + 1), sizeof Item->ShortName - 1));
    // Both checks look at the item itself, which is why the new name is stored before them.
    if (!IsValidName(Item->DiscName)) {
        ErrorBox(LangText(993));
    } else if (UnitData && UnitData->IsDuplicate(Item)) {
        ErrorBox(LangText(991));
    } else {
        SetModalResult(mrOk);
        return;
    }
    // Reached only after a refusal, to put the user back in the name field.
    EditAltName->SetFocus();
}
