// The entry table of a run and the names every tree gives its entries.
#include "disc/formatter/Cdfsfmt.h"

#include "disc/fixedtext.h"
#include "disc/formatter/Cdfsfmt_internal.h"
#include "platform/codepage.h"
#include "rvl/rvfile.h"
#include "rvl/rvfind.h"
#include "rvl/rvtreecheck.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>

namespace cdfs {

// Steps character by character, so the trail byte of a multibyte character is never taken for a
// lower-case letter. Only a to z change and the length stays the same. A length of 0 or less ends
// the walk, and the rest of the copy stays as it was.
std::string Upper(const std::string& text)
{
    std::string out = text;
    for (std::size_t i = 0; i < out.size();) {
        const int n = platform::CharLength(out.c_str() + i);
        if (n <= 0) break;
        if (n == 1 && out[i] >= 'a' && out[i] <= 'z') out[i] = char(out[i] - 'a' + 'A');
        i += std::size_t(n);
    }
    return out;
}

bool SameNoCase(const std::string& a, const std::string& b)
{
    // Upper keeps the length, so texts of different size cannot match and skip the folding.
    // Letters outside a to z must be equal as they stand.
    return a.size() == b.size() && Upper(a) == Upper(b);
}

// maxChars counts 16-bit units, so the result has at most twice as many bytes. A character beyond
// the 16-bit plane takes two units, and a cut between them drops the first one too: the result is
// then one unit shorter than the limit.
std::string ToUcs2Be(const std::string& text, std::size_t maxChars)
{
    std::u16string wide = platform::AnsiToUtf16(text);
    if (wide.size() > maxChars) {
        wide.resize(maxChars);
        // Never half of a character beyond the 16-bit plane.
        if (!wide.empty() && wide.back() >= 0xD800 && wide.back() <= 0xDBFF) wide.pop_back();
    }
    std::string out;
    out.reserve(wide.size() * 2);
    for (char16_t c : wide) {
        // High byte first whatever the byte order of the host: 'A' goes out as 00 41.
        out.push_back(char(c >> 8));
        out.push_back(char(c & 0xFF));
    }
    return out;
}

// The year counts from 1900 and the month from 1, so March 2024 starts with 124, 3. One byte holds
// the years up to 2155.
void LocalDate(std::time_t t, std::uint8_t* date6)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    date6[0] = std::uint8_t(tm.tm_year);
    date6[1] = std::uint8_t(tm.tm_mon + 1);
    date6[2] = std::uint8_t(tm.tm_mday);
    date6[3] = std::uint8_t(tm.tm_hour);
    date6[4] = std::uint8_t(tm.tm_min);
    date6[5] = std::uint8_t(tm.tm_sec);
}

} // namespace cdfs

