// The source image reader over real files of every kind it accepts.
#include "disc/zvfile.h"
#include "disc_texts.h"
#include "support/test_roots.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {

using halverd::test::ReadFile;
using halverd::test::WriteFile;
using disc_test::Win;

// Low byte first: Le(2048, 4) gives 00 08 00 00. At most 8 bytes, as a shift by 64 or more is
// undefined.
std::string Le(std::uint64_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i) s.push_back(char(v >> (8 * i)));
    return s;
}

// A fixed 520 bytes: the path from 0, zero-padded, and the count at 264, so a path must stay below
// 264 characters. In these tests an empty path means that count bytes follow inline, and a path
// with count 0 means that whole file.
std::string Record(std::uint64_t count, const std::string& path = "")
{
    std::string r(520, '\0');
    r.replace(0, path.size(), path);
    r.replace(264, 8, Le(count, 8));
    return r;
}

std::string Header(std::uint64_t total)
{
    std::string r = Record(total);
    // The length is spelled out because the text ends in a zero byte. Without it 24 characters
    // would replace 25 and the total would slide from 264 to 263.
    r.replace(0, 25, std::string("KAVRIN On the fly file\n\x1a\0", 25));
    return r;
}

// A canonical 16-bit stereo PCM header of a rate, with data bytes of samples.
std::string Wave(std::uint32_t rate, std::uint16_t channels, const std::string& samples)
{
    // For 22050 Hz stereo this is 22050 * 2 * 2 = 88200.
    const std::uint32_t byteRate = rate * 2 * channels;
    return "RIFF" + Le(36 + samples.size(), 4) + "WAVEfmt " + Le(16, 4) + Le(1, 2) + Le(channels, 2) + Le(rate, 4) +
           Le(byteRate, 4) + Le(2 * channels, 2) + Le(16, 2) + "data" + Le(samples.size(), 4) + samples;
}

// A repeatable pattern in which the seed shifts the start by 13, so neighbouring blocks differ:
// seed 2 starts at 26, seed 3 at 39.
std::string Bytes(std::size_t n, int seed)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = char((i * 7 + std::size_t(seed) * 13) & 0xFF);
    return s;
}

class ZvFileTest : public ::testing::Test {
protected:
    halverd::test::TempDir dir;
    std::string Put(const std::string& name, const std::string& bytes)
    {
        EXPECT_TRUE(WriteFile(dir / name, bytes));
        return Win(dir / name);
    }
};

} // namespace

TEST_F(ZvFileTest, InlinePieceIsPaddedToABlock)
{
    const std::string piece = Bytes(100, 1);
    ZvFile z;
    ASSERT_TRUE(z.Open(Put("a.otf", Header(2048) + Record(100) + piece).c_str()));
    EXPECT_EQ(z.SourceKind, ZV_ONTHEFLY);
    EXPECT_EQ(z.Size(), 2048u);
    // Filled with x so that the 1948 zeros checked below must have been written by Read.
    std::string buffer(2048, 'x');
    ASSERT_EQ(z.Read(buffer.data(), 2048), 2048u);
    EXPECT_EQ(buffer.substr(0, 100), piece);
    EXPECT_EQ(buffer.substr(100), std::string(1948, '\0'));
    // An on-the-fly source refuses to seek, even back to its start.
    EXPECT_FALSE(z.Seek(0));
}

TEST_F(ZvFileTest, NamedPieceFileIsReadWholeAndPadded)
{
    const std::string content = Bytes(5000, 2);
    const std::string piece = Put("piece.bin", content);
    ZvFile z;
    // The 5000 bytes take three blocks, 6144 bytes, of which 1144 are padding. The inline piece
    // starts there, so the second 4096-byte read crosses from one piece into the next.
    ASSERT_TRUE(z.Open(Put("b.otf", Header(6144 + 2048) + Record(0, piece) + Record(2048) + Bytes(2048, 3)).c_str()));
    std::string buffer(8192, 'x');
    ASSERT_EQ(z.Read(buffer.data(), 4096), 4096u);
    ASSERT_EQ(z.Read(buffer.data() + 4096, 4096), 4096u);
    EXPECT_EQ(buffer.substr(0, 5000), content);
    EXPECT_EQ(buffer.substr(5000, 1144), std::string(1144, '\0'));
    EXPECT_EQ(buffer.substr(6144), Bytes(2048, 3));
    EXPECT_EQ(z.Read(buffer.data(), 2048), 0u);
    EXPECT_TRUE(z.IsEof());
}

