/*
 * Writes LHA archives member by member and extracts them below a folder. The writer's shared state
 * is end_, the offset of the next member: Open sets it to 0, AddFile and AddFolder write there and
 * move it on only once the whole member is written, and Close puts the end mark there, so Open
 * comes first and Close last. Extraction takes two passes: CheckStoredNames walks the raw headers
 * and judges the stored names, and only then does the lha_reader library decode the members, whose
 * names are judged again.
 */
#include "platform/lha_archive.h"

#include "platform/byteorder.h"
#include "platform/lha_lh5.h"

#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
#include <lha_reader.h>
}

namespace platform::lha {

namespace {

constexpr std::size_t kBaseHeader = 26;
constexpr std::size_t kChunk = 1 << 20;
constexpr std::uint8_t kExtCommon = 0x00;
constexpr std::uint8_t kExtFileName = 0x01;
constexpr std::uint8_t kExtFolder = 0x02;

// The two zero bytes are room for the size of the following extension, which LinkExts fills in, so
// an extension takes its data length plus 3.
void AppendExt(std::vector<std::uint8_t>& h, std::uint8_t type, const std::string& data)
{
    h.push_back(type);
    h.insert(h.end(), data.begin(), data.end());
    h.push_back(0);
    h.push_back(0);
}

// Sets the "next size" field before each extended header, the last one 0.
void LinkExts(std::vector<std::uint8_t>& h, const std::vector<std::size_t>& sizes)
{
    // Each size field is the last two bytes before its extension, so adding an extension's size
    // leads to the field at that extension's end: sizes 5 and 8 give fields at 24, 29 and 37, the
    // last one set to 0.
    std::size_t field = kBaseHeader - 2;
    for (std::size_t size : sizes) {
        PutLe16(&h[field], static_cast<std::uint16_t>(size));
        field += size;
    }
    PutLe16(&h[field], 0);
}

} // namespace

int ArchiveWriter::Open(const std::string& archive)
{
    end_ = 0;
    return file_.Open(archive, hostfs::kWrite | hostfs::kCreateAlways) ? LHA_OK : LHA_ERROR_WRITE;
}

// Writes at the given offset and leaves end_ alone. The header's length depends only on stored and
// folder, not on the sizes, time, CRC or method, which lets AddFile write it twice at the same
// place.
int ArchiveWriter::WriteHeader(std::uint64_t at, const char* method, std::uint64_t packed, std::uint64_t original,
                               std::int64_t seconds, std::uint16_t crc, const std::string& stored, bool folder,
                               std::size_t& headerSize)
{
    // The folder part with 0xFF between the names, and the file's own name.
    const std::size_t slash = stored.rfind('/');
    std::string folderPart = folder ? stored + "/" : slash == std::string::npos ? "" : stored.substr(0, slash + 1);
    const std::string name = folder ? "" : slash == std::string::npos ? stored : stored.substr(slash + 1);
    for (char& c : folderPart)
        if (c == '/')
            c = static_cast<char>(0xFF);
    if (packed > 0xFFFFFFFFu || original > 0xFFFFFFFFu)
        return LHA_ERROR_WRITE;

    std::vector<std::uint8_t> h(kBaseHeader, 0);
    std::memcpy(&h[2], method, 5);
    PutLe32(&h[7], static_cast<std::uint32_t>(packed));
    PutLe32(&h[11], static_cast<std::uint32_t>(original));
    PutLe32(&h[15], static_cast<std::uint32_t>(seconds));
    h[19] = folder ? 0x10 : 0x20;
    h[20] = 2;
    PutLe16(&h[21], crc);
    h[23] = 'U';
    std::vector<std::size_t> sizes;
    const std::size_t common = h.size();
    AppendExt(h, kExtCommon, std::string(2, '\0'));
    sizes.push_back(h.size() - common);
    std::size_t before = h.size();
    AppendExt(h, kExtFileName, name);
    sizes.push_back(h.size() - before);
    if (!folderPart.empty()) {
        before = h.size();
        AppendExt(h, kExtFolder, folderPart);
        sizes.push_back(h.size() - before);
    }
    LinkExts(h, sizes);
    // A header whose size ends in a zero byte would read as the end of the archive.
    if ((h.size() & 0xFF) == 0)
        h.push_back(0);
    if (h.size() > 0xFFFF)
        return LHA_ERROR_WRITE;
    // The CRC covers the whole header, size included, while its own two bytes are still zero, so
    // it is computed last. The size goes low byte first: 256 would begin with a 0, and the padding
    // above makes it 257.
    PutLe16(&h[0], static_cast<std::uint16_t>(h.size()));
    PutLe16(&h[common + 1], Crc16(0, h.data(), h.size()));
    headerSize = h.size();
    return file_.WriteAt(at, h.data(), h.size()) ? LHA_OK : LHA_ERROR_WRITE;
}

int ArchiveWriter::AddFolder(const std::string& stored, std::int64_t writeSeconds)
{
    std::size_t size = 0;
    if (int e = WriteHeader(end_, "-lhd-", 0, 0, writeSeconds, 0, stored, true, size))
        return e;
    end_ += size;
    return LHA_OK;
}

// Reads the file once for the CRC of its original bytes and a try at compression, then again to
// copy it plainly if that did not pay. An early return leaves end_ where it was, so the next
// member or the end mark goes over the unfinished one.
int ArchiveWriter::AddFile(const std::string& path, const std::string& stored, bool store)
{
    if (Stopped())
        return LHA_ERROR_STOPPED;
    hostfs::File in;
    hostfs::EntryInfo info;
    if (!in.Open(path, hostfs::kRead) || !in.GetInfo(info) || !info.regular)
        return LHA_ERROR_NO_FILE;
    std::size_t headerSize = 0;
    // A header of the final size, its fields written again once the data is known.
    if (int e = WriteHeader(end_, "-lh0-", 0, 0, 0, 0, stored, false, headerSize))
        return e;
    const std::uint64_t data = end_ + headerSize;
    std::vector<std::uint8_t> buffer(kChunk);
    std::uint16_t crc = 0;
    std::uint64_t packed = 0;
    bool writeFailed = false;
    // Returning false asks the encoder to give up. Coded data must be strictly smaller: with a
    // 100-byte file and 90 bytes written, 10 more reach 100 and are turned down. writeFailed keeps
    // a failed write apart from this case, since both clear shrinks.
    Lh5Encoder encoder([&](const std::uint8_t* bytes, std::size_t n) {
        // Coding that has grown past the file itself is given up: the file is stored.
        if (packed + n >= info.size)
            return false;
        writeFailed = !file_.WriteAt(data + packed, bytes, n);
        packed += n;
        return !writeFailed;
    });
    bool shrinks = !store && info.size > 0;
    // Goes on after compression is given up, because the CRC needs all the bytes. A file that
    // became shorter since its size was taken ends in a read error, not an endless loop.
    for (std::uint64_t done = 0; done < info.size;) {
        std::size_t got = 0;
        if (Stopped())
            return LHA_ERROR_STOPPED;
        if (!in.ReadAt(done, buffer.data(), buffer.size(), got) || got == 0)
            return LHA_ERROR_READ;
        crc = Crc16(crc, buffer.data(), got);
        if (shrinks)
            shrinks = encoder.Put(buffer.data(), got);
        done += got;
    }
    if (shrinks)
        shrinks = encoder.Finish();
    if (writeFailed)
        return LHA_ERROR_WRITE;
    // The copy starts at the same offset and covers the coded bytes already there, which are fewer
    // than info.size.
    if (!shrinks) {
        for (std::uint64_t done = 0; done < info.size;) {
            std::size_t got = 0;
            if (Stopped())
                return LHA_ERROR_STOPPED;
            if (!in.ReadAt(done, buffer.data(), buffer.size(), got) || got == 0)
                return LHA_ERROR_READ;
            if (!file_.WriteAt(data + done, buffer.data(), got))
                return LHA_ERROR_WRITE;
            done += got;
        }
        packed = info.size;
    }
    if (int e = WriteHeader(end_, shrinks ? "-lh5-" : "-lh0-", packed, info.size, info.writeSeconds, crc, stored,
                            false, headerSize))
        return e;
    (shrinks ? compressed_ : stored_)++;
    end_ = data + packed;
    return LHA_OK;
}

int ArchiveWriter::Close()
{
    // The end mark is a zero byte where the next header would start. Truncating right behind it
    // removes what a failed or stopped member left beyond end_.
    const std::uint8_t endMark = 0;
    const bool ok = file_.WriteAt(end_, &endMark, 1) && file_.Truncate(end_ + 1) && file_.Flush();
    file_.Close();
    return ok ? LHA_OK : LHA_ERROR_WRITE;
}

// --- Reading ---------------------------------------------------------------------------

bool IsSafeMemberName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos || name.find(':') != std::string::npos)
        return false;
    // Checks each part between slashes, the last included: "a/../b" and "a/.." are refused, "a..b"
    // passes. After a trailing slash start equals the size and the last part is empty.
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

