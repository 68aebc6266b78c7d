/*
 * Turns album and track texts into CD-Text packs, and packs read from a disc back into texts.
 * Normalize converts the texts and sets the flags for the English and the Japanese block;
 * EncodeBlock then writes titles, performers and three size packs per block, and BuildPacks joins
 * the blocks and adds the CRCs. ReadFromReply goes the other way: it sorts pack texts by language
 * and kind, splits them at zeros and decodes them. RawPacks holds finished packs, read or built,
 * and outranks the texts: while it is set, BuildPacks copies it and Validate accepts it, so a
 * changed text has no effect there until it is dropped.
 */
#include "disc/cdtext.h"
#include "common/rvlog2.h"

#include "disc/aitem.h"
#include "disc/cdtextcode.h"
#include "disc/disckind.h"
#include "disc/fixedtext.h"
#include "platform/byteorder.h"
#include "platform/codepage.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr std::uint8_t packTitle = 0x80;
constexpr std::uint8_t packPerformer = 0x81;
constexpr std::uint8_t packSize = 0x8F;

// Packs of one block, before the CRCs.
struct BlockPacks {
    // Whole packs of four header bytes, twelve text bytes and two for the CRC, which stay zero
    // until BuildPacks.
    std::vector<std::uint8_t> bytes;
    int titlePacks = 0;
    int performerPacks = 0;
    int lastSequence = 0;
    int Count() const { return static_cast<int>(bytes.size() / CDTEXT_PACK); }
};

// Spreads the strings of one kind over packs without gaps. A new writer starts with fill_ at 0 and
// so opens a new pack, which keeps titles and performers apart, while the sequence number runs on
// through the reference.
class PassWriter {
public:
    PassWriter(BlockPacks& block, std::uint8_t type, bool japanese, int& sequence)
        : block_(block), type_(type), japanese_(japanese), sequence_(sequence) {}

    // track is the number of the first string, 0 for the album, and goes up by one per string. A
    // string ends with one zero byte, or two in the Japanese block.
    int Write(const std::vector<std::string>& strings, int track)
    {
        track_ = track;
        for (const std::string& s : strings) {
            for (char c : s)
                Put(static_cast<std::uint8_t>(c));
            Put(0);
            if (japanese_)
                Put(0);
            position_ = 0;
            ++track_;
        }
        return packs_;
    }

private:
    void Put(std::uint8_t byte)
    {
        // The header is written with the pack's first byte and describes the string that byte
        // belongs to; a string beginning later in the pack is found by its place after a zero.
        if (fill_ == 0) {
            const std::size_t at = block_.bytes.size();
            block_.bytes.resize(at + CDTEXT_PACK, 0);
            current_ = at;
            block_.bytes[at] = type_;
            block_.bytes[at + 1] = static_cast<std::uint8_t>(track_);
            block_.bytes[at + 2] = static_cast<std::uint8_t>(sequence_++);
            // How many characters of the string earlier packs already hold, at most 15. A
            // 15-letter title opening a pack puts 12 letters there; the next pack says 12, takes
            // the last three and a zero, and has 8 bytes left for the following string. In the
            // Japanese block two bytes are one character, and 0x90 sets the double-byte flag and
            // block number 1.
            block_.bytes[at + 3] = japanese_ ? static_cast<std::uint8_t>(std::min(position_ / 2, 15) | 0x90)
                                             : static_cast<std::uint8_t>(std::min(position_, 15));
            ++packs_;
        }
        block_.bytes[current_ + 4 + static_cast<std::size_t>(fill_)] = byte;
        ++position_;
        if (++fill_ == 12)
            fill_ = 0;
    }

    BlockPacks& block_;
    std::uint8_t type_;
    bool japanese_;
    int& sequence_;
    int track_ = 0;
    int position_ = 0;
    int fill_ = 0;
    int packs_ = 0;
    std::size_t current_ = 0;
};

// The album text comes first, then the tracks in order, with empty ones left out. PassWriter
// numbers what it gets without gaps, so the numbers fit the tracks as long as no text between
// others is empty, which Validate demands.
std::vector<std::string> KeptStrings(const RVStr& album, const RVList<CDTEXTITEM>& tracks, bool titles)
{
    std::vector<std::string> kept;
    if (!album.IsEmpty())
        kept.push_back(album.Str());
    for (int i = 0; i < tracks.Count(); ++i) {
        const RVStr& s = titles ? tracks.Item(i)->Title : tracks.Item(i)->Performer;
        if (!s.IsEmpty())
            kept.push_back(s.Str());
    }
    return kept;
}

