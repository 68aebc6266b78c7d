#include "scsi/drivemode.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/fs.h"
#include "scsi/drives.h"

namespace {

const char kSection[] = "DriveMode";
const char kReadModeSection[] = "ReadMode";
const char kReadMode2[] = "ReadMode2Form0Ready";

std::atomic<RVDriveModeStore*> theStore{nullptr};
std::mutex fileLock;

bool SameText(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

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

// An INI file as sections of key/value lines, kept in file order.
struct IniFile {
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> values;
    };
    std::vector<Section> sections;

    bool Load(const std::string& host)
    {
        std::ifstream in(host);
        if (!in)
            return false;
        std::string line;
        while (std::getline(in, line)) {
            line = Trimmed(line);
            if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
                sections.push_back({line.substr(1, line.size() - 2), {}});
                continue;
            }
            auto eq = line.find('=');
            if (eq == std::string::npos || sections.empty())
                continue;
            sections.back().values.emplace_back(Trimmed(line.substr(0, eq)), Trimmed(line.substr(eq + 1)));
        }
        return true;
    }
    bool Save(const std::string& host) const
    {
        std::ostringstream out;
        for (auto& s : sections) {
            out << '[' << s.name << "]\r\n";
            for (auto& [k, v] : s.values)
                out << k << '=' << v << "\r\n";
        }
        std::ofstream file(host, std::ios::binary | std::ios::trunc);
        file << out.str();
        return static_cast<bool>(file);
    }
    Section* Find(const std::string& name)
    {
        for (auto& s : sections)
            if (SameText(s.name, name))
                return &s;
        return nullptr;
    }
    const std::string* Value(const std::string& section, const std::string& key)
    {
        Section* s = Find(section);
        if (!s)
            return nullptr;
        for (auto& [k, v] : s->values)
            if (SameText(k, key))
                return &v;
        return nullptr;
    }
};

std::string ItemKey(const std::string& key, int i) { return key + "\\" + std::to_string(i); }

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
    std::string host;
    if (!platform::WinToHostPath(path_, host))
        return {};
    std::lock_guard g(fileLock);
    IniFile ini;
    if (!ini.Load(host))
        return {};
    std::vector<std::string> list;
    const std::string* count = ini.Value(section, key + "\\Count");
    int n = count ? std::atoi(count->c_str()) : 0;
    for (int i = 0; i < n && i < 10000; ++i)
        if (const std::string* v = ini.Value(section, ItemKey(key, i)))
            list.push_back(*v);
    return list;
}

bool RVIniDriveModeStore::WriteList(const std::string& section, const std::string& key,
                                    const std::vector<std::string>& list)
{
    std::string host;
    if (!platform::WinToHostPath(path_, host))
        return false;
    std::lock_guard g(fileLock);
    IniFile ini;
    ini.Load(host);
    IniFile::Section* s = ini.Find(section);
    if (!s) {
        ini.sections.push_back({section, {}});
        s = &ini.sections.back();
    }
    // The list's old lines go; the new ones follow the section's other values.
    std::string prefix = key + "\\";
    auto& values = s->values;
    values.erase(std::remove_if(values.begin(), values.end(),
                                [&](const auto& kv) {
                                    return kv.first.size() > prefix.size() &&
                                           SameText(kv.first.substr(0, prefix.size()), prefix);
                                }),
                 values.end());
    values.emplace_back(key + "\\Count", std::to_string(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i)
        values.emplace_back(ItemKey(key, static_cast<int>(i)), list[i]);
    return ini.Save(host);
}

void RVSetDriveModeStore(RVDriveModeStore* store) { theStore.store(store); }
RVDriveModeStore* RVGetDriveModeStore() { return theStore.load(); }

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
    return MatchesDrive(on) && !MatchesDrive(off);
}

void RVDriveModeSettings::SetSettingOn(const std::string& name)
{
    std::vector<std::string> on = ReadBoth(name, false);
    std::vector<std::string> off = ReadBoth(name, true);
    AddOnce(on, key_);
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