namespace {

// Frees what ExtractArchive holds on each of its returns, in reverse order of creation, because
// the reader draws on the stream and the stream on the file.
struct Reader {
    std::FILE* file = nullptr;
    LHAInputStream* stream = nullptr;
    LHAReader* reader = nullptr;
    ~Reader()
    {
        if (reader)
            lha_reader_free(reader);
        if (stream)
            lha_input_stream_free(stream);
        if (file)
            std::fclose(file);
    }
};

// Makes the folders of a relative name below dest, one at a time, none of them a link.
bool MakeFolders(const std::string& dest, const std::string& relative)
{
    // Only text followed by a slash counts as a folder: "a/b/c.txt" makes "a" and "a/b". The at++
    // steps past the slash, which the search would otherwise find again.
    std::size_t at = 0;
    while ((at = relative.find('/', at)) != std::string::npos) {
        const std::string folder = dest + "/" + relative.substr(0, at++);
        hostfs::EntryInfo info;
        if (hostfs::GetLinkInfo(folder, info)) {
            if (!info.directory)
                return false;
        } else if (!hostfs::CreateFolder(folder)) {
            return false;
        }
    }
    return true;
}

} // namespace

// The members' names as the archive stores them, before any reader tidies them up,
// found by walking the headers from the first to the end mark; false when the
// headers do not chain up to it (a damaged or cut archive) or a name is unsafe.
bool CheckStoredNames(const std::string& archive, std::string& log)
{
    hostfs::File file;
    hostfs::EntryInfo info;
    if (!file.Open(archive, hostfs::kRead) || !file.GetInfo(info))
        return false;
    std::uint64_t at = 0;
    // Holds the largest header a 16-bit size can describe. A read near the end of the archive
    // brings less and leaves older bytes behind it, so offsets are checked against got.
    std::vector<std::uint8_t> h(0x10000 + 2);
    while (at < info.size) {
        std::size_t got = 0;
        if (!file.ReadAt(at, h.data(), h.size(), got) || got == 0)
            return false;
        if (h[0] == 0)
            return true;   // the end mark
        if (got < 24)
            return false;
        const int level = h[20];
        const std::uint64_t packed = GetLe32(&h[7]);
        std::uint64_t headerSize = 0;
        // Stays 0 for level 0, which has no extensions, so the loop over them does not run.
        std::uint64_t extAt = 0;
        std::string name, folder;
        if (level == 0 || level == 1) {
            headerSize = static_cast<std::uint64_t>(h[0]) + 2;
            const std::size_t nameLength = h[21];
            if (22 + nameLength > got)
                return false;
            name.assign(reinterpret_cast<const char*>(&h[22]), nameLength);
            if (level == 1)
                extAt = headerSize - 2;   // the first extension's size field
        } else if (level == 2) {
            headerSize = GetLe16(&h[0]);
            extAt = kBaseHeader - 2;
        } else {
            return false;
        }
        // Each extension ends in the size of the next; level 1 counts them in the
        // packed size, level 2 in its header size.
        for (std::size_t field = extAt; field;) {
            if (field + 2 > got)
                return false;
            const std::size_t size = GetLe16(&h[field]);
            if (size == 0)
                break;
            // The type byte and the next size field already take 3 bytes; refusing less also keeps
            // size - 3 from wrapping around.
            if (size < 3 || field + 2 + size > got)
                return false;
            const std::string data(reinterpret_cast<const char*>(&h[field + 3]), size - 3);
            if (h[field + 2] == kExtFileName)
                name = data;
            else if (h[field + 2] == kExtFolder)
                folder = data;
            field += size;
            if (level == 2 && field + 2 > headerSize)
                return false;
        }
        if (headerSize < 22)
            return false;
        // Folders are parted by 0xFF, or by backslashes in archives of other systems.
        std::string stored = folder + name;
        for (char& c : stored)
            if (static_cast<std::uint8_t>(c) == 0xFF || c == '\\')
                c = '/';
        while (!stored.empty() && stored.back() == '/')
            stored.pop_back();
        // A '|' marks a link on the systems that store links.
        if (stored.find('|') != std::string::npos || !IsSafeMemberName(stored)) {
            // ExtractArchive looks for this line in log to tell an unsafe name from a damaged
            // archive, as both return false.
            log += "refused: " + stored + "\n";
            return false;
        }
        at += headerSize + packed;
    }
    // An archive without an end mark passes if its last member ends exactly with the file; one cut
    // inside a member's data leaves at beyond the size.
    return at == info.size;
}

