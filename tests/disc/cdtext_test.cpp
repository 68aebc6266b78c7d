/*
 * Checks that album and track texts become CD-Text packs and come back from them unchanged. Texts
 * are set in an English or a Japanese block, normalised, validated against the disc's track count
 * and built into packs of 18 bytes. The packs are then checked byte by byte, read by libcdio as a
 * second opinion, or wrapped in a drive reply and read back by CDTEXT itself. The texts are held
 * in the system code page, which is one setting for the process, so the tests that change it set
 * it back to 0.
 */
#include "disc/cdtext.h"
#include "disc/cdtextcode.h"
#include "disc/disckind.h"
#include "platform/codepage.h"

#include <cdio/cdtext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Packs = std::vector<std::uint8_t>;

// Fills one block and then normalises the whole object, so a second call for the other block also
// passes over the first. Normalising may shorten a text or change its width, so the stored text
// can differ from what was passed in.
void SetBlock(CDTEXT& t, bool japanese, const std::string& album, const std::string& performer,
              const std::vector<std::pair<std::string, std::string>>& tracks)
{
    (japanese ? t.AlbumTitleJ : t.AlbumTitleE) = album.c_str();
    (japanese ? t.AlbumPerformerJ : t.AlbumPerformerE) = performer.c_str();
    RVList<CDTEXTITEM>& list = japanese ? t.TracksJ : t.TracksE;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        list.Get(static_cast<int>(i))->Title = tracks[i].first.c_str();
        list.Get(static_cast<int>(i))->Performer = tracks[i].second.c_str();
    }
    t.Normalize();
}

// The size goes in as the room available and comes back as the bytes used, to which the buffer is
// cut. A failed build is reported without ending the test.
Packs Build(CDTEXT& t)
{
    Packs buffer(CDTEXT_BUFFER, 0xEE);
    int size = CDTEXT_BUFFER;
    EXPECT_TRUE(t.BuildPacks(buffer.data(), &size));
    buffer.resize(static_cast<std::size_t>(size));
    return buffer;
}

// The pointer leads into the caller's vector and lasts no longer than that does.
const std::uint8_t* Pack(const Packs& p, int i)
{
    return p.data() + i * CDTEXT_PACK;
}

// Size information byte n of the block whose 0x8F packs start at pack index first.
std::uint8_t SizeInfo(const Packs& p, int first, int n)
{
    // A pack has 4 header bytes and then 12 of text, so the information runs on from pack to pack.
    // Byte 19 is in the second one, 19 / 12 = 1, at offset 4 + 7 = 11.
    return Pack(p, first + n / 12)[4 + n % 12];
}

// Runs a test with Shift-JIS as the system code page. Sjis turns the UTF-8 literals of this source
// into that code page before they are stored.
class CodePage932 : public ::testing::Test {
protected:
    void SetUp() override { platform::SetSystemCodePage(platform::CP_JAPANESE); }
    void TearDown() override { platform::SetSystemCodePage(0); }
    static std::string Sjis(const char* utf8) { return platform::Utf8ToAnsi(utf8, platform::CP_JAPANESE); }
};

} // namespace

TEST(CdTextPack, CrcIsInvertedCcittStoredHighByteFirst)
{
    std::uint8_t zeros[18] = {};
    CdTextPackCrc(zeros);
    // The checksum of sixteen zero bytes is 0 and is stored inverted, giving 0xFF twice.
    EXPECT_EQ(zeros[16], 0xFF);
    EXPECT_EQ(zeros[17], 0xFF);
    std::uint8_t pack[18] = {0x80, 0, 0, 0, 'T', 'I', 'T', 'L', 'E'};
    CdTextPackCrc(pack);
    EXPECT_EQ((pack[16] << 8) | pack[17], 0x3146);
}

