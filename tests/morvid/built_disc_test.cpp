// A disc the builder made, mounted on the real adapter and read by a program through
// the SCSI layer: the file system and every file's track are the sources'.
#include "daemon_fixture.h"

#include "scsi/aspicommands.h"

#include <filesystem>
#include <vector>

namespace {

using namespace daemontest;

// Reads COUNT blocks of drive NUMBER from block START into OUT, 12 blocks a request.
HALVERD_CHILD(ReadRange)
{
    ProgramDrives d;
    RVQuarnd* q = d.Number(args.at(0));
    if (!q || !q->Drive()->IsReady(10))
        return 2;
    const int start = std::atoi(args.at(1).c_str());
    const int count = std::atoi(args.at(2).c_str());
    std::FILE* out = std::fopen(args.at(3).c_str(), "wb");
    std::vector<std::uint8_t> buffer(12 * 2048);
    for (int block = 0; block < count; block += 12) {
        const int n = std::min(12, count - block);
        if (AspiReadData(q->Drive()->DeviceId, start + block, n, buffer.data()) != 0) {
            std::fclose(out);
            return 4;
        }
        std::fwrite(buffer.data(), 2048, static_cast<std::size_t>(n), out);
    }
    std::fclose(out);
    return 0;
}

class BuiltDiscTest : public DaemonTest {
protected:
    std::string Range(int start, int count)
    {
        const std::string out = roots.scratch() + "/range-" + std::to_string(start);
        Child c = Child::Start("ReadRange", {"0", std::to_string(start), std::to_string(count), out});
        EXPECT_EQ(c.Wait(), 0);
        return ReadFile(out);
    }
};

TEST_F(BuiltDiscTest, AMountedFileDiscReadsAsItsSources)
{
    const std::string src = roots.scratch() + "/src";
    std::filesystem::create_directories(src);
    std::mt19937 random(5);
    std::vector<std::string> data = {std::string(700000, '\0'), "short file\n"};
    for (char& c : data[0])
        c = static_cast<char>(random());
    halverd::test::WriteFile(src + "/a.dat", data[0]);
    halverd::test::WriteFile(src + "/b.dat", data[1]);
    const std::string disc = roots.scratch() + "/Built";
    std::string out;
    ASSERT_EQ(Shell(std::string(VDISC_PATH) + " build files " + Quote(src) + " " + Quote(disc) + " 2>&1", &out), 0)
        << out;
    ASSERT_EQ(Ctl("mount 0 " + Quote(disc), &out), 0) << out;

    // The file system as a whole: its track, the gap, and each file's track at its place.
    const std::string system = Range(0, 300);
    const std::string a = Range(450, 342);
    const std::string b = Range(450 + 342 + 150, 300);
    ASSERT_EQ(system.size(), 300u * 2048);
    EXPECT_TRUE(a.compare(0, data[0].size(), data[0]) == 0) << "a.dat differs";
    EXPECT_TRUE(b.compare(0, data[1].size(), data[1]) == 0) << "b.dat differs";
    std::string image(static_cast<std::size_t>(450 + 342 + 150 + 300) * 2048, '\0');
    image.replace(0, system.size(), system);
    image.replace(450u * 2048, a.size(), a);
    image.replace((450u + 342 + 150) * 2048, b.size(), b);
    halverd::test::WriteFile(roots.scratch() + "/read.img", image);
    ASSERT_EQ(Shell("isoinfo -J -i " + Quote(roots.scratch() + "/read.img") + " -x /a.dat > " +
                        Quote(roots.scratch() + "/a.out") + " 2>&1"),
              0);
    EXPECT_TRUE(ReadFile(roots.scratch() + "/a.out") == data[0]) << "isoinfo reads a.dat otherwise";
}

} // namespace
