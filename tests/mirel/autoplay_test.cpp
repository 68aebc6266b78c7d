// Auto-play of a mounted disc: its media files go to the chosen player one after
// another as the drive sees the player read each track's end; a program named by the
// disc's autorun entry starts only once the user has agreed to it by name.
#include "mainform_fixture.h"
#include "started_log.h"

#include "mirel/playmmd.h"
#include "platform/drives.h"
#include "platform/vcl/paths.h"
#include "platform/msgbox.h"
#include "scsi/drives.h"
#include "support/test_roots.h"
#include "virtual/format/vdrive_info.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <thread>

namespace {

using halverd::test::Quote;
using halverd::test::ReadFile;
using halverd::test::WriteFile;
using mireltest::MainForm_;

class AutoPlay_ : public MainForm_ {
protected:
    std::string Recorder(const std::string& path) { return started.Recorder(path); }
    std::vector<std::string> Logged(std::size_t lines) { return started.Logged(lines); }
    mireltest::StartedLog started{roots_.scratch() + "/started.log"};
};

TEST_F(AutoPlay_, AProgramNamedByTheDiscsAutorunStartsOnlyWhenTheUserAgrees)
{
    SKIP_WITHOUT_CD_FILE_SYSTEM();
    // The program the disc names is on the disc, read through the CD file system.
    const std::string setup = halverd::test::ReadFile(Recorder(roots_.scratch() + "/setup.sh"));
    ASSERT_TRUE(form->MountDisc(DiscWith("Setup", {{"autorun.inf", "[AUTORUN]\r\nOPEN=setup.sh first\r\n"},
                                                   {"setup.sh", setup}}),
                                Drive(0)));
    Mounted(Drive(0), "setup.sh");

    t->AnswerBox(platform::IDNO);
    EXPECT_FALSE(form->AutoPlayDrive(Drive(0)));
    ASSERT_EQ(t->Boxes().size(), 1u);
    EXPECT_EQ(t->Boxes()[0].text.rfind("#1400 ", 0), 0u);
    EXPECT_NE(t->Boxes()[0].text.find(":\\setup.sh"), std::string::npos) << t->Boxes()[0].text;
    EXPECT_EQ(t->Boxes()[0].flags & platform::MB_DEFBUTTON2, platform::MB_DEFBUTTON2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(std::filesystem::exists(started.Path()));

    t->AnswerBox(platform::IDYES);
    EXPECT_TRUE(form->AutoPlayDrive(Drive(0)));
    EXPECT_EQ(Logged(1), std::vector<std::string>{"first"});
    EmptyDrives();
}

TEST_F(AutoPlay_, TheFilesOfADiscGoToTheChosenPlayerOneAfterAnother)
{
    SKIP_WITHOUT_CD_FILE_SYSTEM();
    std::map<std::string, std::string> files;
    for (const char* name : {"one.mp3", "two.MP3", "autorun.inf", "disc.ico", "menu.exe"}) files[name] = name;
    ASSERT_TRUE(form->MountDisc(DiscWith("Songs", files), Drive(1)));
    const std::string root = Mounted(Drive(1), "two.MP3");
    VDPlayMmd& play = form->PlayMmd();
    play.Player = WinForm(Recorder(roots_.scratch() + "/player"));
    play.Delay = 1000;

    ASSERT_TRUE(play.Play(Drive(1)));
    EXPECT_EQ(play.Extension(), "mp3");
    const std::set<std::string> listed(play.Files().begin(), play.Files().end());
    const char letter = static_cast<char>(Drive(1)->Drive()->Letter());
    EXPECT_EQ(listed, (std::set<std::string>{std::string(1, letter) + ":\\one.mp3", std::string(1, letter) + ":\\two.MP3"}));
    ASSERT_EQ(Logged(1).size(), 1u);

    // The drive saw the player read the end of a track longer ago than the delay, and
    // no start of one since (the CD file system read the disc's directories at its load).
    VDriveInfo info;
    info.Read(Drive(1)->Record());
    info.TrackTailTick = platform::GetTickCount() - 1500;
    info.TrackHeadTick = 0;
    info.Write(Drive(1)->Record());
    play.Poll();
    const std::vector<std::string> both = Logged(2);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(std::set<std::string>(both.begin(), both.end()),
              (std::set<std::string>{root + "/one.mp3", root + "/two.MP3"}));
    play.Poll();   // the same end again starts nothing
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Logged(2).size(), 2u);
    EXPECT_EQ(play.PendingDrive(), Drive(1));   // until the last file's end finds nothing more

    // Mixed kinds or a folder in the root make no play list.
    files["three.wav"] = "wave";
    ASSERT_TRUE(form->MountDisc(DiscWith("Mixed", files), Drive(1)));
    Mounted(Drive(1), "three.wav");
    EXPECT_FALSE(play.ScanDisc(Drive(1)));
    files.erase("three.wav");
    files["extras/inside.txt"] = "inside";
    ASSERT_TRUE(form->MountDisc(DiscWith("Extras", files), Drive(1)));
    Mounted(Drive(1), "extras/inside.txt");
    EXPECT_FALSE(play.ScanDisc(Drive(1)));
    EmptyDrives();
}

TEST(PlayMmd_, PlaylistsKeepTitlesAndPathsFromTheDiscInsideTheirElements)
{
    halverd::test::TestRoots roots{"PC1"};
    const std::string song = roots.scratch() + "/a&b.mp3";
    std::string tag(128, '\0');
    tag.replace(0, 3, "TAG");
    tag.replace(3, 22, "  <Entry>\"Rock & Roll\"");
    ASSERT_TRUE(WriteFile(song, std::string(500, 'x') + tag));
    EXPECT_EQ(VDPlayMmd::GetMp3Title(song), "<Entry>\"Rock & Roll\"");
    std::string win = song;
    std::replace(win.begin(), win.end(), '/', '\\');
    const std::string host = vcl::HostPath(VDPlayMmd::WriteMagazineAsx({"Z:" + win}));
    const std::string text = ReadFile(host);
    EXPECT_NE(text.find("<Title > &lt;Entry&gt;&quot;Rock &amp; Roll&quot;</Title>\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("<Ref href = \"" + roots.scratch() + "/a&amp;b.mp3\"/>"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 8), "</Asx>\r\n");
    int code = -1;
    const std::string out = halverd::test::RunCapture("xmllint --noout " + halverd::test::Quote(host) + " 2>&1", &code);
    EXPECT_EQ(code, 0) << out;
}

} // namespace

