// The data commands of a session: STATUS, LIST, SEND, FORWARD, RECV and DELETE.
#include "pellix/server/session.h"

#include "pellix/server/datalist.h"
#include "pellix/server/dbcs.h"
#include "pellix/server/listfile.h"
#include "pellix/server/names.h"
#include "pellix/server/protocol.h"
#include "pellix/server/service.h"
#include "platform/clock.h"
#include "platform/hostfs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <future>
#include <vector>

namespace {

namespace hostfs = platform::hostfs;
using hostfs::File;

std::int64_t Now() { return platform::WallClockSeconds(); }

File OpenFile(const STRING& path, unsigned flags)
{
    File file;
    file.Open(pellix::HostPath(path), flags | hostfs::kNoFollow);
    return file;
}

// The new data file's name made durable while its bytes come in: sessions that ask at
// once share the folder's sync.
std::future<bool> KeepName(PELLIXDS& data)
{
    try {
        // When no thread can be started async throws, and the sync is done here at once behind a
        // ready future. The future of a started one waits in its destructor, so a send that breaks
        // off still lets the sync end before it returns.
        return std::async(std::launch::async, [&data] { return data.CommitFolder(); });
    } catch (...) {
        std::promise<bool> done;
        done.set_value(data.CommitFolder());
        return done.get_future();
    }
}

// A data file's bytes and its name in the folder, on the disk before a reply confirms them.
bool KeepOnDisk(File& file, std::future<bool>& name)
{
    // Both results are needed, and get() is called even after a failed flush; it can be called
    // once per future.
    bool written = file.FlushData();
    return name.get() && written;
}

// Whether what came is the client's go-ahead (its first word "READY").
bool IsGoAhead(const char* received, int count, bool exact)
{
    // The received bytes carry no sure closing zero, so the length bounds them and the text is cut
    // at the first zero. "READY now" passes unless exact is asked for.
    std::string text(received, static_cast<std::size_t>(count));
    text = text.substr(0, text.find('\0'));
    if (exact)
        return text == "READY";
    std::vector<STRING> words = pellix::Words(text.c_str());
    return !words.empty() && words[0] == "READY";
}

} // namespace

// Asked by DoForward and DoRecv. The empty alias is ruled out first because it would match an
// addressee with an empty name.
bool PELLIXPS::MayUse(const PELLIXD& item) const
{
    return user_.Is(item.Sender.c_str()) || (!user_.Alias.IsEmpty() && item.To.Contains(user_.Alias)) ||
           item.To.HasReserved();
}

bool PELLIXPS::DoStatus(STRINGS&)
{
    STRING text;
    text.printf("Name=%s\nAlias=%s\nAddress=%s\nThreadCount=%d\nDiskFree=%lld\n\n", user_.Name.c_str(),
                user_.Alias.c_str(), user_.Address.c_str(), service_->SessionCount(),
                static_cast<long long>(pellix::FreeBytes(settings_.DataPath)));
    // The announced length includes the closing zero. The text itself goes out once the client has
    // answered READY.
    if (!Putf("READY %d", static_cast<int>(text.size()) + 1))
        return false;
    char answer[64];
    int n = Receive(answer, sizeof answer);
    if (n <= 0 || !IsGoAhead(answer, n, false))
        return false;
    return Put(text.c_str());
}

