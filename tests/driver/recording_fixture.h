#pragma once
// Helpers of the recording tests: blank discs made by the disc library, a data track
// made by the image formatter, audio made by sox, and the recording commands sent
// through the in-process port as a writing program sends them.
#include "firm_fixture.h"
#include "platform/byteorder.h"

#include "support/recorded_disc.h"

#include "virtual/Vdcls.h"

#include <algorithm>

namespace drivetest {

using driver::ScsiRequest;
using driver::SRB_STATUS_SUCCESS;
using driver::VDrive;
using halverd::test::FolderSnapshot;
using halverd::test::ReadFile;

inline std::vector<std::uint8_t> Be32Bytes(std::int32_t v)
{
    std::vector<std::uint8_t> bytes(4);
    platform::PutBe32(bytes.data(), static_cast<std::uint32_t>(v));
    return bytes;
}

// A cue sheet entry: control, track, index, data form, then the absolute MSF of a block.
inline Bytes CueEntry(std::uint8_t control, std::uint8_t track, std::uint8_t index, std::uint8_t form,
                      std::int32_t block)
{
    std::int32_t f = block + 150;
    return {control, track, index, form, 0, std::uint8_t(f / 4500), std::uint8_t(f / 75 % 60), std::uint8_t(f % 75)};
}

class RecordingTest : public FirmTest {
protected:
    // A blank disc made by the disc library under the scratch folder, loaded.
    std::string LoadBlank(const std::string& name, std::int32_t capacity = 0)
    {
        RVQuarn disc;
        EXPECT_TRUE(disc.Create(Win(dir), name, capacity)) << std::hex << disc.LastError();
        std::string folder = dir + "/" + name;
        EXPECT_TRUE(port.LoadDisc(folder));
        drive = port.Drive();
        return folder;
    }

    // Takes the disc out and puts it back, as the manager does after a recording.
    void Reload(const std::string& folder)
    {
        drive->Unload();
        ASSERT_TRUE(port.LoadDisc(folder));
    }

    // The write parameters page: write type, test write, multi-session field, data
    // block type and session format.
    ScsiRequest SetPage(int writeType, bool test, int multi, int blockType, int sessionFormat = 0)
    {
        Bytes list(4 + 52, 0);
        std::uint8_t* p = list.data() + 4;
        p[0] = 0x05;
        p[1] = 50;
        p[2] = std::uint8_t(writeType | (test ? 0x10 : 0));
        p[3] = std::uint8_t(multi << 6 | (blockType == 0 ? 0 : 4));
        p[4] = std::uint8_t(blockType);
        p[8] = std::uint8_t(sessionFormat);
        p[15] = 150;
        ScsiRequest r({0x15, 0x10, 0, 0, std::uint8_t(list.size()), 0}, list.size());
        r.Data = list;
        return Run(r);
    }

    // Writes whole blocks from address on, at most 24 blocks a command.
    bool WriteBlocks(std::int32_t address, const std::string& bytes, int blockSize)
    {
        std::size_t blocks = bytes.size() / static_cast<std::size_t>(blockSize);
        for (std::size_t done = 0; done < blocks;) {
            std::size_t n = std::min<std::size_t>(24, blocks - done);
            std::int32_t at = address + static_cast<std::int32_t>(done);
            Bytes cdb = {0x2A, 0};
            Append(cdb, Be32Bytes(at));
            Append(cdb, {0, std::uint8_t(n >> 8), std::uint8_t(n), 0});
            ScsiRequest r(cdb, n * static_cast<std::size_t>(blockSize));
            std::memcpy(r.Data.data(), bytes.data() + done * static_cast<std::size_t>(blockSize), r.Data.size());
            if (!port.Execute(r) || r.SrbStatus != SRB_STATUS_SUCCESS) {
                ADD_FAILURE() << "write at " << at << " sense " << std::hex << r.SenseCode();
                return false;
            }
            done += n;
        }
        return true;
    }