TEST(CdTextPack, SmallEnglishBlockMakesFivePacks)
{
    CDTEXT t;
    SetBlock(t, false, "T", "P", {{"A", "B"}});
    const Packs p = Build(t);
    // One title pack, one performer pack and three size information packs of 18 bytes make 90.
    ASSERT_EQ(p.size(), 90u);
    EXPECT_EQ(Pack(p, 0)[0], 0x80);
    // Album and track text share a pack, each ended by a zero byte. The length is given because
    // the expected text contains zeros.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Pack(p, 0) + 4), 4), std::string("T\0A\0", 4));
    EXPECT_EQ(Pack(p, 1)[0], 0x81);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Pack(p, 1) + 4), 4), std::string("P\0B\0", 4));
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(Pack(p, i)[0], 0x8F);
        // Byte 1 numbers the three size packs 0 to 2, where a text pack has its track number.
        EXPECT_EQ(Pack(p, i)[1], i - 2);
    }
    // Byte 0 is the character code; 0x01 is the one declared for plain ASCII text.
    EXPECT_EQ(SizeInfo(p, 2, 0), 0x01);
    EXPECT_EQ(SizeInfo(p, 2, 2), 1);
    // From byte 4 on stand the pack counts by type: one of titles, one of performers and, at 4 +
    // 15 = 19, three of size information.
    EXPECT_EQ(SizeInfo(p, 2, 4), 1);
    EXPECT_EQ(SizeInfo(p, 2, 5), 1);
    EXPECT_EQ(SizeInfo(p, 2, 19), 3);
    // Byte 20 repeats the sequence number of the block's last pack, which each pack carries in its
    // byte 2.
    EXPECT_EQ(SizeInfo(p, 2, 20), Pack(p, 4)[2]);
    EXPECT_EQ(SizeInfo(p, 2, 28), 0x09);
    for (int i = 0; i < 5; ++i) {
        std::uint8_t copy[18];
        std::memcpy(copy, Pack(p, i), 18);
        // Computing the checksum again on a copy must change nothing, which proves the stored one.
        CdTextPackCrc(copy);
        EXPECT_EQ(std::memcmp(copy, Pack(p, i), 18), 0) << "pack " << i;
    }
}

TEST(CdTextPack, CharacterPositionCarriesOverAndIsCapped)
{
    CDTEXT t;
    // Pack 0 takes 12 of the 13 letters. Pack 1 takes the M, its ending zero and 10 characters of
    // track 1, and pack 2 another 12, so 22 are sent before pack 3.
    SetBlock(t, false, "ABCDEFGHIJKLM", "P", {{std::string(40, 'x'), "B"}});
    const Packs p = Build(t);
    EXPECT_EQ(Pack(p, 0)[3], 0);
    EXPECT_EQ(Pack(p, 1)[1], 0);
    EXPECT_EQ(Pack(p, 1)[3], 12);   // the 13th character of the album title
    EXPECT_EQ(Pack(p, 2)[1], 1);
    EXPECT_EQ(Pack(p, 2)[3], 10);
    // The position has four bits, so 22 is held at 15; the bits above it carry the block number.
    EXPECT_EQ(Pack(p, 3)[3], 15);   // 22 characters of track 1 already sent
}

TEST(CdTextValidate, FirstFailingRuleDecides)
{
    struct Case {
        const char* what;
        std::string album, performer;
        std::vector<std::pair<std::string, std::string>> tracks;
        int discTracks;
        std::uint32_t code;
    } cases[] = {
        {"fine", "T", "P", {{"a", "b"}, {"c", "d"}}, 2, CDTEXT_OK},
        {"no album title", "", "P", {{"a", "b"}}, 1, CDTEXT_NO_ALBUM_TITLE},
        {"no album performer", "T", "", {{"a", "b"}}, 1, CDTEXT_NO_ALBUM_PERFORMER},
        {"string too long", std::string(161, 't'), "P", {{"a", "b"}}, 1, CDTEXT_STRING_TOO_LONG},
        {"fewer entries than tracks", "T", "P", {{"a", "b"}, {"a", "b"}, {"a", "b"}, {"a", "b"}}, 5, CDTEXT_TRACK_COUNT},
        {"third performer empty", "T", "P", {{"a", "b"}, {"a", "b"}, {"a", ""}}, 3, CDTEXT_NO_PERFORMER},
        {"title empty", "T", "P", {{"a", "b"}, {"", "b"}}, 2, CDTEXT_NO_TITLE},
    };
    for (const Case& c : cases) {
        CDTEXT t;
        SetBlock(t, false, c.album, c.performer, c.tracks);
        // SetBlock has already normalised the title, so the 161 characters are put back for the
        // length rule to see them.
        t.AlbumTitleE = c.album.c_str();   // past what normalising would have cut
        EXPECT_EQ(t.Validate(c.discTracks), c.code) << c.what;
    }
}