// Each string in the code its block declares: the Japanese block in Shift-JIS, the
// English one in ASCII unless a text needs ISO 8859-1.
std::uint8_t EncodeStrings(std::vector<std::string>& titles, std::vector<std::string>& performers, bool japanese)
{
    std::uint8_t code = CDTEXT_CODE_MSJIS;
    if (!japanese) {
        code = CDTEXT_CODE_ASCII;
        // A block declares one code, so a single text outside ASCII in either list moves the whole
        // block to ISO 8859-1.
        for (const auto* list : {&titles, &performers})
            for (const std::string& s : *list) {
                bool ascii = true;
                CdTextEncode(s, CDTEXT_CODE_ASCII, &ascii);
                if (!ascii)
                    code = CDTEXT_CODE_LATIN1;
            }
    }
    for (auto* list : {&titles, &performers})
        for (std::string& s : *list)
            s = CdTextEncode(s, code);
    return code;
}

// Appends the 36 bytes that describe the block, cut into three packs. Bytes 4 to 19 count the
// packs by type, from 20 on come the last sequence numbers of the blocks, from 28 on their
// languages. Both passes must be written before, as their pack counts go in here.
void PutSizeInformation(BlockPacks& block, std::uint8_t code, bool japanese, int entries, int englishLast,
                        bool english, bool jap, int& sequence)
{
    std::uint8_t info[36] = {};
    info[0] = code;
    info[1] = 1;
    info[2] = static_cast<std::uint8_t>(entries);
    info[4] = static_cast<std::uint8_t>(block.titlePacks);
    info[5] = static_cast<std::uint8_t>(block.performerPacks);
    info[19] = 3;
    info[28] = english ? 0x09 : 0;
    info[29] = jap ? 0x69 : 0;
    const int first = sequence;
    // Nine text packs take numbers 0 to 8 and the size packs 9 to 11, so lastSequence is 11.
    block.lastSequence = first + 2;
    // The English block is built first and cannot know where the Japanese one ends; its byte 21
    // stays 0 until BuildPacks fills it in.
    info[20] = static_cast<std::uint8_t>(japanese ? englishLast : block.lastSequence);
    info[21] = static_cast<std::uint8_t>(japanese ? block.lastSequence : 0);
    for (int k = 0; k < 3; ++k) {
        const std::size_t at = block.bytes.size();
        block.bytes.resize(at + CDTEXT_PACK, 0);
        block.bytes[at] = packSize;
        block.bytes[at + 1] = static_cast<std::uint8_t>(k);
        block.bytes[at + 2] = static_cast<std::uint8_t>(sequence);
        if (k < 2)
            ++sequence;
        block.bytes[at + 3] = japanese ? 0x90 : 0x00;
        std::memcpy(&block.bytes[at + 4], info + 12 * k, 12);
    }
}

BlockPacks EncodeBlock(const CDTEXT& text, bool japanese, int englishLast)
{
    BlockPacks block;
    const RVStr& albumTitle = japanese ? text.AlbumTitleJ : text.AlbumTitleE;
    const RVStr& albumPerformer = japanese ? text.AlbumPerformerJ : text.AlbumPerformerE;
    const RVList<CDTEXTITEM>& tracks = japanese ? text.TracksJ : text.TracksE;
    int sequence = 0;
    std::vector<std::string> strings[2] = {KeptStrings(albumTitle, tracks, true),
                                           KeptStrings(albumPerformer, tracks, false)};
    // Encoding comes before the writers, because pack limits and positions count encoded bytes.
    const std::uint8_t code = EncodeStrings(strings[0], strings[1], japanese);
    for (int pass = 0; pass < 2; ++pass) {
        const bool titles = pass == 0;
        const RVStr& album = titles ? albumTitle : albumPerformer;
        int track = 0;
        // Without an English album text the first string kept is that of track 1, so numbering has
        // to start there and not at the album's 0.
        if (!japanese && album.IsEmpty() && tracks.Count() > 0) {
            const RVStr& first = titles ? tracks.Item(0)->Title : tracks.Item(0)->Performer;
            if (!first.IsEmpty())
                track = 1;
        }
        PassWriter writer(block, titles ? packTitle : packPerformer, japanese, sequence);
        const int packs = writer.Write(strings[pass], track);
        (titles ? block.titlePacks : block.performerPacks) = packs;
    }
    PutSizeInformation(block, code, japanese, tracks.Count(), englishLast, text.EnglishPresent != 0,
                       text.JapanesePresent != 0, sequence);
    return block;
}

