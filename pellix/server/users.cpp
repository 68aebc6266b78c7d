/*
 * Keeps the exchange server's user records in memory, in a list file with one line per user, and
 * in a journal of the changes that file has not taken up yet. Load reads the file and then replays
 * the journal over it. Put, Update and Delete change the list, journal the change and leave the
 * file to a delayed Save, while Commit makes the changes durable. New passwords are stored as
 * hashes, and Opens asks a cache of earlier logins before it checks a hash. The methods that
 * change the list share the lock key_, which some take again while holding it.
 */
#include "pellix/server/users.h"

#include "pellix/server/dbcs.h"
#include "pellix/server/fields.h"
#include "pellix/server/names.h"
#include "pellix/server/passhash.h"
#include "pellix/server/settings.h"
#include "pellix/server/strings.h"
#include "platform/clock.h"

#include <cstring>

namespace {

std::uint32_t Now() { return static_cast<std::uint32_t>(platform::WallClockSeconds()); }

// Passwords of two stored records: equal texts, or one stored hash that the other opens.
bool SameStoredPassword(const STRING& a, const STRING& b)
{
    if (a == b)
        return true;
    bool hashA = IsPasswordHash(a.c_str()), hashB = IsPasswordHash(b.c_str());
    // Two unequal hashes count as different passwords, since neither side has a plain text to
    // check against the other.
    if (hashA && hashB)
        return false;
    if (hashA)
        return CheckPassword(a.c_str(), b.c_str());
    if (hashB)
        return CheckPassword(b.c_str(), a.c_str());
    return SamePassword(a.c_str(), b.c_str());
}

// The line of a record with every number at its widest, to test whether it always fits.
std::size_t WidestLine(const PELLIXU& user)
{
    // The numbers may grow after a record was accepted, so all three are set to 4294967295, ten
    // digits each. A record that passes still fits when its Flags go from 0 to 2147483648.
    PELLIXU widest(user);
    widest.Registered = widest.LastAccess = widest.Flags = 0xFFFFFFFFu;
    return widest.ToLine().size();
}

} // namespace

PELLIXU& PELLIXU::operator=(const PELLIXU& other)
{
    if (this == &other)
        return *this;
    Reserved = other.Reserved;
    Name = other.Name;
    Alias = other.Alias;
    Password = other.Password;
    Address = other.Address;
    Version = other.Version;
    BinaryNumber = other.BinaryNumber;
    Flags = other.Flags;
    // Copying also settles the times, and the copy constructor comes here too: Registered 0
    // becomes the current time, and Registered 100 with LastAccess 50 gives a copy with 100 in
    // both.
    Registered = other.Registered ? other.Registered : Now();
    LastAccess = other.LastAccess < Registered ? Registered : other.LastAccess;
    return *this;
}

void PELLIXU::Clear()
{
    Name.clear();
    Alias.clear();
    Password.clear();
    Address.clear();
    Reserved.clear();
    Registered = LastAccess = 0;
    BinaryNumber = 0;
    Flags = 0;
}

void PELLIXU::FillFrom(const PELLIXU& other)
{
    if (Reserved.IsEmpty()) Reserved = other.Reserved;
    if (Name.IsEmpty()) Name = other.Name;
    if (Alias.IsEmpty()) Alias = other.Alias;
    if (Password.IsEmpty()) Password = other.Password;
    if (Address.IsEmpty()) Address = other.Address;
    // Registered is settled first because LastAccess must not lie before it: with 100 here and a
    // LastAccess of 80 in the other record, LastAccess becomes 100.
    if (!Registered)
        Registered = other.Registered ? other.Registered : Now();
    if (!LastAccess)
        LastAccess = other.LastAccess > Registered ? other.LastAccess : Registered;
    if (!BinaryNumber) BinaryNumber = other.BinaryNumber;
    if (!Flags) Flags = other.Flags;
}

bool PELLIXU::Matches(const PELLIXU& other) const
{
    return (Name == other.Name || Alias == other.Alias) && SameStoredPassword(Password, other.Password);
}

