// The program log's readable dumps of SCSI answers and ISO 9660 records.
#include "common/rvlog2.h"

#include "platform/byteorder.h"
#include "platform/codepage.h"

#include <string>

namespace {

// Each byte is turned from BCD to binary before GetMsf sees it, whereas BinBlocks passes its bytes
// on as they are: 0x12 means 12 here and 18 there.
int BcdBlocks(const std::uint8_t* msf)
{
    std::uint8_t binary[3];
    for (int i = 0; i < 3; ++i)
        binary[i] = static_cast<std::uint8_t>(platform::BcdToBinClamped(msf[i]));
    return platform::GetMsf(binary);
}
int BinBlocks(const std::uint8_t* msf) { return platform::GetMsf(msf); }

// Gives %X the unsigned argument it expects. A negative value shows in two's complement, so -150
// prints as FFFFFF6A.
unsigned U(int value) { return static_cast<unsigned>(value); }

// The identifier of a record as text: big-endian UCS-2 for Joliet, else its bytes.
std::string IdentifierText(int fileSystem, const std::uint8_t* id, int length)
{
    if (fileSystem != 19) return std::string(reinterpret_cast<const char*>(id), static_cast<std::size_t>(length));
    std::u16string wide;
    // An odd last byte is dropped, not paired with a byte behind the identifier: length 5 gives
    // two characters.
    for (int i = 0; i + 1 < length; i += 2) wide += static_cast<char16_t>(platform::GetBe16(id + i));
    return platform::Utf16ToAnsi(wide);
}

} // namespace

const char* RVLog2::FileSystemName(int code)
{
    switch (code) {
    case 1: return "ISO 9660";
    case 2: return "DOS";
    case 19: return "Joliet";
    case 20: return "Romeo";
    default: return "Unknown";
    }
}

void RVLog2::DumpDiscInfo(const std::uint8_t* data)
{
    Print("Dump Disc information\n");
    // Reads all 162 bytes, so data must hold that many even though the lines below use only the
    // first 20.
    HexDump(data, 162);
    Print("02:Status........................%02X\n", data[2]);
    Print("03:FirstTrack....................%d\n", data[3]);
    Print("04:NumberOfSession...............%d\n", data[4]);
    Print("05:FirstTrackNumberInLastSession.%d\n", data[5]);
    Print("06:LastTrackNumberInLastSession..%d\n", data[6]);
    Print("07:Mode..........................%02X\n", data[7]);
    Print("08:DiscType......................%02X\n", data[8]);
    Print("10:LeadInStartTimeForLastSession.%d\n", BinBlocks(data + 17));
}

void RVLog2::DumpTrackInfo(const std::uint8_t* data)
{
    Print("Dump Track %d information\n", data[2]);
    HexDump(data, 28);
    Print("02:TrackNumber.........%d\n", data[2]);
    Print("03:SessionNumber.......%d\n", data[3]);
    Print("05:TrackMode...........%02X\n", data[5]);
    Print("06:DataMode............%02X\n", data[6]);
    Print("07:nwa_v...............%02X\n", data[7]);
    static const char* const names[] = {
        "08:TrackStartAddress...%6d(%05X)\n", "12:NextWritableAddress.%6d(%05X)\n",
        "16:FreeBlocks..........%6d(%05X)\n", "20:FixedPacketSize.....%6d(%05X)\n",
        "24:TrackSize...........%6d(%05X)\n",
    };
    // The five values are big-endian 32-bit numbers in a row from byte 8, so the order of names
    // must match the answer: i = 3 reads bytes 20 to 23, the FixedPacketSize.
    for (int i = 0; i < 5; ++i) {
        const int value = platform::GetBeI32(data + 8 + 4 * i);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        Print(names[i], value, U(value));
#pragma GCC diagnostic pop
    }
}

void RVLog2::DumpToc0(const std::uint8_t* data)
{
    const int length = platform::GetBe16(data);
    // The length field does not count its own two bytes but does count the two track numbers after
    // it. A length of 26 thus means (26 - 2) / 8 = 3 entries and 28 bytes in all; an incomplete
    // last entry is left out.
    const int count = length >= 2 ? (length - 2) / 8 : 0;
    if (count == 0) {
        Print("Dump TOC format 0 >> No data\n");
        return;
    }
    Print("Dump TOC format 0, Size = %d(%04XH)\n", length + 2, U(length + 2));
    Print("  First Track Number = %d\n", data[2]);
    Print("  Last Track Number  = %d\n", data[3]);
    HexBytes(data, 4, "\n");
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* d = data + 4 + 8 * i;
        for (int b = 0; b < 8; ++b) Print("%02X ", d[b]);
        const int address = platform::GetBeI32(d + 4);
        Print("   Address = %6d(%06XH)\n", address, U(address));
    }
    FlushIfAuto();
}

