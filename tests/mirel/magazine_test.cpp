// The magazine player from the disc window: the audio of the discs mounted in a range
// of drives goes into one playlist for the desktop's player (a stand-in xdg-open that
// logs the playlist's entries and plays until told to stop), the drives that gave
// files are locked while it plays (read back from the adapter daemon) and unlocked
// when it ends, by Stop or by the player's own end; nothing stays locked when nothing
// plays, and a tray another program locked stays locked.
#include "mountdisc_fixture.h"
#include "started_log.h"

#include "mirel/magazine.h"
#include "platform/vcl/paths.h"
#include "rvl/rvregistry.h"
#include "scsi/drives.h"
#include "support/scoped_env.h"

#include <csignal>
#include <filesystem>

namespace {

using halverd::test::Quote;
using halverd::test::ScopedEnv;
using halverd::test::WriteFile;
using mireltest::MountDisc_;
namespace fs = std::filesystem;

class Magazine_ : public MountDisc_ {
protected:
    void SetUp() override
    {
        MountDisc_::SetUp();
        if (HasFatalFailure()) return;
        fs::create_directories(bin_);
        // It logs the playlist's entries, then "--" once its id is written.
        WriteFile(bin_ + "/xdg-open", "#!/bin/sh\nsed -n 's/.*href = \"\\([^\"]*\\)\".*/\\1/p' \"$1\" >> " +
                                          Quote(played.Path()) + "\necho $$ > " + Quote(pid_) + "\necho -- >> " +
                                          Quote(played.Path()) + "\nwhile [ ! -e " + Quote(stop_) +
                                          " ]; do sleep 0.05; done\n");
        fs::permissions(bin_ + "/xdg-open", fs::perms::owner_all);
    }
    void TearDown() override
    {
        WriteFile(stop_, "");
        delete FormMagazine2;
        MountDisc_::TearDown();
    }
    // The disc window's magazine command, through its menu.
    TFormMagazine2* OpenMagazine()
    {
        form->ShowWindows(true);
        TFormMountDisc* w = FormMountDisc;
        EXPECT_NE(w, nullptr);
        if (!w) return nullptr;
        w->MenuEdit->Click();
        EXPECT_TRUE(w->MenuEditMagazine->Enabled());
        w->MenuEditMagazine->Click();
        EXPECT_NE(FormMagazine2, nullptr);
        EXPECT_TRUE(FormMagazine2 && FormMagazine2->isVisible());
        return FormMagazine2;
    }
    // An audio disc whose folder holds its tracks as TRACK01.WAV and TRACK02.WAV.
    RVQuarn* AudioDisc(const std::string& name)
    {
        const std::string waves = Tones(name);
        const std::string folder = BuildDisc("audio", waves, name);
        fs::copy_file(waves + "/1.wav", folder + "/TRACK01.WAV");
        fs::copy_file(waves + "/2.wav", folder + "/TRACK02.WAV");
        return form->Discs().Add(folder);
    }
    // Whether the adapter says the drive's tray is locked.
    bool Locked(int drive)
    {
        EXPECT_TRUE(Drive(drive)->ReadInfo());
        return (Drive(drive)->Status() & RVQuarnd::STATUS_BUSY) != 0;
    }
    // The entries of the playlists the player got, each ended by "--".
    std::vector<std::string> Played(std::size_t lines) { return played.Logged(lines); }
    // Ticks of the window's timer until the player's end has been noticed.
    bool WaitStopped(TFormMagazine2* m)
    {
        for (int i = 0; i < 200 && m->Playing(); ++i) {
            m->Timer->Fire();
            WaitPumping(20);
        }
        return !m->Playing();
    }