TEST(CdTextValidate, TextBeyondTheBlockSizeFailsAndIsNeverWrittenPastTheBuffer)
{
    CDTEXT t;
    std::vector<std::pair<std::string, std::string>> tracks;
    for (int i = 0; i < 30; ++i)
        tracks.push_back({std::string(80, 'a' + i % 26), std::string(80, 'b')});
    SetBlock(t, false, "T", "P", tracks);
    // Titles take 2 + 30 * 81 = 2432 bytes, which is 203 packs, and performers take as many. The
    // 406 packs are more than one block can number.
    EXPECT_EQ(t.Validate(30), CDTEXT_TOO_LONG);   // under 6000 bytes, but over 256 packs
    Packs buffer(CDTEXT_BUFFER + 16, 0xEE);
    int size = CDTEXT_BUFFER;
    EXPECT_FALSE(t.BuildPacks(buffer.data(), &size));
    // Text that does not fit gives no packs at all, not the part that would have fitted.
    EXPECT_EQ(t.GetPacks(), nullptr);

    CDTEXT small;
    SetBlock(small, false, "T", "P", {{"A", "B"}});
    // The text needs 90 bytes and the call is told of 64. The 16 bytes behind them are guards that
    // must keep their filler.
    Packs tight(64 + 16, 0xEE);
    size = 64;
    EXPECT_FALSE(small.BuildPacks(tight.data(), &size));
    for (std::size_t i = 64; i < tight.size(); ++i)
        ASSERT_EQ(tight[i], 0xEE);

    CDTEXT huge;
    // 40 tracks of two 81-byte strings come to 6480 bytes, so here the size in bytes is exceeded
    // as well.
    std::vector<std::pair<std::string, std::string>> many(40, {std::string(80, 'x'), std::string(80, 'y')});
    SetBlock(huge, false, "T", "P", many);
    EXPECT_EQ(huge.Validate(40), CDTEXT_TOO_LONG);
}

