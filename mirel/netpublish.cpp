/*
 * Publishes discs in a media information catalogue, withdraws them and restores them, keeping in
 * step the catalogue entry, the disc's share name, password and limit, and the Windows shares its
 * folder is reached through. PublishDisc checks and asks first, then writes the entry under the
 * catalogue lock, while a Publication object takes its changes back on an early return. Shares
 * made, and shares opened to anonymous sessions, are recorded in the registry, so that withdrawing
 * closes only those. WithdrawMediaItem keeps what it took away in a map in memory, from which
 * RestoreMediaItem puts it back.
 */
#include "mirel/netpublish.h"

#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "mediainfo/mediainfo.h"
#include "mediainfo/misserver.h"
#include "mirel/mmdconfig.h"
#include "mirel/password.h"
#include "platform/msgbox.h"
#include "platform/shares.h"
#include "rvl/gui/rvwin.h"
#include "rvl/rvini.h"
#include "rvl/rvnetwork.h"
#include "rvl/rvpath.h"
#include "rvl/rvregistry.h"
#include "virtual/Vdcls.h"
#include "virtual/quarns.h"
#include "virtual/vd_paths.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Discs are shared read-only, while a media information folder gets full access, since other
// computers publish their entries in it.
constexpr int kReadOnly = 1;
constexpr int kFullAccess = 2;
// Longer share names are cut to this length before sharing. The numbered forms fit uncut: the
// longest, MEDIAINFO255, has exactly 12 characters.
constexpr int kMaxShareName = 12;
constexpr int kNumberedShares = 256;
constexpr const char* kLanmanKey = "System\\CurrentControlSet\\Services\\LanmanServer\\Parameters";
// The Windows server's list of shares that sessions without a user name may reach.
constexpr const char* kNullSessionShares = "NullSessionShares";
// Two separate records, because publishing may open a share to anonymous sessions that it did not
// make.
constexpr const char* kOpenedShares = "AnonymousShares";
constexpr const char* kMadeShares = "PublishedShares";

bool SameName(const std::string& a, const std::string& b)
{
    // std::tolower is undefined for a negative char, hence the casts for letters beyond ASCII.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A disc this computer reaches as a file keeps a host folder; shares and messages
// speak the Windows form.
std::string WinFormOf(const std::string& path)
{
    return vdpaths::IsHostForm(path) ? vdpaths::WinForm(path) : path;
}

std::string NetworkFormOf(const std::string& path)
{
    char network[260] = {};
    return RVGetNetworkPath(path.c_str(), network) ? std::string(network) : std::string();
}

// The share a published folder is reached through, when that share is the folder
// itself; empty when the share holds more than it. Publishing opens and unpublishing
// closes only such a share.
std::string OwnShareOf(const std::string& networkFolder)
{
    RVPath path(networkFolder.c_str());
    // For \\PC\Atlas nothing follows the share, so Atlas is returned; for \\PC\Discs\Atlas the
    // share holds more than the folder and the result is empty.
    if (!path.SharePath().IsEmpty() && path.SharePath() != "\\") return {};
    return path.ShareName().CStr();
}

std::vector<std::string> ReadList(RVRegistry2& key, const char* name, bool& found)
{
    RVStrs list;
    // found tells a missing value from an empty list; both return no lines.
    found = key.ReadStrings(name, list);
    std::vector<std::string> out;
    for (int i = 0; found && i < list.Count(); ++i) out.push_back(list[i]);
    return out;
}

void WriteList(RVRegistry2& key, const char* name, const std::vector<std::string>& lines)
{
    // The whole value is replaced, so callers read the list, change it and write it back complete.
    RVStrs list;
    for (const std::string& line : lines) list.Add(line.c_str());
    key.WriteStrings(name, list);
}

bool Contains(const std::vector<std::string>& list, const std::string& name)
{
    return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return SameName(s, name); });
}

void Erase(std::vector<std::string>& list, const std::string& name)
{
    list.erase(std::remove_if(list.begin(), list.end(), [&](const std::string& s) { return SameName(s, name); }),
               list.end());
}