namespace {

using Formatter = TThreadCdfsFormatter;

// Takes an unsigned char because isalnum is undefined for negative values. Bytes from 0x80 up
// pass, which lets multibyte characters stay in a name.
bool IsDosChar(unsigned char c)
{
    return std::isalnum(c) || c >= 0x80 || std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// The name itself, upper-cased, when it already is a DOS name.
std::string NaturalShortName(const std::string& name)
{
    // Twelve is eight for the base, one for the dot and three for the extension. An empty result
    // means the name is no DOS name and needs a generated one.
    if (name.empty() || name[0] == '.' || name.size() > 12) return {};
    const auto dot = name.find('.');
    if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos) return {};
    const std::size_t base = dot == std::string::npos ? name.size() : dot;
    const std::size_t ext = dot == std::string::npos ? 0 : name.size() - dot - 1;
    // "README" has base 6 and no extension and passes; "README." has a dot with nothing behind it
    // and is refused, as is "INDEX.HTML" with its extension of 4.
    if (base == 0 || base > 8 || ext > 3 || (dot != std::string::npos && ext == 0)) return {};
    for (unsigned char c : name)
        if (c != '.' && !IsDosChar(c)) return {};
    return cdfs::Upper(name);
}

// The length comes from MbcsCutLength and not from n directly, since a plain byte cut could split
// a multibyte character.
std::string Cut(const std::string& text, std::size_t n)
{
    return text.substr(0, platform::MbcsCutLength(text, n));
}

// Short names of one folder's listing, unique ignoring case, the same on every pass
// over an unchanged folder: names that already are DOS names keep them (the first of
// a case-folded pair wins), the others become BASE~N.EXT.
void MakeListingShortNames(std::vector<Formatter::Found*>& entries, std::vector<std::string>& shortNames)
{
    // The keys are upper-cased, both the natural names and the generated ones, so a plain lookup
    // ignores case.
    std::map<std::string, bool> used;
    shortNames.assign(entries.size(), {});
    // The DOS names of the whole listing are reserved before any name is generated. A file really
    // called "LONGNA~1.TXT" thus keeps its name even when a long name that would become the same
    // comes before it.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string natural = NaturalShortName(entries[i]->Name);
        if (!natural.empty() && !used.count(natural)) {
            shortNames[i] = natural;
            used[natural] = true;
        }
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!shortNames[i].empty()) continue;
        std::string text;
        // Blanks vanish, single-byte characters that DOS does not take become '_', and multibyte
        // characters are copied whole. Dots stay for now, because the last one still has to mark
        // the extension.
        for (std::size_t k = 0; k < entries[i]->Name.size();) {
            const int n = platform::CharLength(entries[i]->Name.c_str() + k);
            if (n <= 0) break;
            const unsigned char c = static_cast<unsigned char>(entries[i]->Name[k]);
            if (n >= 2) text.append(entries[i]->Name, k, std::size_t(n));
            else if (c != ' ') text.push_back(IsDosChar(c) || c == '.' ? char(c) : '_');
            k += std::size_t(n);
        }
        text = cdfs::Upper(text);
        while (!text.empty() && text[0] == '.') text.erase(0, 1);
        // Only the last dot counts. "my.long.file.html" gives the base "MY.LONG.FILE", then
        // "MYLONGFILE" without dots, and the extension "HTM"; the first free name is
        // "MYLONG~1.HTM".
        std::string base = text, ext;
        const auto dot = text.rfind('.');
        if (dot != std::string::npos) {
            base = text.substr(0, dot);
            ext = Cut(text.substr(dot + 1), 3);
        }
        base.erase(std::remove(base.begin(), base.end(), '.'), base.end());
        // A name made of blanks alone has nothing left here and becomes "_~1".
        if (base.empty()) base = "_";
        for (int n = 1;; ++n) {
            const std::string suffix = "~" + std::to_string(n);
            // The number takes its room from the base, so the two together never pass 8 bytes:
            // "~1" leaves 6 for the base, "~10" leaves 5.
            std::string candidate = Cut(base, 8 - suffix.size()) + suffix;
            if (!ext.empty()) candidate += "." + ext;
            if (!used.count(candidate)) {
                shortNames[i] = candidate;
                used[candidate] = true;
                break;
            }
        }
    }
}

// ShortName is not set here. It depends on the other names of the folder, so only List can give
// it.
void FillFound(const FindFileData& data, Formatter::Found& out)
{
    out.Name = data.fileName;
    out.Attributes = data.attributes;
    out.Size = data.Size64();
    // The same six fields in the same order as LocalDate writes, with the year counted from 1900;
    // the cast to bytes follows below.
    const std::uint16_t fields[6] = {std::uint16_t(data.year - 1900), data.month, data.day, data.hour, data.minute,
                                     data.second};
    for (int i = 0; i < 6; ++i) out.Date[i] = std::uint8_t(fields[i]);
}

// The separator goes too: "D:\work\a.txt" gives "D:\work". A path without a backslash has no
// parent and gives an empty text.
std::string ParentOf(const std::string& path)
{
    const auto sep = path.rfind('\\');
    return sep == std::string::npos ? std::string() : path.substr(0, sep);
}

} // namespace