TEST_F(CodePage932, BothBlocksReadBackThroughAnIndependentParser)
{
    CDTEXT t;
    SetBlock(t, false, "Album Title", "Album Artist",
             {{"First Song", "Singer One"}, {"A second song whose title runs over several packs", "Two"}, {"Third", "Three"}});
    SetBlock(t, true, Sjis("アルバム"), Sjis("歌手"),
             {{Sjis("最初の歌"), Sjis("一")}, {Sjis("二番目"), Sjis("二")}, {Sjis("三番目の長い長い題名です"), Sjis("三")}});
    ASSERT_EQ(t.Validate(3), CDTEXT_OK);
    // Not const, because libcdio takes a pointer it could write through.
    Packs p = Build(t);

    cdtext_t* parsed = cdtext_init();
    ASSERT_EQ(cdtext_data_init(parsed, p.data(), p.size()), 0);
    // The getters answer for the language selected last, so each block is selected before its
    // texts are read.
    ASSERT_TRUE(cdtext_select_language(parsed, CDTEXT_LANGUAGE_ENGLISH));
    EXPECT_STREQ(cdtext_get_const(parsed, CDTEXT_FIELD_TITLE, 0), "Album Title");
    EXPECT_STREQ(cdtext_get_const(parsed, CDTEXT_FIELD_PERFORMER, 0), "Album Artist");
    for (int i = 0; i < 3; ++i) {
        // Track 0 is the album in libcdio, so list entry i is track i + 1.
        EXPECT_STREQ(cdtext_get_const(parsed, CDTEXT_FIELD_TITLE, static_cast<track_t>(i + 1)), t.TracksE.Item(i)->Title.CStr());
        EXPECT_STREQ(cdtext_get_const(parsed, CDTEXT_FIELD_PERFORMER, static_cast<track_t>(i + 1)), t.TracksE.Item(i)->Performer.CStr());
    }
    ASSERT_TRUE(cdtext_select_language(parsed, CDTEXT_LANGUAGE_JAPANESE));
    // libcdio hands out UTF-8 while the object holds Shift-JIS, so one side is converted before
    // comparing.
    auto utf8 = [](const RVStr& s) { return platform::AnsiToUtf8(s.CStr(), platform::CP_JAPANESE); };
    // Tests the helper against a literal first, so that the comparisons below cannot agree on a
    // garbled text.
    EXPECT_EQ(utf8(t.AlbumTitleJ), "アルバム");
    EXPECT_STREQ(cdtext_get_const(parsed, CDTEXT_FIELD_TITLE, 0), utf8(t.AlbumTitleJ).c_str());
    EXPECT_STREQ(cdtext_get_const(parsed, CDTEXT_FIELD_PERFORMER, 0), utf8(t.AlbumPerformerJ).c_str());
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(cdtext_get_const(parsed, CDTEXT_FIELD_TITLE, static_cast<track_t>(i + 1)), utf8(t.TracksJ.Item(i)->Title).c_str());
        EXPECT_STREQ(cdtext_get_const(parsed, CDTEXT_FIELD_PERFORMER, static_cast<track_t>(i + 1)), utf8(t.TracksJ.Item(i)->Performer).c_str());
    }
    cdtext_destroy(parsed);
}

TEST_F(CodePage932, NormalizeMovesEachBlockToItsWidth)
{
    CDTEXT t;
    // Full-width letters in the English block become ordinary ones, and plain letters in the
    // Japanese block become full-width.
    SetBlock(t, false, Sjis("ＡＢＣ"), "P", {});
    SetBlock(t, true, "ABC", Sjis("歌手"), {});
    EXPECT_STREQ(t.AlbumTitleE.CStr(), "ABC");
    EXPECT_EQ(t.AlbumTitleJ.Str(), Sjis("ＡＢＣ"));
}

TEST_F(CodePage932, PacksDecodeBackToTheSameTexts)
{
    CDTEXT t;
    SetBlock(t, false, "Album", "Artist", {{"One", "A"}, {"Two", "B"}});
    SetBlock(t, true, Sjis("題"), Sjis("歌手"), {{Sjis("一"), Sjis("甲")}, {Sjis("二"), Sjis("乙")}});
    const Packs p = Build(t);
    std::vector<std::uint8_t> reply(4 + p.size());
    reply[0] = static_cast<std::uint8_t>((p.size() + 2) >> 8);
    reply[1] = static_cast<std::uint8_t>(p.size() + 2);
    std::memcpy(reply.data() + 4, p.data(), p.size());
    CDTEXT back;
    // The flags mark the third of three tracks as data.
    ASSERT_TRUE(back.ReadFromReply(reply.data(), static_cast<int>(reply.size()), 3, {false, false, true}));
    EXPECT_EQ(back.TracksE.Count(), 2);   // the data track without text is dropped
    // The object read back keeps the packs it came from, which the hand-made one lacks; they are
    // dropped so that the texts decide.
    back.RawPacks.reset();
    EXPECT_TRUE(back.Equals(t));
    EXPECT_STREQ(back.TracksJ.Item(1)->Performer.CStr(), Sjis("乙").c_str());
}