// mirel's own record, beside its machine-wide settings, of what publishing opened:
// the shares it made and those it opened to anonymous sessions.
void Remember(const char* record, const std::string& share)
{
    RVRegistry2 mirel(platform::HKEY_LOCAL_MACHINE, nullptr);
    if (!mirel.OpenKey(platform::HKEY_LOCAL_MACHINE, LangText(22), true)) return;
    bool found = false;
    std::vector<std::string> opened = ReadList(mirel, record, found);
    // A share is recorded once, so a single Forget is enough to clear it.
    if (Contains(opened, share)) return;
    opened.push_back(share);
    WriteList(mirel, record, opened);
}

// True when the record held the share; it no longer does.
bool Forget(const char* record, const std::string& share)
{
    RVRegistry2 mirel(platform::HKEY_LOCAL_MACHINE, nullptr);
    // An empty name stops here, which lets callers pass on the empty result of OwnShareOf without
    // a test.
    if (share.empty() || !mirel.OpenKey(platform::HKEY_LOCAL_MACHINE, LangText(22))) return false;
    bool found = false;
    std::vector<std::string> opened = ReadList(mirel, record, found);
    if (!Contains(opened, share)) return false;
    Erase(opened, share);
    WriteList(mirel, record, opened);
    return true;
}

// Adds the share to the anonymous list unless it is there. Failures pass silently:
// the system's list may be absent.
void OpenToAnonymous(const std::string& share)
{
    RVRegistry2 lanman(platform::HKEY_LOCAL_MACHINE, nullptr);
    if (share.empty() || !lanman.OpenKey(platform::HKEY_LOCAL_MACHINE, kLanmanKey)) return;
    bool found = false;
    std::vector<std::string> anonymous = ReadList(lanman, kNullSessionShares, found);
    // A share already on the list was not put there by publishing: it is not recorded, and so
    // CloseToAnonymous leaves it alone later.
    if (!found || Contains(anonymous, share)) return;
    anonymous.push_back(share);
    WriteList(lanman, kNullSessionShares, anonymous);
    Remember(kOpenedShares, share);
}

// Takes the share off the anonymous list when publishing put it there; true when it
// did.
bool CloseToAnonymous(const std::string& share)
{
    // The record decides, not the system's list: a share the user opened is not in the record and
    // keeps its place.
    if (!Forget(kOpenedShares, share)) return false;
    RVRegistry2 lanman(platform::HKEY_LOCAL_MACHINE, nullptr);
    if (!lanman.OpenKey(platform::HKEY_LOCAL_MACHINE, kLanmanKey)) return false;
    bool found = false;
    std::vector<std::string> anonymous = ReadList(lanman, kNullSessionShares, found);
    if (!found) return false;
    Erase(anonymous, share);
    WriteList(lanman, kNullSessionShares, anonymous);
    return true;
}

// Shares the folder under the first name, else under the first free numbered name;
// the name used, or empty.
std::string ShareUnderFreeName(const std::string& first, const char* numbered, const std::string& folder,
                               const std::string& remark, int access)
{
    // At most 257 names are tried: the wanted one, then numbers 0 to 255. Any failure, not only a
    // taken name, moves on to the next.
    std::vector<std::string> candidates{first};
    for (int n = 0; n < kNumberedShares; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, numbered, n);
        candidates.push_back(name);
    }
    for (const std::string& candidate : candidates) {
        const std::string share = candidate.substr(0, kMaxShareName);
        if (RvNetShareAdd(share.c_str(), folder.c_str(), remark.c_str(), access)) return share;
    }
    return {};
}

// The folder a share of this computer holds; empty when there is no such share.
std::string FolderOfShare(const std::string& name)
{
    std::vector<platform::ShareEntry> shares;
    platform::NetShareEnum("", shares);
    for (const platform::ShareEntry& share : shares)
        if (SameName(share.name, name)) return share.path;
    return {};
}

std::string WithoutTrailingSlash(std::string path)
{
    while (path.size() > 3 && path.back() == '\\') path.pop_back();
    return path;
}

// What a withdrawal took back, kept for its undo: the share it removed, whether it
// closed that share to anonymous sessions, and the disc's own settings.
struct Taken {
    std::string share, shareFolder, password, passwordHash, discShare;
    // disc says whether the disc's settings were saved at all; without it an empty password could
    // not be told from a withdrawal that found no rack disc.
    bool anonymous = false, disc = false;
};

