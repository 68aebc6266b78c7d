// The system's CD file system beside the real adapter daemon: discs recorded on the
// virtual recorder or mounted by the tool are read through the mount by ordinary
// tools (diff, cat), a track file is taken as an audio item, an eject with a file
// open fails its reads, and a stop or a killed daemon leaves no mount behind.
#include "daemon_fixture.h"

#include "common/utility.h"
#include "disc/aitem.h"
#include "platform/cdfs.h"
#include "platform/drives.h"
#include "platform/roots.h"
#include "scsi/cdfsservice.h"
#include "scsi/drivedisc.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using namespace daemontest;

// The drive list's answer for a letter, as the audio project gives it.
RVDriveKeeper* childKeeper = nullptr;
DiscDrive* LookUpLetter(char letter)
{
    static std::unique_ptr<RVDriveDisc> disc;
    RVDrive* d = childKeeper ? childKeeper->FindByLetter(letter) : nullptr;
    if (!d)
        return nullptr;
    disc = std::make_unique<RVDriveDisc>(d);
    return disc.get();
}

// PATH of a track file on the drive, as the audio project takes it: prints
// "cda KIND TRACK START LENGTH".
HALVERD_CHILD(TakeTrackFile)
{
    ProgramDrives d;
    childKeeper = &d.keeper;
    SetDiscDriveLookup(LookUpLetter);
    const std::string& path = args.at(0);
    std::printf("cda %d", IsCdaFile(path.c_str()) ? 1 : 0);
    AITEM item;
    item.SetFromFile(path.c_str());
    std::printf(" %d %d %d %d\n", item.Kind == AITEM_CDDA_FILE ? 1 : 0, item.TrackNumber, item.Start, item.Length);
    SetDiscDriveLookup(nullptr);
    return 0;
}

// Mounts at a folder, stacked ones counted.
int MountsAt(const std::string& folder)
{
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    int count = 0;
    while (std::getline(in, line))
        if (line.find(" " + folder + " ") != std::string::npos)
            ++count;
    return count;
}

class CdfsTest : public DaemonTest {
protected:
    CdfsTest() : DaemonTest("morvid") {}

    void SetUp() override
    {
        const std::string why = platform::cdfs::Unavailable();
        if (!why.empty())
            GTEST_SKIP() << "the CD file system cannot run here: " << why;
        std::string out;
        ASSERT_EQ(Ctl("list", &out), 0) << out;
        letter_ = out.empty() ? 0 : out[0];
        ASSERT_TRUE(letter_ >= 'D' && letter_ <= 'Z') << out;
        folder_ = CdFileSystem::DriveFolder(letter_);
    }

