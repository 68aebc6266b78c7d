/*
 * Runs the user's side of exporting a disc to an archive and of importing one, while the archive
 * work itself is done by ExportDiscWhole and the free ImportArchive. An export asks for a file,
 * fixes its extension, checks that the place may be written, runs the archiver and reports the
 * result. An import reads the archive's trailer first, because its name and size decide where the
 * disc can go, then settles folder and name in ChooseDestination before unpacking. Paths stay in
 * Windows form for dialogs and settings and are turned into host form by HostOf just for file
 * work.
 */
#include "mirel/exportdisc.h"

#include "common/langtext.h"
#include "common/msgbox.h"
#include "common/rvlog2.h"
#include "common/settings.h"
#include "forms/discplace.h"
#include "mirel/helpers.h"
#include "mirel/onrack.h"
#include "platform/hostfs.h"
#include "platform/userpath.h"
#include "platform/vcl/application.h"
#include "platform/vcl/classes.h"
#include "platform/vcl/dialogs.h"
#include "rvl/gui/rvwin.h"
#include "rvl/rvnetwork.h"
#include "rvl/rvpath.h"
#include "rvl/rvsys.h"
#include "virtual/export.h"
#include "virtual/quarns.h"
#include "virtual/vd_paths.h"

#include <utility>

namespace {

// An empty result means the path has no host form; callers test for it before they touch a file.
std::string HostOf(const std::string& win)
{
    std::string host;
    return vdpaths::HostForm(win, host) ? host : std::string();
}

std::string WinJoin(std::string folder, const std::string& name)
{
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    return folder + name;
}

std::string WinParent(const std::string& path)
{
    const std::size_t cut = path.find_last_of('\\');
    // A cut at index 2 is the backslash after a drive letter, which must stay: "C:\disc" gives
    // "C:\", while "C:\a\disc" gives "C:\a".
    return cut == std::string::npos ? std::string() : path.substr(0, cut == 2 ? 3 : cut);
}

// The archive is known by its extension, whatever the user typed: one typed in
// either case is kept, another is replaced.
std::string WithExportExtension(const std::string& path)
{
    const std::string name = vdpaths::LastComponent(path);
    if (vdpaths::SameIgnoringCase(vdpaths::Extension(name), EXPORT_EXTENSION))
        return path;
    // The dot is looked for in the last component, so one in a folder name does not count. For
    // "D:\x\disc.iso" the name has 8 characters with the dot at 4, so 4 are cut from the end of
    // the path before the new extension is added.
    const std::size_t dot = name.find_last_of('.');
    const std::string base = dot == std::string::npos ? path : path.substr(0, path.size() - (name.size() - dot));
    return base + "." + EXPORT_EXTENSION;
}

bool HasRoomFor(const std::string& folder, std::int64_t bytes)
{
    // A negative size counts as 0, since cast to unsigned it would be huge and no folder would
    // have room. The free space must be greater than the size, not equal to it.
    return RVGetDiskFreeBytes(folder.c_str()) > static_cast<std::uint64_t>(bytes < 0 ? 0 : bytes);
}

// Why the archive was not made; the earlier one, if any, is still there.
std::string ExportFailureText(ExportStatus status, const std::string& shown, const ArchiverRun& run,
                              platform::DWORD error)
{
    switch (status) {
    case EXPORT_NO_SPACE: return LangTextF(1700, shown.c_str());
    case EXPORT_NO_TRAILER: return LangTextF(1702, shown.c_str());
    case EXPORT_NOT_PLACED: return LangTextF(1703, shown.c_str(), platform::ErrorText(error).c_str());
    // A status without a text of its own is reported with the archiver's result number.
    default: return LangTextF(1701, shown.c_str(), run.Result);
    }
}

// The folder, its free space and the size the disc needs, so that the user knows how
// much room to look for.
const char* NoRoomText(const std::string& folder, std::int64_t bytes)
{
    return LangTextF(1820, platform::WinPathForUser(folder).c_str(),
                     Megabytes(static_cast<std::int64_t>(RVGetDiskFreeBytes(folder.c_str()))), Megabytes(bytes));
}

void LogArchiverRun(const char* what, const ArchiverRun& run)
{
    if (TheLog)
        TheLog->Print("##### %s process result message.\n%s", what, run.Output.c_str());
}

} // namespace

// The disc list is kept as a bare pointer and read later in NameClash, so it must outlive the
// form. It may be null, and then names are not checked against it.
TFormExportDisc::TFormExportDisc(vcl::TForm* owner, const RVQuarns* discs, std::string discFolder, bool tellImported)
    : TForm(owner), discs_(discs), discFolder_(std::move(discFolder)), tellImported_(tellImported)
{
    SetName("FormExportDisc");
    DoCreate();
}

TFormExportDisc::~TFormExportDisc() { DoDestroy(); }