bool PELLIXU::Is(const char* text) const
{
    if (!text)
        return false;
    return Name == text || pellix::SameTextIgnoreCase(Alias.c_str(), text);
}

bool PELLIXU::PasswordIs(const char* given) const
{
    return CheckPassword(Password.c_str(), given);
}

PELLIXU& PELLIXU::Parse(const char* line)
{
    TOKENS f(line, '|');
    // Six fields are enough, since the unused slots of TOKENS read as empty texts. A rejected line
    // leaves the record as it was, so an empty Name shows the failure only on a fresh record.
    if (f.Count() < 6 || !IsUserId(f[0]))
        return *this;
    Name = f[0];
    Password = f[1];
    // IndexOf lowers the text it looks for and then compares exactly, so it finds only aliases
    // that are held in lower case.
    Alias = STRING(f[2]).ToLower();
    Address = f[3];
    Registered = ToDecimal(f[4]);
    if (!Registered)
        Registered = Now();
    LastAccess = ToDecimal(f[5]);
    if (LastAccess < Registered)
        LastAccess = Registered;
    Flags = ToUnsigned(f[6]);
    Reserved = f[7];
    return *this;
}

// Writes the fields in the order in which Parse reads them; Version and BinaryNumber are not part
// of the line.
STRING PELLIXU::ToLine() const
{
    using pellix::FieldText;
    STRING line;
    line.printf("%s|%s|%s|%s|%u|%u|%u|%s", FieldText(Name).c_str(), FieldText(Password).c_str(),
                FieldText(Alias).c_str(), FieldText(Address).c_str(), Registered, LastAccess, Flags,
                FieldText(Reserved).c_str());
    return line;
}

PELLIXUS::PELLIXUS(const char* file)
{
    users_.reserve(static_cast<std::size_t>(ItemMaximum()) + 100);
    Load(file);
}

PELLIXUS::~PELLIXUS()
{
    Save(true);
}

void PELLIXUS::Clear()
{
    AUTOKEY lock(key_);
    logins_.Clear();
    users_.clear();
    file_.clear();
    journal_.Attach("");
    journalRead_ = false;
    fileTime_ = 0;
    save_.MarkSaved();
}

bool PELLIXUS::Load(const char* file)
{
    AUTOKEY lock(key_);
    if (file && *file && !pellix::SameTextIgnoreCase(file, file_.c_str())) {
        // The old list is written before Clear forgets its file name and marks it as saved; the
        // other way round its waiting changes would be lost to the file.
        Save(true);
        Clear();
        file_ = file;
        journal_.Attach(file_);
    }
    std::int64_t t = pellix::FileTime(file_);
    bool unchanged = t == fileTime_;
    // Same file time and journal already read: the list in memory is current. A null or empty name
    // comes here too, to look for a change made outside.
    if (unchanged && journalRead_)
        return true;
    fileTime_ = t;
    if (file_.IsEmpty())
        return false;
    // A missing file is an empty list, which the journal may have filled since.
    std::vector<std::optional<std::string>> lines;
    if (t != 0 && !pellix::ReadLines(file_, kMaxLine, lines))
        return false;
    if (t != 0)
        users_.clear();
    logins_.Clear();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == 0) {
            // The first line is the head, whatever it holds.
            TOKENS head(lines[0] ? lines[0]->c_str() : "", ' ');
            // Of a head such as "[PELLIXUS 0.04 12]" the third piece is "12]". It only sizes the
            // reservation; the records come from the lines that follow.
            users_.reserve(pellix::ReservationFor(head[2]));
            continue;
        }
        if (!lines[i])
            continue;
        PELLIXU user(lines[i]->c_str());
        if (!user.Name.IsEmpty())
            users_.push_back(user);
    }
    std::vector<std::string> entries;
    journal_.Read(entries);
    journalRead_ = true;
    pellix::ReplayJournal(
        entries, users_, [](const std::string& line, PELLIXU& user) { return !user.Parse(line.c_str()).Name.IsEmpty(); },
        [](const PELLIXU& user) -> const STRING& { return user.Name; });
    save_.MarkSaved();
    // Replayed changes are not in the file yet, so the list counts as changed until a Save writes
    // them.
    if (!entries.empty())
        save_.MarkChanged();
    // A file that never existed has time 0 on both sides and counts as loaded. False remains for
    // one that was there at an earlier load and is gone now, with no journal entries.
    return t != 0 || unchanged || !entries.empty();
}