// A path that ends in a backslash gives an empty text, which is how the root entry "@:\" comes to
// have no name.
std::string TThreadCdfsFormatter::LastComponent(const std::string& path)
{
    const auto sep = path.rfind('\\');
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string TThreadCdfsFormatter::DiscNameOf(const DITEM& item)
{
    return item.DiscName[0] ? std::string(item.DiscName) : LastComponent(item.SourcePath);
}

// The first successful listing of a folder is kept and serves all later calls, so the short names
// stay the same even if the folder changes on the disk meanwhile. A failed listing is not kept and
// leaves out empty, which BuildEntryTable relies on.
bool TThreadCdfsFormatter::List(const std::string& folder, std::vector<Found>& out)
{
    if (auto kept = listings_.find(folder); kept != listings_.end()) {
        out = kept->second;
        return true;
    }
    out.clear();
    RVFindFile listing;
    // The shortest pattern lists the deepest folders the path limit allows.
    if (!listing.Find(folder.c_str(), "*")) return false;
    for (int i = 0; i < listing.Count(); ++i) {
        const FindFileData* data = listing.At(i);
        if (data->IsDotEntry()) continue;
        Found f;
        FillFound(*data, f);
        out.push_back(std::move(f));
    }
    // The pointers are taken only now that out is complete, since push_back may move its elements.
    std::vector<Found*> pointers;
    for (auto& f : out) pointers.push_back(&f);
    std::vector<std::string> shortNames;
    MakeListingShortNames(pointers, shortNames);
    for (std::size_t i = 0; i < out.size(); ++i) out[i].ShortName = shortNames[i];
    // Kept only after the short names are in, because later callers get this copy without a new
    // pass over the names.
    listings_[folder] = out;
    return true;
}

bool TThreadCdfsFormatter::FindOne(const std::string& path, Found& out, bool folderToo)
{
    FindFileData data;
    if (!RVFindFirst(path.c_str(), &data, folderToo ? platform::DWORD(platform::FILE_ATTRIBUTE_DIRECTORY) : platform::DWORD(0))) return false;
    FillFound(data, out);
    return true;
}

// Applies to files and folders alike, so an excluded extension also removes a folder whose name
// ends in it. The first rule that matches decides and is logged.
bool TThreadCdfsFormatter::IsExcluded(const std::string& folder, const Found& entry)
{
    const char* name = entry.Name.c_str();
    if (ExcludeDotNames && name[0] == '.') {
        Log("Except dot item = %s\n", name);
        return true;
    }
    if (ExcludeHidden && entry.IsHidden()) {
        Log("Except hidden item = %s\n", name);
        return true;
    }
    if (ExcludedExtensions.Count() > 0) {
        // Only the part behind the last dot is looked up: "a.tar.gz" is tested as "gz". A name
        // without a dot cannot be excluded this way.
        const auto dot = entry.Name.rfind('.');
        if (dot != std::string::npos && ExcludedExtensions.Find(name + dot + 1, true)) {
            Log("Except extension item = %s\n", name);
            return true;
        }
    }
    const std::string full = folder + "\\" + entry.Name;
    for (const auto& p : ExcludedPaths)
        if (cdfs::SameNoCase(p, full)) {
            Log("Except item = %s\n", full.c_str());
            return true;
        }
    return false;
}

// Only FS_JOLIET has a list of its own; every other kind, FS_DOS in a Joliet run included, uses
// dirs_.
std::vector<std::unique_ptr<TThreadCdfsFormatter::Entry>>& TThreadCdfsFormatter::Entries(int kind)
{
    return kind == FS_JOLIET ? jolietDirs_ : dirs_;
}

// Found by source path, ignoring case. A folder met while scanning has no item of its own unless
// the same path was also added as one, so callers must expect null.
DITEM* TThreadCdfsFormatter::ItemOfEntry(const Entry& entry)
{
    for (DITEM* item : items_)
        if (cdfs::SameNoCase(item->SourcePath, entry.SourcePath)) return item;
    return nullptr;
}

// DiscName serves outside Joliet runs as well, because MakeShortNames has copied the short name
// into it for FS_ISO9660 and FS_DOS.
std::string TThreadCdfsFormatter::ItemName(int kind, DITEM* item)
{
    if (kind == FS_DOS && FileSystem == FS_JOLIET) return item->ShortName;
    return item->DiscName;
}

// Kinds with bit 0x10 take the long name. The others take the short one, or the disc name as long
// as no short name is set.
std::string TThreadCdfsFormatter::RootItemDirName(int kind, DITEM* item)
{
    if (kind & 0x10) return item->DiscName;
    return item->ShortName[0] ? item->ShortName : item->DiscName;
}

std::string TThreadCdfsFormatter::FindEntryName(int kind, const Found& entry)
{
    return (kind & 0x10) ? entry.Name : entry.ShortName;
}

// An alternative name, looked up by the full source path, wins over the entry's own name for every
// kind but FS_DOS.
std::string TThreadCdfsFormatter::ChildName(int kind, const std::string& folder, const Found& entry)
{
    if (kind != FS_DOS && AltNames)
        if (ALTNAME* alt = AltNames->Find((folder + "\\" + entry.Name).c_str())) return alt->AltName;
    return FindEntryName(kind, entry);
}

// The order of the tests sets the priority: the root, then an item of the project, then an
// alternative name, then the name from the scan. The alternative names are looked up by the same
// path as in ChildName, so a folder gets one name whether reached from its parent or from its own
// entry.
std::string TThreadCdfsFormatter::DirectoryName(int kind, const Entry& folder)
{
    const std::string& path = folder.SourcePath;
    if (path.rfind("@:", 0) == 0) return LastComponent(path);
    for (DITEM* item : items_)
        if (cdfs::SameNoCase(item->SourcePath, path))
            return (kind & 0x10) ? item->DiscName : item->ShortName;
    if (kind != FS_DOS && AltNames)
        if (ALTNAME* alt = AltNames->Find(path.c_str())) return alt->AltName;
    // The short name its parent's listing gave it when the tree was scanned.
    if (kind == FS_ISO9660 || kind == FS_DOS) return folder.Name;
    return LastComponent(path);
}

// Checks the lengths and the number of dots, not the characters; MakeShortNames has filtered those
// before it asks.
bool TThreadCdfsFormatter::IsValidShortName(const std::string& name)
{
    const auto dot = name.find('.');
    if (dot == std::string::npos) return name.size() <= 8;
    if (name.find('.', dot + 1) != std::string::npos) return false;
    return dot <= 8 && name.size() - dot - 1 <= 3;
}

std::string TThreadCdfsFormatter::CutChars(const std::string& text, std::size_t n)
{
    return Cut(text, n);
}

// A name is taken if a folder under the root, an earlier result or any item has it. The loop
// starts at 1 because entry 0 is the root itself, whose Parent is also 0. The item being named
// must have its own ShortName cleared first, or it would block itself.
bool TThreadCdfsFormatter::ShortNameUsed(const std::string& name)
{
    for (std::size_t i = 1; i < dirs_.size(); ++i)
        if (dirs_[i]->Parent == 0 && cdfs::SameNoCase(dirs_[i]->Name, name)) return true;
    if (usedShortNames_.Find(name.c_str(), true)) return true;
    for (DITEM* item : items_)
        if (cdfs::SameNoCase(item->ShortName, name)) return true;
    return false;
}

// Gives each item a short name that is unique in the root: pick a starting text, clean it for the
// file system, then number it until it is free. False comes only from a stop request.
bool TThreadCdfsFormatter::MakeShortNames()
{
    const bool longNames = FileSystem == FS_JOLIET || FileSystem == FS_ROMEO;
    for (DITEM* item : items_) {
        if (Terminated()) return false;
        std::string text = item->DiscName;
        // Without a disc name the source supplies one. A source that is not found is no failure
        // here; BuildEntryTable looks for it again and ends the run.
        if (!item->DiscName[0]) {
            Found found;
            std::string shortName;
            if (FindOne(item->SourcePath, found, true)) {
                std::vector<Found> listing;
                if (List(ParentOf(item->SourcePath), listing))
                    for (const auto& f : listing)
                        if (f.Name == found.Name) shortName = f.ShortName;
                SetFixedText(item->DiscName, longNames ? found.Name : shortName);
            }
            // The short name starts from the one in the parent's listing even when DiscName has
            // just received the long name.
            text = shortName;
        }
        // A short name already set for the item goes before anything derived from the disc name or
        // the source.
        if (item->ShortName[0]) text = item->ShortName;
        // Cleared before the search, as ShortNameUsed compares with every item, this one included.
        item->ShortName[0] = '\0';

        // Upper case, no blanks, only the last dot.
        text = cdfs::Upper(text);
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        // All dots but the last go: "A.B.C" becomes "AB.C".
        const auto lastDot = text.rfind('.');
        std::string kept;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] != '.' || i == lastDot) kept.push_back(text[i]);
        text = kept;

        const bool isFile = item->IsFile();
        std::string filtered;
        for (std::size_t i = 0; i < text.size();) {
            const int n = platform::CharLength(text.c_str() + i);
            if (n <= 0) break;
            const unsigned char c = static_cast<unsigned char>(text[i]);
            // FS_ISO9660 takes only letters, digits, '_' and, for files, the dot. A folder
            // "MY.DIR" becomes "MY_DIR" and therefore has no extension below.
            if (FileSystem == FS_ISO9660) {
                if (n >= 2) filtered += '_';   // one per character, whatever its bytes
                else if (std::isalnum(c) && c < 0x80) filtered.push_back(char(c));
                else if (c == '_' || (c == '.' && isFile)) filtered.push_back(char(c));
                else filtered.push_back('_');
            } else {
                if (n >= 2) filtered.append(text, i, std::size_t(n));
                else if ((std::isalnum(c) && c < 0x80) || std::strchr("!#$%&'()~-@{}`_.", c)) filtered.push_back(char(c));
                else filtered.push_back('_');
            }
            i += std::size_t(n);
        }

        std::string base = filtered, ext;
        const auto dot = filtered.rfind('.');
        if (dot != std::string::npos) {
            base = filtered.substr(0, dot);
            // The extension carries its dot, so base and extension can be joined without asking
            // whether there is one.
            ext = "." + Cut(filtered.substr(dot + 1), 3);
        }
        // Underscores are given up before other characters, from the right. "MY_LONG_NAME" shrinks
        // to "MYLONGNAME", still 10 bytes, and with no underscore left the numbering has to cut
        // it: "MYLONG_1" on FS_ISO9660.
        while (base.size() > 8) {
            const auto underscore = base.rfind('_');
            if (underscore == std::string::npos) break;
            base.erase(underscore, 1);
        }
        std::string chosen;
        // Number 0 tries the name without a suffix. The largest suffix, such as "~999999", has 7
        // bytes, so at least one byte of the 8 is left for the base.
        for (int n = 0; n < 1000000 && chosen.empty(); ++n) {
            std::string candidate;
            if (n == 0) {
                candidate = base + ext;
            } else {
                char suffix[16];
                std::snprintf(suffix, sizeof suffix, FileSystem == FS_ISO9660 ? "_%d" : "~%d", n);
                candidate = CutChars(base, 8 - std::strlen(suffix)) + suffix + ext;
            }
            if (!ShortNameUsed(candidate) && IsValidShortName(candidate)) chosen = candidate;
        }
        usedShortNames_.Add(chosen);
        SetFixedText(item->ShortName, chosen);
        // These two kinds show the short name as the disc name. Joliet and Romeo keep the long one
        // in DiscName.
        if (FileSystem == FS_ISO9660 || FileSystem == FS_DOS) SetFixedText(item->DiscName, chosen);
    }
    return true;
}

