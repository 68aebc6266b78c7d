#pragma once
// The exchange server's data items: one record per stored file, and the list with
// its file and data folder.
#include "pellix/server/addressees.h"
#include "pellix/server/journal.h"
#include "pellix/server/key.h"
#include "pellix/server/listfile.h"
#include "pellix/server/pstring.h"
#include "pellix/server/sharedsync.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class PELLIXS;
class PELLIXU;

class PELLIXD {
public:
    enum : std::uint32_t { FlagForwarded = 0x00800000u };

    PELLIXD() = default;
    PELLIXD(const PELLIXD& other) = default;
    explicit PELLIXD(const char* line) { Parse(line); }
    PELLIXD& operator=(const PELLIXD& other) = default;

    void Clear();
    bool IsValid() const { return !Index.IsEmpty() && !Sender.IsEmpty(); }
    PELLIXD& Parse(const char* line);
    STRING ToLine() const;
    STRING ToListLine() const;
    bool SameAs(const PELLIXD& other) const;

    STRING Index;
    STRING Sender;
    STRING Address;
    STRING FileName;
    TOS To;
    STRING Comment;
    std::uint32_t FileSize = 0;
    std::uint32_t Posted = 0;
    std::uint32_t Flags = 0;
    PATH Path;
};

class PELLIXDS {
public:
    // Longest line of the file, line end excluded.
    static constexpr std::size_t kMaxLine = 1022;

    PELLIXDS();
    PELLIXDS(const PELLIXDS& other);
    ~PELLIXDS();
    PELLIXDS& operator=(const PELLIXDS& other);

    bool Load(const char* listFile, const char* dataFolder);
    bool Save(bool now);
    // Add and Update refuse an item whose line could outgrow the file's lines, once
    // its comment has been shortened as far as need be.
    bool Add(const PELLIXD& item);
    bool Update(const PELLIXD& item);
    PELLIXD& Find(const char* index);
    bool Exists(const char* index);
    bool Delete(std::size_t position);
    // Takes the user off the item's addressees, and the item with its data file off the
    // list when it is the sender's, left to no one, or the user may delete any. Given
    // fileLeft, the data file stays for the caller to delete and its path goes there.
    bool Remove(const char* index, const PELLIXU& user, PATH* fileLeft = nullptr);
    // Remove, kept: the change is on the disk before the data file goes, and a change
    // that cannot be kept is taken back whole, the file untouched (kept false).
    bool RemoveKept(const char* index, const PELLIXU& user, bool& kept);
    // Removes the given item (matched by its Index) and deletes its data file.
    void RemoveSame(const PELLIXD& item);
    PELLIXDS ForUser(const PELLIXU& user);
    PELLIXD NewItem(const char* prefix);
    // Makes every change so far durable (see journal.h); a reply that confirms one
    // goes out only after this. Takes the list lock only when the journal cannot keep
    // the changes and the whole list is written instead.
    bool Commit();
    // Makes the names of the data folder durable (a data file just made stays there
    // after a crash); sessions that ask at once share one sync. Takes no list lock.
    bool CommitFolder();
    // Syncs of the journal and of the data folder so far.
    std::uint64_t Syncs() const { return journal_.Syncs() + folderSync_.Runs(); }
    // Removes the files of the data folder that look like data files but that no item
    // names (left by sends a crash cut short); their paths.
    std::vector<STRING> RemoveUnnamedFiles();

    std::size_t Count() const { return items_.size(); }
    PELLIXD& operator[](std::size_t index) { return items_[index]; }
    KEY& Key() { return key_; }
    const STRING& DataFolder() const { return dataFolder_; }
    const STRING& ListFile() const { return listFile_; }
    bool IsSaved() const { return save_.IsSaved(); }

private:
    bool Fit(PELLIXD& item) const;
    void WriteJournal(const PELLIXD& item);
    // The index of the items' names (letter case folded), kept with every change.
    void Index(const PELLIXD& item);
    void Unindex(const PELLIXD& item);
    void Reindex();
    void Erase(std::vector<PELLIXD>::iterator at);

    std::vector<PELLIXD> items_;
    KEY key_;
    STRING dataFolder_;
    STRING listFile_;
    std::int64_t fileTime_ = 0;
    pellix::DelayedSave save_;
    PELLIXD spare_;
    pellix::Journal journal_;   // never a copy's: copies do not write the list
    bool journalRead_ = false;
    std::unordered_map<std::string, int> names_;   // folded Index -> items holding it
    int lastNumber_ = -1;   // number of the last name given, where the next search starts
    pellix::SharedSync folderSync_;
};

// Whether an item is still to be kept at a moment, for one addressee (name) or for
// the maintenance pass (null name). A clock set back before an item's times keeps it.
bool ItemAlive(const PELLIXD& item, const char* name, const PELLIXS& settings, std::int64_t now);