// A piece that is gone is named in a numbered text the writer shows as it is.
TEST_F(ZvFileTest, AMissingPieceIsNamedInANumberedText)
{
    disc_test::UseTestTexts();
    const std::string piece = Win(dir / "gone.bin");
    ZvFile z;
    // Open succeeds although the piece is gone; the failure comes with the first Read.
    ASSERT_TRUE(z.Open(Put("c.otf", Header(2048) + Record(0, piece)).c_str()));
    std::string buffer(2048, 'x');
    EXPECT_EQ(z.Read(buffer.data(), 2048), 0u);
    EXPECT_EQ(z.LastError, "#1402 " + piece);
    EXPECT_EQ(z.FailedFile, piece);
}

// An image that cannot be opened is named with why; a pipe is refused at once, never
// waited on for a writer.
TEST_F(ZvFileTest, AnImageThatCannotBeOpenedIsNamedWithTheReason)
{
    std::filesystem::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const struct {
        std::string host;
        std::string reason;
    } cases[] = {
        {dir / "missing.iso", "no such file or folder"},
        {dir / "folder", "it is a folder"},
        {dir / "pipe", "not a regular file or folder (a pipe, a socket or a device)"},
        {"/dev/zero", "not a regular file or folder (a pipe, a socket or a device)"},
    };
    for (const auto& c : cases) {
        ZvFile z;
        EXPECT_FALSE(z.Open(Win(c.host).c_str())) << c.host;
        // The message names the host path, though Open was given the Windows form.
        EXPECT_EQ(z.LastError, "cannot open " + c.host + ": " + c.reason);
    }
}

TEST_F(ZvFileTest, HalfRateWaveDeliversEachFrameTwice)
{
    const std::string samples = Bytes(1176, 4);
    ZvFile z;
    ASSERT_TRUE(z.Open(Put("half.wav", Wave(22050, 2, samples)).c_str()));
    EXPECT_EQ(z.SourceKind, ZV_WAVE);
    EXPECT_EQ(z.Factor, 2);
    // Size counts the bytes in the file, not the doubled 2352 that Read delivers.
    EXPECT_EQ(z.Size(), 1176u);
    std::string buffer(2352, 'x');
    ASSERT_EQ(z.Read(buffer.data(), 2352), 2352u);
    for (std::size_t f = 0; f < 294; ++f) {
        // A stereo frame is 4 bytes and fills 8 when delivered: frame 10, at 40 in the source,
        // appears at 80 and again at 84.
        EXPECT_EQ(buffer.substr(f * 8, 4), samples.substr(f * 4, 4)) << f;
        EXPECT_EQ(buffer.substr(f * 8 + 4, 4), samples.substr(f * 4, 4)) << f;
    }
    EXPECT_EQ(z.Read(buffer.data(), 2352), 0u);
}

TEST_F(ZvFileTest, MonoWaveOpensAsAPlainFile)
{
    const std::string file = Wave(44100, 1, Bytes(400, 5));
    ZvFile z;
    ASSERT_TRUE(z.Open(Put("X.WAV", file).c_str()));
    EXPECT_EQ(z.SourceKind, ZV_PLAIN);
    EXPECT_EQ(z.Factor, 0);
    std::string buffer(file.size(), 'x');
    // As a plain file it is delivered with its header: 44 + 400 bytes.
    EXPECT_EQ(z.Read(buffer.data(), std::uint32_t(buffer.size())), file.size());
    EXPECT_EQ(buffer, file);
}