// Opening a drive needs the desktop's opener: without one a box says so; with one the
// drive's folder goes to it without a box.
TEST_F(AutoPlay_, OpeningADriveWithoutTheDesktopsOpenerSaysWhy)
{
    SKIP_WITHOUT_CD_FILE_SYSTEM();
    ASSERT_TRUE(form->MountDisc(DiscWith("Plain", {{"readme.txt", "text"}}), Drive(0)));
    Mounted(Drive(0), "readme.txt");
    const char letter = static_cast<char>(Drive(0)->Drive()->Letter());
    const std::string bin = roots_.scratch() + "/bin";
    std::filesystem::create_directories(bin);
    t->AnswerBox(platform::IDOK);
    {
        halverd::test::ScopedEnv path{"PATH", bin.c_str()};
        EXPECT_FALSE(form->AutoPlayDrive(Drive(0), "open"));
    }
    ASSERT_EQ(t->Boxes().size(), 1u);
    EXPECT_EQ(t->Boxes()[0].text, std::string("#1590 ") + letter);

    Recorder(bin + "/xdg-open");
    {
        halverd::test::ScopedEnv path{"PATH", bin.c_str()};
        EXPECT_TRUE(form->AutoPlayDrive(Drive(0), "open"));
    }
    EXPECT_EQ(t->Boxes().size(), 1u);
    EXPECT_EQ(Logged(1).size(), 1u);
    EmptyDrives();
}
