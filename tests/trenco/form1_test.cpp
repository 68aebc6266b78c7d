// The converter window driven as a user drives it: the boxes and their settings, the
// name an image proposes, a conversion to its end, and each refusal and cancel.
#include "trenco_fixture.h"
#include "virtual/format/image_disc.h"

#include "support/clonecd_image.h"
#include "trenco/convert_thread.h"
#include "virtual/format/header_file.h"

#include <QTimer>

#include <filesystem>
#include <set>

using namespace trencotest;
using halverd::test::CloneCdImage;
using halverd::test::CloneCdTrack;

namespace {

class FormTest1 : public TrencoTest {
protected:
    // A data track whose sector 16 holds a volume descriptor, and an audio track.
    void MakeImage(int dataBlocks = 20, const std::string& volumeId = "TRENCO_DISC")
    {
        std::string data(static_cast<std::size_t>(dataBlocks) * 2048, 'd');
        const std::string descriptor = VolumeDescriptor(volumeId);
        data.replace(16 * 2048, descriptor.size(), descriptor);
        image.tracks = {CloneCdTrack{1, data, 0, ""}, CloneCdTrack{0, std::string(10 * 2352, 'a'), 150, ""}};
        ASSERT_TRUE(image.Write(work / "img/live"));
    }
    // Chooses the image and the folder as a user does.
    void Choose(TForm1& form)
    {
        t.AnswerFile(Win("img/live.img"));
        t.Press(&form, "Button1");
        t.AnswerFolder(Win("discs"));
        t.Press(&form, "Button2");
    }
    // The boxes shown, as (text, flags).
    std::vector<std::pair<std::string, unsigned>> Shown() const
    {
        std::vector<std::pair<std::string, unsigned>> shown;
        for (const auto& box : t.Boxes()) {
            EXPECT_EQ(box.caption, "TRENCO");
            shown.emplace_back(box.text, box.flags);
        }
        return shown;
    }
    // Every file and folder below the work folder.
    std::set<std::string> Entries() const
    {
        std::set<std::string> entries;
        for (const auto& e : std::filesystem::recursive_directory_iterator(work.path()))
            entries.insert(e.path().string());
        return entries;
    }
    std::pair<std::string, unsigned> Failure(const char* utf8) const { return {Jp(utf8), MB_OK | MB_ICONERROR}; }
    // Converts as the user does with OK, which must say it worked, and reads the disc
    // made in discs/NAME.
    DiscInfo Convert(TForm1& form, const std::string& name)
    {
        t.AnswerBox(IDOK);
        t.Press(&form, "Button3");
        EXPECT_EQ(Shown(), (std::vector<std::pair<std::string, unsigned>>{{Jp("変換できました。"), MB_OK | MB_ICONINFORMATION}}));
        DiscInfo info;
        DiscError error;
        EXPECT_TRUE(ReadDiscInfo(work / ("discs/" + name), info, error)) << error.File;
        return info;
    }
    CloneCdImage image;
};

TEST_F(FormTest1, TheBoxesStartFromTheSettingsAndConvertWaitsForAChoice)
{
    ASSERT_TRUE(WriteFile(roots.home() + "/TRENCO.ini",
                          "[COMMON]\r\nImagePath=" + Win("img/live.img") + "\r\nDiscPath=" + Win("discs") +
                              "\r\nDiscName=Kept\r\n"));
    MakeImage();
    TForm1 form(nullptr);
    form.Show();
    t.Pump();
    EXPECT_EQ(form.Caption(), Jp("イメージファイル変換ツール"));
    EXPECT_EQ(form.ClientWidth(), 501);
    EXPECT_EQ(form.ClientHeight(), 201);
    EXPECT_EQ(form.Edit1->Text(), Win("img/live.img"));
    EXPECT_EQ(form.Edit2->Text(), Win("discs"));
    EXPECT_EQ(form.Edit3->Text(), "Kept");
    EXPECT_FALSE(form.Edit3->Modified());
    EXPECT_FALSE(form.Button3->Enabled());
    EXPECT_EQ(form.PanelBar->Width(), 0);
    // Any key in a box brings the ready state up to date.
    Type(form.Edit3, "2");
    EXPECT_TRUE(form.Button3->Enabled());
    form.Edit2->SetText(Win("nowhere"));
    Type(form.Edit1, "");
    EXPECT_FALSE(form.Button3->Enabled());
}

TEST_F(FormTest1, ChoosingAnImageProposesItsVolumeNameUnlessOneWasTyped)
{
    MakeImage();
    {
        TForm1 form(nullptr);
        Choose(form);
        EXPECT_EQ(form.Edit3->Text(), "TRENCO_DISC");
        EXPECT_TRUE(form.Button3->Enabled());
        EXPECT_EQ(t.FileDialogs().at(0).title, Jp("イメージファイルの選択"));
        EXPECT_EQ(t.FileDialogs().at(0).filter, "*.IMG|*.IMG|*.*|*.*");
        EXPECT_EQ(t.FolderDialogs().at(0).title, Jp("仮想ディスク作成先の選択"));
    }
    // The settings are the user's own, kept in the user's state folder and not
    // beside the program, which other users may run too.
    EXPECT_FALSE(std::filesystem::exists(work / "bin/TRENCO.ini"));
    const std::string ini = ReadFile(roots.home() + "/TRENCO.ini");
    EXPECT_NE(ini.find("ImagePath=" + Win("img/live.img")), std::string::npos) << ini;
    EXPECT_NE(ini.find("DiscPath=" + Win("discs")), std::string::npos) << ini;
    EXPECT_EQ(ini.find("DiscName"), std::string::npos) << ini;

    TForm1 typed(nullptr);
    Type(typed.Edit3, "Mine");
    Choose(typed);
    EXPECT_EQ(typed.Edit3->Text(), "Mine");

    // Without a volume descriptor the name stays empty, and so Convert stays off.
    ASSERT_TRUE(WriteFile(work / "img/live.img", std::string(40 * 2352, '\0')));
    TForm1 blank(nullptr);
    Choose(blank);
    EXPECT_EQ(blank.Edit3->Text(), "");
    EXPECT_FALSE(blank.Button3->Enabled());
}

TEST_F(FormTest1, AConversionMakesTheDiscAndHandsItOn)
{
    MakeImage();
    TForm1 form(nullptr);
    Choose(form);
    const DiscInfo info = Convert(form, "TRENCO_DISC");
    EXPECT_EQ(info.Header.DiscName(), "TRENCO_DISC");
    EXPECT_EQ(info.Header.TrackCount, 2);
    EXPECT_EQ(Opened(), work / "discs/TRENCO_DISC/DISCINFO.QMR\n");
    EXPECT_EQ(form.PanelBar->Width(), form.PanelProgress->Width() - 2);
    EXPECT_FALSE(form.Button3->Enabled());
    EXPECT_TRUE(form.Button1->Enabled());
    EXPECT_EQ(form.Thread(), nullptr);
}

// A Linux user types host paths, "~" included, and reads the chosen ones so.
TEST_F(FormTest1, LinuxPathsTypedInTheBoxesConvert)
{
    MakeImage();
    halverd::test::ScopedEnv home("HOME", work.path());
    {
        TForm1 chosen(nullptr);
        Choose(chosen);
        EXPECT_EQ(chosen.Edit1->text().toStdString(), work / "img/live.img");
        EXPECT_EQ(chosen.Edit2->text().toStdString(), work / "discs");
        EXPECT_EQ(chosen.Edit2->Text(), Win("discs"));
    }
    TForm1 form(nullptr);
    form.Edit1->Clear();
    form.Edit2->Clear();
    form.Edit3->Clear();
    Type(form.Edit1, work / "img/live.img");
    Type(form.Edit2, "~/discs");
    Type(form.Edit3, "Typed");
    EXPECT_TRUE(form.Button3->Enabled());
    EXPECT_EQ(Convert(form, "Typed").Header.TrackCount, 2);
}

// A CloneCD set is often opened by its control file: the image beside it is converted.
TEST_F(FormTest1, ChoosingTheControlFileConvertsTheImageBesideIt)
{
    MakeImage();
    TForm1 form(nullptr);
    t.AnswerFile(Win("img/live.ccd"));
    t.Press(&form, "Button1");
    EXPECT_EQ(form.Edit1->Text(), Win("img/live.ccd"));
    EXPECT_EQ(form.Edit3->Text(), "TRENCO_DISC") << "the image's volume name";
    t.AnswerFolder(Win("discs"));
    t.Press(&form, "Button2");
    EXPECT_EQ(Convert(form, "TRENCO_DISC").Header.TrackCount, 2);
    EXPECT_EQ(ReadFile(work / "discs/TRENCO_DISC/TRACK02.WAV").substr(46), std::string(10 * 2352, 'a'));
}

TEST_F(FormTest1, ACloneCdSetNeedsNoCueSheetAndATrackWithoutModeIsNamed)
{
    MakeImage();
    std::filesystem::remove(work / "img/live.cue");
    TForm1 form(nullptr);
    Choose(form);
    t.AnswerBox(IDOK);
    t.Press(&form, "Button3");
    EXPECT_EQ(Shown().back(), std::make_pair(Jp("変換できました。"), static_cast<unsigned>(MB_OK | MB_ICONINFORMATION)));
    EXPECT_TRUE(std::filesystem::exists(work / "discs/TRENCO_DISC/DISCINFO.QMR"));
    EXPECT_EQ(form.PanelBar->Width(), form.PanelProgress->Width() - 2);

    // The second track loses its mode: refused by its number, and the bar of the
    // first conversion does not stay full.
    std::string control = ReadFile(work / "img/live.ccd");
    const std::size_t track = control.find("[TRACK 2]");
    ASSERT_NE(track, std::string::npos);
    const std::size_t mode = control.find("MODE=", track);
    ASSERT_NE(mode, std::string::npos);
    control.erase(mode, control.find('\n', mode) + 1 - mode);
    ASSERT_TRUE(WriteFile(work / "img/live.ccd", control));
    form.Edit3->SetText("");
    Type(form.Edit3, "NoMode");
    t.AnswerBox(IDOK);
    t.Press(&form, "Button3");
    EXPECT_EQ(Shown().back(),
              std::make_pair(Jp("変換できませんでした。\nトラック ") + "2" +
                                 Jp(" のモード (MODE) がないか、対応していない値です。0 (オーディオ)、1、2 のいずれかが必要です。"),
                             static_cast<unsigned>(MB_OK | MB_ICONERROR)));
    EXPECT_FALSE(std::filesystem::exists(work / "discs/NoMode"));
    EXPECT_EQ(form.PanelBar->Width(), 0);
}

TEST_F(FormTest1, RefusalsLeaveNothingBehind)
{
    MakeImage();
    const std::string control = ReadFile(work / "img/live.ccd");
    const struct {
        const char* what;
        std::string name;
        std::function<void()> arrange;
        std::pair<std::string, unsigned> box;
    } cases[] = {
        {"a folder of the name", "Taken", [&] { WriteFile(work / "discs/Taken/.keep", ""); },
         Failure("同名の仮想ディスクかディレクトリが存在します。")},
        {"a track above 99", "Tracks", [&] { WriteFile(work / "img/live.ccd", control + "[TRACK 100]\r\n"); },
         Failure("変換できませんでした。\n99 を超えるトラック番号があります。")},
        {"an image cut short", "Short",
         [&] { std::filesystem::resize_file(work / "img/live.img", 100 * 2352 + 7); },
         Failure("変換できませんでした。\nイメージファイルが途中で切れています。")},
        {"a name climbing out", "..\\out", [] {}, Failure("仮想 Disc 名にフォルダ名として使えない文字があります。")},
        {"a name of 80 bytes", std::string(80, 'n'), [] {}, Failure("仮想 Disc 名が長すぎます（79 バイトまで）。")},
        // Last: the destination stays a disc's folder.
        {"a name of a disc's own file", "DISCDATA",
         [&] {
             DiscError error;
             ASSERT_TRUE(WriteFile(work / "held.iso", std::string(20 * 2048, 'h')));
             ASSERT_TRUE(MakeImageDisc(work / "discs", work / "held.iso", error));
         },
         {Jp("\"") + work / "discs/DISCDATA" + Jp("\" は仮想ディスク \"") + work / "discs" +
              Jp("\" のファイルです。書き込むと仮想ディスクが壊れます。仮想ディスクの外の場所を選んでください。"),
          MB_OK | MB_ICONERROR}},
    };
    for (const auto& c : cases) {
        MakeImage();
        c.arrange();
        TForm1 form(nullptr);
        Choose(form);
        form.Edit3->SetText(c.name);
        const std::set<std::string> before = Entries();
        t.AnswerBox(IDOK);
        t.Press(&form, "Button3");
        EXPECT_EQ(Shown().back(), c.box) << c.what;
        EXPECT_EQ(Entries(), before) << c.what;
        EXPECT_TRUE(form.Button3->Enabled()) << c.what;
        EXPECT_TRUE(form.Edit1->Enabled()) << c.what;
    }
}

TEST_F(FormTest1, CancelAndCloseDuringAConversionTakeTheFolderAway)
{
    MakeImage(8000);
    TForm1 form(nullptr);
    Choose(form);
    // Pressed from inside the window's wait, while the thread works.
    QTimer::singleShot(0, [&] {
        EXPECT_NE(form.Thread(), nullptr);
        EXPECT_FALSE(form.Button1->Enabled());
        t.Press(&form, "Button4");
    });
    t.AnswerBox(IDOK);
    t.Press(&form, "Button3");
    // The user asked for it: told, not reported as a failure.
    EXPECT_EQ(Shown().back(), std::make_pair(Jp("変換を取り消しました。仮想 Disc は作成されていません。"),
                                             static_cast<unsigned>(MB_OK | MB_ICONINFORMATION)));
    EXPECT_FALSE(std::filesystem::exists(work / "discs/TRENCO_DISC"));

    // Closing asks the thread to stop, and the window closes once it has, unasked.
    form.Show();
    QTimer::singleShot(0, [&] { form.Close(); });
    t.Press(&form, "Button3");
    EXPECT_EQ(t.Boxes().size(), 1u);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(std::filesystem::exists(work / "discs/TRENCO_DISC"));
}

// A destination typed relative to the current folder is taken from there, as the
// command line takes it, and the folder chooser opens there under a title of its own.
TEST_F(FormTest1, ARelativeDestinationIsTakenFromTheCurrentFolder)
{
    MakeImage();
    const std::filesystem::path kept = std::filesystem::current_path();
    std::filesystem::create_directories(work / "img/sub");
    std::filesystem::current_path(work / "img/sub");
    TForm1 form(nullptr);
    t.AnswerFile(Win("img/live.img"));
    t.Press(&form, "Button1");
    form.Edit2->Clear();
    Type(form.Edit2, "../../discs");
    EXPECT_TRUE(form.Button3->Enabled());
    t.AnswerFolderCancel();
    t.Press(&form, "Button2");
    ASSERT_FALSE(t.FolderDialogs().empty());
    EXPECT_EQ(t.FolderDialogs().back().folder, Win("discs"));
    EXPECT_EQ(t.FolderDialogs().back().caption, Jp("仮想 Disc の保存先"));
    EXPECT_EQ(Convert(form, "TRENCO_DISC").Header.TrackCount, 2);
    EXPECT_EQ(Opened(), work / "discs/TRENCO_DISC/DISCINFO.QMR\n");
    std::filesystem::current_path(kept);
}

// A set that lost its control file is named as such, and a refusal does not leave the
// bar of the conversion before it full.
TEST_F(FormTest1, AMissingControlFileIsNamedAndARefusalEmptiesTheBar)
{
    MakeImage();
    TForm1 form(nullptr);
    Choose(form);
    Convert(form, "TRENCO_DISC");
    ASSERT_EQ(form.PanelBar->Width(), form.PanelProgress->Width() - 2);
    Type(form.Edit3, "");
    t.AnswerBox(IDOK);
    t.Press(&form, "Button3");
    EXPECT_EQ(Shown().back(), Failure("同名の仮想ディスクかディレクトリが存在します。"));
    EXPECT_EQ(form.PanelBar->Width(), 0);

    std::filesystem::remove(work / "img/live.ccd");
    form.Edit3->SetText("");
    Type(form.Edit3, "Second");
    t.AnswerBox(IDOK);
    t.Press(&form, "Button3");
    EXPECT_EQ(Shown().back(), Failure("CCD ファイルが不足しています。"));
    EXPECT_FALSE(std::filesystem::exists(work / "discs/Second"));
}

TEST_F(FormTest1, AnFcdImageIsRecognisedButNotConverted)
{
    std::string fcd(4096, 'f');
    fcd.replace(140, 9, std::string("FCD V1.0\0", 9));
    for (const char* ext : {"fcd", "ccd", "cue"})
        ASSERT_TRUE(WriteFile(work / (std::string("img/game.") + ext), ext == std::string("fcd") ? fcd : "x"));
    TForm1 form(nullptr);
    t.AnswerFile(Win("img/game.fcd"));
    t.Press(&form, "Button1");
    t.AnswerFolder(Win("discs"));
    t.Press(&form, "Button2");
    Type(form.Edit3, "Game");
    t.Press(&form, "Button3");
    EXPECT_TRUE(t.Boxes().empty());
    EXPECT_FALSE(std::filesystem::exists(work / "discs/Game"));
    EXPECT_TRUE(form.Button3->Enabled());

    // Neither kind of image.
    ASSERT_TRUE(WriteFile(work / "img/game.fcd", "plain"));
    t.AnswerBox(IDOK);
    t.Press(&form, "Button3");
    EXPECT_EQ(Shown().back(), Failure("対応外のイメージファイルです。"));
}

} // namespace
