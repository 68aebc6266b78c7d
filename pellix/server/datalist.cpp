#include "pellix/server/datalist.h"

#include "pellix/server/dbcs.h"
#include "pellix/server/fields.h"
#include "pellix/server/names.h"
#include "pellix/server/settings.h"
#include "pellix/server/strings.h"
#include "pellix/server/users.h"
#include "platform/clock.h"
#include "platform/hostfs.h"
#include "platform/winerror.h"

#include <algorithm>
#include <cstring>

namespace {

// Addressees in the given form, each name kept from touching the separators.
STRING JoinSafe(const TOS& to, char separator)
{
    TOS safe;
    for (std::size_t i = 0; i < to.Count(); ++i) {
        if (to.Item(i).Name.IsEmpty())
            continue;   // addresses nobody, and would not read back
        TO entry;
        entry.Name = pellix::FieldText(to.Item(i).Name, ",;");
        entry.Time = to.Item(i).Time;
        safe.Add(entry);
    }
    return safe.Join(separator);
}

STRING ItemLine(const PELLIXD& item, char toSeparator)
{
    using pellix::FieldText;
    STRING line;
    line.printf("%s|%s|%s|%s|%s|%u|%u|%u|%s", FieldText(item.Index).c_str(), FieldText(item.Sender).c_str(),
                FieldText(item.Address).c_str(), JoinSafe(item.To, toSeparator).c_str(),
                FieldText(item.FileName).c_str(), item.FileSize, item.Posted, item.Flags,
                FieldText(SanitiseField(item.Comment.c_str())).c_str());
    return line;
}

// Cuts a text to at most n bytes without splitting a double-byte character.
void CutText(STRING& text, std::size_t n)
{
    std::size_t i = 0, keep = 0;
    while (i < text.size() && i < n) {
        std::size_t step = (pellix::IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
        if (i + step > n)
            break;
        i += step;
        keep = i;
    }
    text.resize(keep);
}

// An index as the list compares it: letter case folded, double-byte characters kept.
std::string Folded(const char* text)
{
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (pellix::IsLeadByte(c) && p[1]) {
            out.push_back(*p++);
            out.push_back(*p);
            continue;
        }
        out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : *p);
    }
    return out;
}

constexpr int kNumbers = 100000;

} // namespace

void PELLIXD::Clear()
{
    Index.clear();
    Sender.clear();
    Address.clear();
    FileName.clear();
    To.Clear();
    FileSize = Posted = Flags = 0;
}

PELLIXD& PELLIXD::Parse(const char* line)
{
    Clear();
    TOKENS f(line, '|');
    if (!IsUserId(f[0]))
        return *this;
    Index = f[0];
    Sender = f[1];
    Address = f[2];
    To.Set(f[3]);
    // An empty name addresses nobody, and the time form cannot hold one (it reads
    // back as no entry): read as none, so that a line written back reads the same.
    while (To.HasEmpty())
        To.Remove("");
    FileName = f[4];
    FileSize = ToDecimal(f[5]);
    Posted = ToDecimal(f[6]);
    Flags = ToUnsigned(f[7]);
    Comment = SanitiseField(f[8]);
    return *this;
}

STRING PELLIXD::ToLine() const { return ItemLine(*this, ';'); }
STRING PELLIXD::ToListLine() const { return ItemLine(*this, ','); }

bool PELLIXD::SameAs(const PELLIXD& other) const
{
    return Sender == other.Sender && FileName == other.FileName && FileSize == other.FileSize &&
           Posted == other.Posted && To == other.To;
}

PELLIXDS::PELLIXDS()
{
    items_.reserve(static_cast<std::size_t>(ItemMaximum()) + 100);
}

PELLIXDS::PELLIXDS(const PELLIXDS& other) : PELLIXDS()
{
    *this = other;
}

PELLIXDS::~PELLIXDS()
{
    Save(true);
}

PELLIXDS& PELLIXDS::operator=(const PELLIXDS& other)
{
    if (this == &other)
        return *this;
    PELLIXDS& source = const_cast<PELLIXDS&>(other);
    std::vector<PELLIXD> items;
    STRING folder, file;
    std::int64_t time;
    {
        AUTOKEY lock(source.key_);
        items = source.items_;
        folder = source.dataFolder_;
        file = source.listFile_;
        time = source.fileTime_;
    }
    AUTOKEY lock(key_);
    items_ = std::move(items);
    Reindex();
    dataFolder_ = folder;
    listFile_ = file;
    fileTime_ = time;
    journal_.Attach("");
    journalRead_ = true;
    save_.MarkSaved();
    return *this;
}

