// The image file dialog: the data project becomes the same image that mkimage makes
// of the same tree, with the project's exclusions; a cancelled save makes nothing.
#include "ostrel/formmakeimage.h"
#include "ostrel/imagemaker.h"
#include "platform/hostfs.h"
#include "rvl/rvregistry.h"
#include "support/unmarked_folder.h"
#include "virtual/format/image_disc.h"
#include "writer_fixture.h"

namespace {

using halverd::test::HostOf;
using halverd::test::ReadFile;
using halverd::test::WriteFile;
using halverd::test::WriterTest;

class MakeImage : public WriterTest {
protected:
    // A tree of nested folders with long, Japanese and accented names.
    void MakeTree()
    {
        File("Tree\\top.txt", "top\n");
        File("Tree\\Nested\\Deeper\\deep.bin", std::string(70000, 'd'));
        File("Tree\\日本語のフォルダ\\ファイル.txt", "nihongo\n");
        File("Tree\\Café\\résumé.txt", "accents\n");
        File("Tree\\A rather long name that goes past thirty characters.txt", "long\n");
        File("Tree\\scratch.tmp", "left out\n");
        File("single.dat", std::string(5000, 's'));
    }
};

TEST_F(MakeImage, TheProjectsImageIsTheImageMkimageMakesOfTheSameTree)
{
    MakeTree();
    const struct {
        const char* options;
        const char* excludedExtension;
    } cases[] = {{"", nullptr}, {"--exclude-ext tmp ", "tmp"}};
    int n = 0;
    for (const auto& c : cases) {
        UnitData->Clear();
        ASSERT_TRUE(Add("C:\\Src\\Tree"));
        ASSERT_TRUE(Add("C:\\Src\\single.dat"));
        if (c.excludedExtension) {
            RVStrs extensions;
            extensions.Add(c.excludedExtension);
            UnitData->Items.SetExcludedExtensions(extensions);
        }
        const std::string expected = HostOf("C:\\expected" + std::to_string(n) + ".iso");
        const std::string made = "C:\\made" + std::to_string(n++) + ".iso";
        ASSERT_EQ(Shell(std::string(MKIMAGE_PATH) + " --fs joliet --volume HALVERDTEST --min-blocks 600 " + c.options +
                        Quote(HostOf("C:\\Src\\Tree")) + " " + Quote(HostOf("C:\\Src\\single.dat")) + " " +
                        Quote(expected)),
                  0);
        t_.AnswerFile(made);
        bool finished = false;
        t_.OnModal<TFormMakeImage>([&](TFormMakeImage& f) {
            // The program's clock stands at the second mkimage dated its image.
            t_.Clock().SetWallMs(ImageCreated(expected) * 1000 + 100);
            f.TimerKickTimer(nullptr);
            finished = f.PanelFinish->Visible() && !f.ButtonCancel->Enabled();
            f.ButtonOk->Click();
        });
        EXPECT_TRUE(UnitData->MakeImage()) << c.options;
        EXPECT_TRUE(finished);
        std::string differences;
        EXPECT_EQ(Shell("cmp -l " + Quote(expected) + " " + Quote(HostOf(made)) + " | head -20", &differences), 0);
        EXPECT_EQ(differences, "") << c.options;
    }
    std::string listing;
    EXPECT_EQ(Shell("xorriso -joliet on -indev " + Quote(HostOf("C:\\made1.iso")) + " -find / -type f", &listing), 0);
    EXPECT_NE(listing.find("/Tree/日本語のフォルダ/ファイル.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find("/Tree/Café/résumé.txt"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("scratch.tmp"), std::string::npos) << "the project leaves .tmp files out";
}

TEST_F(MakeImage, ASmallProjectFillsSixHundredBlocksAndACancelledSaveMakesNothing)
{
    ASSERT_TRUE(Add(File("tiny.txt", "tiny\n")));
    t_.AnswerFileCancel();
    EXPECT_FALSE(UnitData->MakeImage());
    EXPECT_TRUE(t_.ModalForms().empty()) << "no progress without a file";
    t_.AnswerFile("C:\\tiny.iso");
    t_.OnModal<TFormMakeImage>([](TFormMakeImage& f) {
        f.TimerKickTimer(nullptr);
        f.ButtonOk->Click();
    });
    EXPECT_TRUE(UnitData->MakeImage());
    // A name typed without an extension gets the filter's, as in the other save dialogs.
    EXPECT_TRUE(QString::fromStdString(t_.FileDialogs().back().defaultExt).compare("iso", Qt::CaseInsensitive) == 0)
        << t_.FileDialogs().back().defaultExt;
    const auto size = std::filesystem::file_size(HostOf("C:\\tiny.iso"));
    EXPECT_GE(size, 600u * 2048);
    EXPECT_LT(size, 610u * 2048);
}

TEST_F(MakeImage, TheMainWindowsImageCommandSavesTheProject)
{
    ASSERT_TRUE(Add(File("menu.txt", "from the menu\n")));
    UnitData->UpdateMenus(true);
    t_.AnswerFile("C:\\menu.iso");
    t_.OnModal<TFormMakeImage>([](TFormMakeImage& f) {
        f.TimerKickTimer(nullptr);
        f.ButtonOk->Click();
    });
    main_->MenuMakeTrackImageFile->Click();
    std::string listing;
    EXPECT_EQ(Shell("xorriso -joliet on -indev " + Quote(HostOf("C:\\menu.iso")) + " -find / -type f", &listing), 0);
    EXPECT_NE(listing.find("/menu.txt"), std::string::npos) << listing;
}

TEST_F(MakeImage, ACancelledImageLeavesNoFile)
{
    File("c\\a.txt", std::string(100000, 'a'));
    ASSERT_TRUE(Add("C:\\Src\\c"));
    t_.AnswerFile("C:\\cancelled.iso");
    bool cancelled = false;
    t_.OnModal<TFormMakeImage>([&](TFormMakeImage& f) {
        f.ButtonCancelClick(nullptr);   // the formatter stops at its first look
        f.TimerKickTimer(nullptr);
        cancelled = f.LabelTitle->Caption() == "#863" && f.PanelProcess->Visible();
        f.ButtonOk->Click();
    });
    EXPECT_FALSE(UnitData->MakeImage());
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(std::filesystem::exists(HostOf("C:\\cancelled.iso")));
}

// The write dialog writes as many blocks as the run reports: the image's own blocks,
// wherever on the disc it starts (a later session's image starts far from block 0).
TEST_F(MakeImage, TheRunCountsTheImagesOwnBlocksWhereverItStarts)
{
    File("s\\a.bin", std::string(50000, 'a'));
    ASSERT_TRUE(Add("C:\\Src\\s"));
    std::vector<int> totals;
    for (const int start : {0, 11702}) {
        const std::string image = "C:\\at" + std::to_string(start) + ".img";
        ProjectImageRun run;
        run.imageFile = image.c_str();
        run.startBlock = start;
        run.minimumBlocks = 0;
        ASSERT_TRUE(MakeProjectImage(*UnitData, run, ImageProgressView{})) << start;
        EXPECT_EQ(run.imageStart, start);
        totals.push_back(run.totalBlocks);
        // The file ends with the formatter's two zero blocks after the file system.
        EXPECT_EQ(std::filesystem::file_size(HostOf(image)), std::uintmax_t(run.totalBlocks + 2) * 2048) << start;
    }
    EXPECT_EQ(totals[0], totals[1]);
    EXPECT_GT(totals[0], 25);
}

// The chosen file is asked about when it exists and stays as it was until the new
// image is whole; a file of a disc is refused under any name, before anything is made.
TEST_F(MakeImage, AnEarlierFileIsAskedAboutAndKeptUntilTheImageIsWhole)
{
    File("k\\a.txt", std::string(100000, 'a'));
    ASSERT_TRUE(Add("C:\\Src\\k"));
    // A disc on mirel's rack, and another name of its header file, which holds its track.
    const std::string disc = HostOf("C:\\Discs\\Held");
    const std::string heldImage = HostOf(File("held.iso", std::string(2048 * 20, 'h')));
    DiscError error;
    ASSERT_TRUE(MakeImageDisc(disc, heldImage, error));
    {
        RVRegistry2 reg(platform::HKEY_CURRENT_USER, "\\Software\\KAVRIN\\Halverd");
        reg.OpenKey("", true);
        reg.WriteInt("DiscCount", 1);
        reg.CreateKey("~\\Disc000");
        reg.WriteString("Path", "C:\\Discs\\Held");
    }
    std::filesystem::create_directories(HostOf("C:\\links"));
    std::filesystem::create_hard_link(disc + "/DISCINFO.QMR", HostOf("C:\\links\\hl.iso"));
    const std::string header = ReadFile(disc + "/DISCINFO.QMR");

    enum Run { NotRun, Cancelled, Made };
    const struct {
        const char* name;
        std::string file;
        std::string earlier;
        int answer;   // to the box the choice brings up
        const char* box;
        Run run;
    } cases[] = {
        {"an unrelated file, not replaced", "C:\\notes.iso", "my notes\n", vcl::IDNO, "#1920 ", NotRun},
        {"an earlier image, cancelled", "C:\\earlier.iso", std::string(2048 * 30, 'e'), vcl::IDYES, "#1920 ", Cancelled},
        {"a hard link of a disc's file", "C:\\links\\hl.iso", header, vcl::IDOK, "#1720 ", NotRun},
        {"an earlier image, replaced", "C:\\earlier.iso", std::string(2048 * 30, 'e'), vcl::IDYES, "#1920 ", Made},
    };
    for (const auto& c : cases) {
        const std::string host = HostOf(c.file);
        if (c.run != NotRun || c.answer == vcl::IDNO) {
            ASSERT_TRUE(WriteFile(host, c.earlier)) << c.name;
        }
        const std::size_t boxes = t_.Boxes().size();
        const std::size_t forms = t_.ModalForms().size();
        t_.AnswerFile(c.file);
        t_.AnswerBox(c.answer);
        std::string title;
        if (c.run != NotRun)
            t_.OnModal<TFormMakeImage>([&](TFormMakeImage& f) {
                if (c.run == Cancelled)
                    f.ButtonCancelClick(nullptr);   // the formatter stops at its first look
                f.TimerKickTimer(nullptr);
                title = f.LabelTitle->Caption();
                f.ButtonOk->Click();
            });
        EXPECT_EQ(UnitData->MakeImage(), c.run == Made) << c.name;
        ASSERT_EQ(t_.Boxes().size(), boxes + 1) << c.name;
        EXPECT_EQ(t_.Boxes().back().text.rfind(c.box, 0), 0u) << c.name << ": " << t_.Boxes().back().text;
        EXPECT_EQ(t_.ModalForms().size(), forms + (c.run == NotRun ? 0 : 1)) << c.name;
        if (c.run == Cancelled) {
            EXPECT_EQ(title, "#863") << c.name;
        }
        const std::string now = ReadFile(host);
        if (c.run == Made)
            EXPECT_EQ(now.substr(16 * 2048 + 1, 5), "CD001") << c.name;
        else
            EXPECT_TRUE(now == c.earlier) << c.name << ": the earlier file changed";
        // Nothing made for it is left beside the file.
        const std::filesystem::path place(host);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(place.parent_path()))
            if (entry.path().filename().string().rfind("." + place.filename().string(), 0) == 0)
                names.push_back(entry.path().filename().string());
        EXPECT_TRUE(names.empty()) << c.name << ": " << names.front();
    }
    EXPECT_TRUE(ReadFile(disc + "/DISCINFO.QMR") == header);
}

// Where the file system keeps no mark, what killed runs left beside the chosen file
// may be the user's own: it stays, a box says where it is, and the image is still made
// whole in its place.
TEST_F(MakeImage, WhatNoMarkCanProveBesideTheFileIsToldAndKept)
{
    halverd::test::UnmarkedFolder ram;
    if (!ram.Missing().empty())
        GTEST_SKIP() << ram.Missing();
    ASSERT_TRUE(Add(File("u\\a.txt", std::string(5000, 'u'))));
    for (const int runs : {1, 2}) {
        SCOPED_TRACE(runs);
        const std::string image = ram / ("made" + std::to_string(runs) + ".iso");
        std::vector<std::string> left(runs);
        for (std::string& folder : left) {
            platform::hostfs::FolderHold gone;
            ASSERT_TRUE(platform::hostfs::CreateFolderBeside(image, folder, gone));
            ASSERT_TRUE(WriteFile(folder + "/made.iso", "part"));
        }
        t_.AnswerFile(image);
        t_.AnswerBox(vcl::IDOK);
        t_.OnModal<TFormMakeImage>([](TFormMakeImage& f) {
            f.TimerKickTimer(nullptr);
            f.ButtonOk->Click();
        });
        const std::size_t boxes = t_.Boxes().size();
        EXPECT_TRUE(UnitData->MakeImage());
        ASSERT_EQ(t_.Boxes().size(), boxes + 1);
        const std::string& text = t_.Boxes().back().text;
        if (runs == 1) {
            EXPECT_EQ(text, "#2080 " + left[0]);
        } else {
            EXPECT_EQ(text.rfind("#2081 \n", 0), 0u) << text;
            for (const std::string& folder : left)
                EXPECT_NE(text.find("\n" + folder), std::string::npos) << text;
        }
        EXPECT_EQ(t_.Boxes().back().flags & 0xFFu, 0x30u) << "a warning with OK";
        EXPECT_EQ(ReadFile(image).substr(16 * 2048 + 1, 5), "CD001");
        for (const std::string& folder : left)
            EXPECT_EQ(ReadFile(folder + "/made.iso"), "part");
    }
    std::vector<std::string> names;
    ASSERT_TRUE(platform::hostfs::ListFolder(ram.path(), names));
    EXPECT_EQ(names.size(), 5u) << "each image and what was left beside it, and no more";
}

} // namespace