    // Waits until the drive table names the mount for a disc that shows path (a name
    // below the mount), or, with path empty, until it names no folder.
    bool WaitShown(const std::string& path)
    {
        for (int waited = 0; waited < 30000; waited += 10) {
            platform::DriveEntry row;
            const bool listed = platform::LookupDrive(letter_, row) && row.type == platform::DRIVE_CDROM;
            if (path.empty() ? listed && row.folder.empty()
                             : listed && row.folder == folder_ && ::access((folder_ + "/" + path).c_str(), F_OK) == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::string MakeBlank(const std::string& name)
    {
        std::string disc = roots.scratch() + "/" + name;
        EXPECT_EQ(Shell(std::string(VDISC_PATH) + " blank " + Quote(disc)), 0);
        std::string out;
        EXPECT_EQ(Ctl("mount 0 " + Quote(disc), &out), 0) << out;
        return disc;
    }

    std::string Log() { return ReadFile(roots.runtime() + "/morvid.log"); }

    char letter_ = 0;
    std::string folder_;
};

TEST_F(CdfsTest, RecordedMultisessionDiscWithHiddenNamesReadsThroughTheMount)
{
    MakeBlank("Two sessions");
    const std::string first = roots.scratch() + "/first", second = roots.scratch() + "/second";
    std::filesystem::create_directories(first + "/Sub folder/Deeper");
    std::filesystem::create_directories(second + "/Later");
    std::mt19937 random(11);
    std::string big(700000, '\0');
    for (char& c : big)
        c = static_cast<char>(random());
    halverd::test::WriteFile(first + "/Random data.bin", big);
    halverd::test::WriteFile(first + "/Sub folder/Deeper/Long name of a note.txt", "first session\n");
    halverd::test::WriteFile(first + "/secret.dat", "hidden on the disc\n");
    halverd::test::WriteFile(second + "/Later/Added in session two.txt", "second session\n");
    halverd::test::WriteFile(second + "/secret2.dat", "also hidden\n");

    // Session 1, the disc left open; the mount shows it once the session is closed.
    const std::string s1 = roots.scratch() + "/s1.iso", s2 = roots.scratch() + "/s2.iso";
    ASSERT_EQ(Shell("genisoimage -quiet -R -J -joliet-long -hidden 'secret*' -V MULTISESSION -o " + Quote(s1) + " " +
                    Quote(first) + " 2>&1"),
              0);
    const std::size_t d = std::filesystem::file_size(s1) / 2048;
    EXPECT_EQ(Record("RecordTrackAtOnce", {"0", "real", "0", "data:" + s1}),
              (std::vector<std::string>{"track 1 at 0", "tracks 1", "done"}));
    ASSERT_TRUE(WaitShown("Sub folder/Deeper/Long name of a note.txt")) << Log();

    // Session 2 adds to the first one's tree; the mount follows the closed session.
    const std::size_t start2 = d + 2 + 11250 + 150;
    ASSERT_EQ(Shell("genisoimage -quiet -R -J -joliet-long -hidden 'secret*' -V MULTISESSION -C 0," +
                    std::to_string(start2) + " -M " + Quote(s1) + " -o " + Quote(s2) + " " + Quote(second) + " 2>&1"),
              0);
    EXPECT_EQ(Record("RecordTrackAtOnce", {"0", "real", "1", "data:" + s2}),
              (std::vector<std::string>{"track 2 at " + std::to_string(start2), "tracks 2", "done"}));
    ASSERT_TRUE(WaitShown("Later/Added in session two.txt")) << Log();

    // Every name, size and byte of both sessions, compared by an ordinary tool.
    const std::string both = roots.scratch() + "/both";
    ASSERT_EQ(Shell("cp -r " + Quote(first) + " " + Quote(both) + " && cp -r " + Quote(second) + "/. " + Quote(both)),
              0);
    std::string diff;
    EXPECT_EQ(Shell("diff -r " + Quote(folder_) + " " + Quote(both) + " 2>&1", &diff), 0) << diff;

    // The hidden flag where the file layer reads it; times as recorded; the label.
    char value[16] = {};
    EXPECT_EQ(::getxattr((folder_ + "/secret.dat").c_str(), "user.DOSATTRIB", value, sizeof value - 1), 4);
    EXPECT_STREQ(value, "0x02");
    EXPECT_LT(::getxattr((folder_ + "/Random data.bin").c_str(), "user.DOSATTRIB", value, sizeof value), 0);
    struct stat onDisc{}, source{};
    ASSERT_EQ(::stat((folder_ + "/Random data.bin").c_str(), &onDisc), 0);
    ASSERT_EQ(::stat((first + "/Random data.bin").c_str(), &source), 0);
    EXPECT_LE(std::abs(static_cast<long>(onDisc.st_mtime - source.st_mtime)), 1);
    platform::DriveEntry row;
    ASSERT_TRUE(platform::LookupDrive(letter_, row));
    EXPECT_EQ(row.label, "MULTISESSION");
    // Read-only, as a disc is.
    EXPECT_LT(::open((folder_ + "/new.txt").c_str(), O_CREAT | O_WRONLY, 0644), 0);
}

TEST_F(CdfsTest, AudioDiscShowsTrackFilesThatAnAudioItemTakes)
{
    MakeBlank("Audio");
    const std::string a = halverd::test::MakeSoxAudio(roots.scratch(), "a", "1.0 sine 440");
    const std::string b = halverd::test::MakeSoxAudio(roots.scratch(), "b", "0.5 square 220");
    Record("RecordTrackAtOnce", {"0", "real", "1", "audio:" + a, "audio:" + b});
    ASSERT_TRUE(WaitShown("Track02.cda")) << Log();

    std::string names;
    Shell("ls " + Quote(folder_), &names);
    EXPECT_EQ(names, "Track01.cda\nTrack02.cda\n");
    const std::string cda = ReadFile(folder_ + "/Track02.cda");
    ASSERT_EQ(cda.size(), 44u);
    EXPECT_EQ(cda.substr(0, 4), "RIFF");
    EXPECT_EQ(cda.substr(8, 8), "CDDAfmt ");
    const std::size_t blocksB = std::filesystem::file_size(b) / 2352;
    const auto le32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(cda[at]) |
                                          static_cast<std::uint8_t>(cda[at + 1]) << 8 |
                                          static_cast<std::uint8_t>(cda[at + 2]) << 16 |
                                          static_cast<std::uint8_t>(cda[at + 3]) << 24);
    };
    EXPECT_EQ(cda[22], 2);
    // The TOC counts the two run-out blocks of a track written at once.
    EXPECT_EQ(le32(32), blocksB + 2);

    // The audio project's reader takes the file as track 2 of the drive.
    int code = 0;
    std::vector<std::string> lines = Run("TakeTrackFile", {std::string(1, letter_) + ":\\Track02.cda"}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"cda 1 1 2 " + std::to_string(le32(28)) + " " +
                                               std::to_string(blocksB)}));
}

