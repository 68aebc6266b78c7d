#pragma once
// The exchange server's users: one record per user and the list with its file.
#include "pellix/server/journal.h"
#include "pellix/server/key.h"
#include "pellix/server/listfile.h"
#include "pellix/server/logincache.h"
#include "pellix/server/pstring.h"

#include <cstdint>
#include <vector>

class PELLIXU {
public:
    enum : std::uint32_t {
        FlagDeleteAny = 0x80000000u,
        FlagLocal = 0x40000000u,
        FlagCandidate = 0x08000000u,
    };

    PELLIXU() = default;
    PELLIXU(const PELLIXU& other) { *this = other; }
    explicit PELLIXU(const char* line) { Parse(line); }
    explicit PELLIXU(const STRING& line) { Parse(line.c_str()); }
    PELLIXU& operator=(const PELLIXU& other);

    void Clear();
    bool IsValid() const { return !Name.IsEmpty() && !Alias.IsEmpty(); }
    bool IsEmpty() const { return Name.IsEmpty(); }
    void FillFrom(const PELLIXU& other);
    // Same user (by Name or Alias, exactly) with the same password. Both records
    // come from the list, so either password may be in the stored form.
    bool Matches(const PELLIXU& other) const;
    bool Is(const char* text) const;
    // Whether a password a client gave opens this record's stored password.
    bool PasswordIs(const char* given) const;
    PELLIXU& Parse(const char* line);
    STRING ToLine() const;

    STRING Name;
    STRING Alias;
    STRING Password;
    STRING Address;
    STRING Reserved;
    STRING Version;
    std::uint32_t Registered = 0;
    std::uint32_t LastAccess = 0;
    std::int32_t BinaryNumber = 0;
    std::uint32_t Flags = 0;
};

class PELLIXUS {
public:
    // Longest line of the file, line end excluded.
    static constexpr std::size_t kMaxLine = 510;

    explicit PELLIXUS(const char* file = nullptr);
    ~PELLIXUS();
    PELLIXUS(const PELLIXUS&) = delete;
    PELLIXUS& operator=(const PELLIXUS&) = delete;

    void Clear();
    bool Load(const char* file);
    bool Save(bool now);
    // Put and Update keep the stored password in its hashed form (see passhash.h);
    // both refuse a record whose line would not fit the file.
    bool Put(const PELLIXU& user);
    bool Update(const PELLIXU& user);
    bool Delete(std::size_t index);
    // Makes every change so far durable (see journal.h); a reply that confirms one
    // goes out only after this. Takes the list lock only when the journal cannot keep
    // the changes and the whole list is written instead.
    bool Commit();
    // Commit, or, when the changes cannot be kept, the user named gets back the record
    // it had before (an empty one: the user goes), so that a refused change leaves
    // nothing behind for the next request to meet.
    bool Keep(const STRING& name, const PELLIXU& before);
    PELLIXU& Find(const char* text);
    PELLIXU& Find(const PELLIXU& user);
    bool Exists(const char* text);
    bool Authenticate(const PELLIXU& user);
    // Whether a password a client gave opens a stored record's password; a success is
    // remembered for a few minutes (see logincache.h). Takes no list lock.
    bool Opens(const PELLIXU& stored, const char* given);
    LoginCache& Logins() { return logins_; }

    std::size_t Count() const { return users_.size(); }
    PELLIXU& operator[](std::size_t index) { return users_[index]; }
    // The list's lock, for callers that read and then change users.
    KEY& Key() { return key_; }
    const STRING& File() const { return file_; }
    bool IsSaved() const { return save_.IsSaved(); }

private:
    int IndexOf(const char* text);
    bool Store(PELLIXU& target, const PELLIXU& user, const PELLIXU* existing);
    void WriteJournal(const PELLIXU& user);

    std::vector<PELLIXU> users_;
    KEY key_;
    STRING file_;
    std::int64_t fileTime_ = 0;
    pellix::DelayedSave save_;
    PELLIXU spare_;
    LoginCache logins_;
    pellix::Journal journal_;
    bool journalRead_ = false;
};