bool PELLIXUS::Save(bool now)
{
    AUTOKEY lock(key_);
    bool result;
    if (!save_.WriteDue(now, &result))
        return result;
    if (file_.IsEmpty())
        return false;
    std::uint32_t t = Now();
    STRING text;
    text.printf("[PELLIXUS %s %d]\r\n", "0.04", static_cast<int>(users_.size()));
    for (PELLIXU& user : users_) {
        if (!user.IsValid())
            continue;
        if (!user.Registered)
            user.Registered = t;
        if (user.LastAccess < user.Registered)
            user.LastAccess = user.Registered;
        text += user.ToLine();
        text += "\r\n";
    }
    if (!pellix::ReplaceFile(file_, text))
        return false;
    // The journal is emptied only once the file is replaced, or a failed write would lose the
    // changes from both. The new file time keeps the next Load from taking this write for an
    // outside change.
    journal_.Clear();
    save_.MarkSaved();
    fileTime_ = pellix::FileTime(file_);
    return true;
}

// A journal that lost an entry keeps nothing more until the list is written whole: that
// is tried at once, so that room made again serves the next request, not a later one.
bool PELLIXUS::Commit()
{
    return journal_.Sync() || Save(true);
}

bool PELLIXUS::Keep(const STRING& name, const PELLIXU& before)
{
    if (Commit())
        return true;
    AUTOKEY lock(key_);
    // Runs from the end because Delete removes the element at i; the indices still to visit lie
    // below it and do not shift.
    for (std::size_t i = users_.size(); i-- > 0;) {
        if (users_[i].Name != name)
            continue;
        if (before.IsEmpty()) {
            Delete(i);
            continue;
        }
        // As the list held it: its stored password is not hashed again.
        logins_.Forget(name);
        users_[i] = before;
        WriteJournal(before);
        Save(false);
    }
    return false;
}

void PELLIXUS::WriteJournal(const PELLIXU& user)
{
    if (user.Name.IsEmpty())
        return;
    // Save leaves a record without an alias out of the file, so it is journaled as a removal to
    // match.
    if (user.IsValid())
        journal_.Put(user.ToLine());
    else
        journal_.Drop(user.Name);
}

// Copies a record into the list, keeping its password stored as a hash: an unchanged
// stored hash stays, an older stored form that the given password opens is upgraded,
// and any other password is hashed anew.
bool PELLIXUS::Store(PELLIXU& target, const PELLIXU& user, const PELLIXU* existing)
{
    PELLIXU copy(user);
    // A record taken from the list and handed back carries the stored hash itself. Hashing that
    // again would make the user's real password fail.
    if (existing && !existing->Password.empty() && copy.Password == existing->Password &&
        IsPasswordHash(existing->Password.c_str())) {
        // unchanged
    } else if (existing && IsPasswordHash(existing->Password.c_str()) && Opens(*existing, copy.Password.c_str())) {
        copy.Password = existing->Password;
    } else {
        copy.Password = HashPassword(user.Password.c_str());
        if (copy.Password.empty())
            return false;
    }
    // Tested on the copy before the target or the login cache is touched, so a refused record
    // changes neither.
    if (WidestLine(copy) > kMaxLine)
        return false;
    if (existing && existing->Password != copy.Password)
        logins_.Forget(existing->Name);
    target = copy;
    return true;
}

bool PELLIXUS::Put(const PELLIXU& user)
{
    AUTOKEY lock(key_);
    // Update returns false both for an unknown name and for a refused record. The loop below tells
    // them apart, or a refused change would be tried again as a second record of that name.
    if (Update(user))
        return true;
    for (const PELLIXU& stored : users_)
        if (stored.Name == user.Name)
            return false;   // there, but refused by Update
    PELLIXU added;
    if (!Store(added, user, nullptr))
        return false;
    users_.push_back(added);
    WriteJournal(added);
    Save(false);
    return true;
}