// Puts back a password as it was: in the clear when this session knew it, else its hash.
void RestorePassword(RVQuarn& disc, const std::string& password, const std::string& hash)
{
    if (!password.empty()) disc.SetPassword(password);
    else disc.SetStoredPassword(hash);
}

std::map<std::string, Taken>& Withdrawals()
{
    // Lives in memory for as long as the process runs; after a restart an entry can still be
    // restored, but without the share and password kept here.
    static std::map<std::string, Taken> taken;
    return taken;
}

std::string WithdrawalKey(const RVMediaInfo& catalogue, const std::string& id)
{
    // A Windows path cannot contain |, so folder and id cannot run into each other. Upper case
    // makes the key independent of how the path is written: \\pc\mi with atlas gives
    // \\PC\MI|ATLAS.
    std::string key = catalogue.GetPath() + "|" + id;
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

// The rack's record of an entry this computer published.
RVQuarn* DiscOf(RVQuarns* discs, const RVMediaItem& entry)
{
    if (!discs || !entry.IsOwnItem()) return nullptr;
    // The entry may list a second path to the same disc; it is tried only when the first finds
    // nothing.
    RVQuarn* disc = discs->FindByPath(entry.Folder, "");
    if (!disc && !entry.AlternatePath.empty()) disc = discs->FindByPath(entry.AlternatePath, "");
    return disc;
}

// What a publication changed, taken back unless it is kept.
class Publication {
public:
    // Takes its copy of the settings here, so it must be made before ShareDisc or the settings
    // dialog changes the disc. It holds a reference: the disc has to outlive it.
    explicit Publication(RVQuarn& disc)
        : disc_(disc), shareName_(disc.ShareName()), password_(disc.Password()), passwordHash_(disc.PasswordHash()),
          limit_(disc.AccessLimit())
    {
    }
    // Runs on every way out of PublishDisc. A kept publication only records the share it made;
    // otherwise that share is deleted and the disc gets back its share name, password and limit.
    ~Publication()
    {
        if (kept_) {
            if (!madeShare_.empty()) Remember(kMadeShares, madeShare_);
            return;
        }
        if (!madeShare_.empty()) RvNetShareDel(madeShare_.c_str());
        disc_.SetShareName(shareName_);
        RestorePassword(disc_, password_, passwordHash_);
        disc_.SetAccessLimit(limit_);
    }
    void MadeShare(const std::string& name) { madeShare_ = name; }
    void Keep() { kept_ = true; }

private:
    RVQuarn& disc_;
    std::string shareName_, password_, passwordHash_, madeShare_;
    std::int32_t limit_;
    bool kept_ = false;
};

RVMediaItem* Refuse(RVMediaInfo& catalogue, int code)
{
    catalogue.SetLastError(code);
    return nullptr;
}

void ShowNetworkPathError(const RVQuarn& disc)
{
    const std::string header = disc.HeaderPath();
    switch (disc.LastError()) {
    case 0x2001000d: ErrorBox(LangTextF(106, header.c_str())); break;
    case 0x2001000e: ErrorBox(LangTextF(108, header.c_str())); break;
    case 0x20010013: ErrorBox(LangTextF(882, disc.DiscName().c_str())); break;
    case 0x20010014: ErrorBox(LangTextF(851, disc.DiscName().c_str(), WinFormOf(disc.Folder()).c_str())); break;
    default: ErrorBox(LangText(134)); break;
    }
}

} // namespace

bool ShareDisc(RVQuarn& disc)
{
    // The disc's earlier share name is tried first, so it stays reachable under the name others
    // may know; without one, its disc name is used. If no name can be had, the disc is left
    // unchanged.
    const std::string name = ShareUnderFreeName(disc.ShareName().empty() ? disc.DiscName() : disc.ShareName(),
                                                "MIREL%03d", WinFormOf(disc.GetDataFolder()), disc.DiscName(),
                                                kReadOnly);
    if (name.empty()) return false;
    disc.SetShareName(name);
    return true;
}