bool PELLIXDS::Load(const char* listFile, const char* dataFolder)
{
    AUTOKEY lock(key_);
    if (dataFolder && *dataFolder)
        dataFolder_ = dataFolder;
    if (listFile && *listFile && !pellix::SameTextIgnoreCase(listFile, listFile_.c_str())) {
        Save(true);
        listFile_ = listFile;
        fileTime_ = 0;
        items_.clear();
        names_.clear();
        journal_.Attach(listFile_);
        journalRead_ = false;
    }
    std::int64_t t = pellix::FileTime(listFile_);
    bool unchanged = t == fileTime_;
    if (unchanged && journalRead_)
        return true;
    fileTime_ = t;
    if (listFile_.IsEmpty())
        return false;
    // A missing file is an empty list, which the journal may have filled since.
    std::vector<std::optional<std::string>> lines;
    if (t != 0 && !pellix::ReadLines(listFile_, kMaxLine, lines))
        return false;
    if (t != 0)
        items_.clear();
    for (const auto& line : lines) {
        if (!line)
            continue;
        if (!line->empty() && (*line)[0] == '[') {
            TOKENS head(line->c_str(), ' ');
            items_.reserve(pellix::ReservationFor(head[2]));
            continue;
        }
        PELLIXD item(line->c_str());
        if (!item.IsValid())
            continue;
        item.Path = PATH(dataFolder_) + item.Index;
        items_.push_back(item);
    }
    std::vector<std::string> entries;
    journal_.Read(entries);
    journalRead_ = true;
    auto parse = [this](const std::string& line, PELLIXD& item) {
        if (!item.Parse(line.c_str()).IsValid())
            return false;
        item.Path = PATH(dataFolder_) + item.Index;
        return true;
    };
    pellix::ReplayJournal(entries, items_, parse, [](const PELLIXD& item) -> const STRING& { return item.Index; });
    Reindex();
    save_.MarkSaved();
    if (!entries.empty())
        save_.MarkChanged();
    return t != 0 || unchanged || !entries.empty();
}

bool PELLIXDS::Save(bool now)
{
    AUTOKEY lock(key_);
    bool result;
    if (!save_.WriteDue(now, &result))
        return result;
    if (listFile_.IsEmpty())
        return false;
    STRING text;
    text.printf("[PELLIXDS %s %u]\r\n", "0.04", static_cast<unsigned>(items_.size()));
    for (const PELLIXD& item : items_) {
        if (!item.IsValid())
            continue;
        text += item.ToLine();
        text += "\r\n";
    }
    if (!pellix::ReplaceFile(listFile_, text))
        return false;
    journal_.Clear();
    save_.MarkSaved();
    fileTime_ = pellix::FileTime(listFile_);
    return true;
}

// Only items the list file would hold are journaled: a reserved item is in neither.
void PELLIXDS::WriteJournal(const PELLIXD& item)
{
    if (item.IsValid())
        journal_.Put(item.ToLine());
    else if (!item.Index.IsEmpty())
        journal_.Drop(item.Index);
}

// An item fits when its line stays within the file's lines even after every addressee
// has received it; the comment gives way first.
bool PELLIXDS::Fit(PELLIXD& item) const
{
    // TOS::Set keeps at most 64 entries of a line.
    if (item.To.Count() > 64)
        return false;
    PELLIXD widest(item);
    for (std::size_t i = 0; i < widest.To.Count(); ++i)
        widest.To.Item(i).Time = 0xFFFFFFFFu;
    widest.FileSize = widest.Posted = widest.Flags = 0xFFFFFFFFu;
    std::size_t length = widest.ToLine().size();
    if (length <= kMaxLine)
        return true;
    std::size_t over = length - kMaxLine;
    if (over > item.Comment.size())
        return false;
    CutText(item.Comment, item.Comment.size() - over);
    return true;
}

bool PELLIXDS::Add(const PELLIXD& item)
{
    AUTOKEY lock(key_);
    PELLIXD copy(item);
    if (!Fit(copy))
        return false;
    items_.push_back(copy);
    Index(copy);
    if (copy.IsValid())
        WriteJournal(copy);
    Save(false);
    return true;
}

bool PELLIXDS::Update(const PELLIXD& item)
{
    AUTOKEY lock(key_);
    if (listFile_.IsEmpty())
        return false;
    for (PELLIXD& stored : items_)
        if (stored.Index == item.Index) {
            PELLIXD copy(item);
            if (!Fit(copy))
                return false;
            stored = copy;
            WriteJournal(stored);
            Save(false);
            return true;
        }
    return false;
}