TEST_F(CdfsTest, EjectWithAFileOpenFailsItsReadsAndShowsTheNextDisc)
{
    const std::string disc = MakeDisc("First");
    std::string out;
    ASSERT_EQ(Ctl("mount 0 " + Quote(disc), &out), 0) << out;
    ASSERT_TRUE(WaitShown("big.bin")) << Log();
    platform::DriveEntry row;
    ASSERT_TRUE(platform::LookupDrive(letter_, row));
    EXPECT_EQ(row.label, "First");

    const int fd = ::open((folder_ + "/big.bin").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char buffer[4096];
    ASSERT_EQ(::read(fd, buffer, sizeof buffer), static_cast<ssize_t>(sizeof buffer));
    ASSERT_EQ(Ctl("eject 0", &out), 0) << out;
    ASSERT_TRUE(WaitShown("")) << Log();
    // Neither the drive nor the kernel's pages of the old disc answer any more.
    errno = 0;
    EXPECT_EQ(::pread(fd, buffer, sizeof buffer, 8192), -1);
    EXPECT_EQ(errno, EIO);
    ::close(fd);
    std::string listing;
    Shell("ls -A " + Quote(folder_), &listing);
    EXPECT_EQ(listing, "");

    // Another disc in the same drive shows its own files only.
    const std::string other = MakeDisc("Second");
    halverd::test::WriteFile(roots.scratch() + "/unused", "");
    ASSERT_EQ(Ctl("mount 0 " + Quote(other), &out), 0) << out;
    ASSERT_TRUE(WaitShown("sub/note.txt")) << Log();
    EXPECT_EQ(ReadFile(folder_ + "/sub/note.txt"), "a note on the disc\n");
    ASSERT_TRUE(platform::LookupDrive(letter_, row));
    EXPECT_EQ(row.label, "Second");
}

TEST_F(CdfsTest, DiscWithoutAFileSystemShowsAnEmptyFolderAndSaysWhy)
{
    const std::string raw = roots.scratch() + "/noise.iso", disc = roots.scratch() + "/Noise";
    halverd::test::WriteFile(raw, std::string(2048 * 400, '\x5A'));
    ASSERT_EQ(Shell(std::string(VDISC_PATH) + " image " + Quote(disc) + " " + Quote(raw)), 0);
    std::string out;
    ASSERT_EQ(Ctl("mount 0 " + Quote(disc), &out), 0) << out;
    for (int waited = 0; waited < 30000 && Log().find("shows no files") == std::string::npos; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(Log().find("no ISO 9660 file system"), std::string::npos) << Log();
    std::string listing;
    Shell("ls -A " + Quote(folder_), &listing);
    EXPECT_EQ(listing, "");
}

TEST_F(CdfsTest, StopAndKillLeaveNoMountBehind)
{
    const std::string disc = MakeDisc("Kept");
    std::string out;
    ASSERT_EQ(Ctl("mount 0 " + Quote(disc), &out), 0) << out;
    ASSERT_TRUE(WaitShown("big.bin")) << Log();
        EXPECT_EQ(MountsAt(folder_), 1);

    ASSERT_EQ(Ctl("stop", &out), 0) << out;
    started_ = false;
    EXPECT_EQ(MountsAt(folder_), 0);
    // The drives went with the adapter: no letter and no mount folder stay.
    platform::DriveEntry row;
    EXPECT_FALSE(platform::LookupDrive(letter_, row)) << row.folder;
    EXPECT_FALSE(std::filesystem::exists(folder_)) << folder_;

    // A daemon killed outright leaves its mount; the next start clears it.
    ASSERT_EQ(Ctl("start", &out), 0) << out;
    started_ = true;
    ASSERT_TRUE(WaitForFile(roots.runtime() + "/morvid.pid"));
    for (int waited = 0; waited < 20000 && MountsAt(folder_) == 0; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const pid_t pid = std::stoi(ReadFile(roots.runtime() + "/morvid.pid"));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    for (int waited = 0; waited < 20000 && ::kill(pid, 0) == 0; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(Ctl("start", &out), 0) << out;
    ASSERT_EQ(Ctl("mount 0 " + Quote(disc), &out), 0) << out;
    ASSERT_TRUE(WaitShown("big.bin")) << Log();
    EXPECT_EQ(MountsAt(folder_), 1);
    EXPECT_EQ(ReadFile(folder_ + "/sub/note.txt"), "a note on the disc\n");
}

// Where the kernel will not mount (here /dev/fuse is /dev/null in the daemon's own
// mount namespace), the adapter serves its drives as before and one line says why.
TEST(CdfsRefused, TheAdapterServesWithoutMountsAndSaysWhyOnce)
{
    if (::geteuid() != 0 || Shell("unshare -m true 2>&1") != 0)
        GTEST_SKIP() << "needs a mount namespace of its own (root)";
    halverd::test::TestRoots roots;
    std::string out;
    ASSERT_EQ(Shell("unshare -m sh -c " +
                        Quote("mount --bind /dev/null /dev/fuse && HALVERD_MORVID=" + std::string(MORVID_PATH) + " " +
                              VDRIVECTL_PATH + " start") +
                        " 2>&1",
                    &out),
              0)
        << out;
    const std::string log = roots.runtime() + "/morvid.log";
    for (int waited = 0; waited < 20000 && ReadFile(log).find("is off") == std::string::npos; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(Ctl("list", &out), 0) << out;
    const char letter = out.empty() ? 0 : out[0];
    const std::string disc = roots.scratch() + "/disc", iso = roots.scratch() + "/disc.iso";
    halverd::test::WriteFile(roots.scratch() + "/files/a.txt", "a\n");
    ASSERT_EQ(Shell("xorriso -as mkisofs -quiet -o " + Quote(iso) + " " + Quote(roots.scratch() + "/files") + " 2>&1"),
              0);
    ASSERT_EQ(Shell(std::string(VDISC_PATH) + " image " + Quote(disc) + " " + Quote(iso)), 0);
    EXPECT_EQ(Ctl("mount 0 " + Quote(disc), &out), 0) << out;
    EXPECT_EQ(Ctl("status 0", &out), 0) << out;

    const std::string text = ReadFile(log);
    EXPECT_EQ(AdapterFaults(text), "") << text;
    std::size_t lines = 0;
    for (std::size_t at = text.find("the CD file system is off"); at != std::string::npos;
         at = text.find("the CD file system is off", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << text;
    EXPECT_EQ(MountsAt(CdFileSystem::DriveFolder(letter)), 0);
    platform::DriveEntry row;
    EXPECT_TRUE(!platform::LookupDrive(letter, row) || row.folder.empty());
    EXPECT_EQ(Ctl("stop", &out), 0) << out;
}

} // namespace
