/*
 * Checks a single disc according to where it lies: in a plain folder, on a share of this computer,
 * or on another computer's share. The network is a folder tree named by HALVERD_NET, so tests can
 * take a share away, lock it or look at its files through ordinary host paths. The fixture shares
 * one local folder before each test; discs made there have both a local and a network form. The
 * later tests cover use by others, deletion, track files kept outside the disc, icons, passwords
 * and the change of stored paths between the two forms.
 */
#include <gtest/gtest.h>

#include "blank_disc.h"
#include "disc_fixture.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/shares.h"
#include "platform/sysinfo.h"
#include "rvl/rvnetwork.h"
#include "rvl/rvsys.h"
#include "support/scoped_9x.h"
#include "support/scoped_env.h"
#include "virtual/Vdcls.h"
#include "virtual/format/header_file.h"
#include "virtual/format/vd_alt_record.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace disctest;
using halverd::test::ScopedEnv;
using halverd::test::TestRoots;
using halverd::test::WriteFile;

namespace {

// This computer, TESTPC, shares C:\Discs as DISCS; the network has OTHER, whose
// DISCS share is mounted below the network root.
class DiscPlaces : public ::testing::Test {
protected:
    // The folder must exist before it is shared. local_ is its host path, which the disc helpers
    // need because they write straight to the host's file system. A failed assertion here keeps
    // the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(platform::CreateDirectory("C:\\Discs"));
        platform::ShareEntry share;
        share.name = "DISCS";
        share.path = "C:\\Discs";
        ASSERT_EQ(platform::NetShareAdd(share), 0u);
        ASSERT_TRUE(platform::WinToHostPath("C:\\Discs", local_));
        std::filesystem::create_directories(net_ + "/OTHER/DISCS");
    }

    TestRoots roots{"TESTPC"};
    // The order of the members matters: net_ is made from roots, and env_ takes net_, so each has
    // to stand after the one it uses.
    std::string net_ = roots.scratch() + "/net";
    ScopedEnv env_{"HALVERD_NET", net_};
    std::string local_;
};

} // namespace

TEST_F(DiscPlaces, ADiscOnAShareOfThisComputerIsLocalWithItsNetworkForm)
{
    const std::string folder = MakeBlankDisc(local_, "Alpha");
    // A host path, a network path and a drive path in another case all lead to the same folder,
    // and the disc must settle on the host form each time.
    for (const std::string& path : {folder, std::string("\\\\TESTPC\\DISCS\\Alpha"), std::string("C:\\Discs\\alpha")}) {
        RVQuarn disc;
        ASSERT_TRUE(disc.Load(path)) << path << std::hex << disc.LastError();
        EXPECT_EQ(disc.Folder(), folder) << path;
        EXPECT_EQ(disc.AlternatePath(), "\\\\TESTPC\\DISCS\\Alpha") << path;
        // Having a network form is enough to be remote. IsNetworkFolder() asks about the folder
        // itself, which is a local one here.
        EXPECT_TRUE(disc.IsRemote());
        EXPECT_FALSE(disc.IsNetworkFolder());
        EXPECT_TRUE(disc.IsLocal());
        EXPECT_EQ(disc.Id(), "");
        EXPECT_TRUE(disc.IsAt("\\\\testpc\\discs\\alpha"));
        EXPECT_TRUE(disc.IsAt(folder + "/DISCINFO.QMR"));
        EXPECT_FALSE(disc.IsAt("\\\\TESTPC\\DISCS\\Beta"));
    }
    RVQuarn byHost(folder), byNetwork("\\\\TESTPC\\DISCS\\Alpha");
    EXPECT_TRUE(byHost.IsSameDisc(byNetwork));

    // A disc in an unshared folder has no network form.
    RVQuarn plain(MakeBlankDisc(roots.scratch(), "Plain"));
    EXPECT_EQ(plain.AlternatePath(), "");
    EXPECT_FALSE(plain.IsRemote());
    EXPECT_FALSE(plain.IsSameDisc(byHost));
}