void RVLog2::DumpToc1(const std::uint8_t* data)
{
    const int length = platform::GetBe16(data);
    // 10 is the two session numbers plus one entry of 8 bytes. With the length field itself this
    // makes 12 bytes, enough for the reads up to data[11] below.
    if (length < 10) {
        Print("Dump TOC format 1 >> No data\n");
        return;
    }
    Print("Dump TOC format 1, Size = %d(%04XH)\n", length + 2, U(length + 2));
    Print("  First Session Number               = %d\n", data[2]);
    Print("  Last Session Number                = %d\n", data[3]);
    Print("  First Track Number On Last Session = %d\n", data[6]);
    HexBytes(data, 4, "\n");
    for (int b = 4; b < 12; ++b) Print("%02X ", data[b]);
    const int address = platform::GetBeI32(data + 8);
    // The same address field is shown in both readings: all four bytes as a block number, and the
    // last three as binary minutes, seconds and frames. Which one applies depends on the address
    // form the command asked for.
    const int blocks = BinBlocks(data + 9);
    Print("   Address = %6d(%06XH), ", address, U(address));
    Print("%6d(%06XH)\n", blocks, U(blocks));
    FlushIfAuto();
}

void RVLog2::DumpFullToc(int format, const std::uint8_t* data, bool bcd)
{
    const int length = platform::GetBe16(data);
    // Entries are 11 bytes here, so a length of 57 gives (57 - 2) / 11 = 5 of them.
    const int count = length >= 2 ? (length - 2) / 11 : 0;
    const char* kind = bcd ? "BCD" : "BIN";
    if (count == 0) {
        Print("Dump TOC format %d(%s)  >> No data\n", format, kind);
        return;
    }
    Print("Dump TOC format %d(%s)\n", format, kind);
    Print("  FirstSessionNumber = %d\n", data[2]);
    Print("  LastSessionNumber  = %d\n", data[3]);
    HexBytes(data, 4, "\n");
    auto blocks = [bcd](const std::uint8_t* msf) { return bcd ? BcdBlocks(msf) : BinBlocks(msf); };
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* d = data + 4 + 11 * i;
        const int point = d[3];
        // The bound 0x99 admits track numbers in either form, since 99 is 0x99 in BCD and 0x63 in
        // binary.
        const bool track = point >= 1 && point <= 0x99;
        HexBytes(d, 11);
        // Bytes 4 to 6 are shown as an address for tracks only in format 3, but for point B0 in
        // every format.
        if ((format == 3 && track) || point == 0xB0) {
            const int b = blocks(d + 4);
            Print("  %6d(%06XH)", b, U(b));
        }
        // Bytes 8 to 10 are an address for tracks, for the lead-out (A2) and for B0. Points A0 and
        // A1 carry track numbers there, so those entries show just their raw bytes.
        if (track || point == 0xA2 || point == 0xB0) {
            const int b = blocks(d + 8);
            Print("  %6d(%06XH)", b, U(b));
        }
        Print("\n");
    }
    FlushIfAuto();
}

void RVLog2::DumpPma(const std::uint8_t* data)
{
    const int length = platform::GetBe16(data);
    // Entries are 10 bytes here: a length of 32 gives (32 - 2) / 10 = 3.
    const int count = length >= 2 ? (length - 2) / 10 : 0;
    if (count == 0)
        Print("Dump PMA table(0 Entrys)\n");
    else
        Print("Dump PMA table(%d Entrys)\n", count);
    Print("  FirstTrackNumber = %d\n", platform::BcdToBinClamped(data[2]));
    Print("  LastTrackNumber  = %d\n", platform::BcdToBinClamped(data[3]));
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* e = data + 4 + 10 * i;
        Print("  Part %d = ", i + 1);
        HexBytes(e, 10, "\n");
        Print("    ADR Control  = %02X\n", e[0]);
        Print("    Track        = %d\n", platform::BcdToBinClamped(e[2]));
        // The 150 blocks are the two seconds, at 75 frames each, by which disc time runs ahead of
        // the block number: 00:02:00 is block 0.
        const int start = BcdBlocks(e + 7) - 150;
        // A first byte of 0x14 puts the stop two blocks lower, which also makes the track size
        // printed below two blocks smaller.
        const int stop = BcdBlocks(e + 3) - (e[0] == 0x14 ? 152 : 150);
        Print("    START MSF    = %02X %02X %02X, LBA=%6d(%05XH)\n", e[7], e[8], e[9], start, U(start));
        Print("    STOP MSF     = %02X %02X %02X, LBA=%6d(%05XH)\n", e[3], e[4], e[5], stop, U(stop));
        Print("    TRACK SIZE   = %6d(%05XH)\n", stop - start, U(stop - start));
        Print("    7th BYTE     = %02X\n", e[6]);
    }
    FlushIfAuto();
}

