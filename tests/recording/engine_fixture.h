#pragma once
// The engine against the real adapter daemon: discs made by the tools and mounted in
// the recorder (drive 0), the threads run in child processes that find their drives
// as every program does.
#include "morvid/daemon_fixture.h"
#include "platform/byteorder.h"
#include "virtual/format/disc_folder.h"
#include "virtual/format/mirel_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace enginetest {

using namespace daemontest;

// The recorder of the child's program, ready, or null.
inline RVDrive* Recorder(ProgramDrives& d)
{
    RVQuarnd* q = d.Number(0);
    return q && q->Drive()->IsReady(10) ? q->Drive() : nullptr;
}

// Blocks as "a-b,c" ranges.
inline std::string Ranges(const std::vector<int>& blocks)
{
    std::string out;
    for (std::size_t i = 0; i < blocks.size();) {
        std::size_t j = i;
        while (j + 1 < blocks.size() && blocks[j + 1] == blocks[j] + 1)
            ++j;
        if (!out.empty())
            out += ",";
        out += std::to_string(blocks[i]);
        if (j > i)
            out += "-" + std::to_string(blocks[j]);
        i = j + 1;
    }
    return out;
}

class EngineTest : public DaemonTest {
protected:
    using DaemonTest::DaemonTest;

    void Mount(const std::string& disc)
    {
        std::string out;
        EXPECT_EQ(Ctl("mount 0 " + Quote(disc), &out), 0) << out;
    }
    void Eject()
    {
        std::string out;
        EXPECT_EQ(Ctl("eject 0", &out), 0) << out;
    }

    // A blank disc made by the tool, of this name, mounted in the recorder: its folder,
    // and the recorder's letter ("D:").
    void MountBlank(const std::string& name, std::string& folder, std::string& letter)
    {
        folder = roots.scratch() + "/" + name;
        ASSERT_EQ(Shell(std::string(VDISC_PATH) + " blank " + Quote(folder)), 0);
        Mount(folder);
        letter = RecorderLetter();
        ASSERT_EQ(letter.size(), 2u);
    }

    // Marks blocks unreadable in the disc's error map, which is appended to its header
    // file when it has none.
    static void MarkUnreadable(const std::string& disc, const std::vector<int>& blocks)
    {
        std::string header = GetDiscInfoPath(disc);
        std::string bytes = halverd::test::ReadFile(header);
        ASSERT_GE(bytes.size(), 4096u);
        auto* head = reinterpret_cast<std::uint8_t*>(bytes.data());
        std::size_t at = platform::GetLe32(head + 4072);
        if (at == 0) {
            at = bytes.size();
            platform::PutLe32(head + 4072, static_cast<std::uint32_t>(at));
            bytes.append(ERRMAP_BYTES, '\0');
        }
        for (int b : blocks)
            bytes[at + static_cast<std::size_t>(b) / 8] |= static_cast<char>(1 << (b & 7));
        halverd::test::WriteFile(header, bytes);
    }

    // The recorder's letter ("D:"), as the adapter's tool lists drive 0.
    std::string RecorderLetter()
    {
        std::string list;
        EXPECT_EQ(Ctl("list", &list), 0);
        return list.substr(0, list.find(' '));
    }
    // cdrec's exit code; out gets what it printed.
    int Cdrec(const std::string& args, std::string* out = nullptr)
    {
        return Shell(std::string(CDREC_PATH) + " " + args + " 2>&1", out);
    }
    std::string Must(const std::string& args)
    {
        std::string out;
        EXPECT_EQ(Cdrec(args, &out), 0) << args << "\n" << out;
        return out;
    }

    std::string MakeImage(const std::string& name, std::size_t bytes = 150000)
    {
        return halverd::test::MakeFormatterImage(MKIMAGE_PATH, roots.scratch(), name, bytes);
    }
    std::string MakeAudio(const std::string& name, const std::string& synth, std::string* wav = nullptr)
    {
        return halverd::test::MakeSoxAudio(roots.scratch(), name, synth, wav);
    }
};

} // namespace enginetest