namespace {

// A READ TOC format 5 reply carrying the packs.
std::vector<std::uint8_t> Reply(const Packs& p)
{
    // The length in the first two bytes, high byte first, leaves itself out but counts the two
    // bytes after it. For 90 bytes of packs it is 92, stored as 0x00 0x5C.
    std::vector<std::uint8_t> reply(4 + p.size());
    reply[0] = static_cast<std::uint8_t>((p.size() + 2) >> 8);
    reply[1] = static_cast<std::uint8_t>(p.size() + 2);
    std::memcpy(reply.data() + 4, p.data(), p.size());
    return reply;
}

// The text bytes of the packs of one type and block, in order.
std::string PackText(const Packs& p, std::uint8_t type, int block)
{
    // Twelve bytes are taken from each matching pack, filler zeros of the last one included, so
    // callers compare only the start. Bits 4 to 6 of byte 3 are the block number.
    std::string text;
    for (std::size_t at = 0; at + CDTEXT_PACK <= p.size(); at += CDTEXT_PACK)
        if (p[at] == type && ((p[at + 3] >> 4) & 7) == block)
            text.append(reinterpret_cast<const char*>(&p[at + 4]), 12);
    return text;
}

// One combination of code page and texts, with the code and title bytes the packs should show.
// englishCode has a meaning only when there is an English title.
struct CodedCase {
    unsigned codePage;
    const char* englishTitle;   // UTF-8; empty for no English block
    const char* englishPerformer;
    const char* japaneseTitle;  // UTF-8; empty for no Japanese block
    std::uint8_t englishCode;
    std::string englishBytes;   // the English album title as packed
    std::string japaneseBytes;  // the Japanese album title as packed
};

} // namespace