// A change of width alters the byte length, so the cut to CDTEXT_MAX_STRING has to follow it.
std::string Normalized(const RVStr& s, bool japanese)
{
    std::string t = japanese ? CdTextFullWidth(s.CStr()) : platform::ToHalfWidth(s.CStr());
    t.resize(platform::MbcsCutLength(t, CDTEXT_MAX_STRING));
    return t;
}

bool IsDataTrack(const std::vector<bool>& data, int i)
{
    return i >= 0 && static_cast<std::size_t>(i) < data.size() && data[static_cast<std::size_t>(i)];
}

} // namespace

// CRC-16 with polynomial 0x1021, start value 0, high bit first; the complement goes big-endian
// right behind the bytes it covers. Bytes that are all zero leave crc at 0 and so give 0xFFFF.
void CdTextPackCrc(std::uint8_t* pack, int bytes)
{
    unsigned crc = 0;
    for (int i = 0; i < bytes; ++i) {
        crc ^= static_cast<unsigned>(pack[i]) << 8;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
    crc = ~crc & 0xFFFF;
    platform::PutBe16(pack + bytes, static_cast<std::uint16_t>(crc));
}

CDTEXT::CDTEXT()
{
    Init();
}

CDTEXT::CDTEXT(const CDTEXT& other) : CDTEXT()
{
    Assign(other);
}

CDTEXT::CDTEXT(const AITEMS& items) : CDTEXT()
{
    FromAudioItems(items);
}

CDTEXT::CDTEXT(const CDTRACKS& tracks) : CDTEXT()
{
    FromTracks(tracks);
}

CDTEXT::~CDTEXT() = default;

void CDTEXT::Init()
{
    RawPacks.reset();
    RawLength = 0;
    EnglishPresent = JapanesePresent = 0;
    TracksE.SetAutoGrow(true);
    TracksJ.SetAutoGrow(true);
}

void CDTEXT::Clear()
{
    RawPacks.reset();
    RawLength = 0;
    EnglishPresent = JapanesePresent = 0;
    AlbumTitleE.Clear();
    AlbumPerformerE.Clear();
    AlbumTitleJ.Clear();
    AlbumPerformerJ.Clear();
    TracksE.Clear();
    TracksJ.Clear();
}

// Packs built from the untrimmed texts no longer fit, so they go too and the next GetPacks builds
// new ones.
void CDTEXT::TrimTexts()
{
    RawPacks.reset();
    RawLength = 0;
    for (RVStr* s : {&AlbumTitleE, &AlbumPerformerE, &AlbumTitleJ, &AlbumPerformerJ})
        s->Trim();
    for (RVList<CDTEXTITEM>* list : {&TracksE, &TracksJ})
        for (int i = 0; i < list->Count(); ++i) {
            list->Item(i)->Title.Trim();
            list->Item(i)->Performer.Trim();
        }
}

int CDTEXT::TrackCount() const
{
    return std::max(TracksE.Count(), TracksJ.Count());
}

// Brings both lists to the same length, cutting or adding at the end; a negative count is taken as
// 0, and a failed Add ends the growth.
void CDTEXT::SetTrackCount(int n)
{
    if (n < 0)
        n = 0;
    for (RVList<CDTEXTITEM>* list : {&TracksE, &TracksJ}) {
        while (list->Count() > n)
            list->Delete(list->Count() - 1);
        while (list->Count() < n)
            if (list->Add() == nullptr)
                break;
    }
}

// Looks at the album texts and the first track; a text further down does not by itself make the
// block present.
bool CDTEXT::Present(bool japanese) const
{
    const RVStr& title = japanese ? AlbumTitleJ : AlbumTitleE;
    const RVStr& performer = japanese ? AlbumPerformerJ : AlbumPerformerE;
    const RVList<CDTEXTITEM>& tracks = japanese ? TracksJ : TracksE;
    if (!title.IsEmpty() || !performer.IsEmpty())
        return true;
    return tracks.Count() > 0 && (!tracks.Item(0)->Title.IsEmpty() || !tracks.Item(0)->Performer.IsEmpty());
}

// The flags are taken after the texts are converted. Validate and Encodable go by them without
// setting them, so Normalize must run before those two when a text has changed. The result tells
// whether there is Japanese text.
bool CDTEXT::Normalize()
{
    for (int block = 0; block < 2; ++block) {
        const bool japanese = block == 1;
        RVStr& title = japanese ? AlbumTitleJ : AlbumTitleE;
        RVStr& performer = japanese ? AlbumPerformerJ : AlbumPerformerE;
        RVList<CDTEXTITEM>& tracks = japanese ? TracksJ : TracksE;
        title.Assign(Normalized(title, japanese));
        performer.Assign(Normalized(performer, japanese));
        for (int i = 0; i < tracks.Count(); ++i) {
            tracks.Item(i)->Title.Assign(Normalized(tracks.Item(i)->Title, japanese));
            tracks.Item(i)->Performer.Assign(Normalized(tracks.Item(i)->Performer, japanese));
        }
    }
    EnglishPresent = Present(false) ? 1 : 0;
    JapanesePresent = Present(true) ? 1 : 0;
    return JapanesePresent != 0;
}

// Reports the first problem found, block by block, for the languages flagged as present. Finished
// packs pass unchecked.
std::uint32_t CDTEXT::Validate(int tracks) const
{
    if (RawPacks)
        return CDTEXT_OK;
    unsigned total = 0;
    for (int block = 0; block < 2; ++block) {
        const bool japanese = block == 1;
        if (!(japanese ? JapanesePresent : EnglishPresent))
            continue;
        const RVStr& title = japanese ? AlbumTitleJ : AlbumTitleE;
        const RVStr& performer = japanese ? AlbumPerformerJ : AlbumPerformerE;
        const RVList<CDTEXTITEM>& list = japanese ? TracksJ : TracksE;
        if (title.IsEmpty())
            return CDTEXT_NO_ALBUM_TITLE;
        if (performer.IsEmpty())
            return CDTEXT_NO_ALBUM_PERFORMER;
        if (title.Length() > CDTEXT_MAX_STRING || performer.Length() > CDTEXT_MAX_STRING)
            return CDTEXT_STRING_TOO_LONG;
        // Track numbers are one byte of the pack and stop at 99.
        if (list.Count() < tracks || list.Count() > CDTEXT_MAX_TRACKS)
            return CDTEXT_TRACK_COUNT;
        total += title.Length() + performer.Length();
        for (int i = 0; i < list.Count(); ++i) {
            const CDTEXTITEM* e = list.Item(i);
            if (e->Title.Length() > CDTEXT_MAX_STRING || e->Performer.Length() > CDTEXT_MAX_STRING)
                return CDTEXT_STRING_TOO_LONG;
            if (e->Title.IsEmpty())
                return CDTEXT_NO_TITLE;
            if (e->Performer.IsEmpty())
                return CDTEXT_NO_PERFORMER;
            total += e->Title.Length() + e->Performer.Length();
        }
    }
    if (EnglishPresent && JapanesePresent && TracksE.Count() != TracksJ.Count())
        return CDTEXT_TRACK_COUNT;
    // total leaves out terminators and padding, so a text within the limit can still need too many
    // packs; the trial encoding below finds that. Of 256 packs three are size information, which
    // leaves 253 x 12 = 3036 bytes for text.
    if (total > CDTEXT_MAX_TOTAL)
        return CDTEXT_TOO_LONG;
    // A block holds at most 256 packs; a text that needs more cannot be written.
    for (int block = 0; block < 2; ++block)
        if ((block == 0 ? EnglishPresent : JapanesePresent) &&
            EncodeBlock(*this, block == 1, 0).Count() > CDTEXT_BLOCK_PACKS)
            return CDTEXT_TOO_LONG;
    return CDTEXT_OK;
}

// Tests the texts that EncodeBlock would write, for the languages flagged as present.
bool CDTEXT::Encodable() const
{
    for (int block = 0; block < 2; ++block) {
        const bool japanese = block == 1;
        if (!(japanese ? JapanesePresent : EnglishPresent))
            continue;
        const RVList<CDTEXTITEM>& list = japanese ? TracksJ : TracksE;
        std::vector<std::string> texts = KeptStrings(japanese ? AlbumTitleJ : AlbumTitleE, list, true);
        for (const std::string& s : KeptStrings(japanese ? AlbumPerformerJ : AlbumPerformerE, list, false))
            texts.push_back(s);
        for (const std::string& s : texts)
            if (!CdTextEncodable(s, japanese))
                return false;
    }
    return true;
}

// size is the room on entry and the length without the closing zero on return. When no finished
// packs are held the texts are encoded afresh, which also normalises them in this object.
bool CDTEXT::BuildPacks(std::uint8_t* buffer, int* size)
{
    if (RawPacks) {
        const int room = size != nullptr ? *size : CDTEXT_READ_BUFFER;
        const int n = std::max(0, std::min(RawLength, room - 1));
        if (buffer != nullptr && n >= 0 && room > 0) {
            std::memcpy(buffer, RawPacks.get(), static_cast<std::size_t>(n));
            buffer[n] = 0;
        }
        if (size != nullptr)
            *size = n;
        return true;
    }
    const int room = size != nullptr ? *size : CDTEXT_BUFFER;
    Normalize();
    BlockPacks english, japanese;
    if (EnglishPresent)
        english = EncodeBlock(*this, false, 0);
    // The order is fixed: the Japanese size packs quote the last number of the English block, or 0
    // without one.
    if (JapanesePresent)
        japanese = EncodeBlock(*this, true, EnglishPresent ? english.lastSequence : 0);
    // The English block can learn the Japanese end only now. Count() - 2 is the middle size pack,
    // which holds information bytes 12 to 23, and 21 - 12 = 9.
    if (EnglishPresent && JapanesePresent) {
        // Byte 21 of the English size information: pack 1, text byte 9.
        english.bytes[static_cast<std::size_t>((english.Count() - 2) * CDTEXT_PACK + 4 + 9)] =
            static_cast<std::uint8_t>(japanese.lastSequence);
    }
    const int bytes = static_cast<int>(english.bytes.size() + japanese.bytes.size());
    // Nothing is written when a block has too many packs or the closing zero would not fit; size
    // then returns 0. With neither language present the result is true and 0 bytes, given a buffer
    // with room for the zero.
    if (english.Count() > CDTEXT_BLOCK_PACKS || japanese.Count() > CDTEXT_BLOCK_PACKS || buffer == nullptr ||
        bytes + 1 > room) {
        if (size != nullptr)
            *size = 0;
        return false;
    }
    // std::copy: a block without packs has no data pointer at all.
    std::uint8_t* end = std::copy(english.bytes.begin(), english.bytes.end(), buffer);
    std::copy(japanese.bytes.begin(), japanese.bytes.end(), end);
    // Comes last, because a CRC covers the whole pack, byte 21 of the size information included.
    for (int i = 0; i < bytes; i += CDTEXT_PACK)
        CdTextPackCrc(buffer + i);
    buffer[bytes] = 0;
    if (size != nullptr)
        *size = bytes;
    if (TheLog)
        TheLog->HexDump(buffer, bytes, "Builted CD-Text data.\n");
    return true;
}

// Builds once and keeps the result. The object owns the buffer, so the pointer holds until the
// packs are dropped or replaced. Null with length 0 when building fails.
const std::uint8_t* CDTEXT::GetPacks(int* length)
{
    if (!RawPacks) {
        std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[CDTEXT_BUFFER]());
        int size = CDTEXT_BUFFER;
        if (!BuildPacks(buffer.get(), &size)) {
            if (length != nullptr)
                *length = 0;
            return nullptr;
        }
        RawPacks = std::move(buffer);
        RawLength = size;
    }
    if (length != nullptr)
        *length = RawLength;
    return RawPacks.get();
}

