/*
 * Fills one catalogue entry from a disc object, a folder on disk or a section of the catalogue
 * file, and later compares it with its folder again. Assignment and Identify both take a disc's
 * details through CopyDisc, while ReadSection and WriteSection carry the entry from and to the
 * file. Whether it is a disc or a link is derived from the last name in HeaderPath, so that field
 * has to be set before Validate, Check or WriteSection runs. Acquire, Release and Restore are
 * passed on to the catalogue and fail without one.
 */
#include "mediainfo/mediainfo.h"

#include "mediainfo/catalogue_text.h"
#include "pellix/server/passhash.h"
#include "platform/roots.h"
#include "rvl/rvfind.h"
#include "rvl/rvpathtext.h"
#include "virtual/Vdcls.h"
#include "virtual/format/disc_folder.h"
#include "virtual/format/mirel_format.h"
#include "virtual/quarns.h"
#include "virtual/vd_paths.h"

using namespace mediainfo_text;
using rvpathtext::EqualNoCase;

namespace {

// A byte count: a value that does not start with a digit counts as missing.
std::string ReadBytes(RVIniCtrl& ini, const std::string& section, const char* key, const std::string& fallback)
{
    const std::string text = Read(ini, section, key);
    // Only the first character is tested: "12x" passes and atof later reads 12, while "-5" or an
    // empty value gives the fallback.
    return !text.empty() && text[0] >= '0' && text[0] <= '9' ? text : fallback;
}

// Without a backslash rfind gives npos, and npos + 1 is 0, so the whole text comes back.
std::string LastName(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

// Copies what the disc's own files say: name, place, kind, sizes, stamp and icon.
void CopyDisc(RVMediaItem& item, RVQuarn& disc)
{
    item.Name = disc.DiscName();
    const std::string win = vdpaths::IsHostForm(disc.Folder()) ? vdpaths::WinForm(disc.Folder()) : disc.Folder();
    // A folder without a network form is still entered under its own path; the failure stays
    // readable in LastError.
    if (!item.SetNetworkFolder(win)) {
        item.Folder = win;
        item.AlternatePath = disc.AlternatePath();
    }
    item.HeaderPath = vdpaths::IsHostForm(disc.HeaderPath()) ? vdpaths::WinForm(disc.HeaderPath()) : disc.HeaderPath();
    item.Version = disc.Version;
    item.TotalBytes = static_cast<double>(disc.TotalBytes());
    item.RealBytes = static_cast<double>(disc.RealBytes());
    item.Type = CdTypeName(disc.GetCdType());
    // Check treats a Stamp of 0 as no stamp, so a disc without one starts with the current time.
    item.Stamp = disc.Stamp() ? static_cast<std::time_t>(disc.Stamp()) : Now();
    item.Icon = disc.Icon();
}

} // namespace

RVMediaItem::~RVMediaItem()
{
    // A use still held is given back here, so the catalogue has to outlive its entries.
    if (inUse_ && catalogue_)
        catalogue_->ReleaseItem(this);
}

RVMediaItem& RVMediaItem::operator=(RVQuarn& disc)
{
    CopyDisc(*this, disc);
    Owner = disc.Owner().empty() ? platform::ComputerName() : disc.Owner();
    AccessLimit = disc.AccessLimit();
    AccessCount = disc.AccessCount();
    // Has to follow the lines that set Name and Owner: the hash covers both, and one made with the
    // old values would refuse the right password.
    SetPassword(disc.Password());
    inUse_ = false;
    BuildId();
    Validate();
    return *this;
}

// Id is also the section name in the file, for instance "Games@PC1". It does not follow later
// changes of Name or Owner by itself; this has to be called again.
void RVMediaItem::BuildId() { Id = Name + "@" + Owner; }

void RVMediaItem::SetHeaderPath(const std::string& folder)
{
    // The QMR name is taken without a test, so HeaderPath gets a disc's file name even when the
    // folder cannot be reached.
    const std::string qms = Join(folder, DISCINFO_QMS);
    HeaderPath = IsFile(qms) ? qms : Join(folder, DISCINFO_QMR);
}

void RVMediaItem::SetPassword(const std::string& password)
{
    passwordHash_ = password.empty() ? std::string() : std::string(HashPassword((Owner + Name + password).c_str()));
}

bool RVMediaItem::CheckPassword(const std::string& password) const
{
    // The leading :: picks the free function, which this method's own name would hide. Owner and
    // Name must be spelled exactly as when the hash was made, including case.
    return passwordHash_.empty() || ::CheckPassword(passwordHash_.c_str(), (Owner + Name + password).c_str());
}

bool RVMediaItem::IsDisc() const
{
    const std::string name = LastName(HeaderPath);
    return EqualNoCase(name, DISCINFO_QMS) || EqualNoCase(name, DISCINFO_QMR);
}

bool RVMediaItem::IsMediaInfoLink() const { return EqualNoCase(LastName(HeaderPath), MEDIAINFO_CATALOGUE); }

bool RVMediaItem::IsOwnItem() const { return EqualNoCase(Owner, platform::ComputerName()); }

bool RVMediaItem::IsReachable() const { return !Folder.empty() && IsFolder(Folder); }

bool RVMediaItem::Acquire() { return catalogue_ && catalogue_->AcquireItem(this); }
bool RVMediaItem::Release() { return catalogue_ && catalogue_->ReleaseItem(this); }
bool RVMediaItem::Restore() { return catalogue_ && catalogue_->RestoreItem(this); }

bool RVMediaItem::SetNetworkFolder(const std::string& path)
{
    // On failure Folder and AlternatePath keep their old values. On success AlternatePath is
    // replaced even by an empty text, unlike in Validate.
    const std::string network = NetworkFormOnly(FolderOf(path));
    if (network.empty()) {
        LastError = MEDIAINFO_ITEM_NO_NETWORK_FORM;
        return false;
    }
    Folder = network;
    AlternatePath = LocalForm(Folder);
    return true;
}

bool RVMediaItem::Identify(const std::string& path)
{
    if (path.empty())
        return false;
    // Ends early when the computer itself is not found, before the tests below try the network
    // again. Other errors go on and are settled by those tests.
    if (platform::GetFileAttributes(path) == platform::INVALID_FILE_ATTRIBUTES &&
        platform::GetLastError() == platform::ERROR_BAD_NETPATH)
        return false;
    // Tested before the disc, so a folder that holds a catalogue file becomes a link even if it
    // holds a disc too.
    if (IsMediaInfoFolder(path)) {
        if (!SetNetworkFolder(path))
            return false;
        HeaderPath = Join(Folder, MEDIAINFO_CATALOGUE);
        RVIniCtrl ini(HeaderPath.c_str());
        Name = Read(ini, "CONFIG", "Name");
        Owner = Read(ini, "CONFIG", "Owner");
        Type = MEDIAINFO_LINK_TYPE;
        Version = 0;
        BuildId();
        return !Name.empty() && !Owner.empty();
    }
    RVQuarn disc;
    if (!disc.Load(path))
        return false;
    CopyDisc(*this, disc);
    // An owner set before the call is kept; only an empty one becomes this computer.
    if (Owner.empty())
        Owner = platform::ComputerName();
    BuildId();
    return true;
}

bool RVMediaItem::Validate()
{
    if (Name.empty() || Folder.empty())
        return false;
    // Owner is filled in before Id, which is built from it.
    if (Owner.empty())
        Owner = platform::ComputerName();
    if (Id.empty())
        BuildId();
    if (IsMediaInfoLink()) {
        Icon = DiscIcon();
        Icon.Resource = MEDIAINFO_LINK_ICON;
    }
    if (!RVIsNetworkPath(Folder.c_str())) {
        const std::string network = NetworkFormOnly(Folder);
        if (network.empty()) {
            LastError = MEDIAINFO_ITEM_NO_NETWORK_FORM;
            return false;
        }
        Folder = network;
    }
    const std::string local = LocalForm(Folder);
    if (!local.empty())
        AlternatePath = local;
    return true;
}

bool RVMediaItem::Check(bool force)
{
    if (IsMediaInfoLink()) {
        const std::time_t fileTime = RVGetFileTime(HeaderPath.c_str());
        if (!force && Stamp != 0 && Stamp == fileTime)
            return true;
        if (IsMediaInfoFolder(Folder)) {
            DeadTime = 0;
            Stamp = fileTime;
        } else if (DeadTime == 0) {
            // Only the first failure sets the time, so DeadTime tells how long the link has been
            // dead. A dead link still returns true.
            DeadTime = Now();
        }
        return true;
    }
    // A dead disc is not tried again here, even when forced; nothing in this method clears its
    // DeadTime.
    if (DeadTime != 0)
        return false;
    // Unless forced, a header file whose time is the entry's stamp is not read again.
    std::string host;
    if (!force && Stamp != 0 && vdpaths::HostForm(HeaderPath, host) && vdpaths::LastWriteSeconds(host) == Stamp)
        return Validate();
    RVQuarn disc;
    if (!disc.Load(Folder))
        return false;
    {
        Version = disc.Version;
        TotalBytes = static_cast<double>(disc.TotalBytes());
        RealBytes = static_cast<double>(disc.RealBytes());
        Type = CdTypeName(disc.GetCdType());
        Stamp = static_cast<std::time_t>(disc.Stamp());
        // An icon the entry already has stays. Name and Owner are not refreshed either, so Id and
        // the password hash remain valid.
        if (Icon.IsEmpty())
            Icon = disc.Icon();
    }
    return Validate();
}

void RVMediaItem::ReadSection(const std::string& file, const std::string& section)
{
    RVIniCtrl ini(file.c_str());
    Id = section;
    Folder = Read(ini, section, "Path");
    SetHeaderPath(Folder);
    Name = Read(ini, section, "Name");
    // Without an owner key the computer in the path counts as owner, and for a path that names
    // none, this computer.
    Owner = Read(ini, section, "Owner", ComputerOf(Folder).empty() ? platform::ComputerName() : ComputerOf(Folder));
    Type = Read(ini, section, "Type");
    Version = ReadNumber(ini, section, "Version", 0);
    // Size stands in for either missing count: with Size=700 and no other key, both become 700.
    const std::string size = ReadBytes(ini, section, "Size", "0");
    RealBytes = std::atof(ReadBytes(ini, section, "RealBytes", size).c_str());
    TotalBytes = std::atof(ReadBytes(ini, section, "TotalBytes", size).c_str());
    Stamp = ini.ReadTime(section.c_str(), "Stamp");
    DeadTime = ini.ReadTime(section.c_str(), "DeadTime");
    AccessLimit = ReadNumber(ini, section, "AccessLimit", NoAccessLimit);
    AccessCount = ReadNumber(ini, section, "AccessCount", 0);
    const std::string stored = Read(ini, section, "Password");
    // Only the hashed form is taken; an old reversible value is not trusted to hold. A
    // password its owner took away goes on the next read.
    passwordHash_ = IsPasswordHash(stored.c_str()) ? stored : std::string();
    // Without this, reading the same entry again would list each computer twice.
    Computers.clear();
    RVStrs keys;
    ini.ReadKeys(section.c_str(), keys);
    for (int i = 0; i < keys.Count(); ++i) {
        const std::string key = keys[i];
        // The key carries the computer's name: "ComputerPC2" becomes "PC2|" and its value. A bare
        // "Computer" names nobody and is skipped.
        if (key.rfind("Computer", 0) == 0 && key.size() > 8)
            Computers.push_back(key.substr(8) + "|" + Read(ini, section, key.c_str()));
    }
}

void RVMediaItem::WriteSection(const std::string& file) const
{
    RVIniCtrl ini(file.c_str());
    const char* s = Id.c_str();
    const bool link = IsMediaInfoLink();
    // The local path is written only when Folder has no network form and an alternate exists.
    const bool network = RVIsNetworkPath(Folder.c_str()) || AlternatePath.empty();
    ini.WriteString(s, "Path", (network ? Folder : AlternatePath).c_str());
    ini.WriteString(s, "Owner", Owner.c_str());
    ini.WriteString(s, "Name", Name.substr(0, 79).c_str());
    WriteNumber(ini, Id, "Version", link ? 0 : Version);
    ini.WriteString(s, "Size", std::to_string(RealBytes).c_str());
    ini.WriteString(s, "TotalBytes", std::to_string(TotalBytes).c_str());
    ini.WriteString(s, "RealBytes", std::to_string(RealBytes).c_str());
    ini.WriteString(s, "Type", link ? MEDIAINFO_LINK_TYPE : Type.c_str());
    ini.WriteTime(s, "Stamp", Stamp);
    WriteNumber(ini, Id, "AccessLimit", AccessLimit);
    // An empty hash is written too, which removes a password from the file. AccessCount, DeadTime
    // and the Computer keys are left out, so a save does not put this copy's values over them.
    ini.WriteString(s, "Password", passwordHash_.c_str());
}