TEST_F(DiscPlaces, ADiscOfAnotherComputerKeepsItsNetworkForm)
{
    const std::string host = MakeBlankDisc(net_ + "/OTHER/DISCS", "Beta");
    RVQuarn disc;
    ASSERT_TRUE(disc.Load("\\\\OTHER\\DISCS\\Beta")) << std::hex << disc.LastError();
    // With no local form to turn to, the network path is kept as the folder and there is no
    // alternate path. Owner and id are those of the other computer.
    EXPECT_EQ(disc.Folder(), "\\\\OTHER\\DISCS\\Beta");
    EXPECT_EQ(disc.AlternatePath(), "");
    EXPECT_TRUE(disc.IsNetworkFolder());
    EXPECT_TRUE(disc.IsRemote());
    EXPECT_EQ(disc.Owner(), "OTHER");
    EXPECT_EQ(disc.Id(), "Beta@OTHER");
    EXPECT_FALSE(disc.IsLocal());
    EXPECT_TRUE(disc.IsAt("\\\\other\\discs\\beta\\DISCINFO.QMR"));
    EXPECT_FALSE(disc.IsAt(host));   // the host form is a folder of this computer

    // Renaming keeps the network form.
    ASSERT_TRUE(disc.Rename("Gamma")) << std::hex << disc.LastError();
    EXPECT_EQ(disc.Folder(), "\\\\OTHER\\DISCS\\Gamma");
    EXPECT_TRUE(std::filesystem::exists(net_ + "/OTHER/DISCS/Gamma/DISCINFO.QMR"));
}

TEST_F(DiscPlaces, AMissingShareIsNotAskedAgainForFourSeconds)
{
    platform::ScopedManualClock clock;
    MakeBlankDisc(net_ + "/OTHER/DISCS", "Beta");
    RVQuarn disc;
    ASSERT_TRUE(disc.Load("\\\\OTHER\\DISCS\\Beta"));

    // Moving the computer's folder away makes the share vanish while the disc stays whole, so it
    // can come back later.
    std::filesystem::rename(net_ + "/OTHER", net_ + "/away");
    EXPECT_FALSE(disc.IsAvailable());
    EXPECT_EQ(disc.LastError(), VDERR_NAME_MISMATCH);   // the network path is not found
    EXPECT_EQ(disc.LastErrorFile(), "\\\\OTHER\\DISCS\\Beta");
    const std::int64_t dead = disc.DeadTime();
    EXPECT_EQ(dead, platform::WallClockSeconds());

    // Back again, but within 4 s the network is not asked.
    std::filesystem::rename(net_ + "/away", net_ + "/OTHER");
    // Exactly 4 s after the failure the answer is still no; the next second makes it 5 s and the
    // share is asked again.
    clock->Advance(4000);
    EXPECT_FALSE(disc.IsAvailable());
    // This error tells a skipped question from the real failure above. The dead time must not be
    // renewed by it, or frequent calls would put off the next attempt for good.
    EXPECT_EQ(disc.LastError(), VDERR_UNREACHABLE);
    EXPECT_EQ(disc.DeadTime(), dead);
    clock->Advance(1000);
    EXPECT_TRUE(disc.IsAvailable());
    EXPECT_EQ(disc.DeadTime(), 0);
    EXPECT_TRUE(disc.Refresh(true));
}

TEST_F(DiscPlaces, ADeniedShareIsReportedAsAccessDenied)
{
    // Root passes over the mode bits, so the share could not be made to refuse.
    if (geteuid() == 0)
        GTEST_SKIP() << "root is never denied";
    const std::string share = net_ + "/OTHER/DISCS";
    MakeBlankDisc(share, "Beta");
    RVQuarn disc;
    ASSERT_TRUE(disc.Load("\\\\OTHER\\DISCS\\Beta"));
    ::chmod(share.c_str(), 0);
    // The mode is put back right after the call, before any check, so that the scratch folder can
    // be cleaned up whatever the outcome.
    EXPECT_FALSE(disc.IsAvailable());
    ::chmod(share.c_str(), 0755);
    EXPECT_EQ(disc.LastError(), VDERR_ACCESS_DENIED);
    EXPECT_NE(disc.DeadTime(), 0);
}

