/*
 * Reads lists of addressees from text, searches them and writes them back. Set takes either of the
 * two forms that Join writes: names alone, or names with receipt times. Searches first cut their
 * argument down to its name with EntryName, so a whole entry text can be passed. Find and Remove
 * heed letter case, Contains and RemoveIgnoreCase do not. Entries keep their order, and equal
 * names are stored as often as they are added.
 */
#include "pellix/server/addressees.h"

#include "pellix/server/dbcs.h"
#include "pellix/server/names.h"
#include "pellix/server/strings.h"

#include <cstring>

namespace {

// Splits an entry text at its first comma (double-byte aware).
void SplitEntry(const char* text, STRING& name, std::uint32_t& time)
{
    TOKENS parts(text ? text : "", ',');
    name = Trim(parts[0]);
    time = parts.Count() > 1 ? ToDecimal(parts[1]) : 0;
}

} // namespace

STRING EntryName(const char* entryText)
{
    STRING name;
    std::uint32_t time;
    SplitEntry(entryText, name, time);
    return name;
}

TOS& TOS::Set(const char* text)
{
    entries_.clear();
    if (!text)
        return *this;
    // One semicolon decides the form of the whole text: "a,b" is two names without times,
    // "a,0;b,1700000000;" two entries, the second received.
    if (!std::strchr(text, ';')) {
        TOKENS names(text, ',');
        for (std::uint32_t i = 0; i < names.Count(); ++i)
            Add(names[i], 0);
        return *this;
    }
    TOKENS pieces(text, ';');
    for (std::uint32_t i = 0; i < pieces.Count(); ++i) {
        TOKENS parts(pieces[i], ',');
        // Drops empty pieces, such as one after the closing semicolon.
        if (parts[0][0] == '\0')
            continue;
        Add(parts[0], parts.Count() > 1 ? ToDecimal(parts[1]) : 0);
    }
    return *this;
}

TOS& TOS::Add(const TO& entry)
{
    return Add(entry.Name.c_str(), entry.Time);
}

TOS& TOS::Add(const char* entryText)
{
    TO entry;
    SplitEntry(entryText, entry.Name, entry.Time);
    entries_.push_back(std::move(entry));
    return *this;
}

// The name is not split here: a comma in it stays part of it.
TOS& TOS::Add(const char* name, std::uint32_t time)
{
    TO entry;
    entry.Name = Trim(name ? name : "");
    entry.Time = time;
    entries_.push_back(std::move(entry));
    return *this;
}

TO& TOS::Find(const char* entryText)
{
    // Cleared on each call, so what a caller wrote into an earlier miss is gone. A reference to a
    // found entry holds until entries are added or removed.
    spare_ = TO();
    STRING name = EntryName(entryText);
    for (TO& e : entries_)
        if (e.Name == name)
            return e;
    return spare_;
}

bool TOS::Contains(const char* entryText) const
{
    STRING name = EntryName(entryText);
    for (const TO& e : entries_)
        if (pellix::SameTextIgnoreCase(e.Name.c_str(), name.c_str()))
            return true;
    return false;
}

bool TOS::Remove(const char* entryText)
{
    STRING name = EntryName(entryText);
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->Name == name) {
            // Just the first match goes, and erase ends the iterator's use, hence the return.
            entries_.erase(it);
            return true;
        }
    return false;
}

bool TOS::RemoveIgnoreCase(const char* name)
{
    STRING wanted = EntryName(name);
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (pellix::SameTextIgnoreCase(it->Name.c_str(), wanted.c_str())) {
            entries_.erase(it);
            return true;
        }
    return false;
}

bool TOS::HasReserved() const
{
    for (const TO& e : entries_)
        if (IsReservedAddressee(e.Name.c_str()))
            return true;
    return false;
}

bool TOS::HasEmpty() const
{
    for (const TO& e : entries_)
        if (e.Name.IsEmpty())
            return true;
    return false;
}

bool IsReservedAddressee(const char* name)
{
    return name && *name && IsReservedName(name);
}

// A separator other than these two gives an empty text. The comma form drops the times.
STRING TOS::Join(char separator) const
{
    STRING out;
    if (separator == ',') {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (i)
                out.push_back(',');
            out += entries_[i].Name;
        }
    } else if (separator == ';') {
        for (const TO& e : entries_)
            out.Addf("%s,%u;", e.Name.c_str(), e.Time);
    }
    return out;
}

// Order and letter case count: "a,b" differs from "b,a".
bool TOS::operator==(const TOS& other) const
{
    if (entries_.size() != other.entries_.size())
        return false;
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].Time != other.entries_[i].Time || entries_[i].Name != other.entries_[i].Name)
            return false;
    return true;
}