bool PELLIXPS::DoList(STRINGS&)
{
    PELLIXDS items = service_->Items().ForUser(user_);
    std::int64_t now = Now();
    bool old = user_.Version == "0.03";
    STRING text;
    for (std::size_t i = 0; i < items.Count(); ++i) {
        PELLIXD item = items[i];
        if (!IsLocal() && !user_.Is(item.Sender.c_str())) {
            if (item.To.HasReserved()) {
                std::int64_t delay = 0;
                // Spreads an item with a reserved addressee over time by the number after the
                // name's third character: "ABC0125" with a DistributeDelay of 60 gives 125 % 60 =
                // 5, so this user sees the item 5 seconds after it was posted.
                if (settings_.DistributeDelay > 0 && user_.Name.size() >= 4)
                    delay = std::atoll(user_.Name.c_str() + 3) % settings_.DistributeDelay;
                if (now - static_cast<std::int64_t>(item.Posted) < delay)
                    continue;
            } else {
                if (!service_->ItemAlive(item, user_.Alias.c_str()))
                    continue;
                // Other addressees and their receipt times are not shown to this user.
                item.To.Clear();
                item.To.Add(user_.Alias.c_str(), 0);
            }
        }
        text += old ? item.ToListLine() : item.ToLine();
        text += "\n";
    }
    int n = static_cast<int>(text.size()) + 1;
    // An empty list has n = 1. Anything up to 10 is answered as empty, and no go-ahead is awaited.
    if (n <= 10)
        return Put("SUCCESS 0");
    if (!Putf("SUCCESS %d", n))
        return false;
    char answer[128];
    int got = Receive(answer, sizeof answer);
    if (got <= 0 || !IsGoAhead(answer, got, false))
        return false;
    return Put(text.c_str());
}

bool PELLIXPS::RefuseName()
{
    Log("Error: The name which is not right is used.");
    Put("ERROR PARAMETER");
    return false;
}

// On false the client has its error reply already, so callers just leave. On true the names may
// have been changed: a user ID whose user has an alias is replaced by that alias.
bool PELLIXPS::CheckAddressees(TOS& addressees)
{
    PELLIXUS& users = service_->Users();
    // An empty name addresses nobody: the item would be no one's, or, taken for a
    // reserved name, everyone's.
    if (addressees.HasEmpty())
        return RefuseName();
    for (std::size_t i = 0; i < addressees.Count(); ++i) {
        STRING& name = addressees.Item(i).Name;
        if (!IsLocal() && IsReservedName(name.c_str())) {
            Log("Error: There is no authority.");
            Put("ERROR DISAPPROVAL");
            return false;
        }
        // DoSend and DoForward pass the names in lower case, so the ID is looked up in upper case,
        // on a copy that leaves the name as it was.
        if (IsUserId(STRING(name).ToUpper().c_str())) {
            STRING alias;
            {
                AUTOKEY lock(users.Key());
                alias = users.Find(STRING(name).ToUpper().c_str()).Alias;
            }
            if (!alias.IsEmpty())
                name = alias;
        }
        if (!IsUserId(name.c_str()) && !IsAlias(name.c_str()) && !(IsLocal() && IsReservedName(name.c_str())))
            return RefuseName();
    }
    return true;
}

// Tests in turn the number of stored items, the disk and the sender's own share; a local session
// is spared the last. Like CheckAddressees it sends the refusal itself.
bool PELLIXPS::CheckRoom(std::uint32_t size, bool countByName)
{
    PELLIXDS& data = service_->Items();
    if (data.Count() >= static_cast<std::size_t>(ItemMaximum())) {
        Log("Error: There is too much data.");
        Put("ERROR DISKFULL");
        return false;
    }
    std::uint64_t free = pellix::FreeBytes(settings_.DataPath);
    // Signed, so that a size above the free space goes below zero instead of wrapping. With
    // 900000000 bytes free, 300000000 leave 600000000 and pass, while 500000000 leave 400000000,
    // under the 500000000 to be kept, and are refused.
    if (free < 4000000000ull && static_cast<std::int64_t>(free) - static_cast<std::int64_t>(size) < 500000000) {
        Logf("Error: Disk is full. %dMbytes free.", static_cast<int>(free / 1000000));
        Put("ERROR DISKFULL");
        return false;
    }
    if (IsLocal())
        return true;
    std::int64_t count = 0, total = size;
    const char* refusal = nullptr;
    {
        // Counted in place under the list's lock: a copy of a long list would cost
        // every send more the more items are stored.
        AUTOKEY lock(data.Key());
        for (std::size_t i = 0; i < data.Count() && !refusal; ++i) {
            const STRING& sender = data[i].Sender;
            if (!(sender == user_.Alias || (countByName && sender == user_.Name)))
                continue;
            // With a MaxDataCount of 10, nine stored items let a tenth in, and ten refuse the
            // next.
            if (++count >= settings_.MaxDataCount) {
                refusal = "Error: There is many data.";
                break;
            }
            total += data[i].FileSize;
            if (total >= settings_.MaxTotalSize)
                refusal = "Error: There are many total amounts.";
        }
    }
    // Answered after the lock is gone, so a slow client does not hold up other sessions.
    if (refusal) {
        Log(refusal);
        Put("ERROR USERLIMIT");
        return false;
    }
    return true;
}