// Takes over finished packs along with the texts, so a copy gives out the same bytes as its source
// instead of encoding again.
CDTEXT& CDTEXT::Assign(const CDTEXT& other)
{
    if (&other == this)
        return *this;
    Clear();
    if (other.RawPacks) {
        RawPacks.reset(new std::uint8_t[static_cast<std::size_t>(other.RawLength) + 1]());
        std::memcpy(RawPacks.get(), other.RawPacks.get(), static_cast<std::size_t>(other.RawLength));
        RawLength = other.RawLength;
    }
    EnglishPresent = other.EnglishPresent;
    JapanesePresent = other.JapanesePresent;
    AlbumTitleE = other.AlbumTitleE;
    AlbumPerformerE = other.AlbumPerformerE;
    AlbumTitleJ = other.AlbumTitleJ;
    AlbumPerformerJ = other.AlbumPerformerJ;
    TracksE.Assign(other.TracksE);
    TracksJ.Assign(other.TracksJ);
    return *this;
}

// Packs are compared when both sides have them, as one side may not have built any yet. Texts of a
// language that is not present do not count.
bool CDTEXT::Equals(const CDTEXT& other) const
{
    if (RawPacks && other.RawPacks &&
        (RawLength != other.RawLength ||
         std::memcmp(RawPacks.get(), other.RawPacks.get(), static_cast<std::size_t>(RawLength)) != 0))
        return false;
    if (EnglishPresent != other.EnglishPresent || JapanesePresent != other.JapanesePresent)
        return false;
    for (int block = 0; block < 2; ++block) {
        const bool japanese = block == 1;
        if (!(japanese ? JapanesePresent : EnglishPresent))
            continue;
        if ((japanese ? AlbumTitleJ : AlbumTitleE) != (japanese ? other.AlbumTitleJ : other.AlbumTitleE) ||
            (japanese ? AlbumPerformerJ : AlbumPerformerE) !=
                (japanese ? other.AlbumPerformerJ : other.AlbumPerformerE))
            return false;
        const RVList<CDTEXTITEM>& a = japanese ? TracksJ : TracksE;
        const RVList<CDTEXTITEM>& b = japanese ? other.TracksJ : other.TracksE;
        if (a.Count() != b.Count())
            return false;
        for (int i = 0; i < a.Count(); ++i)
            if (a.Item(i)->Title != b.Item(i)->Title || a.Item(i)->Performer != b.Item(i)->Performer)
                return false;
    }
    return true;
}