    const std::string bin_ = roots_.scratch() + "/bin";
    const std::string stop_ = roots_.scratch() + "/player.stop";
    const std::string pid_ = roots_.scratch() + "/player.pid";
    mireltest::StartedLog played{roots_.scratch() + "/played.log"};
};

TEST_F(Magazine_, PlaysTheRangesAudioWithTheTraysLockedUntilThePlayerEnds)
{
    RVQuarn* songs = AudioDisc("Songs");
    ASSERT_NE(songs, nullptr);
    ASSERT_TRUE(form->MountDisc(songs, Drive(1)));
    SKIP_WITHOUT_CD_FILE_SYSTEM();
    RVQuarn* data = DiscWith("Data", {{"b.mp3", "b.mp3"}, {"a.mp3", "a.mp3"}, {"notes.txt", "notes.txt"}});
    ASSERT_TRUE(form->MountDisc(data, Drive(2)));
    const std::string root = Mounted(Drive(2), "notes.txt");
    ScopedEnv path{"PATH", (bin_ + ":" + std::getenv("PATH")).c_str()};

    TFormMagazine2* m = OpenMagazine();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->ComboBoxDriveBegin->Items().Count(), 3);
    EXPECT_EQ(m->ComboBoxDriveBegin->ItemIndex(), 0);
    EXPECT_EQ(m->ComboBoxDriveEnd->ItemIndex(), 2);
    const std::string f = m->ComboBoxDriveBegin->Items()[1], g = m->ComboBoxDriveBegin->Items()[2];
    EXPECT_EQ(f[0], Drive(1)->Drive()->Letter());
    EXPECT_TRUE(m->ButtonPlay->Enabled());
    EXPECT_FALSE(m->ButtonStop->Enabled());

    m->ButtonPlay->Click();
    const std::string folder = vcl::HostPath(songs->Folder());
    EXPECT_EQ(Played(5), (std::vector<std::string>{folder + "/TRACK01.WAV", folder + "/TRACK02.WAV",
                                                   root + "/a.mp3", root + "/b.mp3", "--"}));
    EXPECT_FALSE(Locked(0));
    EXPECT_TRUE(Locked(1));
    EXPECT_TRUE(Locked(2));
    EXPECT_EQ(m->PanelPlayDrives->Caption(), "  " + f + ", " + g);
    EXPECT_EQ(FormMountDisc->StatusBar->SimpleText(), "#1138 " + f + ", " + g);
    EXPECT_FALSE(m->ButtonPlay->Enabled());
    EXPECT_TRUE(m->ButtonStop->Enabled());
    EXPECT_FALSE(m->ComboBoxDriveBegin->Enabled());
    EXPECT_TRUE(t->Grab(m, GrabPath("mirel-magazine")));

    // The player closed by hand ends the magazine at the next tick.
    WriteFile(stop_, "");
    ASSERT_TRUE(WaitStopped(m));
    EXPECT_FALSE(Locked(1));
    EXPECT_FALSE(Locked(2));
    EXPECT_TRUE(m->ButtonPlay->Enabled());
    EXPECT_EQ(m->PanelPlayDrives->Caption(), "");
    EXPECT_EQ(FormMountDisc->StatusBar->SimpleText(), "");

    // Played again, then stopped: the player ends, only the magazine's trays open, a
    // tray another program locked stays locked.
    fs::remove(stop_);
    RVQuarn* other = Disc("Other");
    ASSERT_TRUE(form->MountDisc(other, Drive(0)));
    ASSERT_TRUE(Drive(0)->Drive()->LoadEject(TRAY_LOAD_LOCK));
    m->ButtonPlay->Click();
    ASSERT_EQ(Played(10).size(), 10u);
    EXPECT_TRUE(Locked(1));
    m->ButtonStop->Click();
    EXPECT_FALSE(m->Playing());
    // The player has ended and its end has been collected.
    const int player = std::stoi(halverd::test::ReadFile(pid_));
    EXPECT_NE(::kill(player, 0), 0);
    EXPECT_FALSE(Locked(1));
    EXPECT_FALSE(Locked(2));
    EXPECT_TRUE(Locked(0));
    ASSERT_TRUE(Drive(0)->Drive()->LoadEject(TRAY_ALLOW_REMOVAL));