void RVLog2::DumpSubCode(const std::uint8_t* data, int length)
{
    // Without an open and enabled file nothing is printed at all, not even to the log window,
    // which the other dumps do reach.
    if (!IsOpen() || !enabled) return;
    Print("Dump SubCode\n");
    Print("HDR: 00 00 00\n");
    // Only entries that lie wholly inside the buffer are read.
    for (int i = 0; i < length / 5 && 3 + 5 * i + 5 <= length; ++i) {
        const std::uint8_t* e = data + 3 + 5 * i;
        // The number shown is the entry's byte offset in the buffer. A length of 20 gives entries
        // at 3, 8 and 13; a fourth would end at 23 and is not read.
        Print("%3d: ", 3 + 5 * i);
        HexBytes(e, 5);
        // Here a point of 0 also gets an address, and the address bytes are read as BCD in every
        // case.
        if (e[1] == 0xA2 || e[1] <= 0x99) {
            const int blocks = BcdBlocks(e + 2);
            Print(" = %6d(%05X)\n", blocks, U(blocks));
        } else {
            Print("\n");
        }
    }
    FlushIfAuto();
}

void RVLog2::DumpDirRecord(int fileSystem, const std::uint8_t* record)
{
    // The record must hold 33 bytes plus the identifier length found here.
    const int idLength = record[32];
    const std::uint8_t* id = record + 33;
    std::string name;
    // A one-byte identifier of 0 is the directory itself and 1 is its parent. They are tested
    // before decoding because they are single bytes in Joliet too, where IdentifierText would
    // return an empty name.
    if (idLength == 1 && id[0] <= 1) {
        name = id[0] == 0 ? "." : "..";
    } else {
        name = IdentifierText(fileSystem, id, idLength);
        // The version number is cut off, and then a dot with no extension behind it: README.TXT;1
        // becomes README.TXT and FILE.;1 becomes FILE.
        const std::size_t semicolon = name.rfind(';');
        if (semicolon != std::string::npos) name.resize(semicolon);
        if (!name.empty() && name.back() == '.') name.pop_back();
    }
    // ISO 9660 stores block and size in both byte orders, the little-endian copy first, so reading
    // bytes 2 to 5 and 10 to 13 is enough.
    const int block = static_cast<int>(platform::GetLe32(record + 2));
    const int size = static_cast<int>(platform::GetLe32(record + 10));
    Print("CDDIR Dump list\n");
    Print("   FileStystem = %s\n", FileSystemName(fileSystem));
    Print("   Size        = %d\n", record[0]);
    Print("   Block       = %6d(%08X)\n", block, U(block));
    Print("   Size        = %6d(%08X)\n", size, U(size));
    Print("   Name        = %s\n", name.c_str());
}

void RVLog2::DumpPathRecord(int fileSystem, const std::uint8_t* record)
{
    // Path tables exist in a little-endian and a big-endian form; the record must come from the
    // little-endian one.
    const int block = static_cast<int>(platform::GetLe32(record + 2));
    const int parent = platform::GetLe16(record + 6);
    // The identifier's length is byte 0 and its text starts at byte 8. The root's single zero byte
    // prints as an empty name, as no dot names are substituted here.
    const std::string name = IdentifierText(fileSystem, record + 8, record[0]);
    Print("CDPATH Dump list\n");
    Print("   FileStystem = %s\n", FileSystemName(fileSystem));
    Print("   Block       = %6d(%08X)\n", block, U(block));
    Print("   Parent      = %6d(%08X)\n", parent, U(parent));
    Print("   Name        = %s\n", name.c_str());
}