// The entries must exist before the loop fills them, hence SetTrackCount first; Normalize at the
// end sets the flags for the texts now in place.
void CDTEXT::FromTracks(const CDTRACKS& tracks)
{
    Clear();
    SetTrackCount(tracks.Count());
    AlbumTitleE = tracks.AlbumTitleE;
    AlbumPerformerE = tracks.AlbumPerformerE;
    AlbumTitleJ = tracks.AlbumTitleJ;
    AlbumPerformerJ = tracks.AlbumPerformerJ;
    for (int i = 0; i < tracks.Count(); ++i) {
        const CDTRACK* t = tracks.Item(i);
        TracksE.Item(i)->Title = t->TitleE;
        TracksE.Item(i)->Performer = t->PerformerE;
        TracksJ.Item(i)->Title = t->TitleJ;
        TracksJ.Item(i)->Performer = t->PerformerJ;
    }
    Normalize();
}

void CDTEXT::FromAudioItems(const AITEMS& items)
{
    Clear();
    SetTrackCount(items.Count());
    AlbumTitleE = items.AlbumTitleE;
    AlbumPerformerE = items.AlbumArtistE;
    AlbumTitleJ = items.AlbumTitleJ;
    AlbumPerformerJ = items.AlbumArtistJ;
    for (int i = 0; i < items.Count(); ++i) {
        const AITEM* a = items.Item(i);
        TracksE.Item(i)->Title = a->TitleE;
        TracksE.Item(i)->Performer = a->ArtistE;
        TracksJ.Item(i)->Title = a->TitleJ;
        TracksJ.Item(i)->Performer = a->ArtistJ;
    }
    Normalize();
}

