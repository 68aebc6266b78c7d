#pragma once
// The journal beside a list file. Every change of the list is appended to it at once,
// and made durable (Sync) before a reply confirms the change; the list's delayed save
// writes the whole list and then empties the journal; loading a list replays the
// journal over the list file. The list file keeps its format.
//
// The journal of "myserver.lst" is "myserver.lst.jnl"; one entry per line, ended by
// CR LF:
//   "+" and a record's line exactly as the list file holds it: the record now reads so
//       (a new record, or the one with the same key replaced);
//   "-" and a record's key (user ID or item index): the record is gone.
// Replaying an entry twice gives the same list, so a crash between writing the list
// and emptying the journal loses nothing. A last line without its line end was cut
// short by a crash and counts for nothing.
#include "pellix/server/sharedsync.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::hostfs {
class File;
}

namespace pellix {

class Journal {
public:
    Journal();
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // The list file (as the list names it) the journal belongs to; empty: none, and
    // every call below does nothing.
    void Attach(const std::string& listFile);
    // The entries written so far, oldest first.
    bool Read(std::vector<std::string>& entries) const;
    // A record's line as it now reads, or a record gone by its key.
    void Put(const std::string& line);
    void Drop(const std::string& key);
    // Makes every entry appended so far durable; false when one could not be written.
    // Sessions that sync at the same moment share one sync of the file.
    bool Sync();
    // Syncs of the file so far.
    std::uint64_t Syncs() const { return shared_.Runs(); }
    // The list file holds every entry now: the journal starts empty.
    void Clear();

private:
    void Append(const std::string& entry);
    bool SyncAppended();

    mutable std::mutex lock_;
    std::string path_;
    std::shared_ptr<platform::hostfs::File> file_;
    bool created_ = false;   // made since the last sync: its folder's entry is to be kept too
    bool lost_ = false;      // an entry could not be written
    std::uint64_t appended_ = 0;
    std::uint64_t synced_ = 0;
    std::uint64_t written_ = 0;       // the file's size as this journal wrote it
    std::uint64_t syncedBytes_ = 0;   // and as the last sync left it durable
    SharedSync shared_;
};

// Replays journal entries over records held in order: parse fills a record from a
// line (false when the line holds none), key gives a record's key.
template <class Record, class Parse, class Key>
void ReplayJournal(const std::vector<std::string>& entries, std::vector<Record>& records, Parse parse, Key key)
{
    for (const std::string& entry : entries) {
        if (entry.size() < 2)
            continue;
        std::string rest = entry.substr(1);
        Record record;
        bool put = entry[0] == '+' && parse(rest, record);
        if (!put && entry[0] != '-')
            continue;
        const std::string wanted = put ? std::string(key(record)) : rest;
        auto it = records.begin();
        while (it != records.end() && key(*it) != wanted)
            ++it;
        if (put && it != records.end())
            *it = record;
        else if (put)
            records.push_back(record);
        else if (it != records.end())
            records.erase(it);
    }
}

} // namespace pellix