    // Hidden, the window keeps its choice for the next time mirel opens it.
    m->ComboBoxDriveBegin->Pick(1);
    m->ButtonClose->Click();
    EXPECT_FALSE(m->isVisible());
    delete m;
    ASSERT_EQ(FormMagazine2, nullptr);
    m = OpenMagazine();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->ComboBoxDriveBegin->Text(), f);
    EXPECT_EQ(m->ComboBoxDriveEnd->Text(), g);
    EmptyDrives();
}

// Without a player, or without audio in the range, nothing plays and no tray stays
// locked; a begin drive after the end drive moves the end with it.
TEST_F(Magazine_, NothingPlayedLeavesNoTrayLocked)
{
    RVQuarn* songs = AudioDisc("Songs");
    ASSERT_TRUE(form->MountDisc(songs, Drive(1)));
    TFormMagazine2* m = OpenMagazine();
    ASSERT_NE(m, nullptr);
    {
        // No desktop opener for the playlist.
        ScopedEnv path{"PATH", bin_.c_str()};
        fs::remove(bin_ + "/xdg-open");
        m->ButtonPlay->Click();
    }
    EXPECT_FALSE(m->Playing());
    EXPECT_FALSE(Locked(1));
    EXPECT_TRUE(m->ButtonPlay->Enabled());
    EXPECT_FALSE(m->ButtonStop->Enabled());

    // Only the first drive in the range, holding a data disc: said so.
    ASSERT_TRUE(form->MountDisc(Disc("Data"), Drive(0)));
    m->ComboBoxDriveEnd->Pick(0);
    t->AnswerBox(vcl::IDOK);
    m->ButtonPlay->Click();
    EXPECT_FALSE(m->Playing());
    EXPECT_FALSE(Locked(0));
    ASSERT_EQ(t->Boxes().size(), 1u);
    EXPECT_EQ(t->Boxes()[0].text, "#1576");

    m->ComboBoxDriveBegin->Pick(2);
    ASSERT_EQ(m->ComboBoxDriveEnd->Items().Count(), 1);
    EXPECT_EQ(m->ComboBoxDriveEnd->Text(), m->ComboBoxDriveBegin->Text());
    EmptyDrives();
}

// A player registered with the system gets the playlist as its one argument, its
// folder's blank notwithstanding, and Stop ends it.
TEST_F(Magazine_, ARegisteredPlayerGetsThePlaylistAsItsOneArgument)
{
    RVQuarn* songs = AudioDisc("Songs");
    ASSERT_TRUE(form->MountDisc(songs, Drive(1)));
    const std::string folder = roots_.scratch() + "/my player";
    fs::create_directories(folder);
    mireltest::StartedLog got{roots_.scratch() + "/player.log"};
    WriteFile(folder + "/player", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> " + Quote(got.Path()) +
                                      "; done\necho -- >> " + Quote(got.Path()) + "\nwhile [ ! -e " + Quote(stop_) +
                                      " ]; do sleep 0.05; done\n");
    fs::permissions(folder + "/player", fs::perms::owner_all);
    RVRegistry2 key(platform::HKEY_LOCAL_MACHINE, nullptr);
    ASSERT_TRUE(key.OpenKey(platform::HKEY_LOCAL_MACHINE,
                            "\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\mplayer2.exe", true));
    ASSERT_TRUE(key.WriteString("", WinForm(folder + "/player").c_str()));

    TFormMagazine2* m = OpenMagazine();
    ASSERT_NE(m, nullptr);
    m->ButtonPlay->Click();
    const std::vector<std::string> seen = got.Logged(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], "--");
    EXPECT_EQ(fs::path(seen[0]).filename(), "mirsctemp.asx");
    EXPECT_NE(halverd::test::ReadFile(seen[0]).find(vcl::HostPath(songs->Folder()) + "/TRACK02.WAV"), std::string::npos);
    EXPECT_TRUE(Locked(1));
    EXPECT_TRUE(m->Playing());
    m->ButtonStop->Click();
    EXPECT_FALSE(m->Playing());
    EXPECT_FALSE(Locked(1));
    EmptyDrives();
}

} // namespace