namespace {

// A missing entry reads as empty text, so the target track is blanked and keeps no old text.
const char* EntryText(const RVList<CDTEXTITEM>& list, int i, bool title)
{
    const CDTEXTITEM* e = list.Item(i);
    return e == nullptr ? "" : (title ? e->Title.CStr() : e->Performer.CStr());
}

} // namespace

// The target keeps its length: entries beyond it are not carried over, and tracks beyond the
// entries get empty texts.
void CDTEXT::ToTracks(CDTRACKS& tracks) const
{
    SetFixedText(tracks.AlbumTitleE, AlbumTitleE.CStr());
    SetFixedText(tracks.AlbumPerformerE, AlbumPerformerE.CStr());
    SetFixedText(tracks.AlbumTitleJ, AlbumTitleJ.CStr());
    SetFixedText(tracks.AlbumPerformerJ, AlbumPerformerJ.CStr());
    for (int i = 0; i < tracks.Count(); ++i) {
        CDTRACK* t = tracks.Item(i);
        SetFixedText(t->TitleE, EntryText(TracksE, i, true));
        SetFixedText(t->PerformerE, EntryText(TracksE, i, false));
        SetFixedText(t->TitleJ, EntryText(TracksJ, i, true));
        SetFixedText(t->PerformerJ, EntryText(TracksJ, i, false));
    }
}