TEST_F(DiscPlaces, TheHeaderFileIsHiddenAndAHeldHeaderIsInUse)
{
    const std::string folder = MakeBlankDisc(local_, "Held");
    EXPECT_NE(platform::GetFileAttributes("C:\\Discs\\Held\\DISCINFO.QMR") & platform::FILE_ATTRIBUTE_HIDDEN, 0u);
    RVQuarn disc(folder);
    EXPECT_FALSE(disc.IsInUse());
    {
        HeaderFile reader;
        DiscError error;
        // The open header file is what marks the disc as in use. It stays open until the block
        // ends, so both the delete and the rename must fail and leave name and files as they were.
        ASSERT_TRUE(reader.Open(disc.HeaderPath(), error));
        EXPECT_TRUE(disc.IsInUse());
        EXPECT_FALSE(disc.DeleteFiles(false));
        EXPECT_EQ(disc.LastError(), VDERR_IN_USE);
        EXPECT_FALSE(disc.Rename("Renamed"));
        EXPECT_EQ(disc.LastError(), VDERR_IN_USE);
        EXPECT_EQ(disc.DiscName(), "Held");
        EXPECT_TRUE(std::filesystem::exists(disc.HeaderPath()));
    }
    EXPECT_FALSE(disc.IsInUse());
    EXPECT_TRUE(disc.DeleteFiles(false));
}

TEST_F(DiscPlaces, DeletingASharedDiscRemovesItsShare)
{
    halverd::test::Scoped9x platform9x;
    const std::string folder = MakeBlankDisc(local_, "Pub");
    RVQuarn disc(folder);
    ASSERT_TRUE(RvNetShareAdd("PUBDISC", "C:\\Discs\\Pub", "Pub", 1));
    // The disc has to know the share's name, as that is how the delete finds what to remove. Two
    // shares exist now, this one and the DISCS made by SetUp.
    disc.SetShareName("PUBDISC");
    EXPECT_EQ(RVNetWorkShareEnum(nullptr).Count(), 2);
    EXPECT_TRUE(disc.DeleteFiles(false));
    EXPECT_EQ(disc.ShareName(), "");
    RVNetWorkShareEnum after(nullptr);
    ASSERT_EQ(after.Count(), 1);
    EXPECT_STREQ(after.Item(0)->Name, "DISCS");
}

TEST_F(DiscPlaces, FilesAndDataFolderOfADiscOfFiles)
{
    const std::string parent = roots.scratch() + "/media";
    WriteFile(parent + "/song.mp3", std::string(5000, 'm'));
    WriteFile(parent + "/clip.mp3", std::string(3000, 'c'));
    MirelHeader h = DataDisc("Files", 10);
    h.TrackCount = 2;
    Bytes tail;
    for (int i = 0; i < 2; ++i) {
        MirelTrack& t = h.Tracks[i];
        // The second track starts as a copy of the first, which by then has its file storage set.
        // Number, start and offset differ and are set anew for each.
        t = h.Tracks[0];
        t.Number = std::uint8_t(i + 1);
        t.Start = i * 10;
        t.Storage = STORAGE_ALT_FILE;
        // The path records follow the header one after another, in the same order as they are
        // appended to tail.
        t.Offset = std::uint32_t(MIREL_HEADER_SIZE + i * VDAltRecord::Size);
        Bytes record(VDAltRecord::Size);
        VDAltRecord(parent + (i == 0 ? "/song.mp3" : "/clip.mp3")).Write(record.data());
        tail.insert(tail.end(), record.begin(), record.end());
    }
    const std::string folder = WriteDisc(parent + "/Files", h.Bytes(), tail);
    WriteFile(folder + "/DISCINFO.ICO", "icon");

    RVQuarn disc;
    ASSERT_TRUE(disc.Load(folder)) << std::hex << disc.LastError();
    EXPECT_TRUE(disc.HasFileTracks());
    // The tracks are files in the parent folder, so that is the data folder, not the folder with
    // the header.
    EXPECT_EQ(disc.GetDataFolder(), parent);
    std::vector<std::string> tracks = disc.ListFiles("*.mp3");
    // The order of a folder listing is not fixed, so the names are sorted before they are
    // compared.
    std::sort(tracks.begin(), tracks.end());
    EXPECT_EQ(tracks, (std::vector<std::string>{parent + "/clip.mp3", parent + "/song.mp3"}));
    EXPECT_EQ(disc.ListFiles("*.ico"), (std::vector<std::string>{folder + "/DISCINFO.ICO"}));
    EXPECT_EQ(disc.Icon().File, folder + "/DISCINFO.ICO");

    // With a DISCDATA folder the disc publishes its own folder and lists that folder's files.
    WriteFile(folder + "/DISCDATA/song.mp3", "x");
    // The disc is not loaded again in between; a DISCDATA folder made later takes effect at the
    // next question.
    EXPECT_EQ(disc.GetDataFolder(), folder);
    EXPECT_EQ(disc.ListFiles("*.mp3"), (std::vector<std::string>{folder + "/DISCDATA/song.mp3"}));
}