PELLIXD& PELLIXDS::Find(const char* index)
{
    AUTOKEY lock(key_);
    spare_ = PELLIXD();
    if (!Exists(index))
        return spare_;
    for (PELLIXD& item : items_)
        if (pellix::SameTextIgnoreCase(item.Index.c_str(), index))
            return item;
    return spare_;
}

bool PELLIXDS::Exists(const char* index)
{
    AUTOKEY lock(key_);
    return names_.count(Folded(index)) != 0;
}

void PELLIXDS::Index(const PELLIXD& item)
{
    ++names_[Folded(item.Index.c_str())];
}

void PELLIXDS::Unindex(const PELLIXD& item)
{
    auto it = names_.find(Folded(item.Index.c_str()));
    if (it != names_.end() && --it->second <= 0)
        names_.erase(it);
}

void PELLIXDS::Reindex()
{
    names_.clear();
    for (const PELLIXD& item : items_)
        Index(item);
}

void PELLIXDS::Erase(std::vector<PELLIXD>::iterator at)
{
    Unindex(*at);
    items_.erase(at);
}

bool PELLIXDS::Delete(std::size_t position)
{
    AUTOKEY lock(key_);
    if (position >= items_.size())
        return false;
    pellix::RemoveFile(items_[position].Path);
    journal_.Drop(items_[position].Index);
    Erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
    Save(false);
    return true;
}

bool PELLIXDS::Remove(const char* index, const PELLIXU& user, PATH* fileLeft)
{
    AUTOKEY lock(key_);
    if (!index)
        return false;
    auto it = items_.begin();
    while (it != items_.end() && it->Index != index)
        ++it;
    if (it == items_.end())
        return false;
    bool result = false;
    bool changed = false;
    // The addressee is taken off as the list holds it, whatever its letter case.
    if (!user.Alias.IsEmpty() && it->To.Contains(user.Alias.c_str())) {
        changed = it->To.RemoveIgnoreCase(user.Alias.c_str());
        result = changed;
    }
    bool gone = false;
    if (it->Sender == user.Alias || it->To.Count() == 0 || (user.Flags & PELLIXU::FlagDeleteAny)) {
        if (fileLeft || pellix::RemoveFile(it->Path)) {
            if (fileLeft)
                *fileLeft = it->Path;
            journal_.Drop(it->Index);
            Erase(it);
            result = changed = gone = true;
        } else {
            result = false;
        }
    }
    if (changed && !gone)
        WriteJournal(*it);
    if (changed)
        Save(false);
    return result;
}

bool PELLIXDS::RemoveKept(const char* index, const PELLIXU& user, bool& kept)
{
    kept = true;
    PELLIXD before;
    std::size_t position = 0;
    PATH file;
    {
        AUTOKEY lock(key_);
        while (position < items_.size() && !(index && items_[position].Index == index))
            ++position;
        if (position == items_.size())
            return false;
        before = items_[position];
        if (!Remove(index, user, &file))
            return false;
    }
    if (Commit()) {
        // A file that cannot go now is no item's: the next start removes it.
        if (!file.IsEmpty())
            pellix::RemoveFile(file);
        return true;
    }
    kept = false;
    AUTOKEY lock(key_);
    auto it = items_.begin();
    while (it != items_.end() && it->Index != before.Index)
        ++it;
    if (it != items_.end()) {
        *it = before;
    } else {
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(position, items_.size())), before);
        Index(before);
    }
    WriteJournal(before);
    Save(false);
    return true;
}

void PELLIXDS::RemoveSame(const PELLIXD& item)
{
    AUTOKEY lock(key_);
    for (std::size_t i = 0; i < items_.size();) {
        if (items_[i].Index == item.Index && !item.Index.IsEmpty()) {
            if (items_[i].IsValid())
                journal_.Drop(items_[i].Index);
            Erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
            Save(false);
        } else {
            ++i;
        }
    }
    if (!item.Path.IsEmpty())
        pellix::RemoveFile(item.Path);
}

PELLIXDS PELLIXDS::ForUser(const PELLIXU& user)
{
    AUTOKEY lock(key_);
    PELLIXDS result;
    result.dataFolder_ = dataFolder_;
    for (const PELLIXD& item : items_) {
        bool take = user.Is(item.Sender.c_str()) || (!user.Alias.IsEmpty() && item.To.Contains(user.Alias.c_str())) ||
                    item.To.Contains("ALL") || item.To.Contains("ALLUSER");
        if (take)
            result.items_.push_back(item);
    }
    result.Reindex();
    return result;
}

