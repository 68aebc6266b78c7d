// The audio-track-to-WAV tool against the adapter daemon's recorder: a track of an
// audio disc made from a sox tone read into a WAV file whose samples sox finds equal
// to the tone's; a file that is there already kept until the user agrees to replace
// it; the numbers proposed after a chosen name.
#include "common/modes.h"
#include "ostrel/formmakewave.h"
#include "ostrel/formmakewaveexec.h"
#include "ostrel/formplaywave.h"
#include "ostrel/unitaudio.h"
#include "recorder_fixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>

namespace {

using halverd::test::HostOf;
using halverd::test::MakeSoxAudio;
using halverd::test::ReadFile;
using halverd::test::RecorderWindowTest;
using halverd::test::Soxi;
using halverd::test::WriteFile;

class MakeWave : public RecorderWindowTest {
protected:
    // An audio disc of one sox tone in the recorder; the tone's samples (whole blocks).
    std::string InsertTone()
    {
        const std::string waves = HostOf("C:\\Temp\\Waves");
        std::filesystem::create_directories(waves);
        std::filesystem::create_directories(HostOf("C:\\Out"));
        std::string wav;
        const std::string samples = MakeSoxAudio(HostOf("C:\\Temp"), "tone", "4 sine 440 sine 660", &wav);
        std::filesystem::copy_file(wav, waves + "/tone.wav");
        disc_ = discs_ + "/audio";
        std::string out;
        EXPECT_EQ(Shell(std::string(VDISC_PATH) + " build audio " + Quote(waves) + " " + Quote(disc_), &out), 0) << out;
        Remount();
        return samples;
    }
    // The tool as the main window opens it: the disc's tracks appear at the first tick,
    // the track is dropped on the file list under the name, then script runs.
    void RunTool(const std::string& file, std::function<void(TFormMakeWave&)> script)
    {
        t_.OnModal<TFormMakeWave>([&](TFormMakeWave& f) {
            t_.Advance(500);
            ASSERT_EQ(f.ListViewTrack->Items().Count(), 1);
            f.ListViewTrack->Items()[0]->SetSelected(true);
            t_.AnswerFile(file);
            EXPECT_TRUE(f.ListViewFile->DropFrom(f.ListViewTrack, nullptr));
            ASSERT_EQ(f.Files.Count(), 1);
            EXPECT_EQ(t_.FileDialogs().back().fileName, "TRACK01");
            script(f);
            f.ButtonClose->Click();
        });
        main_->SetProjectKind(1);
        main_->MenuMakeWaveFileClick(main_->MenuMakeWaveFile);
    }
    void RunExec(bool expectMade)
    {
        t_.OnModal<TFormMakeWaveExec>([expectMade](TFormMakeWaveExec& e) {
            e.ButtonOkClick(nullptr);
            EXPECT_EQ(e.LabelTitle->Caption() == "#1303", expectMade);
            // Return closes the finished box, as OK does.
            e.SendKey(vcl::VK_RETURN);
            EXPECT_EQ(e.ModalResult(), expectMade ? vcl::mrOk : vcl::mrAbort);
            if (e.ModalResult() == vcl::mrNone)
                e.ButtonOk->Click();
        });
    }
};

TEST_F(MakeWave, AnAudioTrackBecomesAWaveOfItsSamples)
{
    const std::string samples = InsertTone();
    RunTool("C:\\Out\\tone.wav", [&](TFormMakeWave& f) {
        EXPECT_TRUE(f.ButtonOk->Enabled());
        RunExec(true);
        f.ButtonOkClick(nullptr);
        EXPECT_TRUE(t_.Grab(&f, GrabPath("FormMakeWave")));
    });
    const std::string wave = HostOf("C:\\Out\\tone.wav");
    ASSERT_TRUE(std::filesystem::exists(wave));
    EXPECT_EQ(Soxi("-r", wave), "44100");
    EXPECT_EQ(Soxi("-c", wave), "2");
    EXPECT_EQ(Soxi("-b", wave), "16");
    // sox's own reading of the samples: the tone, then the two blocks of silence a
    // ripped wave ends with.
    const std::string raw = HostOf("C:\\Out") + "/tone.raw";
    std::string out;
    ASSERT_EQ(Shell("sox " + Quote(wave) + " -t raw " + Quote(raw), &out), 0) << out;
    const std::string pcm = ReadFile(raw);
    const std::string source = ReadFile(samples);
    ASSERT_EQ(pcm.size(), source.size() + 2 * 2352);
    EXPECT_TRUE(pcm.compare(0, source.size(), source) == 0) << "the samples differ";
    EXPECT_EQ(pcm.substr(source.size()), std::string(2 * 2352, '\0'));
}

TEST_F(MakeWave, AFileThatIsThereIsKeptUntilTheUserAgrees)
{
    InsertTone();
    const std::string kept = HostOf("C:\\Out\\take7.wav");
    WriteFile(kept, "the user's own recording");
    struct Case {
        int answer;
        bool replaced;
    } cases[] = {{vcl::IDNO, false}, {vcl::IDCANCEL, false}, {vcl::IDYES, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        RunTool("C:\\Out\\take7.wav", [&](TFormMakeWave& f) {
            // Choosing the name deleted nothing; the next name follows its number.
            EXPECT_EQ(ReadFile(kept), "the user's own recording");
            EXPECT_EQ(f.NextNumber, 8);
            t_.AnswerBox(c.answer);
            if (c.answer != vcl::IDCANCEL) RunExec(true);
            f.ButtonOkClick(nullptr);
            EXPECT_EQ(t_.Boxes().back().text, "#1261 C:\\Out\\take7.wav");
        });
        EXPECT_EQ(ReadFile(kept) != "the user's own recording", c.replaced);
    }
    EXPECT_GT(std::filesystem::file_size(kept), 44u * 2352);
}

// The tracks copied whole take numbered names beside the name the user typed; each
// asks the disc rule, so none is written over a file of a disc.
TEST_F(MakeWave, EveryNumberedNameAsksTheDiscRule)
{
    InsertTone();
    const std::string other = HostOf("C:\\Out\\Other");
    std::string out;
    ASSERT_EQ(Shell(std::string(VDISC_PATH) + " build audio " + Quote(HostOf("C:\\Temp\\Waves")) + " " + Quote(other),
                    &out),
              0)
        << out;
    const std::string header = ReadFile(other + "/DISCINFO.QMR");
    t_.OnModal<TFormMakeWave>([&](TFormMakeWave& f) {
        t_.Advance(500);
        ASSERT_EQ(f.ListViewTrack->Items().Count(), 1);
        // A name of no disc file: the dialog takes it.
        t_.AnswerFile("C:\\Out\\Other\\Take1.wav");
        f.MenuAllCopyClick(nullptr);
        ASSERT_EQ(f.Files.Count(), 1);
        EXPECT_STREQ(f.Files.Item(0)->Path, "C:\\Out\\Other\\TRACK01.WAV");
        t_.AnswerBox(vcl::IDOK);
        f.ButtonOkClick(nullptr);
        ASSERT_FALSE(t_.Boxes().empty());
        EXPECT_EQ(t_.Boxes().back().text.rfind("#1720 ", 0), 0u) << t_.Boxes().back().text;
        f.ButtonClose->Click();
    });
    main_->SetProjectKind(1);
    main_->MenuMakeWaveFileClick(main_->MenuMakeWaveFile);
    EXPECT_FALSE(std::filesystem::exists(other + "/TRACK01.WAV"));
    EXPECT_TRUE(ReadFile(other + "/DISCINFO.QMR") == header);
}

TEST_F(MakeWave, TheNextNameFollowsTheNumberOfTheLast)
{
    InsertTone();
    struct Case {
        const char* name;
        int next;
    } cases[] = {{"C:\\Out\\Song7.wav", 8}, {"C:\\Out\\intro.wav", 0}, {"C:\\Out\\TRACK12.WAV", 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunTool(c.name, [&](TFormMakeWave& f) { EXPECT_EQ(f.NextNumber, c.next); });
    }
}

// A click on a track selects it and a double click takes it, as a drop on the file
// list does: the user names the file and the track is listed to be made.
// The file list's first column holds the whole caption, drive name and track number.
TEST_F(MakeWave, TheFileColumnShowsTheWholeCaption)
{
    InsertTone();
    bool ran = false;
    RunTool("C:\\Out\\wide.wav", [&](TFormMakeWave& f) {
        TListView* list = f.ListViewFile;
        const std::string caption = list->Items()[0]->Caption();
        EXPECT_GE(list->Columns()[0]->Width(), list->fontMetrics().horizontalAdvance(vcl::ToQ(caption)) + 8) << caption;
        ran = true;
    });
    EXPECT_TRUE(ran);
}

TEST_F(MakeWave, AClickSelectsATrackAndADoubleClickTakesIt)
{
    InsertTone();
    bool taken = false;
    t_.OnModal<TFormMakeWave>([&](TFormMakeWave& f) {
        t_.Advance(500);
        ASSERT_EQ(f.ListViewTrack->Items().Count(), 1);
        f.show();
        QApplication::processEvents();
        QAbstractItemView* view = f.ListViewTrack->CurrentView();
        const QPoint at = view->visualRect(view->model()->index(0, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_TRUE(f.ListViewTrack->Items()[0]->Selected()) << "a click selects";
        EXPECT_EQ(f.Files.Count(), 0) << "a click takes nothing";
        t_.Advance(600);   // the double click comes after the first read's 500 ms
        t_.AnswerFile("C:\\Out\\clicked.wav");
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_EQ(f.Files.Count(), 1) << "a double click takes the track";
        EXPECT_STREQ(f.Files.Item(0)->Path, "C:\\Out\\clicked.wav");
        EXPECT_EQ(f.ListViewFile->Items().Count(), 1);
        EXPECT_EQ(f.ListViewTrack->Items().Count(), 1) << "the disc is not read again";
        EXPECT_TRUE(f.ButtonOk->Enabled());
        taken = true;
        f.ButtonClose->Click();
    });
    main_->SetProjectKind(1);
    main_->MenuMakeWaveFileClick(main_->MenuMakeWaveFile);
    EXPECT_TRUE(taken);
}

// The file list's pop-up: a made file goes to the audio project and to the player; a
// file not made yet is offered to neither. Play shows in custom mode only.
TEST_F(MakeWave, AMadeFileGoesToTheAudioProjectAndThePlayer)
{
    {
        TFormMakeWave plain(nullptr);
        EXPECT_TRUE(plain.MenuRegistAudio->Visible());
        EXPECT_FALSE(plain.MenuPlayWave->Visible()) << "outside custom mode";
    }
    CustomMode = true;
    InsertTone();
    std::vector<std::string> offered;
    RunTool("C:\\Out\\tone.wav", [&](TFormMakeWave& f) {
        EXPECT_TRUE(f.MenuPlayWave->Visible());
        f.ListViewFile->SetItemFocused(f.ListViewFile->Items()[0]);
        f.PopupMenu->OnPopup(f.PopupMenu);
        EXPECT_FALSE(f.MenuRegistAudio->Enabled()) << "the file is not made yet";
        EXPECT_FALSE(f.MenuPlayWave->Enabled()) << "the file is not made yet";
        RunExec(true);
        f.ButtonOkClick(nullptr);
        f.PopupMenu->OnPopup(f.PopupMenu);
        EXPECT_TRUE(f.MenuRegistAudio->Enabled());
        EXPECT_TRUE(f.MenuPlayWave->Enabled());
        f.ListViewFile->Items()[0]->SetSelected(true);
        f.MenuRegistAudio->Click();
        // Without a focused row every row is meant.
        f.ListViewFile->SetItemFocused(nullptr);
        f.ListViewFile->Items()[0]->SetSelected(false);
        t_.OnModal<TFormPlayWave>([&](TFormPlayWave& p) {
            for (int i = 0; i < p.ComboBoxFiles->Items().Count(); ++i)
                offered.push_back(p.ComboBoxFiles->Items()[i]);
            p.ButtonClose->Click();
        });
        f.MenuPlayWave->Click();
    });
    ASSERT_NE(UnitAudio, nullptr);
    ASSERT_EQ(UnitAudio->Items.Count(), 1);
    EXPECT_STREQ(UnitAudio->Items.Item(0)->Path, "C:\\Out\\tone.wav");
    EXPECT_EQ(UnitAudio->Items.Item(0)->Kind, AITEM_WAVE_FILE);
    EXPECT_EQ(main_->ListViewTracks->Items().Count(), 1);
    EXPECT_EQ(offered, std::vector<std::string>{"C:\\Out\\tone.wav"});
    CustomMode = false;
}

} // namespace