TEST_F(DiscPlaces, BuiltInIconsByKind)
{
    RVQuarn blank(MakeBlankDisc(local_, "Blank"));
    EXPECT_TRUE(blank.LoadIcon());
    EXPECT_EQ(blank.Icon().Resource, 76);
    EXPECT_EQ(blank.GetDataFolder(), blank.Folder());
    // A disc that was never given a folder has no icon to load.
    RVQuarn nothing;
    EXPECT_FALSE(nothing.LoadIcon());
}

TEST_F(DiscPlaces, PasswordAndAccessFields)
{
    RVQuarn disc(MakeBlankDisc(local_, "Locked"));
    // Cut to 11 characters on being set, the same length as for passwords read from the registry.
    disc.SetPassword("longerthaneleven");
    EXPECT_EQ(disc.Password(), "longerthane");
    disc.SetAccessLimit(150);
    disc.SetAccessCount(2);
    // Validate() corrects the limit of 150 and still succeeds, so true does not mean that the
    // fields were left as they were.
    EXPECT_TRUE(disc.Validate());
    EXPECT_EQ(disc.AccessLimit(), RVQuarn::NoAccessLimit);
    RVQuarn copy;
    // A copy keeps the password but counts its accesses from 0.
    copy = disc;
    EXPECT_EQ(copy.Password(), "longerthane");
    EXPECT_EQ(copy.AccessCount(), 0);
    disc.Clear();
    EXPECT_EQ(disc.Password(), "");
    EXPECT_EQ(disc.AccessLimit(), RVQuarn::NoAccessLimit);
}

TEST_F(DiscPlaces, TrackFilePathsTurnToTheirNetworkFormAndBack)
{
    const std::string media = local_ + "/media";
    WriteFile(media + "/song.mp3", "song");
    MirelHeader h = DataDisc("Songs", 10);
    // The single track now takes its data from a file whose path lies in the record right behind
    // the header.
    h.Tracks[0].Storage = STORAGE_ALT_FILE;
    Bytes record(VDAltRecord::Size);
    VDAltRecord("C:\\Discs\\media\\song.mp3").Write(record.data());
    const std::string folder = WriteDisc(local_ + "/Songs", h.Bytes(), record);
    RVQuarn disc(folder);
    ASSERT_TRUE(disc.SetNetworkPaths()) << std::hex << disc.LastError();
    HeaderFile file;
    DiscError error;
    VDAltRecord read;
    ASSERT_TRUE(file.Open(disc.HeaderPath(), error) && ReadAltRecord(file, MIREL_HEADER_SIZE, read, error));
    EXPECT_EQ(read.Path(), "\\\\TESTPC\\DISCS\\media\\song.mp3");
    // Has to be closed before the paths are changed back, since an open header counts as the disc
    // being in use.
    file.Close();
    ASSERT_TRUE(disc.SetLocalPaths());
    ASSERT_TRUE(file.Open(disc.HeaderPath(), error) && ReadAltRecord(file, MIREL_HEADER_SIZE, read, error));
    // The path returns in its drive form as it was first written, not as the host path.
    EXPECT_EQ(read.Path(), "C:\\Discs\\media\\song.mp3");
    file.Close();

    // A file outside every share has no network form.
    WriteFile(roots.scratch() + "/loose.mp3", "x");
    VDAltRecord(roots.scratch() + "/loose.mp3").Write(record.data());
    WriteDisc(local_ + "/Loose", DataDisc("Loose", 10).Bytes(), record);
    MirelHeader loose = DataDisc("Loose", 10);
    loose.Tracks[0].Storage = STORAGE_ALT_FILE;
    WriteDisc(local_ + "/Loose", loose.Bytes(), record);
    RVQuarn looseDisc(local_ + "/Loose");
    // No share covers the scratch folder itself, so the path cannot be turned and the call fails
    // with an error of its own.
    EXPECT_FALSE(looseDisc.SetNetworkPaths());
    EXPECT_EQ(looseDisc.LastError(), VDERR_NO_NETWORK_FORM);
}