// An empty Index means failure, already answered. After success the item must go through Finish on
// each way out, or its entry and file stay behind.
PELLIXD PELLIXPS::Reserve()
{
    PELLIXD item = service_->Items().NewItem(settings_.DataPrefix.c_str());
    if (item.Index.IsEmpty()) {
        Log("Error: A file cannot be created.");
        Put("ERROR BUSY");
    }
    return item;
}

// Fills in the reserved entry once its bytes are on the disk. On false, Finish takes the entry out
// again, so a reply of success needs both Update and Commit.
bool PELLIXPS::Complete(PELLIXD& item, const STRING& fileName, const TOS& addressees, std::uint32_t size,
                        const STRING& comment, std::uint32_t flags)
{
    item.Sender = user_.Alias;
    item.Address = user_.Address;
    item.FileName = fileName;
    item.To = addressees;
    item.FileSize = size;
    item.Posted = static_cast<std::uint32_t>(Now());
    item.Comment = comment;
    item.Flags |= flags;
    if (!service_->Items().Update(item) || !service_->Items().Commit())
        return false;
    Logf("RecvFile: %s(%ubytes)", item.Path.c_str(), size);
    return true;
}

// A reserved item that was not stored leaves neither its entry nor its file behind.
bool PELLIXPS::Finish(const PELLIXD& item, bool stored)
{
    if (!stored)
        service_->Items().RemoveSame(item);
    return Put(stored ? "SUCCESS" : "ERROR") && stored;
}