// A CIF image with 2352-byte sectors whose 2048 data bytes start 16 bytes in.
TEST_F(ZvFileTest, CifStrideAndSeek)
{
    std::string image;
    for (int block = 0; block < 20; ++block) {
        // The filler around the data would show up in the result if the stride or the offset were
        // wrong.
        std::string sector(2352, char(0xEE));
        std::string data = Bytes(2048, block);
        // Blocks from 16 on get ISO 9660 descriptor marks, the primary one first and then
        // terminators. The literals are split because \x01 would otherwise take in the hex digits
        // C and D that follow.
        if (block >= 16) data.replace(0, 6, block == 16 ? std::string("\x01" "CD001", 6) : std::string("\xff" "CD001", 6));
        if (block == 16) data[6] = 1;
        sector.replace(16, 2048, data);
        image += sector;
    }
    ZvFile z;
    ASSERT_TRUE(z.Open(Put("disc.cif", image).c_str()));
    EXPECT_EQ(z.SourceKind, ZV_CIF);
    EXPECT_EQ(z.Stride, 2352);
    EXPECT_EQ(z.DataOffset, 16);
    // Only full strides after the data offset count: (47040 - 16) / 2352 is 19, so 20 sectors give
    // 38912 bytes.
    EXPECT_EQ(z.Size(), (image.size() - 16) / 2352 * 2048);
    // Positions count data bytes only: 4096 is block 2, found in the file at 2 * 2352 + 16 = 4720.
    // The read then has to skip the filler before block 3.
    ASSERT_TRUE(z.Seek(4096));
    std::string buffer(4096, 'x');
    ASSERT_EQ(z.Read(buffer.data(), 4096), 4096u);
    EXPECT_EQ(buffer.substr(0, 2048), Bytes(2048, 2));
    EXPECT_EQ(buffer.substr(2048), Bytes(2048, 3));
}

// Offsets taken from the file never point before its data.
TEST_F(ZvFileTest, OffsetsBeforeTheDataAreRefused)
{
    std::string early(40960, '\0');
    // The marks lie 2352 bytes apart, with the first at 2352. If that were block 16, block 0 would
    // lie at 2352 - 16 * 2352, before the file's start.
    early.replace(2352, 7, std::string("\x01" "CD001\x01", 7));
    early.replace(2352 * 2 + 1, 5, "CD001");
    ZvFile z;
    EXPECT_FALSE(z.Open(Put("early.cif", early).c_str()));

    // Format chunk of 18 bytes, a "fact" chunk and no "data" tag in reach: the fallback
    // offset 36 + 0 would deliver the header's own bytes as samples.
    std::string wave = "RIFF" + Le(200, 4) + "WAVEfmt " + Le(18, 4) + Le(1, 2) + Le(2, 2) + Le(44100, 4) +
                       Le(176400, 4) + Le(4, 2) + Le(16, 2) + Le(0, 2) + "fact" + Le(60, 4) + std::string(160, 'z');
    // The header has to pass as a wave, so that the refusal below comes from the data offset.
    ASSERT_TRUE(zvwave::IsHeader(reinterpret_cast<const std::uint8_t*>(wave.data())));
    EXPECT_EQ(zvwave::DataOffset(reinterpret_cast<const std::uint8_t*>(wave.data())), -1);
    EXPECT_FALSE(z.Open(Put("inside.wav", wave).c_str()));
}

TEST_F(ZvFileTest, ImgImageIsReadAsIs)
{
    const std::string image = Bytes(4096, 7);
    ZvFile z;
    ASSERT_TRUE(z.Open(Put("plain.img", image).c_str()));
    EXPECT_EQ(z.SourceKind, ZV_IMG);
    EXPECT_EQ(z.Size(), 4096u);
    ASSERT_TRUE(z.Seek(2048));
    std::string buffer(2048, 'x');
    ASSERT_EQ(z.Read(buffer.data(), 2048), 2048u);
    EXPECT_EQ(buffer, image.substr(2048));
    EXPECT_FALSE(ZvFile().Open(Win(dir / "missing.img").c_str()));
}