    std::uint8_t Sync() { return Run({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}).SrbStatus; }
    std::uint8_t CloseTrack(int number = 0) { return Run({0x5B, 0, 1, 0, 0, std::uint8_t(number), 0, 0, 0, 0}).SrbStatus; }
    std::uint8_t CloseSession() { return Run({0x5B, 0, 2, 0, 0, 0, 0, 0, 0, 0}).SrbStatus; }
    ScsiRequest SendCue(const Bytes& sheet)
    {
        ScsiRequest r({0x5D, 0, 0, 0, 0, 0, std::uint8_t(sheet.size() >> 16), std::uint8_t(sheet.size() >> 8),
                       std::uint8_t(sheet.size()), 0},
                      sheet.size());
        r.Data = sheet;
        return Run(r);
    }

    // The next writable address READ TRACK INFORMATION gives for the invisible track.
    std::int32_t TrackInfoNwa()
    {
        ScsiRequest r = Run({0x52, 1, 0, 0, 0, 0xFF, 0, 0, 28, 0}, 28);
        EXPECT_EQ(r.SrbStatus, SRB_STATUS_SUCCESS);
        return platform::GetBeI32(r.Data.data() + 12);
    }

    // Reads count 2048-byte blocks from address through READ(10).
    std::string ReadData(std::int32_t address, std::int32_t count)
    {
        std::string out;
        for (std::int32_t done = 0; done < count;) {
            std::int32_t n = std::min(16, count - done);
            Bytes cdb = {0x28, 0};
            Append(cdb, Be32Bytes(address + done));
            Append(cdb, {0, 0, std::uint8_t(n), 0});
            ScsiRequest r = Run(ScsiRequest(cdb, static_cast<std::size_t>(n) * 2048));
            EXPECT_EQ(r.SrbStatus, SRB_STATUS_SUCCESS) << "read at " << address + done;
            out.append(r.Data.begin(), r.Data.end());
            done += n;
        }
        return out;
    }

    // A data image made by the formatter from a folder of files; its blocks.
    std::string MakeImage(const std::string& name)
    {
        std::string src = dir + "/" + name + "-files";
        std::filesystem::create_directories(src + "/sub");
        std::string text;
        for (int i = 0; i < 40000; ++i)
            text += static_cast<char>('A' + (i * 7 + name.size()) % 26);
        EXPECT_TRUE(halverd::test::WriteFile(src + "/readme.txt", text));
        EXPECT_TRUE(halverd::test::WriteFile(src + "/sub/data.bin", text + text + text));
        std::string iso = dir + "/" + name + ".iso";
        EXPECT_TRUE(RunCommand(std::string("'") + MKIMAGE_PROGRAM + "' --fs iso --volume " + name + " '" + src +
                               "' '" + iso + "' >/dev/null 2>&1"));
        std::string bytes = ReadFile(iso);
        EXPECT_GT(bytes.size(), 0u);
        EXPECT_EQ(bytes.size() % 2048, 0u);
        return iso;
    }

    // An audio track made by sox: its samples as whole 2352-byte blocks.
    std::string MakeAudio(const std::string& name, const char* synth)
    {
        std::string wav = dir + "/" + name + ".wav", raw = dir + "/" + name + ".raw";
        EXPECT_TRUE(RunCommand("sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth " + synth));
        EXPECT_TRUE(RunCommand("sox '" + wav + "' -t raw '" + raw + "'"));
        std::string samples = ReadFile(raw);
        samples.resize((samples.size() + 2351) / 2352 * 2352, '\0');
        return samples;
    }

    // A recorded wave checked by soxi and by its samples.
    void ExpectWave(const std::string& file, const std::string& samples)
    {
        halverd::test::ExpectCdWave(file, samples.size());
        std::string bytes = ReadFile(file);
        ASSERT_EQ(bytes.size(), samples.size() + WAVE_HEADER_BYTES);
        auto differ = std::mismatch(samples.begin(), samples.end(), bytes.begin() + WAVE_HEADER_BYTES);
        EXPECT_TRUE(differ.first == samples.end())
            << file << " differs from byte " << (differ.first - samples.begin()) << " of " << samples.size();
    }

    VDrive* drive = nullptr;
};

} // namespace drivetest