RVMediaItem* PublishDisc(RVMediaInfo& catalogue, RVQuarn& disc)
{
    Publication publication(disc);
    const std::string name = disc.DiscName();
    const std::string folder = WinFormOf(disc.Folder());
    // A remote disc's folder needs no conversion to a network path. For a local one the result is
    // empty when no share covers the folder, and one has to be made below.
    std::string path = disc.IsRemote() ? std::string(RVGetLongPath(folder.c_str()).CStr()) : NetworkFormOf(folder);
    if (path.empty()) {
        if (!CustomMode) {
            ErrorBox(LangTextF(851, name.c_str(), folder.c_str()));
            return Refuse(catalogue, MEDIAINFO_ITEM_NO_NETWORK_FORM);
        }
        if (MsgBox(platform::MB_YESNO | platform::MB_ICONWARNING, LangTextF(852, folder.c_str())) != platform::IDYES ||
            !ShareDisc(disc))
            return Refuse(catalogue, MEDIAINFO_ITEM_NO_NETWORK_FORM);
        // From here on an early return also removes the new share.
        publication.MadeShare(disc.ShareName());
        InfoBox(LangTextF(843, folder.c_str(), name.c_str()));
        // Asked again because the folder has a network path only now that it is shared.
        path = NetworkFormOf(folder);
    }

    if (RVMediaItem* existing = catalogue.FindDisc(disc)) {
        if (!existing->IsWithdrawn()) {
            ErrorBox(LangText(853));
            catalogue.SetLastError(MEDIAINFO_PUBLISHED);
            if (catalogue.IsOwnFolder()) catalogue.Load();
            return nullptr;
        }
        // A withdrawn entry of the same disc is withdrawn again with mark 0 before the new one is
        // added. Undo restores marks from its level up, and that level is at least 1.
        if (!catalogue.WithdrawItem(existing, 0)) return nullptr;
    }

    // Asks from 13 characters on: DISCS2024SET1 brings the question, DISCS2024SET does not. Any
    // answer but yes ends the publication.
    if (RVPath(path.c_str()).ShareName().Length() > kMaxShareName &&
        MsgBox(platform::MB_YESNO | platform::MB_ICONWARNING, LangTextF(857, path.c_str())) != platform::IDYES)
        return nullptr;

    {
        TFormMmdConfig settings(nullptr);
        // With the box unticked the dialog is skipped and the disc goes out without password or
        // limit. The block closes before the lock is taken, so the catalogue is not held while the
        // user decides.
        if (!settings.CheckBoxShowNextTime->Checked()) {
            disc.SetPassword("");
            disc.SetAccessLimit(TFormMmdConfig::Unlimited);
        } else if (!settings.Execute(disc)) {
            return nullptr;
        }
    }

    if (!catalogue.Lock(true)) {
        InfoBox(LangText(836));
        return nullptr;
    }
    char listed[260] = {};
    const std::string section = name + "@" + RVGetComputerName();
    // Looks in the file itself, under the lock, because the catalogue in memory may be older. A
    // disc Atlas on computer DESK is looked for as section Atlas@DESK; a Name there means it is
    // already listed.
    RVIniCtrl(catalogue.CatalogueFile().c_str()).GetStr(section.c_str(), "Name", listed, sizeof listed);
    if (listed[0]) {
        catalogue.Lock(false);
        ErrorBox(LangText(853));
        return Refuse(catalogue, MEDIAINFO_PUBLISHED);
    }
    RVMediaItem* entry = catalogue.AddDisc(disc);
    if (entry && !disc.SetNetworkPaths()) {
        ShowNetworkPathError(disc);
        // The entry just added is taken out again, since others could not reach the disc. The
        // error code is set afterwards so that the withdrawal cannot overwrite it.
        catalogue.WithdrawItem(entry, 0);
        catalogue.SetLastError(MEDIAINFO_ITEM_NO_NETWORK_FORM);
        entry = nullptr;
    }
    catalogue.Lock(false);
    if (!entry) return nullptr;
    // Copied because Load reads the catalogue anew; the entry pointer from before must not be used
    // after it and is looked up again.
    const std::string published = entry->Folder;
    catalogue.Load();
    entry = catalogue.FindDisc(disc);

    const std::string share = OwnShareOf(published);
    if (entry && IsWinNT() && RVIsLocalDrivePath(folder.c_str())) OpenToAnonymous(share);
    // Noted on the disc so that a later UnpublishDisc can look this share up in the record.
    if (entry && SameName(share, name)) disc.SetShareName(name);
    // Only an entry still found after the reload makes the changes final; without it the
    // Publication object takes them back.
    if (entry) publication.Keep();
    return entry;
}