// date7 must have room for 7 bytes: six date fields and the zone with its sign turned, so a
// TimeZone of -36 is stored as 36.
void TThreadCdfsFormatter::ResetDate(std::uint8_t* date7)
{
    std::memcpy(date7, resetDate_, 6);
    date7[6] = std::uint8_t(-std::int8_t(TimeZone));
}

// Enters the items first, then walks their folders breadth first, sorts the folders by depth and
// last looks for equal names in the root. False means a status was set or a stop was asked for.
bool TThreadCdfsFormatter::BuildEntryTable()
{
    Log("Begin BuildEntryTable()\n");
    Report(LangText(317));
    const std::uint8_t zone = std::uint8_t(-std::int8_t(TimeZone));
    auto makeEntry = [&](const std::string& path, int parent, int rootLength, const std::uint8_t* date) {
        auto e = std::make_unique<Entry>();
        e->SourcePath = path;
        e->Parent = parent;
        e->RootLength = rootLength;
        std::memcpy(e->Date, date, 6);
        e->Date[6] = zone;
        // A folder is the default; the branch for files overwrites this with 1 for a hidden file
        // and 0 for others.
        e->FileFlags = 2;
        return e;
    };
    // The root is made only once, so a further call adds to the same table. Its RootLength of 2 is
    // the position of the backslash in "@:\".
    if (dirs_.empty()) {
        dirs_.push_back(makeEntry("@:\\", 0, 2, resetDate_));
        if (jolietKind_) jolietDirs_.push_back(makeEntry("@:\\", 0, 2, resetDate_));
        Log("Directory %d: @:\\ Offset=%d Parent=%d\n", 0, 2, 0);
    }
    // Scanning starts behind the entries that are already there. The root is never listed, since
    // its children are the items.
    const std::size_t firstScan = dirs_.size();
    if (!MakeShortNames()) return false;

    for (DITEM* item : items_) {
        Found found;
        // A source gone since it was added fails the image: left out, the disc would
        // lack a file the project lists.
        if (!FindOne(item->SourcePath, found, true)) {
            FileNotFound(item->SourcePath);
            return false;
        }
        // Position of the last backslash, 7 for "D:\work\pics". Everything found below inherits
        // it, so the source path from there on is the path inside the image.
        const int rootLength = int(std::string_view(item->SourcePath).rfind('\\'));
        if (found.IsFolder()) {
            auto add = [&](std::vector<std::unique_ptr<Entry>>& list, const std::string& name) {
                auto e = makeEntry(item->SourcePath, 0, rootLength, found.Date);
                e->Item = item;
                e->Flags = item->Flags | ITEM_ROOT_FOLDER;
                e->Name = name;
                e->Depth = 1;
                list.push_back(std::move(e));
            };
            // Both lists grow in step: the same index means the same folder in each, which lets
            // one Parent number serve both.
            if (jolietKind_) {
                add(jolietDirs_, item->DiscName);
                add(dirs_, item->ShortName);
            } else {
                add(dirs_, item->DiscName);
            }
            Log("Directory %d: %s Offset=%d Parent=%d\n", int(dirs_.size() - 1), item->SourcePath, rootLength, 0);
        } else {
            if (const platform::DWORD problem = RVFileProblem(item->SourcePath))
                return PathNotTaken(item->SourcePath, problem);
            // Entry keeps the size in 32 bits, so 0xFFFFFFFF is the largest that fits.
            if (found.Size >= 0x100000000ull) {
                ReportFile("Error: File \"%s\" is 4 GB or larger.", item->SourcePath);
                SetStatus(CDFS_FILE_TOO_LARGE);
                return false;
            }
            auto e = makeEntry(item->SourcePath, 0, rootLength, found.Date);
            e->Item = item;
            e->Flags = item->Flags;
            e->FileFlags = found.IsHidden() ? 1 : 0;
            e->Name = item->DiscName;
            e->Size = std::uint32_t(found.Size);
            // Only files that are items themselves are entered here; files inside folders are
            // merely checked and counted during the scan.
            files_.push_back(std::move(e));
            ++fileCount_;
            Log("File %d: %s Offset=%d\n", int(files_.size() - 1), item->SourcePath, rootLength);
        }
    }

    std::vector<Found> listing;
    // The list grows while it is walked: folders found are appended and scanned in their turn,
    // which makes the walk breadth first. An index stays valid through that, an iterator would
    // not.
    for (std::size_t i = firstScan; i < dirs_.size(); ++i) {
        if (Terminated()) return false;
        const std::string folder = dirs_[i]->SourcePath;
        Log("Find target = %s\n", folder.c_str());
        // Whatever cannot go in whole fails the image: left out, the disc would lack
        // part of a tree the project lists.
        if (!List(folder, listing) && platform::GetLastError() != platform::ERROR_FILE_NOT_FOUND)
            return PathNotTaken(folder, platform::GetLastError());
        // A folder whose listing ended with ERROR_FILE_NOT_FOUND counts as empty, because List has
        // cleared the listing by then.
        for (const Found& f : listing) {
            // Dot folders stay out, as the sizing passes leave them out.
            if (IsExcluded(folder, f) || (f.IsFolder() && f.Name[0] == '.')) continue;
            // Comes after the exclusions, so an entry that stays out cannot fail the image.
            if (const platform::DWORD problem = RVEntryNameProblem(folder, f.Name.c_str()))
                return PathNotTaken(folder + "\\" + f.Name, problem);
            if (!f.IsFolder()) {
                if (const platform::DWORD fileProblem = RVFileProblem(folder + "\\" + f.Name))
                    return PathNotTaken(folder + "\\" + f.Name, fileProblem);
                if (f.Size >= 0x100000000ull) {
                    ReportFile("Error: File \"%s\" is 4 GB or larger.", folder + "\\" + f.Name);
                    SetStatus(CDFS_FILE_TOO_LARGE);
                    return false;
                }
                ++fileCount_;
                continue;
            }
            auto e = makeEntry(folder + "\\" + f.Name, int(i), dirs_[i]->RootLength, f.Date);
            // Romeo has a single tree with long names. In the other runs this tree gets the short
            // name, and the Joliet twin below the long one.
            e->Name = FileSystem == FS_ROMEO ? f.Name : f.ShortName;
            e->Depth = dirs_[i]->Depth + 1;
            if (jolietKind_) {
                auto twin = makeEntry(e->SourcePath, int(i), e->RootLength, f.Date);
                twin->Name = f.Name;
                twin->Depth = e->Depth;
                jolietDirs_.push_back(std::move(twin));
            }
            Log("Find directory = %s, Offset=%d Parent=%d\n", e->SourcePath.c_str(), e->RootLength, int(i));
            dirs_.push_back(std::move(e));
        }
    }
    ReportF("%u directorys %ld Files found.", unsigned(dirs_.size()), long(fileCount_));
    LogDirectoryMap("## Total directory map (Pre sort)----------------------------\n");

    // Path-table order: by depth, keeping the scan order within a depth.
    auto sortByDepth = [](std::vector<std::unique_ptr<Entry>>& list) {
        std::vector<int> order(list.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = int(i);
        // Entry 0 is left out of the sort, as the root must stay first. After a single call the
        // breadth-first walk already gives this order; it is a further call that puts new folders
        // of depth 1 behind deeper ones.
        std::stable_sort(order.begin() + (order.empty() ? 0 : 1), order.end(),
                         [&](int a, int b) { return list[a]->Depth < list[b]->Depth; });
        std::vector<int> newIndex(list.size());
        // The inverse of order: if old entry 3 moves to place 2, newIndex[3] is 2.
        for (std::size_t i = 0; i < order.size(); ++i) newIndex[order[i]] = int(i);
        std::vector<std::unique_ptr<Entry>> sorted;
        for (int old : order) sorted.push_back(std::move(list[old]));
        // Parent is an index, so each one has to follow its folder to the new place.
        for (auto& e : sorted) e->Parent = newIndex[e->Parent];
        list = std::move(sorted);
    };
    sortByDepth(dirs_);
    // The twins have the same depths in the same order, so a stable sort moves them alike and the
    // two lists stay in step.
    if (jolietKind_) sortByDepth(jolietDirs_);
    LogDirectoryMap("## Total directory map --------------------------------------\n");

    Report(LangText(318));
    // Only folders directly under the root are compared, since they come from different places.
    // Inside a scanned folder the listing has already made the short names unique.
    for (std::size_t i = 1; i < dirs_.size(); ++i)
        for (std::size_t j = i + 1; j < dirs_.size(); ++j)
            if (dirs_[i]->Parent == 0 && dirs_[j]->Parent == 0 && cdfs::SameNoCase(dirs_[i]->Name, dirs_[j]->Name)) {
                ReportFile(LangText(319), dirs_[j]->SourcePath);
                Log("Duplicate directory %d:%s+%d vs %d:%s+%d\n", int(i), dirs_[i]->SourcePath.c_str(),
                    dirs_[i]->RootLength, int(j), dirs_[j]->SourcePath.c_str(), dirs_[j]->RootLength);
                SetStatus(CDFS_DUPLICATE_DIR);
                return false;
            }
    Log("## Total file map -------------------------------------------\n");
    for (std::size_t i = 0; i < files_.size(); ++i)
        Log("File %d = %s > %s\n", int(i), files_[i]->SourcePath.c_str(), files_[i]->Name.c_str());
    Report(LangText(320));
    // files_ holds only items, which all lie in the root, so no test of the parent is needed.
    for (std::size_t i = 0; i < files_.size(); ++i)
        for (std::size_t j = i + 1; j < files_.size(); ++j)
            if (cdfs::SameNoCase(files_[i]->Name, files_[j]->Name)) {
                Report(LangTextF(321, files_[j]->Name.c_str()));
                Log("Duplicate file %d:%s+%d vs %d:%s+%d\n", int(i), files_[i]->SourcePath.c_str(),
                    files_[i]->RootLength, int(j), files_[j]->SourcePath.c_str(), files_[j]->RootLength);
                SetStatus(CDFS_DUPLICATE_FILE);
                return false;
            }
    Log("End BuildEntryTable()\n");
    return !Terminated();
}

void TThreadCdfsFormatter::LogDirectoryMap(const char* title)
{
    Log("%s", title);
    for (std::size_t i = 0; i < dirs_.size(); ++i)
        Log("Directory %d = %s > %s P=%d\n", int(i), dirs_[i]->SourcePath.c_str(), dirs_[i]->Name.c_str(),
            dirs_[i]->Parent);
}