// Each block is written in the code its size information declares, whatever code page
// the suite runs in; an independent parser and our own reader get the texts back.
TEST(CdTextCode, EachBlockHoldsTheCodeItDeclares)
{
    const std::string sjisAlbum = "\x83\x41\x83\x8B\x83\x6F\x83\x80";   // アルバム
    // One accented letter in any text decides for the whole block: "Plain" by "Sänger" is declared
    // 0x00 though its title is ASCII. Some literals are split because a hex escape would swallow a
    // following e or b as a further digit.
    const CodedCase cases[] = {
        {platform::CP_UTF8, "Töne", "Sänger", "", 0x00, "T\xF6ne", ""},
        {platform::CP_UTF8, "Größe Übersicht", "Band", "", 0x00, "Gr\xF6\xDF" "e \xDC" "bersicht", ""},
        {platform::CP_UTF8, "Plain", "Band", "", 0x01, "Plain", ""},
        {platform::CP_UTF8, "Plain", "Sänger", "", 0x00, "Plain", ""},
        {platform::CP_UTF8, "Album", "Band", "アルバム", 0x01, "Album", sjisAlbum},
        {platform::CP_UTF8, "Töne", "Sänger", "アルバム", 0x00, "T\xF6ne", sjisAlbum},
        {platform::CP_WESTERN, "Töne", "Sänger", "", 0x00, "T\xF6ne", ""},
        {platform::CP_JAPANESE, "Album", "Band", "アルバム", 0x01, "Album", sjisAlbum},
    };
    for (const CodedCase& c : cases) {
        // The code page is set before any text is converted, since the object takes its texts to
        // be in that code page.
        platform::SetSystemCodePage(c.codePage);
        auto ansi = [&](const std::string& utf8) { return platform::Utf8ToAnsi(utf8, c.codePage); };
        const bool english = *c.englishTitle != 0, japanese = *c.japaneseTitle != 0;
        CDTEXT t;
        if (english)
            SetBlock(t, false, ansi(c.englishTitle), ansi(c.englishPerformer), {{ansi(c.englishTitle), "B"}});
        if (japanese)
            SetBlock(t, true, ansi(c.japaneseTitle), ansi("歌手"), {{ansi("最初の歌"), ansi("一")}});
        ASSERT_EQ(t.Validate(1), CDTEXT_OK) << c.englishTitle;
        const Packs p = Build(t);
        const std::string where = std::string(c.englishTitle) + " / " + c.japaneseTitle + " in " +
                                  std::to_string(c.codePage);

        // The size information of each block declares its code.
        int sizeBlocks = 0;
        for (std::size_t at = 0; at + CDTEXT_PACK <= p.size(); at += CDTEXT_PACK)
            if (p[at] == 0x8F && p[at + 1] == 0) {
                const int block = (p[at + 3] >> 4) & 7;
                // Block 0 is the English one when there is one; any other block must declare 0x80,
                // the Japanese code.
                EXPECT_EQ(p[at + 4], block == 0 && english ? c.englishCode : 0x80) << where;
                ++sizeBlocks;
            }
        // Only the first size pack of a block, number 0, was counted, so this is the number of
        // blocks.
        EXPECT_EQ(sizeBlocks, int(english) + int(japanese)) << where;
        if (english) {
            // One byte more than the title is compared, so the ending zero must follow at once and
            // a longer title fails.
            EXPECT_EQ(PackText(p, 0x80, 0).substr(0, std::string(c.englishBytes).size() + 1),
                      std::string(c.englishBytes) + '\0') << where;
        }
        if (japanese) {
            // A double-byte text ends with two zeros. Block 1 is right because each case with
            // Japanese text has an English block before it.
            EXPECT_EQ(PackText(p, 0x80, 1).substr(0, c.japaneseBytes.size() + 2), c.japaneseBytes + std::string(2, '\0'))
                << where;
        }

        cdtext_t* parsed = cdtext_init();
        // The cast is needed only because libcdio's parameter is not const.
        ASSERT_EQ(cdtext_data_init(parsed, const_cast<std::uint8_t*>(p.data()), p.size()), 0) << where;
        // libcdio reads every block in the code the last block declares; an English
        // block of ISO 8859-1 before a Japanese one is checked by its bytes above.
        if (english && !(japanese && c.englishCode == 0x00)) {
            ASSERT_TRUE(cdtext_select_language(parsed, CDTEXT_LANGUAGE_ENGLISH));
            EXPECT_STREQ(cdtext_get_const(parsed, CDTEXT_FIELD_TITLE, 0), c.englishTitle) << where;
            EXPECT_STREQ(cdtext_get_const(parsed, CDTEXT_FIELD_PERFORMER, 0), c.englishPerformer) << where;
        }
        if (japanese) {
            ASSERT_TRUE(cdtext_select_language(parsed, CDTEXT_LANGUAGE_JAPANESE));
            EXPECT_STREQ(cdtext_get_const(parsed, CDTEXT_FIELD_TITLE, 0), c.japaneseTitle) << where;
            EXPECT_STREQ(cdtext_get_const(parsed, CDTEXT_FIELD_TITLE, 1), "最初の歌") << where;
        }
        cdtext_destroy(parsed);

        const std::vector<std::uint8_t> reply = Reply(p);
        CDTEXT back;
        ASSERT_TRUE(back.ReadFromReply(reply.data(), static_cast<int>(reply.size()), 1, {false})) << where;
        back.RawPacks.reset();
        EXPECT_TRUE(back.Equals(t)) << where << ": " << back.AlbumTitleE.Str() << " / " << back.AlbumTitleJ.Str();
        if (english) {
            EXPECT_EQ(back.AlbumTitleE.Str(), ansi(c.englishTitle)) << where;
        }
        if (japanese) {
            EXPECT_EQ(back.AlbumTitleJ.Str(), ansi(c.japaneseTitle)) << where;
        }
    }
    // No fixture restores the code page here, so the test does it for those that follow.
    platform::SetSystemCodePage(0);
}