bool UnpublishDisc(RVMediaInfo& catalogue, RVQuarn& disc)
{
    if (disc.HasPassword()) {
        TFormPassword question(nullptr);
        if (!question.Execute([&disc](const std::string& typed) { return disc.CheckPassword(typed); })) {
            catalogue.SetLastError(MEDIAINFO_NO_PASSWORD);
            return false;
        }
        disc.SetPassword("");
        disc.SetAccessLimit(TFormMmdConfig::Unlimited);
    }
    RVMediaItem* entry = catalogue.FindDisc(disc);
    if (!entry) {
        catalogue.SetLastError(MEDIAINFO_NOT_PUBLISHED);
        return false;
    }
    // Needs the entry's folder, so it runs before the entry is withdrawn.
    if (IsWinNT()) CloseToAnonymous(OwnShareOf(entry->Folder));
    // Only a share that publishing made is removed; one the user made stays.
    if (Forget(kMadeShares, disc.ShareName())) RvNetShareDel(disc.ShareName().c_str());
    // Cleared only now, because the line above needs the name both for the record and for the
    // deletion.
    disc.SetShareName("");
    return catalogue.WithdrawItem(entry, 0);
}

void ReportMediaInfoError(const RVMediaInfo& catalogue)
{
    // The code stays until another operation sets it, so this belongs directly after the call that
    // failed. Codes not listed get the general text 828.
    switch (catalogue.LastError()) {
    case 0: break;
    case 0x8001:
    case MEDIAINFO_NO_CATALOGUE: ErrorBox(LangText(876)); break;
    case MEDIAINFO_LOCK_TIMEOUT: ErrorBox(LangText(874)); break;
    case MEDIAINFO_IN_USE: ErrorBox(LangText(877)); break;
    default: ErrorBox(LangText(828)); break;
    }
}

bool WithdrawMediaItem(RVMediaInfo& catalogue, RVQuarns* discs, RVMediaItem& entry, int mark)
{
    if (entry.HasPassword()) {
        TFormPassword question(nullptr);
        if (!question.Execute([&entry](const std::string& typed) { return OwnerAdmits(entry, typed); })) return false;
    }
    RVQuarn* disc = DiscOf(discs, entry);
    // Read beforehand because the entry is not used after its withdrawal. For an entry of another
    // computer the share is empty and the steps that close shares do nothing.
    const std::string id = entry.Id;
    const std::string share = entry.IsOwnItem() ? OwnShareOf(entry.Folder) : std::string();
    // Nothing else changes before the catalogue lets the entry go: it keeps one in use.
    if (!catalogue.WithdrawItem(&entry, mark)) {
        ReportMediaInfoError(catalogue);
        return false;
    }
    Taken taken;
    if (disc) {
        // Everything undo needs is copied before the lines below clear it. The folder is then
        // struck from the disc's list of catalogues, whether or not it was written with a trailing
        // backslash.
        taken.disc = true;
        taken.password = disc->Password();
        taken.passwordHash = disc->PasswordHash();
        taken.discShare = disc->ShareName();
        std::vector<std::string>& folders = disc->MediaInfo();
        const std::string folder = WithoutTrailingSlash(catalogue.GetPath());
        folders.erase(std::remove_if(folders.begin(), folders.end(),
                                     [&](const std::string& f) { return SameName(WithoutTrailingSlash(f), folder); }),
                      folders.end());
        disc->SetShareName("");
        disc->SetPassword("");
        disc->SetAccessLimit(RVQuarn::NoAccessLimit);
        disc->SetLocalPaths();
    }
    // Only what publishing opened is closed; a share the user made stays.
    if (IsWinNT()) taken.anonymous = CloseToAnonymous(share);
    // Asked while the share still exists: undo needs the folder to make the share again.
    const std::string shareFolder = FolderOfShare(share);
    // Forget stands after the cheaper tests because it changes the record: a share that is not
    // found keeps its line there.
    if (!share.empty() && !shareFolder.empty() && Forget(kMadeShares, share) && RvNetShareDel(share.c_str())) {
        taken.share = share;
        taken.shareFolder = shareFolder;
    }
    // Mark 0 means no undo, so nothing is kept. Withdrawing the same entry again replaces the
    // older record.
    if (mark > 0) Withdrawals()[WithdrawalKey(catalogue, id)] = taken;
    return true;
}