bool TFormExportDisc::ExportDisc(RVQuarn& disc)
{
    if (!DiscNotBeingWritten(disc))
        return false;
    const std::string folder = RememberedFolder("ExportDirectory", discFolder_);
    vcl::TSaveDialog save;
    save.Title = LangText(1090);
    save.Filter = LangText(1091);
    save.DefaultExt = EXPORT_EXTENSION;
    save.Options |= vcl::ofOverwritePrompt;
    save.InitialDir = folder;
    save.FileName = WinJoin(folder, disc.DiscName() + "." + EXPORT_EXTENSION);
    if (!save.Execute())
        return false;
    // The folder is remembered as soon as the dialog is accepted, even if the export fails
    // afterwards.
    WriteSettingString("ExportDirectory", WinParent(save.FileName));
    // Only the file that is written is replaced, never the one of another kind the
    // user may have picked.
    const std::string archive = WithExportExtension(save.FileName);
    const std::string host = HostOf(archive);
    if (host.empty() || !MayWriteOutsideDiscs(host))
        return false;
    ArchiverRun run;
    ExportStatus status;
    {
        // The inner scope ends the hourglass before a message box can open. The Ctrl key is read
        // at the moment the export starts, after the save dialog has closed.
        RVSetCursor hourglass(vcl::crHourGlass);
        status = ExportDiscWhole(disc, host, RVIsKeyDown(vcl::VK_CONTROL), run);
    }
    const platform::DWORD error = platform::GetLastError();
    LogArchiverRun("Export", run);
    // A host file is named as the user knows it, not through the drive letter.
    const std::string shown = platform::WinPathForUser(archive);
    if (status != EXPORT_DONE) {
        ErrorBox(ExportFailureText(status, shown, run, error).c_str());
        return false;
    }
    InfoBox(LangTextF(1092, shown.c_str()));
    return true;
}

bool TFormExportDisc::ImportArchive(const std::string& archive, std::string& folder)
{
    // Takes the proposed parent out and empties folder in one step, so that each failing return
    // below leaves it empty as the header promises.
    std::string parent = std::exchange(folder, std::string());
    const std::string host = HostOf(archive);
    ExportTrailer trailer;
    // The name comes from outside: only a plain folder name is taken.
    if (host.empty() || !ReadExportTrailer(host, &trailer) || !vdpaths::IsPlainName(trailer.Name)) {
        ErrorBox(LangText(1110));
        return false;
    }
    std::string name = trailer.Name;
    // The trailer's name is just the first proposal; name and parent may both come back changed,
    // so the write check runs after the choice.
    if (!ChooseDestination(trailer.RealBytes, parent, name) || !MayWriteOutsideDiscs(HostOf(parent) + "/" + name))
        return false;
    ArchiverRun run;
    std::string made;
    ExportStatus status;
    {
        RVSetCursor hourglass(vcl::crHourGlass);
        // The leading :: picks the free function; without it the name would mean this method.
        status = ::ImportArchive(host, HostOf(parent), name, made, run);
    }
    LogArchiverRun("Import", run);
    if (status != EXPORT_DONE)
        return false;
    folder = vdpaths::WinForm(made);
    if (tellImported_)
        InfoBox(LangTextF(1105, name.c_str()));
    // A temporary archive is removed after a successful import only, so a failed one leaves it in
    // place.
    if (IsReceivedTemporaryArchive(host))
        platform::hostfs::RemoveFile(host);
    return !folder.empty();
}

bool TFormExportDisc::ChooseDestination(std::int64_t realBytes, std::string& parent, std::string& name)
{
    // A proposed folder that exists and has room is taken without a dialog, and FreeImportName
    // picks the name to use there. Otherwise the user browses for a folder and the archive's name
    // is kept for the checks below.
    if (!parent.empty() && RVIsDirectory(parent.c_str()) && HasRoomFor(parent, realBytes))
        name = FreeImportName(HostOf(parent), name, discs_);
    else if (!BrowseParent(realBytes, parent))
        return false;
    // Runs until folder and name both pass or the user cancels. Room is checked first, and a name
    // clash is looked for only when there is room, so one message is shown per round.
    for (;;) {
        const bool room = HasRoomFor(parent, realBytes);
        const std::string clash = room ? NameClash(parent, name) : std::string();
        if (room && clash.empty())
            return true;
        ErrorBox(room ? clash.c_str() : NoRoomText(parent, realBytes));
        TFormOnRack rack(this);
        rack.EditDirectory->SetText(parent);
        if (!rack.Execute(name))
            return false;
        const std::string given = rack.EditDirectory->Text();
        // The result is ignored because it is also false for a folder that already exists. The
        // directory test after it decides; if the folder could not be made, the earlier parent
        // stays for the next round.
        CreateFolderTree(given);
        if (RVIsDirectory(given.c_str()))
            parent = given;
    }
}

bool TFormExportDisc::BrowseParent(std::int64_t realBytes, std::string& parent)
{
    // Whatever parent held is replaced by the remembered folder. Each folder chosen in the loop is
    // remembered too, even one that turns out too full, and the next dialog opens there.
    parent = RememberedFolder("ImportDirectory", discFolder_);
    for (;;) {
        RVBrowseFolder browse(this);
        browse.Caption = LangText(1098);
        browse.Title = LangText(1099);
        browse.Flags = RVBrowseFolder::BIF_RETURNONLYFSDIRS;
        browse.Folder = parent.c_str();
        if (!browse.Execute())
            return false;
        parent = browse.Folder.CStr();
        WriteSettingString("ImportDirectory", parent);
        if (HasRoomFor(parent, realBytes))
            return true;
        ErrorBox(NoRoomText(parent, realBytes));
    }
}

// What keeps the name from being taken in parent, said for the user; empty when free.
std::string TFormExportDisc::NameClash(const std::string& parent, const std::string& name) const
{
    // The checks go from cheap to costly: the form of the name, the disc list, then the disk. The
    // first one also keeps a name that is not plain from being joined to the parent path.
    if (!vdpaths::IsPlainName(name))
        return LangText(1111);
    if (discs_ && discs_->FindByPath(name, ""))
        return LangTextF(1593, name.c_str());
    platform::hostfs::EntryInfo info;
    const std::string folder = WinJoin(parent, name);
    const std::string host = HostOf(folder);
    if (host.empty())
        return LangText(1111);
    // Finding an entry of that name is enough for a clash, whether it is a folder or not.
    return platform::hostfs::GetLinkInfo(host, info) ? LangTextF(1594, platform::WinPathForUser(folder).c_str())
                                                     : std::string();
}