// A character the block's code cannot hold is caught before it is written.
TEST(CdTextCode, TextsTheDeclaredCodeCannotHoldAreFound)
{
    struct Case { const char* utf8; bool english; bool japanese; };
    const Case cases[] = {
        {"Töne", true, false},        // ö: ISO 8859-1, not Shift-JIS
        {"アルバム", false, true},
        {"Plain", true, true},
        {"Ωmega", false, true},      // Ω: in Shift-JIS, not in ISO 8859-1
        {"€ 5", false, false},   // €: in neither
    };
    for (const Case& c : cases) {
        // The second argument picks the block: false asks about the English code, true about the
        // Japanese one.
        EXPECT_EQ(CdTextEncodable(c.utf8, false), c.english) << c.utf8;
        EXPECT_EQ(CdTextEncodable(c.utf8, true), c.japanese) << c.utf8;
        CDTEXT t;
        SetBlock(t, false, c.utf8, "P", {{"a", "b"}});
        // The text is in the English block, so the answer for the whole object follows the English
        // column even where Japanese could hold it.
        EXPECT_EQ(t.Encodable(), c.english) << c.utf8;
    }
}

// A disc whose English block another writer declared ASCII but filled with Latin-1
// bytes still reads as the letters meant.
TEST(CdTextCode, ReadingDecodesByTheDeclaredCode)
{
    CDTEXT t;
    SetBlock(t, false, "Tone", "P", {{"a", "b"}});
    Packs p = Build(t);
    // Text starts at byte 4 of the pack, so this is the second letter of the title.
    ASSERT_EQ(p[4 + 1], 'o');
    // 0xF6 is ö in ISO 8859-1 and lies outside ASCII, while the size information goes on declaring
    // ASCII.
    p[4 + 1] = 0xF6;
    // The changed byte would leave the pack with a stale checksum.
    CdTextPackCrc(p.data());
    const std::vector<std::uint8_t> reply = Reply(p);
    CDTEXT back;
    ASSERT_TRUE(back.ReadFromReply(reply.data(), static_cast<int>(reply.size()), 1, {false}));
    EXPECT_EQ(back.AlbumTitleE.Str(), "Töne");
}

TEST(CdTextDecode, ReplyLengthBeyondTheBufferIsNotTrusted)
{
    // Forty bytes are a 4-byte header and two packs, while the length field claims far more. The
    // size given by the caller sets the limit, so 40 - 4 = 36 bytes are kept.
    std::vector<std::uint8_t> reply(40, 0);
    reply[0] = 0xFF;
    reply[1] = 0xFF;
    reply[4] = 0x80;
    // One pack holds the album title and the title of track 1; the second pack stays zero and adds
    // no text.
    std::memcpy(&reply[8], "T\0A\0", 4);
    CDTEXT t;
    ASSERT_TRUE(t.ReadFromReply(reply.data(), static_cast<int>(reply.size()), 1, {false}));
    EXPECT_EQ(t.RawLength, 36);
    EXPECT_STREQ(t.AlbumTitleE.CStr(), "T");
    EXPECT_STREQ(t.TracksE.Item(0)->Title.CStr(), "A");
}

TEST(CdText, AssignEqualsAndTrackCount)
{
    CDTEXT a;
    SetBlock(a, false, "T", "P", {{"x", "y"}, {"z", "w"}});
    CDTEXT b(a);
    EXPECT_TRUE(b.Equals(a));
    b.TracksE.Item(1)->Title = "changed";
    // Changing the copy must not reach the original, or the two would still be equal.
    EXPECT_TRUE(b.Differs(a));
    b.SetTrackCount(5);
    EXPECT_EQ(b.TrackCount(), 5);
    // The count is set for both blocks, even though the Japanese one was never filled.
    EXPECT_EQ(b.TracksJ.Count(), 5);
    b.SetTrackCount(1);
    // Lowering the count drops the entries at the end.
    EXPECT_EQ(b.TracksE.Count(), 1);
    b.Clear();
    EXPECT_TRUE(b.IsEmpty());
}
