#pragma once
// The addressees of a data item: each a name with its receipt time.
#include "pellix/server/pstring.h"

#include <cstdint>
#include <vector>

struct TO {
    std::uint32_t Time = 0;   // seconds since 1970 at which this addressee received the item; 0 while not
    STRING Name;              // alias, user ID or reserved name
};

class TOS {
public:
    // Entry texts are a name, optionally "," and a decimal time; the name is trimmed.
    TOS& Set(const char* text);
    TOS& Add(const TO& entry);
    TOS& Add(const char* entryText);
    TOS& Add(const STRING& entryText) { return Add(entryText.c_str()); }
    TOS& Add(const char* name, std::uint32_t time);
    TO& Item(std::size_t index) { return entries_[index]; }
    const TO& Item(std::size_t index) const { return entries_[index]; }
    // The first entry whose name equals exactly; else the emptied spare.
    TO& Find(const char* entryText);
    TO& Find(const STRING& entryText) { return Find(entryText.c_str()); }
    bool Contains(const char* entryText) const;
    bool Contains(const STRING& entryText) const { return Contains(entryText.c_str()); }
    bool Remove(const char* entryText);
    // Removes the first entry whose name equals the name ignoring letter case.
    bool RemoveIgnoreCase(const char* name);
    // Whether an entry is a reserved name (see IsReservedAddressee).
    bool HasReserved() const;
    // Whether an entry has an empty name, which addresses nobody.
    bool HasEmpty() const;
    // "," gives the names joined by ","; ";" gives every entry as "name,time;".
    STRING Join(char separator) const;

    std::size_t Count() const { return entries_.size(); }
    void Clear() { entries_.clear(); }
    bool operator==(const TOS& other) const;

private:
    std::vector<TO> entries_;
    TO spare_;
};

// The name part of an entry text, trimmed.
STRING EntryName(const char* entryText);
// A reserved name among addressees: an empty name addresses nobody, so it is never
// taken for one of the short names that address everyone.
bool IsReservedAddressee(const char* name);