bool RestoreMediaItem(RVMediaInfo& catalogue, RVQuarns* discs, RVMediaItem& entry)
{
    // The entry comes first: if it cannot be restored, the kept record stays in the map for
    // another try.
    if (!entry.Restore()) {
        ReportMediaInfoError(catalogue);
        return false;
    }
    Taken taken;
    const auto found = Withdrawals().find(WithdrawalKey(catalogue, entry.Id));
    // Used once and then removed. Without a record the defaults in taken skip the share and
    // password steps, and only the entry and the disc's limit and catalogue list are put back.
    if (found != Withdrawals().end()) {
        taken = found->second;
        Withdrawals().erase(found);
    }
    // Shared again before SetNetworkPaths below, which depends on the folder being reachable. Only
    // a successful share goes back on record.
    if (!taken.share.empty() &&
        RvNetShareAdd(taken.share.c_str(), taken.shareFolder.c_str(), entry.Name.c_str(), kReadOnly))
        Remember(kMadeShares, taken.share);
    // taken.share is empty when the share was not made by publishing but only opened by it; its
    // name then comes from the entry's folder.
    if (taken.anonymous) OpenToAnonymous(taken.share.empty() ? OwnShareOf(entry.Folder) : taken.share);
    if (RVQuarn* disc = DiscOf(discs, entry)) {
        disc->SetAccessLimit(entry.AccessLimit);
        // The catalogue keeps only a hash: the disc gets back the password it had.
        if (taken.disc) {
            RestorePassword(*disc, taken.password, taken.passwordHash);
            disc->SetShareName(taken.discShare);
        }
        std::vector<std::string>& folders = disc->MediaInfo();
        // The folder may still be in the disc's list, so it is added only when no line names it,
        // trailing backslashes aside.
        if (std::none_of(folders.begin(), folders.end(), [&](const std::string& f) {
                return SameName(WithoutTrailingSlash(f), WithoutTrailingSlash(catalogue.GetPath()));
            }))
            folders.push_back(catalogue.GetPath());
        disc->SetNetworkPaths();
    }
    return true;
}

bool ShareMediaInfoFolder(RVMediaInfo& catalogue)
{
    const std::string name = ShareUnderFreeName(catalogue.Name(), "MEDIAINFO%02d", WinFormOf(catalogue.GetPath()),
                                                catalogue.Comment(), kFullAccess);
    if (name.empty()) {
        catalogue.SetLastError(MEDIAINFO_ITEM_NO_NETWORK_FORM);
        return false;
    }
    // Puts the share on record, without which UnshareMediaInfoFolder would leave it standing.
    Remember(kMadeShares, name);
    return true;
}

bool UnshareMediaInfoFolder(const std::string& folder)
{
    std::vector<platform::ShareEntry> shares;
    platform::NetShareEnum("", shares);
    bool removed = false;
    // Windows allows several shares on one folder, so the loop does not stop at the first. Forget
    // is reached only for a matching folder, and the deletion stands left of || so that it runs
    // each time.
    for (const platform::ShareEntry& share : shares)
        if (SameName(WithoutTrailingSlash(share.path), WithoutTrailingSlash(WinFormOf(folder))) &&
            Forget(kMadeShares, share.name))
            removed = RvNetShareDel(share.name.c_str()) || removed;
    return removed;
}

std::string DiscOwnerAt(RVMediaInfo* catalogue, const std::string& path)
{
    const std::string folder = WinFormOf(path);
    const std::string self = RVGetComputerName();
    // A local folder without a network path is within reach of this computer alone, so nobody else
    // needs to be asked.
    if (RVIsLocalDrivePath(folder.c_str()) && NetworkFormOf(folder).empty()) return self;
    std::string owner;
    if (TThreadMediainfoServer* server = MediainfoServer(); server && server->QueryDiscOwner(folder, owner) && !owner.empty())
        return owner;
    // The owner may be away: the catalogue still knows who published the disc.
    if (catalogue && !catalogue->GetPath().empty()) {
        // Brings the catalogue up to date before the search; if the path is not listed there
        // either, this computer is taken as the owner.
        catalogue->Refresh(false);
        if (RVMediaItem* item = catalogue->FindByPath(folder, nullptr)) return item->Owner;
    }
    return self;
}