// Refusals come before Reserve, while there is nothing to undo. Then READY asks for the bytes, and
// the closing SUCCESS follows when file, folder and list are kept.
bool PELLIXPS::DoSend(STRINGS& lines)
{
    STRING to = lines.Get("To").ToLower();
    STRING fileName = lines.Get("FileName");
    STRING sizeText = lines.Get("FileSize");
    std::uint32_t size = ToDecimal(sizeText.c_str());
    TOS addressees;
    addressees.Set(to.c_str());
    // An item for no one would be stored for ever and seen by none.
    if (addressees.Count() == 0)
        return RefuseName();
    if (!CheckAddressees(addressees))
        return false;
    // Digits only: a signed or otherwise written size would pass the length test and
    // read as another number.
    const bool digits = !sizeText.empty() && std::all_of(sizeText.begin(), sizeText.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    if (!digits || sizeText.size() > 10 || size > pellix::kMaxItemSize || size == 0 ||
        (!IsLocal() && size > static_cast<std::uint32_t>(settings_.MaxDataSize))) {
        Logf("Error: Size is too large. Size=%sbytes.", sizeText.c_str());
        Put("ERROR SIZE");
        return false;
    }
    if (!CheckRoom(size, true))
        return false;
    PELLIXD item = Reserve();
    if (item.Index.IsEmpty())
        return false;
    bool stored = false;
    std::future<bool> name = KeepName(service_->Items());
    if (File file = OpenFile(item.Path, hostfs::kWrite); file.IsOpen()) {
        if (Put("READY")) {
            std::vector<char> block(pellix::kTransferBlock);
            std::uint32_t received = 0;
            while (received < size) {
                // Asks for no more than is missing, so bytes that follow the file are not taken
                // into it.
                int n = static_cast<int>(std::min<std::uint32_t>(size - received, pellix::kTransferBlock));
                int r = Receive(block.data(), n);
                if (r <= 0 || !file.WriteAt(received, block.data(), static_cast<std::size_t>(r)))
                    break;
                received += static_cast<std::uint32_t>(r);
            }
            if (received == size && KeepOnDisk(file, name)) {
                STRING comment = lines.Get("Comment");
                stored = Complete(item, fileName, addressees, size,
                                  comment.IsEmpty() ? lines.Get("Message") : comment, 0);
            }
        }
    }
    return Finish(item, stored);
}

// Copies the item on the server: the client sends no bytes and becomes the sender of a new item
// with its own message.
bool PELLIXPS::DoForward(STRINGS& lines)
{
    PELLIXDS& data = service_->Items();
    STRING index = lines.Get("Index");
    PELLIXD source;
    {
        // Copied under the lock, since the entry may change or go while the copy below runs.
        AUTOKEY lock(data.Key());
        source = data.Find(index.c_str());
    }
    // An item the user has no part in is no item for this user.
    if (source.Index.IsEmpty() || !MayUse(source)) {
        // The same reply for an unknown item and one of others, so an index alone does not tell
        // whether it exists.
        Put("ERROR NODATA");
        return false;
    }
    TOS addressees;
    addressees.Set(lines.Get("To").ToLower().c_str());
    if (!CheckAddressees(addressees))
        return false;
    // i moves on only past a name that stays, because Remove shifts the rest down: with a, b, c
    // and b removed at 1, c is next at 1.
    for (std::size_t i = 0; i < addressees.Count();) {
        if (source.To.Contains(addressees.Item(i).Name))
            addressees.Remove(addressees.Item(i).Name.c_str());
        else
            ++i;
    }
    if (addressees.Count() == 0)
        return Put("SUCCESS SENT");
    if (!CheckRoom(source.FileSize, false))
        return false;
    PELLIXD item = Reserve();
    if (item.Index.IsEmpty())
        return false;
    bool stored = false;
    std::future<bool> name = KeepName(service_->Items());
    {
        // Both files end with this block, before Finish may remove the new one.
        File in = OpenFile(source.Path, hostfs::kRead);
        File out = OpenFile(item.Path, hostfs::kWrite);
        if (in.IsOpen() && out.IsOpen() && Put("READY")) {
            std::vector<char> block(pellix::kCopyBlock);
            std::uint32_t copied = 0;
            while (copied < source.FileSize) {
                std::size_t want = std::min<std::uint32_t>(source.FileSize - copied, pellix::kCopyBlock);
                std::size_t got = 0;
                // A source shorter than its entry says reads 0 bytes at its end; without that test
                // the loop would not end.
                if (!in.ReadAt(copied, block.data(), want, got) || got == 0 || !out.WriteAt(copied, block.data(), got))
                    break;
                copied += static_cast<std::uint32_t>(got);
            }
            if (copied == source.FileSize && KeepOnDisk(out, name))
                stored = Complete(item, source.FileName, addressees, copied, lines.Get("Message"),
                                  PELLIXD::FlagForwarded);
        }
    }
    return Finish(item, stored);
}

// With "new.bin" set, "new.bin" and "new.bin.sig" match and nothing else. A setting that is no
// plain file name publishes nothing.
bool PELLIXPS::IsPublished(const STRING& name) const
{
    const STRING& update = settings_.NewBinaryFile;
    return !update.IsEmpty() && IsPlainFileName(update.c_str()) &&
           (name == update || name == update + ".sig");
}

// Finds the file, settles the range, announces the length, and sends after an exact READY. An
// index of neither kind leaves item empty and ends in the common NODATA reply.
bool PELLIXPS::DoRecv(STRINGS& lines)
{
    PELLIXDS& data = service_->Items();
    STRING index = lines.Get("Index");
    STRING range = lines.Get("Range");
    PELLIXD item;
    // Items are sent, and the update the server publishes (its file and the file's
    // signature, from the server's own folder); no other text becomes a path.
    const bool published = IsPublished(index);
    if (IsUserId(index.c_str())) {
        AUTOKEY lock(data.Key());
        item = data.Find(index.c_str());
    } else if (published) {
        item.Index = index;
        const std::string list = settings_.DataListFile.c_str();
        const std::size_t slash = list.find_last_of("\\/");
        item.Path = PATH(list.substr(0, slash == std::string::npos ? 0 : slash).c_str()) + index.c_str();
    }
    File file;
    std::uint64_t size = 0;
    if (!item.Index.IsEmpty() && (published || MayUse(item))) {
        file = OpenFile(item.Path, hostfs::kRead);
        hostfs::EntryInfo info;
        if (!file.GetInfo(info) || !info.regular)
            file.Close();
        size = info.size;
    }
    // Both ends are counted in. Of 1000 bytes, "200-499" gives 300 bytes and whole false;
    // "200-5000" is cut to 999 and gives 800 with whole true. whole thus means that the end is
    // reached, so a resumed receive counts as well.
    std::uint64_t first = 0, last = size ? size - 1 : 0;
    bool whole = true;
    if (file.IsOpen() && !range.IsEmpty()) {
        if (const char* dash = std::strchr(range.c_str(), '-')) {
            std::uint64_t asked = std::strtoull(dash + 1, nullptr, 10);
            last = std::min(last, asked);
            whole = last == size - 1;
        }
        first = std::strtoull(range.c_str(), nullptr, 10);
        // A range that starts beyond its end or the file's is no part of the item.
        if (first > last || first >= size)
            file.Close();
    }
    if (item.Index.IsEmpty() || !file.IsOpen() || size == 0) {
        Put("ERROR NODATA");
        return false;
    }
    std::uint32_t count = static_cast<std::uint32_t>(last - first + 1);
    if (!Putf("READY %u", count))
        return false;
    char answer[pellix::kTransferBlock];
    int got = Receive(answer, sizeof answer);
    bool sent = false;
    if (got > 0 && IsGoAhead(answer, got, true)) {
        std::vector<char> block(pellix::kTransferBlock);
        std::uint32_t done = 0;
        sent = true;
        while (done < count) {
            std::size_t n = std::min<std::uint32_t>(count - done, pellix::kTransferBlock);
            // Once READY and the length are out, a failure can just break off: the client would
            // take an error line for data.
            if (!file.ReadExact(first + done, block.data(), n)) {
                sent = false;
                break;
            }
            std::size_t off = 0;
            while (off < n) {
                int t = Transmit(block.data() + off, static_cast<int>(n - off));
                if (t <= 0)
                    break;
                off += static_cast<std::size_t>(t);
            }
            if (off < n) {
                sent = false;
                break;
            }
            done += static_cast<std::uint32_t>(n);
        }
    }
    if (sent && whole && !published) {
        AUTOKEY lock(data.Key());
        // Looked up anew, as the list may have changed during the transfer; an item deleted
        // meanwhile has no addressees to mark.
        PELLIXD stored = data.Find(item.Index.c_str());
        for (std::size_t i = 0; i < stored.To.Count(); ++i) {
            TO& to = stored.To.Item(i);
            // The addressee as the list holds it, whatever its letter case.
            if (pellix::SameTextIgnoreCase(to.Name.c_str(), user_.Alias.c_str())) {
                if (to.Time == 0) {
                    to.Time = static_cast<std::uint32_t>(Now());
                    data.Update(stored);
                }
                break;
            }
        }
    }
    Logf("SendFile: %s(%ubytes)", item.Path.c_str(), count);
    return sent;
}

bool PELLIXPS::DoDelete(STRINGS& lines)
{
    STRING index = lines.Get("Index");
    if (index.IsEmpty())
        return Put("ERROR NOINDEX");
    PELLIXDS& data = service_->Items();
    // Serves the choice of the last reply: an item that exists but was not removed is disapproved,
    // an unknown one is no data.
    bool known = data.Exists(index.c_str());
    bool kept = true;
    bool done = data.RemoveKept(index.c_str(), user_, kept);
    // kept is looked at before done: a removal that could not be written to the list is reported
    // as an error.
    if (!kept) {
        Log("Error: The data list cannot be kept.");
        Put("ERROR DISKFULL");
        return false;
    }
    if (done)
        return Put("SUCCESS");
    Put(known ? "ERROR DISAPPROVAL" : "ERROR NODATA");
    return false;
}
