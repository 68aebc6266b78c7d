// The manager's export and import of a disc through an export archive, driven as a
// user drives them: where the archive goes, where the imported disc goes and under
// which name; lhasa reads what the export made, and the imported disc reads as the
// exported one.
#include "mirel_test_lang.h"

#include "forms/formstack2.h"
#include "mirel/exportdisc.h"
#include "mirel/onrack.h"
#include "platform/fs.h"
#include "platform/roots.h"
#include "platform/sysinfo.h"
#include "platform/vcl/classes.h"
#include "support/file_size_limit.h"
#include "support/run_capture.h"
#include "support/win_path.h"
#include "vcl/support/form_test.h"
#include "virtual/Vdcls.h"
#include "virtual/export.h"
#include "virtual/format/image_disc.h"
#include "virtual/quarns.h"

#include <filesystem>
#include <sys/statvfs.h>

namespace {

using halverd::test::FormTest;
using halverd::test::Quote;
using halverd::test::ReadFile;
using halverd::test::RunCapture;
using halverd::test::Win;
using halverd::test::WriteFile;

class ExportDisc_ : public mireltest::MirelLangTest {
protected:
    void SetUp() override
    {
        MirelLangTest::SetUp();
        if (HasFatalFailure()) return;
        TheFormStack = new RVFormStack2;
        image.resize(2048 * 300);
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<char>(i / 2048 + i % 241);
        ASSERT_TRUE(WriteFile(dir + "/demo.iso", image));
        DiscError error;
        ASSERT_TRUE(MakeImageDisc(dir + "/discs/Demo", dir + "/demo.iso", error));
        ASSERT_TRUE(disc.Load(dir + "/discs/Demo"));
        std::filesystem::create_directories(dir + "/out");
        std::filesystem::create_directories(dir + "/in");
    }
    void TearDown() override
    {
        delete TheFormStack;
        TheFormStack = nullptr;
        MirelLangTest::TearDown();
    }
    // The disc's archive, made through the dialog.
    std::string Exported()
    {
        t.AnswerFile(Win(dir + "/out/Demo.QMU"));
        t.AnswerBox(vcl::IDOK);
        TFormExportDisc form(nullptr, nullptr, "", false);
        EXPECT_TRUE(form.ExportDisc(disc));
        return dir + "/out/Demo.QMU";
    }
    // The imported disc at the host folder is the exported one under its new name.
    void ExpectImported(const std::string& folder, const std::string& name)
    {
        RVQuarn imported;
        ASSERT_TRUE(imported.Load(folder)) << folder;
        EXPECT_EQ(imported.DiscName(), name);
        std::string blocks(image.size(), '\0');
        ASSERT_TRUE(imported.ReadBlocks(0, 300, reinterpret_cast<std::uint8_t*>(blocks.data()), blocks.size()));
        EXPECT_TRUE(blocks == image) << folder;
    }

