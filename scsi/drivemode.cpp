/*
 * Decides per drive model whether a setting is on, from two pattern lists: one stored under the
 * setting's name and one under "!" plus the name for exceptions. A settings object holds the
 * drive's key, reads both lists through the shared store pointer and compares them with that key.
 * Changing a setting reads both lists, edits the key's own entries and writes both back. The store
 * has to be set beforehand: without one, reads give empty lists and writes do nothing.
 */
#include "scsi/drivemode.h"

#include <algorithm>
#include <atomic>

#include "rvl/rvini.h"
#include "scsi/drives.h"

namespace {

const char kSection[] = "DriveMode";
const char kReadModeSection[] = "ReadMode";
const char kReadMode2[] = "ReadMode2Form0Ready";

std::atomic<RVDriveModeStore*> theStore{nullptr};
std::string Trimmed(std::string s)
{
    auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.back()))
        s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && blank(s[i]))
        ++i;
    return s.substr(i);
}

// Returns one list per call, the off-list when off is true.
std::vector<std::string> ReadBoth(const std::string& name, bool off)
{
    RVDriveModeStore* store = theStore.load();
    if (!store)
        return {};
    return store->ReadList(kSection, off ? "!" + name : name);
}

void WriteList(const std::string& name, bool off, const std::vector<std::string>& list)
{
    RVDriveModeStore* store = theStore.load();
    if (!store)
        return;
    store->WriteList(kSection, off ? "!" + name : name, list);
    // The on-list of this one setting is kept a second time in its own section, which ReadSetting
    // falls back to.
    if (!off && name == kReadMode2)
        store->WriteList(kReadModeSection, name, list);
}

void AddOnce(std::vector<std::string>& list, const std::string& key)
{
    list.erase(std::remove(list.begin(), list.end(), key), list.end());
    list.push_back(key);
}

void RemoveAll(std::vector<std::string>& list, const std::string& key)
{
    list.erase(std::remove(list.begin(), list.end(), key), list.end());
}

} // namespace

std::vector<std::string> RVIniDriveModeStore::ReadList(const std::string& section, const std::string& key)
{
    RVIniCtrl ini(path_.c_str());
    RVStrs list;
    // A missing section or key looks the same to the caller as an empty list.
    if (!ini.Select(section.c_str()) || !ini.ReadStrings(key.c_str(), list))
        return {};
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.emplace_back(list[i]);
    return out;
}

bool RVIniDriveModeStore::WriteList(const std::string& section, const std::string& key,
                                    const std::vector<std::string>& list)
{
    RVIniCtrl ini(path_.c_str());
    RVStrs strings;
    for (const std::string& item : list)
        strings.Add(item);
    return ini.Select(section.c_str()) && ini.WriteStrings(key.c_str(), strings);
}

void RVSetDriveModeStore(RVDriveModeStore* store) { theStore.store(store); }
RVDriveModeStore* RVGetDriveModeStore() { return theStore.load(); }

// Compares case-sensitively from the left and stops at the first "*", so pattern text behind it
// has no effect. "AB?" fits "ABC" but neither "AB" nor "ABCD"; "AB*" fits all three.
bool RVDriveKeyMatches(const std::string& pattern, const std::string& key)
{
    std::size_t i = 0;
    for (; i < pattern.size(); ++i) {
        if (pattern[i] == '*')
            return true;
        if (i >= key.size())
            return false;
        if (pattern[i] != '?' && pattern[i] != key[i])
            return false;
    }
    return i == key.size();
}

RVDriveModeSettings::RVDriveModeSettings(const RVDrive& drive)
{
    // These are the 8-byte vendor and 16-byte product fields. Padding between them stays, so
    // vendor "SONY" and product "CD-R" give "SONY    CD-R", and a pattern must allow for the four
    // blanks.
    key_ = Trimmed(std::string(reinterpret_cast<const char*>(drive.Inquiry + 8), 24));
    // A NUL inside the fields ends the key, as it ends a C string.
    key_ = key_.substr(0, key_.find('\0'));
}

bool RVDriveModeSettings::MatchesDrive(const std::vector<std::string>& patterns) const
{
    return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return RVDriveKeyMatches(p, key_); });
}

bool RVDriveModeSettings::ReadSetting(const std::string& name) const
{
    std::vector<std::string> on = ReadBoth(name, false);
    std::vector<std::string> off = ReadBoth(name, true);
    if (on.empty() && name == kReadMode2)
        if (RVDriveModeStore* store = theStore.load())
            on = store->ReadList(kReadModeSection, name);
    // The off-list wins. With "SONY*" on and one full key off, that model is off while other
    // matching ones stay on.
    return MatchesDrive(on) && !MatchesDrive(off);
}

void RVDriveModeSettings::SetSettingOn(const std::string& name)
{
    std::vector<std::string> on = ReadBoth(name, false);
    std::vector<std::string> off = ReadBoth(name, true);
    AddOnce(on, key_);
    // Entries equal to the key are removed; wildcard patterns stay, as they may cover other
    // models.
    RemoveAll(off, key_);
    WriteList(name, false, on);
    WriteList(name, true, off);
}

void RVDriveModeSettings::SetSettingOff(const std::string& name)
{
    std::vector<std::string> on = ReadBoth(name, false);
    std::vector<std::string> off = ReadBoth(name, true);
    RemoveAll(on, key_);
    AddOnce(off, key_);
    WriteList(name, false, on);
    WriteList(name, true, off);
}

void RVDriveModeSettings::WriteSetting(const std::string& name, bool on)
{
    if (on)
        SetSettingOn(name);
    else
        SetSettingOff(name);
}

// The page-2A kind is tested first, so a stored BurnProofReady overrides a detected JustLink
// drive. Choosing one kind clears the other flag. With no kind chosen both flags keep what
// detection found.
bool RVDriveModeSettings::LoadSettings(RVDrive& drive, bool canRecord, BufKind* bufChoice) const
{
    drive.SetReadMode2Formless(ReadSetting(kReadMode2));
    BufKind kind = BufNone;
    if (canRecord) {
        if (drive.IsBurnProofDrive() || ReadSetting("BurnProofReady"))
            kind = BufPage2A;
        else if (drive.IsJustLinkDrive() || ReadSetting("JustLinkReady"))
            kind = BufJustLink;
        if (kind != BufNone) {
            drive.SetBufSupported(kind == BufPage2A);
            drive.SetJustLinkSupported(kind == BufJustLink);
        }
    }
    if (bufChoice)
        *bufChoice = kind;
    return true;
}