void CDTEXT::ToAudioItems(AITEMS& items) const
{
    SetFixedText(items.AlbumTitleE, AlbumTitleE.CStr());
    SetFixedText(items.AlbumArtistE, AlbumPerformerE.CStr());
    SetFixedText(items.AlbumTitleJ, AlbumTitleJ.CStr());
    SetFixedText(items.AlbumArtistJ, AlbumPerformerJ.CStr());
    for (int i = 0; i < items.Count(); ++i) {
        AITEM* a = items.Item(i);
        SetFixedText(a->TitleE, EntryText(TracksE, i, true));
        SetFixedText(a->ArtistE, EntryText(TracksE, i, false));
        SetFixedText(a->TitleJ, EntryText(TracksJ, i, true));
        SetFixedText(a->ArtistJ, EntryText(TracksJ, i, false));
    }
}

// Empty strings between others stay, since a string's place decides its track; those at the end
// come from the padding of the last pack and are dropped. A 0 0 B 0 0 0 gives A, empty, B. A last
// string without its zero is kept.
std::vector<std::string> CDTEXT::SplitTexts(const std::uint8_t* data, int bytes)
{
    std::vector<std::string> strings;
    std::string current;
    for (int i = 0; i < bytes; ++i) {
        if (data[i] == 0) {
            strings.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (!current.empty())
        strings.push_back(current);
    while (!strings.empty() && strings.back().empty())
        strings.pop_back();
    return strings;
}

// Data tracks are noted because ReadFromReply drops them from the end of the lists when they have
// no text.
bool CDTEXT::ReadFromDrive(DiscDrive* drive)
{
    Clear();
    if (drive == nullptr)
        return false;
    const int tracks = std::max(0, std::min(drive->TrackCount(), int(CDTEXT_MAX_TRACKS)));
    std::vector<bool> data(static_cast<std::size_t>(tracks));
    for (int i = 0; i < tracks; ++i)
        data[static_cast<std::size_t>(i)] = (drive->TrackBlockMode(i + 1) & BLOCK_AUDIO) == 0;
    std::vector<std::uint8_t> reply(CDTEXT_READ_BUFFER, 0);
    // When the read fails, a disc that starts with an audio track still gets an empty entry per
    // track.
    if (!drive->ReadToc(5, 0, reply.data(), CDTEXT_READ_BUFFER)) {
        if (tracks > 0 && !data[0])
            SetTrackCount(tracks);
        return false;
    }
    return ReadFromReply(reply.data(), CDTEXT_READ_BUFFER, tracks, data);
}

bool CDTEXT::ReadFromReply(const std::uint8_t* reply, int size, int discTracks, const std::vector<bool>& dataTracks)
{
    Clear();
    SetTrackCount(std::min(discTracks, int(CDTEXT_MAX_TRACKS)));
    if (reply == nullptr || size < 4)
        return false;
    // The reply's own length is trusted only as far as the buffer reaches.
    const int dataLength = platform::GetBe16(reply);
    // The length field does not count its own two bytes. Ten packs make 180 bytes and a field of
    // 182, so end is 184 and, less the four-byte header, RawLength is 180; a field of 0 gives end
    // 2 and RawLength 0.
    const int end = std::min(dataLength + 2, size);
    RawLength = std::max(0, end - 4);
    RawPacks.reset(new std::uint8_t[static_cast<std::size_t>(RawLength) + 1]());
    std::memcpy(RawPacks.get(), reply + 4, static_cast<std::size_t>(RawLength));
    if (TheLog)
        TheLog->HexDump(RawPacks.get(), RawLength, "Read CD-Text from disc.\n");

    std::vector<std::uint8_t> buffers[4];   // English titles, performers, Japanese titles, performers
    bool album[4] = {};
    // The character code each block declares in its first size information pack.
    int codes[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int blockOf[4] = {-1, -1, -1, -1};
    // A first round for the codes alone: the size packs stand behind the texts of their block, and
    // the code is needed to sort those texts.
    for (int at = 4; at + CDTEXT_PACK <= end; at += CDTEXT_PACK)
        if (reply[at] == packSize && reply[at + 1] == 0)
            codes[(reply[at + 3] >> 4) & 7] = reply[at + 4];
    bool japanese = false;
    for (int at = 4; at + CDTEXT_PACK <= end; at += CDTEXT_PACK) {
        const std::uint8_t* pack = reply + at;
        if (pack[0] == packSize) {
            // A size pack closes its block, so a guess made from a lead byte ends here. Until then
            // it sticks, since a later pack of the same block may begin with a single-byte
            // character.
            japanese = false;
            continue;
        }
        if (pack[0] != packTitle && pack[0] != packPerformer)
            continue;
        // A block that declares its code is Japanese by that code; else the double-byte
        // flag marks the Japanese block whatever the code page. An ISO 8859-1 letter
        // may look like a Shift-JIS lead byte.
        const int declared = codes[(pack[3] >> 4) & 7];
        if (declared >= 0)
            japanese = declared == CDTEXT_CODE_MSJIS;
        else if (platform::IsLeadByte(pack[4]) || (pack[3] & 0x80))
            japanese = true;
        const int which = (japanese ? 2 : 0) + (pack[0] == packPerformer ? 1 : 0);
        // Track 0 is the album, so the first string of this buffer will be the album's and not
        // that of track 1.
        if (pack[1] == 0)
            album[which] = true;
        if (blockOf[which] < 0)
            blockOf[which] = (pack[3] >> 4) & 7;
        buffers[which].insert(buffers[which].end(), pack + 4, pack + 16);
    }
    for (int which = 2; which < 4; ++which) {
        std::vector<std::uint8_t>& b = buffers[which];
        std::vector<std::uint8_t> reduced;
        for (std::size_t i = 0; i < b.size(); ++i) {
            // A double zero before another string becomes one, because SplitTexts takes a single
            // zero as the end: X 0 0 Y turns into X 0 Y. Zeros at the very end may stay, as
            // SplitTexts drops the empty strings they make.
            if (b[i] == 0 && i + 2 < b.size() && b[i + 1] == 0 && b[i + 2] != 0) {
                reduced.push_back(0);
                ++i;
                continue;
            }
            reduced.push_back(b[i]);
        }
        b.swap(reduced);
    }
    for (int which = 0; which < 4; ++which) {
        std::vector<std::string> strings = SplitTexts(buffers[which].data(), static_cast<int>(buffers[which].size()));
        const bool isJapanese = which >= 2;
        const bool titles = which % 2 == 0;
        // Texts from a block without a declared code are read as Shift-JIS or ASCII, by their
        // language.
        int code = blockOf[which] >= 0 ? codes[blockOf[which]] : -1;
        if (code < 0)
            code = isJapanese ? CDTEXT_CODE_MSJIS : CDTEXT_CODE_ASCII;
        for (std::string& text : strings)
            text = CdTextDecode(text, static_cast<std::uint8_t>(code));
        // With an album text, string 0 goes there and string 1 to the first track; without one,
        // string 0 is the first track's.
        std::size_t first = 0;
        if (album[which] && !strings.empty()) {
            RVStr& a = isJapanese ? (titles ? AlbumTitleJ : AlbumPerformerJ) : (titles ? AlbumTitleE : AlbumPerformerE);
            a.Assign(strings[0]);
            first = 1;
        }
        RVList<CDTEXTITEM>& list = isJapanese ? TracksJ : TracksE;
        for (std::size_t i = first; i < strings.size() && i - first < CDTEXT_MAX_TRACKS; ++i) {
            CDTEXTITEM* e = list.Get(static_cast<int>(i - first));
            if (e != nullptr)
                (titles ? e->Title : e->Performer).Assign(strings[i]);
        }
    }
    // Data tracks at the end that carry no text are no tracks of the CD-TEXT.
    for (int i = TrackCount() - 1; i >= 0 && IsDataTrack(dataTracks, i); --i) {
        // Going backwards keeps the remaining indices valid through Delete, and the first track
        // that is audio or has a text ends the loop. Twelve tracks whose last is a data track
        // without text leave eleven.
        const bool emptyE = TracksE.Item(i) == nullptr ||
                            (TracksE.Item(i)->Title.IsEmpty() && TracksE.Item(i)->Performer.IsEmpty());
        const bool emptyJ = TracksJ.Item(i) == nullptr ||
                            (TracksJ.Item(i)->Title.IsEmpty() && TracksJ.Item(i)->Performer.IsEmpty());
        if (!emptyE || !emptyJ)
            break;
        if (TracksE.Item(i) != nullptr)
            TracksE.Delete(i);
        if (TracksJ.Item(i) != nullptr)
            TracksJ.Delete(i);
    }
    // Sets the flags from what was read. True means a usable reply, not that it held any text.
    Normalize();
    return true;
}
