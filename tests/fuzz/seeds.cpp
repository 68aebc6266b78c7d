// Writes the seed inputs of the fuzz targets that the suite's libraries make: records of
// the sector codec, CD-TEXT packs and files, drive command strings, exchange requests
// and lists, INI files, media information datagrams, a CloneCD image and LHA archives.
// make-seeds runs it and the tools for the rest into tests/fuzz/corpus.
#include "fuzz_support.h"

#include "disc/cdtext.h"
#include "mediainfo/mismessage.h"
#include "pellix/server/datalist.h"
#include "pellix/server/users.h"
#include "platform/clock.h"
#include "platform/lha_archive.h"
#include "platform/profile.h"
#include "support/clonecd_image.h"
#include "virtual/format/rle_codec.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Set by main before the first seed is written; Seed builds its paths from it.
std::string corpus;

// The target names the folder and the name the file in it, so a second seed with the same pair
// replaces the first.
void Seed(const std::string& target, const std::string& name, const Bytes& bytes)
{
    fs::create_directories(corpus + "/" + target);
    std::ofstream out(corpus + "/" + target + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes FileBytes(const std::string& host)
{
    std::ifstream in(host, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// For targets whose first byte chooses how the rest is read.
Bytes Prefixed(std::uint8_t first, const Bytes& rest)
{
    Bytes b{first};
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

void CodecSeeds()
{
    // Three blocks that compress differently: one long run, 32 runs of 64 bytes, and bytes without
    // any run, as neighbours in the last differ by 131 or 132 modulo 256.
    Bytes zeros(2352, 0), pattern(2048), stored(2336);
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<std::uint8_t>(i / 64);
    for (std::size_t i = 0; i < stored.size(); ++i)
        stored[i] = static_cast<std::uint8_t>(i * 131 + (i >> 3));
    const std::pair<const char*, Bytes*> blocks[] = {{"zeros", &zeros}, {"runs", &pattern}, {"stored", &stored}};
    for (const auto& [name, block] : blocks) {
        // The encoder needs two bytes more than the block. The length really used is then read
        // from the record itself, and the spare room is cut off.
        Bytes record(block->size() + 2);
        CompressSector(block->data(), block->size(), record.data());
        record.resize(RecordSize(record.data()));
        // The sector codec target takes its output room as ten times the first byte: 245 gives
        // 2450 bytes, enough for the largest block of 2352.
        Seed("sector_codec", name, Prefixed(245, record));
    }
    Bytes triples(2352 + 2);
    RleEncodeTriples(zeros.data(), zeros.size(), triples.data());
    triples.resize(RecordSize(triples.data()));
    Seed("sector_codec", "triples", Prefixed(245, triples));
}

void CdTextSeeds()
{
    CDTEXT text;
    text.AlbumTitleE = "Album";
    text.AlbumPerformerE = "Artist";
    text.AlbumTitleJ = "Album J";
    text.AlbumPerformerJ = "Artist J";
    const char* titles[] = {"One", "Two", "Three"};
    for (int i = 0; i < 3; ++i) {
        text.TracksE.Get(i)->Title = titles[i];
        text.TracksE.Get(i)->Performer = "A";
        text.TracksJ.Get(i)->Title = titles[i];
    }
    text.Normalize();
    Bytes packs(CDTEXT_BUFFER);
    int size = CDTEXT_BUFFER;
    // size goes in as the room in the buffer and is used afterwards as the length of the packs.
    if (text.BuildPacks(packs.data(), &size)) {
        Bytes reply(4 + static_cast<std::size_t>(size));
        // The big-endian length counts what follows it, the two other header bytes and the packs:
        // 360 bytes of packs give 362, stored as 0x01 0x6A.
        reply[0] = static_cast<std::uint8_t>((size + 2) >> 8);
        reply[1] = static_cast<std::uint8_t>(size + 2);
        std::copy(packs.begin(), packs.begin() + size, reply.begin() + 4);
        Seed("cdtext", "packs", Prefixed(3, reply));
    }
    const std::string file = halverd::fuzz::Scratch() + "/disc.ini";
    text.SaveToFile(halverd::fuzz::Win(file).c_str());
    Seed("cdtext", "file", Prefixed(0x80, FileBytes(file)));
    Seed("cdtext", "tablist", Prefixed(0x80, Text("en\n0\tAlbum\tArtist\n1\tFirst\tA\n3\tThird title\n")));
}

// One request of drive_commands: its head byte, command block, transfer length and data.
void Request(Bytes& to, const Bytes& cdb, std::size_t transfer, const Bytes& data = {}, int halfSeconds = 0)
{
    // The low four bits hold the command length less one, 0x10 says that data follows, and the
    // wait starts at bit 5. A 6-byte command with 3 half seconds gives 5 | 0x60 = 0x65. Commands
    // must therefore have 1 to 16 bytes and waits stay at 7 or below.
    to.push_back(static_cast<std::uint8_t>((cdb.size() - 1) | (data.empty() ? 0 : 0x10) | halfSeconds << 5));
    to.insert(to.end(), cdb.begin(), cdb.end());
    // Low byte first, unlike the lengths inside the command block: 804 is 0x24 0x03 here and 0x03
    // 0x24 there. Data carries no length of its own, so with data the transfer must equal its
    // size; 65535 is the limit.
    to.push_back(static_cast<std::uint8_t>(transfer));
    to.push_back(static_cast<std::uint8_t>(transfer >> 8));
    to.insert(to.end(), data.begin(), data.end());
}

void DriveSeeds()
{
    Bytes reads{1};
    Request(reads, {0x12, 0, 0, 0, 96, 0}, 96);
    Request(reads, {0x00, 0, 0, 0, 0, 0}, 0);
    // A TOC of 804 bytes is the largest plain one: a 4-byte header and 100 entries of 8 bytes. The
    // next request asks for the full TOC with the same room.
    Request(reads, {0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}, 804);
    Request(reads, {0x43, 2, 2, 0, 0, 0, 0, 0x03, 0x24, 0}, 804);
    // Block 16 is where the volume descriptors begin: two blocks of 2048 bytes here, then the same
    // sector whole, as 2352 bytes.
    Request(reads, {0x28, 0, 0, 0, 0, 16, 0, 0, 2, 0}, 4096);
    Request(reads, {0xBE, 0, 0, 0, 0, 16, 0, 0, 1, 0xF8, 0, 0}, 2352);
    Request(reads, {0x1A, 0, 0x2A, 0, 0xFF, 0}, 255);
    Request(reads, {0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34);
    Request(reads, {0x46, 0, 0, 0, 0, 0, 0, 0x10, 0, 0}, 4096);
    // The eject comes last, because the requests before it need the disc in the drive.
    Request(reads, {0x1B, 0, 0, 0, 2, 0}, 0, {}, 3);
    Seed("drive_commands", "data_disc", reads);

    // Track at once: the write parameters page, two Mode 1 blocks, flush, close.
    Bytes page(4 + 52, 0);
    // The page starts four bytes in: its code, then 50, the bytes after these two, which makes the
    // 52 allowed for.
    page[4] = 0x05;
    page[5] = 50;
    page[6] = 0x01;
    page[7] = 0x04;
    page[8] = 8;
    // Low byte of the audio pause length: 150 blocks, two seconds.
    page[19] = 150;
    Bytes data{0};
    Request(data, {0x55, 0x10, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(page.size()), 0}, page.size(), page);
    Request(data, {0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34);
    Request(data, {0x52, 1, 0, 0, 0, 1, 0, 0, 36, 0}, 36);
    Request(data, {0x2A, 0, 0, 0, 0, 0, 0, 0, 2, 0}, 4096, Bytes(4096, 0x5A));
    // The flush stands before the closes, and the track is closed before its session.
    Request(data, {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0);
    Request(data, {0x5B, 0, 1, 0, 0, 1, 0, 0, 0, 0}, 0);
    Request(data, {0x5B, 0, 2, 0, 0, 0, 0, 0, 0, 0}, 0, {}, 5);
    Request(data, {0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}, 804);
    Seed("drive_commands", "record_data", data);

    // Session at once: an audio track from its cue sheet, one frame written.
    page[6] = 0x02;
    page[7] = 0x00;
    page[8] = 0;
    // Each entry has 8 bytes and ends in minute, second and frame. The lead-in and track 1's pause
    // are at 0:00, its index 1 at 0:02 and the lead-out at 0:04, which leaves two seconds of
    // audio.
    const Bytes cue{0x01, 0, 0, 0x01, 0, 0, 0, 0,      0x01, 1, 0, 0x00, 0, 0, 0, 0,
                    0x01, 1, 1, 0x00, 0, 0, 2, 0,      0x01, 0xAA, 1, 0x01, 0, 0, 4, 0};
    Bytes audio{0};
    Request(audio, {0x55, 0x10, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(page.size()), 0}, page.size(), page);
    Request(audio, {0x5D, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(cue.size()), 0}, cue.size(), cue);
    // The address 0xFFFFFF6A is -150 as a signed number, the start of the two-second pause that
    // the cue sheet places before block 0.
    Request(audio, {0x2A, 0, 0xFF, 0xFF, 0xFF, 0x6A, 0, 0, 1, 0}, 2352, Bytes(2352, 0x11));
    Request(audio, {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0);
    Seed("drive_commands", "record_audio", audio);
}

void ExchangeSeeds()
{
    Seed("exchange_head", "list", Text("PELLIXP 0.04 LIST\nName=USR00001\nPassword=cHc=\nAlias=ann\nBinaryNumber=104\n"));
    Seed("exchange_head", "send", Text("PELLIXP 0.04 SEND\nName=USR00001\nPassword=cHc=\nTo=bob,carol\n"
                                       "FileName=disc.qmu\nSize=123\nComment=a comment\n"));
    // The one request with CR LF line ends and the older version number; the others end lines with
    // LF alone.
    Seed("exchange_head", "regist", Text("PELLIXP 0.03 REGIST\r\nAlias=newcomer\r\nPassword=cHc=\r\n"));

    platform::ScopedManualClock clock;
    const std::string folder = halverd::fuzz::Scratch() + "/lists";
    fs::create_directories(folder + "/data");
    {
        // The block ends the list's life after the save, so the file is complete when it is read
        // back below.
        PELLIXUS users((folder + "/myserver.usr").c_str());
        PELLIXU ann;
        ann.Name = "USR00001";
        ann.Alias = "ann";
        ann.Password = STRING("one").ToBase64();
        ann.Address = "192.168.0.5";
        users.Put(ann);
        // The same record is changed and put again, so bob shares ann's password and address.
        ann.Name = "USR00002";
        ann.Alias = "bob";
        users.Put(ann);
        users.Save(true);
    }
    // An even first byte makes the target load a user list; the data list below gets an odd one.
    Seed("exchange_lists", "users", Prefixed(0, FileBytes(folder + "/myserver.usr")));
    {
        PELLIXDS items;
        items.Load((folder + "/myserver.dat").c_str(), (folder + "/data").c_str());
        PELLIXD item = items.NewItem("IDX");
        item.Sender = "ann";
        item.Address = "10.0.0.1";
        item.To.Set("bob,carol");
        item.FileName = "disc.qmu";
        item.FileSize = 3;
        item.Posted = 1700000000;
        item.Comment = "hello";
        // The item is a local copy, so its fields reach the list only through this call, which
        // must come before the save.
        items.Update(item);
        items.Save(true);
    }
    Seed("exchange_lists", "data", Prefixed(1, FileBytes(folder + "/myserver.dat")));
}

void IniSeeds()
{
    // The profile calls take the Windows form of the name, while FileBytes below reads the same
    // file by its host path.
    const std::string file = halverd::fuzz::Win(halverd::fuzz::Scratch() + "/halverd.ini");
    platform::WritePrivateProfileString("Settings", "Language", "SOE", file.c_str());
    platform::WritePrivateProfileString("Settings", "Path", "\"C:\\Program Files\\Halverd\"", file.c_str());
    platform::WritePrivateProfileString("Recent", "Files\\Count", "2", file.c_str());
    platform::WritePrivateProfileString("Recent", "Files\\0", "C:\\discs\\one", file.c_str());
    platform::WritePrivateProfileString("Recent", "Files\\1", "C:\\discs\\two", file.c_str());
    platform::WritePrivateProfileString("Times", "Saved", "2026-12-14 08:00:00", file.c_str());
    Seed("ini_file", "settings", FileBytes(halverd::fuzz::Scratch() + "/halverd.ini"));
    // Shapes written by hand: LF line ends, a quoted value with a blank after it, a section and
    // keys that differ only in case, a stray CR, an unclosed section and a last line without "="
    // or line end.
    Seed("ini_file", "lf_quotes", Text("[a]\nk = \"quoted\" \n[B]\nK=first\nk=second\n\r[c\nno end"));
}

void MisSeeds()
{
    std::uint8_t wire[MISMessage::WireSize];
    MISMessage m;
    m.Prepare("PC1", MIS_HELLO, 1);
    m.AddString("1.0");
    m.ToBytes(wire);
    // The whole wire buffer is stored, so the seed has the full datagram size and needs no padding
    // by the target.
    Seed("mis_message", "hello", Bytes(wire, wire + sizeof wire));
    m.Prepare("PC2", MIS_QUERY_MEDIA_ITEM | MIS_REPLY, 7);
    m.Flags = MIS_BROADCAST;
    m.AddString("\\\\PC2\\DISCS\\Album");
    m.AddNumber(358400);
    m.AddPair("Name", "Album");
    m.ToBytes(wire);
    Seed("mis_message", "media_item", Bytes(wire, wire + sizeof wire));
}

void CloneCdSeed()
{
    halverd::test::CloneCdImage image;
    image.catalog = "1234567890123";
    image.tracks.push_back({1, std::string(2048 * 3, 'D'), 0, ""});
    image.tracks.push_back({0, std::string(2352 * 2, 'A'), 2, "JPXX01234567"});
    const std::string control = image.ControlText();
    const std::string bytes = image.ImageBytes();
    // The control text's length goes first, low byte first, to mark where the text ends and the
    // image begins: 700 characters give 0xBC 0x02. Two bytes limit the text to 65535.
    Bytes seed{static_cast<std::uint8_t>(control.size()), static_cast<std::uint8_t>(control.size() >> 8)};
    seed.insert(seed.end(), control.begin(), control.end());
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    Seed("clonecd", "two_tracks", seed);
}

void LhaSeeds()
{
    const std::string folder = halverd::fuzz::Scratch() + "/lha";
    fs::create_directories(folder);
    // The unnamed streams close at the end of their statements, so both files are complete before
    // the archive writer takes them. One has a long run and repeated words to compress, the other
    // just two bytes.
    std::ofstream(folder + "/text.txt") << std::string(600, 'x') << "halverd halverd halverd\n";
    std::ofstream(folder + "/short.bin") << "ab";
    for (bool store : {false, true}) {
        platform::lha::ArchiveWriter writer;
        const std::string archive = folder + (store ? "/stored.lzh" : "/packed.lzh");
        writer.Open(archive);
        writer.AddFolder("disc", 1700000000);
        writer.AddFile(folder + "/text.txt", "disc/text.txt", store);
        writer.AddFile(folder + "/short.bin", "disc/short.bin", store);
        // The archive is closed before it is read back as a seed.
        writer.Close();
        Seed("lha", store ? "stored" : "packed", FileBytes(archive));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds CORPUS\n");
        return 2;
    }
    // Must come before the writers below. They do not depend on one another, as each uses its own
    // names in the scratch folder.
    corpus = argv[1];
    CodecSeeds();
    CdTextSeeds();
    DriveSeeds();
    ExchangeSeeds();
    IniSeeds();
    MisSeeds();
    CloneCdSeed();
    LhaSeeds();
    return 0;
}