bool PELLIXUS::Update(const PELLIXU& user)
{
    AUTOKEY lock(key_);
    for (PELLIXU& stored : users_)
        if (stored.Name == user.Name) {
            PELLIXU before(stored);
            if (!Store(stored, user, &before))
                return false;
            WriteJournal(stored);
            Save(false);
            return true;
        }
    return false;
}

bool PELLIXUS::Delete(std::size_t index)
{
    AUTOKEY lock(key_);
    if (index >= users_.size())
        return false;
    logins_.Forget(users_[index].Name);
    journal_.Drop(users_[index].Name);
    users_.erase(users_.begin() + static_cast<std::ptrdiff_t>(index));
    Save(false);
    return true;
}

// Takes no lock itself, so callers hold key_. The form of the text picks one kind of search, and
// the first match wins.
int PELLIXUS::IndexOf(const char* text)
{
    if (!text || std::strcmp(text, "ALL") == 0)
        return -1;
    if (IsUserId(text)) {
        for (std::size_t i = 0; i < users_.size(); ++i)
            if (users_[i].Name == text)
                return static_cast<int>(i);
        return -1;
    }
    unsigned char first = static_cast<unsigned char>(text[0]);
    if ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')) {
        STRING alias(text);
        alias.ToLower();
        for (std::size_t i = 0; i < users_.size(); ++i)
            if (users_[i].Alias == alias)
                return static_cast<int>(i);
        return -1;
    }
    if (std::strlen(text) == 8 && text[0] == '?') {
        // Compares from the fourth character on and ignores the two after the question mark:
        // "?0012345" finds the name "AB012345" by "12345". The size test keeps compare from
        // starting beyond the end of a short name.
        for (std::size_t i = 0; i < users_.size(); ++i)
            if (users_[i].Name.size() >= 3 && users_[i].Name.compare(3, std::string::npos, text + 3) == 0)
                return static_cast<int>(i);
    }
    return -1;
}

// The reference points into the list or to spare_, which the next Find clears. Adding or deleting
// users can move the records, so a caller that goes on using it holds Key().
PELLIXU& PELLIXUS::Find(const char* text)
{
    AUTOKEY lock(key_);
    spare_.Clear();
    int i = IndexOf(text);
    return i < 0 ? spare_ : users_[static_cast<std::size_t>(i)];
}

PELLIXU& PELLIXUS::Find(const PELLIXU& user)
{
    AUTOKEY lock(key_);
    spare_.Clear();
    if (!user.Name.IsEmpty())
        for (PELLIXU& stored : users_)
            if (stored.Name == user.Name)
                return stored;
    // Also reached when a Name was given but not found, so the alias can still lead to the user.
    if (!user.Alias.IsEmpty())
        for (PELLIXU& stored : users_)
            if (stored.Alias == user.Alias)
                return stored;
    return spare_;
}

bool PELLIXUS::Exists(const char* text)
{
    AUTOKEY lock(key_);
    return IndexOf(text) >= 0;
}

bool PELLIXUS::Authenticate(const PELLIXU& user)
{
    AUTOKEY lock(key_);
    for (const PELLIXU& stored : users_)
        if (((!user.Name.IsEmpty() && stored.Name == user.Name) ||
             (!user.Alias.IsEmpty() && stored.Alias == user.Alias)) &&
            Opens(stored, user.Password.c_str()))
            return true;
    return false;
}

bool PELLIXUS::Opens(const PELLIXU& stored, const char* given)
{
    if (stored.IsEmpty() || !given)
        return false;
    if (logins_.Holds(stored.Name, stored.Password, given))
        return true;
    if (!CheckPassword(stored.Password.c_str(), given))
        return false;
    // Only a success is remembered; a wrong password goes through the full check each time.
    logins_.Remember(stored.Name, stored.Password, given);
    return true;
}