int ExtractArchive(const std::string& archive, const std::string& dest, std::string& log,
                   const std::function<bool()>& stop)
{
    const auto stopped = [&stop] { return stop && stop(); };
    if (!CheckStoredNames(archive, log))
        return log.find("refused: ") != std::string::npos ? LHA_ERROR_UNSAFE_NAME : LHA_ERROR_BROKEN;
    Reader r;
    r.file = std::fopen(archive.c_str(), "rb");
    if (!r.file)
        return LHA_ERROR_NO_FILE;
    r.stream = lha_input_stream_from_FILE(r.file);
    r.reader = r.stream ? lha_reader_new(r.stream) : nullptr;
    if (!r.reader)
        return LHA_ERROR_READ;
    std::vector<std::uint8_t> buffer(kChunk);
    int members = 0;
    while (LHAFileHeader* h = lha_reader_next_file(r.reader)) {
        if (stopped())
            return LHA_ERROR_STOPPED;
        std::string name = std::string(h->path ? h->path : "") + (h->filename ? h->filename : "");
        while (!name.empty() && name.back() == '/')
            name.pop_back();
        // This is the name as the library delivers it, which may differ from the stored one, so it
        // is judged again; links are refused wherever they point.
        if (h->symlink_target || !IsSafeMemberName(name)) {
            log += "refused: " + name + "\n";
            return LHA_ERROR_UNSAFE_NAME;
        }
        const bool folder = std::string(h->compress_method) == LHA_COMPRESS_TYPE_DIR;
        // The added slash makes MakeFolders create the folder member itself and not just its
        // parents.
        if (!MakeFolders(dest, folder ? name + "/" : name))
            return LHA_ERROR_WRITE;
        ++members;
        if (folder) {
            log += name + "/\n";
            continue;
        }
        hostfs::File out;
        if (!out.Open(dest + "/" + name, hostfs::kWrite | hostfs::kCreateNew | hostfs::kNoFollow))
            return LHA_ERROR_WRITE;
        std::uint64_t done = 0;
        std::uint16_t crc = 0;
        while (std::size_t got = lha_reader_read(r.reader, buffer.data(), buffer.size())) {
            crc = Crc16(crc, buffer.data(), got);
            if (!out.WriteAt(done, buffer.data(), got))
                return LHA_ERROR_WRITE;
            done += got;
            if (stopped())
                return LHA_ERROR_STOPPED;
        }
        // The read loop ends on 0 whether the data is complete or decoding failed, so length and
        // CRC decide here. A damaged member's file stays on disk for the caller to remove.
        if (done != h->length || crc != h->crc) {
            log += "damaged: " + name + "\n";
            return LHA_ERROR_BROKEN;
        }
        log += name + "\n";
    }
    // An empty file, or one that begins with the end mark, passes CheckStoredNames without a
    // single member and is reported as broken here.
    return members > 0 ? LHA_OK : LHA_ERROR_BROKEN;
}

} // namespace platform::lha