// Names are numbers from the current second on. The index says which are taken, so no
// file is tried for a name the list holds; a burst that has used up the names of this
// second goes on with the next seconds' from the last name given, instead of searching
// again through the ones it took.
PELLIXD PELLIXDS::NewItem(const char* prefix)
{
    AUTOKEY lock(key_);
    std::string head(prefix ? prefix : "");
    head = head.substr(0, 3);
    std::int64_t now = platform::WallClockSeconds() % kNumbers;
    int first = static_cast<int>(now < 0 ? now + kNumbers : now);
    if (lastNumber_ >= 0) {
        int next = (lastNumber_ + 1) % kNumbers;
        // Only a last name ahead of the clock (not one from long ago) moves the start.
        if ((next - first + kNumbers) % kNumbers < kNumbers / 2)
            first = next;
    }
    for (int i = 0; i < kNumbers; ++i) {
        const int number = (first + i) % kNumbers;
        STRING index;
        index.printf("%s%05d", head.c_str(), number);
        // An index that could not be read back from the list file is no index.
        if (!IsUserId(index.c_str()))
            break;
        if (Exists(index.c_str()))
            continue;
        PATH path = PATH(dataFolder_) + index;
        if (!pellix::CreateNewFile(path)) {
            // A file no item names (yet) holds the name: the next one. Any other
            // failure would meet every name.
            const auto error = platform::GetLastError();
            if (error == platform::ERROR_FILE_EXISTS || error == platform::ERROR_ALREADY_EXISTS)
                continue;
            break;
        }
        PELLIXD item;
        item.Index = index;
        item.Path = path;
        if (!Add(item)) {
            pellix::RemoveFile(path);
            break;
        }
        lastNumber_ = number;
        return item;
    }
    return PELLIXD();
}

// A journal that lost an entry keeps nothing more until the list is written whole: that
// is tried at once, so that room made again serves the next request, not a later one.
bool PELLIXDS::Commit()
{
    return journal_.Sync() || Save(true);
}

bool PELLIXDS::CommitFolder()
{
    std::string folder;
    {
        AUTOKEY lock(key_);
        folder = pellix::HostPath(dataFolder_);
    }
    return folderSync_.Run([&folder] { return platform::hostfs::FlushFolder(folder); });
}

std::vector<STRING> PELLIXDS::RemoveUnnamedFiles()
{
    AUTOKEY lock(key_);
    std::vector<STRING> removed;
    std::vector<std::string> names;
    if (dataFolder_.IsEmpty() || !pellix::ListFolder(dataFolder_, names))
        return removed;
    for (const std::string& name : names) {
        // Only names a data file could have; anything else in the folder is not ours.
        if (!IsUserId(name.c_str()) || Exists(name.c_str()))
            continue;
        PATH path = PATH(dataFolder_) + name;
        if (pellix::FileExists(path) && pellix::RemoveFile(path))
            removed.push_back(path);
    }
    return removed;
}

bool ItemAlive(const PELLIXD& item, const char* name, const PELLIXS& settings, std::int64_t now)
{
    if (item.To.HasReserved())
        return true;
    auto youngerThan = [now](std::uint32_t since, std::int32_t limit) {
        std::int64_t age = now - static_cast<std::int64_t>(since);
        return age < 0 || age < limit;
    };
    if (name) {
        if (!item.To.Contains(name))
            return false;
        // The entry as stored, whatever its letter case.
        std::uint32_t received = 0;
        for (std::size_t i = 0; i < item.To.Count(); ++i)
            if (pellix::SameTextIgnoreCase(item.To.Item(i).Name.c_str(), EntryName(name).c_str())) {
                received = item.To.Item(i).Time;
                break;
            }
        return received ? youngerThan(received, settings.DaysKeepingDataAfterRead)
                        : youngerThan(item.Posted, settings.DaysKeepingData);
    }
    std::uint32_t latest = 0;
    for (std::size_t i = 0; i < item.To.Count(); ++i) {
        const TO& to = item.To.Item(i);
        if (!to.Time)
            return IsReservedAddressee(to.Name.c_str()) || youngerThan(item.Posted, settings.DaysKeepingData);
        if (to.Time > latest)
            latest = to.Time;
    }
    if (item.To.Count() == 0)
        return false;
    return youngerThan(latest, settings.DaysKeepingDataAfterRead);
}