    std::string dir = roots_.scratch();
    FormTest t;
    std::string image;
    RVQuarn disc;
};

TEST_F(ExportDisc_, ExportSavesWhereTheUserSaysAndLhasaReadsIt)
{
    // With Ctrl held a disc is stored without compression.
    struct Case { const char* name; std::string typed; bool ctrl; bool compressed; };
    for (const Case& c : {Case{"typed without extension", "out/Packed", false, true},
                          Case{"another extension, Ctrl held", "out/Stored.lzh", true, false}}) {
        const std::string archive = dir + "/" + c.typed.substr(0, c.typed.find('.')) + ".qmu";
        t.AnswerFile(Win(dir + "/" + c.typed));
        t.AnswerBox(vcl::IDOK);
        platform::SetKeyStateHook([&](int key) -> std::int16_t { return c.ctrl && key == vcl::VK_CONTROL ? -128 : 0; });
        TFormExportDisc form(nullptr, nullptr, "", false);
        EXPECT_TRUE(form.ExportDisc(disc)) << c.name;
        platform::SetKeyStateHook(nullptr);
        ExportTrailer trailer;
        ASSERT_TRUE(ReadExportTrailer(archive, &trailer)) << c.name;
        EXPECT_EQ(trailer.Name, "Demo");
        EXPECT_EQ(t.Boxes().back().text, "#1092 " + archive) << c.name;   // as the user names it
        // lhasa reads the archive data before the trailer; the image travels whole.
        const std::string copy = dir + "/plain.lzh";
        const std::string bytes = ReadFile(archive);
        ASSERT_TRUE(WriteFile(copy, bytes.substr(0, bytes.size() - EXPORT_TRAILER_SIZE)));
        int code = -1;
        const std::string listing = RunCapture("lhasa v " + Quote(copy) + " 2>&1", &code);
        EXPECT_EQ(code, 0) << listing;
        EXPECT_NE(listing.find("DISCINFO.QMR"), std::string::npos) << listing;
        EXPECT_EQ(listing.find("-lh5-") != std::string::npos, c.compressed) << c.name << "\n" << listing;
    }
    ASSERT_EQ(t.FileDialogs().size(), 2u);
    const vcl::FileDialogRequest& first = t.FileDialogs()[0];
    EXPECT_TRUE(first.save);
    EXPECT_EQ(first.title, "#1090");
    EXPECT_EQ(first.filter, "#1091");
    EXPECT_EQ(first.fileName, "Demo.qmu");
    // The folder of the last archive is where the next one is proposed.
    EXPECT_EQ(t.FileDialogs()[1].fileName, Win(dir + "/out") + "\\Demo.qmu");
    EXPECT_FALSE(std::filesystem::exists(dir + "/out/Stored.lzh"));
}

// An export that cannot be made says in a box which archive and why, and the earlier
// archive of that name stays whole with nothing left beside it: refused at once when
// the disc takes more than the disk has free, and when the disk fills meanwhile.
TEST_F(ExportDisc_, AFailedExportSaysWhyAndKeepsTheEarlierArchive)
{
    const std::string archive = Exported();
    const std::string earlier = ReadFile(archive);
    ASSERT_FALSE(earlier.empty());
    // Stored without compression, the archive outgrows the limit.
    platform::SetKeyStateHook([](int key) -> std::int16_t { return key == vcl::VK_CONTROL ? -128 : 0; });
    t.AnswerFile(Win(archive));
    t.AnswerBox(vcl::IDOK);
    bool exported = true;
    ASSERT_TRUE(halverd::test::WithFileSizeLimit(256 * 1024, [&] {
        TFormExportDisc form(nullptr, nullptr, "", false);
        exported = form.ExportDisc(disc);
    }));
    platform::SetKeyStateHook(nullptr);
    EXPECT_FALSE(exported);
    ASSERT_FALSE(t.Boxes().empty());
    EXPECT_EQ(t.Boxes().back().text.rfind("#1701 " + archive + " ", 0), 0u) << t.Boxes().back().text;

    // The disc's header file grows (sparse) beyond what the disk has free.
    std::string header;
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/discs/Demo"))
        if (entry.is_regular_file() && (header.empty() || entry.file_size() > std::filesystem::file_size(header)))
            header = entry.path().string();
    struct statvfs vs {};
    ASSERT_EQ(::statvfs(dir.c_str(), &vs), 0);
    std::filesystem::resize_file(header, std::filesystem::file_size(header) + vs.f_bavail * vs.f_frsize + (1u << 30));
    ASSERT_TRUE(disc.Load(dir + "/discs/Demo"));
    t.AnswerFile(Win(archive));
    t.AnswerBox(vcl::IDOK);
    TFormExportDisc form(nullptr, nullptr, "", false);
    EXPECT_FALSE(form.ExportDisc(disc));
    EXPECT_EQ(t.Boxes().back().text, "#1700 " + archive);

    EXPECT_TRUE(ReadFile(archive) == earlier);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/out"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> {"Demo.QMU"});
}

TEST_F(ExportDisc_, ACancelledExportWritesNothing)
{
    t.AnswerFileCancel();
    TFormExportDisc form(nullptr, nullptr, "", false);
    EXPECT_FALSE(form.ExportDisc(disc));
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/out"));
    EXPECT_TRUE(t.Boxes().empty());
}

TEST_F(ExportDisc_, ImportIntoAProposedFolderTakesTheNextFreeName)
{
    const std::string archive = Exported();
    std::filesystem::create_directories(dir + "/in/Demo");
    RVQuarns known;
    struct Case { const char* name; const RVQuarns* discs; bool tell; const char* made; };
    for (const Case& c : {Case{"a folder of the name", nullptr, false, "Demo-2"},
                          Case{"and a known disc of the next name", &known, true, "Demo-3"}}) {
        TFormExportDisc form(nullptr, c.discs, "", c.tell);
        std::string folder = Win(dir + "/in");
        const std::size_t boxes = t.Boxes().size();
        if (c.tell) t.AnswerBox(vcl::IDOK);
        ASSERT_TRUE(form.ImportArchive(Win(archive), folder)) << c.name;
        EXPECT_EQ(folder, Win(dir + "/in/" + c.made));
        ExpectImported(dir + "/in/" + c.made, c.made);
        if (HasFatalFailure()) return;
        if (c.tell) {
            ASSERT_EQ(t.Boxes().size(), boxes + 1);
            EXPECT_EQ(t.Boxes().back().text, std::string("#1105 ") + c.made);
        }
        // The disc stays known under its name while its folder moves away.
        ASSERT_NE(known.Add(dir + "/in/" + c.made, platform::ComputerName().c_str()), nullptr);
        std::filesystem::rename(dir + "/in/" + c.made, dir + "/" + c.made);
    }
    EXPECT_TRUE(std::filesystem::exists(archive));   // not a received temporary file
}

TEST_F(ExportDisc_, WithoutAFolderTheUserPicksOneAndRenamesATakenName)
{
    const std::string archive = Exported();
    std::filesystem::create_directories(dir + "/in/Demo");
    std::filesystem::create_directories(dir + "/discs2");
    // The default disc folder is offered first; the folder picked is remembered.
    t.AnswerFolderWith([&](const vcl::FolderDialogRequest& r) -> std::optional<std::string> {
        EXPECT_EQ(r.caption, "#1098");
        EXPECT_EQ(r.title, "#1099");
        EXPECT_EQ(r.folder, Win(dir + "/discs2"));
        return Win(dir + "/in");
    });
    t.AnswerBox(vcl::IDOK);   // 1594: the name is taken there
    t.OnModal<TFormOnRack>([&](TFormOnRack& f) {
        EXPECT_EQ(f.EditCdName->Text(), "Demo");
        EXPECT_EQ(f.EditDirectory->Text(), Win(dir + "/in"));
        f.EditDirectory->SetText(Win(dir + "/in/sub"));
        f.EditCdName->SetText("Copy");
        f.ButtonOk->Click();
    });
    TFormExportDisc form(nullptr, nullptr, Win(dir + "/discs2"), false);
    std::string folder;
    ASSERT_TRUE(form.ImportArchive(Win(archive), folder));
    EXPECT_EQ(folder, Win(dir + "/in/sub/Copy"));
    ExpectImported(dir + "/in/sub/Copy", "Copy");
    ASSERT_EQ(t.Boxes().size(), 2u);
    EXPECT_EQ(t.Boxes()[1].text, "#1594 " + dir + "/in/Demo");
    // The next import offers the folder picked before.
    t.AnswerFolderWith([&](const vcl::FolderDialogRequest& r) -> std::optional<std::string> {
        EXPECT_EQ(r.folder, Win(dir + "/in"));
        return std::nullopt;
    });
    folder.clear();
    EXPECT_FALSE(form.ImportArchive(Win(archive), folder));
    EXPECT_TRUE(folder.empty());
}

// A name of a disc on the rack is taken although no folder has it, and the box says
// so; the imported disc's folder has the mode of any new folder.
TEST_F(ExportDisc_, ANameOnTheRackIsTakenAndTheBoxSaysSo)
{
    const std::string archive = Exported();
    RVQuarns rack;
    ASSERT_NE(rack.Add(dir + "/discs/Demo", platform::ComputerName().c_str()), nullptr);
    t.AnswerFolderWith([&](const vcl::FolderDialogRequest&) -> std::optional<std::string> { return Win(dir + "/in"); });
    t.AnswerBox(vcl::IDOK);
    t.OnModal<TFormOnRack>([&](TFormOnRack& f) {
        f.EditCdName->SetText("Fresh");
        f.ButtonOk->Click();
    });
    TFormExportDisc form(nullptr, &rack, Win(dir + "/discs"), false);
    std::string folder;
    ASSERT_TRUE(form.ImportArchive(Win(archive), folder));
    ASSERT_EQ(t.Boxes().size(), 2u);
    EXPECT_EQ(t.Boxes()[1].text, "#1593 Demo");
    ExpectImported(dir + "/in/Fresh", "Fresh");
    std::filesystem::create_directory(dir + "/in/plain");
    EXPECT_EQ(std::filesystem::status(dir + "/in/Fresh").permissions(),
              std::filesystem::status(dir + "/in/plain").permissions());
}

TEST_F(ExportDisc_, ADiscLargerThanTheFreeSpaceAsksForAnotherFolder)
{
    std::string bytes = ReadFile(Exported());
    // The trailer claims more than any disk holds.
    for (int i = 0; i < 8; ++i)
        bytes[bytes.size() - EXPORT_TRAILER_SIZE + 16 + i] = static_cast<char>(i == 7 ? 0x3f : 0xff);
    const std::string archive = dir + "/big.QMU";
    ASSERT_TRUE(WriteFile(archive, bytes));
    t.AnswerFolder(Win(dir + "/in"));
    t.AnswerBox(vcl::IDOK);   // no room, and the user picks again
    t.AnswerFolderCancel();
    TFormExportDisc form(nullptr, nullptr, Win(dir + "/in"), false);
    std::string folder = Win(dir + "/in");
    EXPECT_FALSE(form.ImportArchive(Win(archive), folder));
    ASSERT_EQ(t.Boxes().size(), 2u);
    // The box names the folder, its free megabytes and the megabytes the disc needs.
    const std::string said = t.Boxes()[1].text;
    const std::string head = "#1820 " + dir + "/in ";
    ASSERT_EQ(said.rfind(head, 0), 0u) << said;
    const std::string free = said.substr(head.size(), said.find(' ', head.size()) - head.size());
    EXPECT_FALSE(free.empty());
    EXPECT_EQ(free.find_first_not_of("0123456789"), std::string::npos) << said;
    EXPECT_EQ(said.substr(head.size() + free.size()), " " + std::to_string(1LL << 42)) << said;
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/in"));
}

TEST_F(ExportDisc_, WhatIsNoExportArchiveIsRefused)
{
    const std::string bytes = ReadFile(Exported());
    ASSERT_TRUE(WriteFile(dir + "/other.lzh", bytes));
    std::string named = bytes;
    named.replace(named.size() - EXPORT_TRAILER_SIZE + 32, 6, std::string("..\0\0\0\0", 6));
    ASSERT_TRUE(WriteFile(dir + "/named.QMU", named));
    for (const char* archive : {"other.lzh", "named.QMU"}) {
        t.AnswerBox(vcl::IDOK);
        TFormExportDisc form(nullptr, nullptr, "", false);
        std::string folder = Win(dir + "/in");
        EXPECT_FALSE(form.ImportArchive(Win(dir + "/" + archive), folder)) << archive;
        EXPECT_TRUE(folder.empty());
        EXPECT_EQ(t.Boxes().back().text, "#1110") << archive;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir + "/in"));
}

TEST_F(ExportDisc_, AReceivedTemporaryArchiveGoesAfterItsImport)
{
    const std::string bytes = ReadFile(Exported());
    std::string tempWin, temp;
    ASSERT_TRUE(platform::GetTempPath(tempWin));
    ASSERT_TRUE(platform::WinToHostPath(tempWin, temp));
    std::filesystem::create_directories(temp);
    const std::string received = temp + "/$recv.QMU";
    ASSERT_TRUE(WriteFile(received, bytes));
    TFormExportDisc form(nullptr, nullptr, "", false);
    std::string folder = Win(dir + "/in");
    ASSERT_TRUE(form.ImportArchive(Win(received), folder));
    ExpectImported(dir + "/in/Demo", "Demo");
    EXPECT_FALSE(std::filesystem::exists(received));
}

} // namespace
