// Deleting the files of discs from the disc window: a mounted disc leaves its drive
// first, links in a disc folder go as links and what they point at stays, Cancel ends
// the command; a tree searched for disc folders (a link looping back is not walked);
// the box that says why a disc could not be mounted.
#include "mountdisc_fixture.h"

#include "platform/vcl/paths.h"

#include <filesystem>

namespace {

using mireltest::MountDisc_;
using mireltest::PressKey;
namespace fs = std::filesystem;

} // namespace

TEST_F(MountDisc_, DeletesDiscFilesButNothingOutsideTheirFolders)
{
    const std::string outside = roots_.scratch() + "/outside";
    fs::create_directories(outside);
    halverd::test::WriteFile(outside + "/keep.wav", "not the disc's\n");
    halverd::test::WriteFile(outside + "/keep.ico", "not the disc's either\n");
    RVQuarn* alpha = Disc("Alpha");
    Disc("Beta");
    Disc("Gamma");
    const std::string alphaFolder = roots_.scratch() + "/discs/Alpha";
    const std::string betaFolder = roots_.scratch() + "/discs/Beta";
    // Links named as the disc's own files, pointing out of the folder.
    fs::create_symlink(outside + "/keep.wav", betaFolder + "/TRACK02.WAV");
    fs::create_symlink(outside + "/keep.ico", betaFolder + "/DISCINFO.ICO");
    ASSERT_TRUE(form->MountDisc(alpha, Drive(1)));
    form->ShowWindows(true);
    TFormMountDisc* w = FormMountDisc;
    ASSERT_NE(w, nullptr);
    vcl::TListItems& discs = w->ListViewDisc->Items();
    ASSERT_EQ(discs.Count(), 3);

    // Alpha and Beta by Shift+Delete: each asked for, Alpha also for its drive.
    discs[0]->SetSelected(true);
    discs[1]->SetSelected(true);
    for (int i = 0; i < 3; ++i) t->AnswerBox(vcl::IDOK);
    PressKey(w->ListViewDisc, Qt::Key_Delete, Qt::ShiftModifier);
    ASSERT_EQ(t->Boxes().size(), 3u);
    EXPECT_EQ(t->Boxes()[0].text, "#511 Alpha");
    EXPECT_EQ(t->Boxes()[1].text, "#519 Alpha");
    EXPECT_EQ(t->Boxes()[2].text, "#511 Beta");
    EXPECT_EQ(Drive(1)->MountedDisc(), nullptr);
    EXPECT_FALSE(fs::exists(alphaFolder));
    EXPECT_FALSE(fs::exists(fs::symlink_status(betaFolder)));
    EXPECT_EQ(halverd::test::ReadFile(outside + "/keep.wav"), "not the disc's\n");
    EXPECT_EQ(halverd::test::ReadFile(outside + "/keep.ico"), "not the disc's either\n");
    ASSERT_EQ(discs.Count(), 1);
    EXPECT_EQ(discs[0]->Caption(), "Gamma");
    EXPECT_EQ(form->Discs().GetCount(), 1);

    // Delete all, cancelled at its question, leaves Gamma; agreed to, takes it.
    t->AnswerBox(vcl::IDCANCEL);
    w->MenuFileDeleteAll->Click();
    EXPECT_EQ(t->Boxes().back().text, "#513");
    EXPECT_EQ(discs.Count(), 1);
    t->AnswerBox(vcl::IDOK);
    w->MenuFileDeleteAll->Click();
    EXPECT_EQ(discs.Count(), 0);
    EXPECT_FALSE(fs::exists(roots_.scratch() + "/discs/Gamma"));
    EXPECT_EQ(t->Boxes().size(), 5u);
}

TEST_F(MountDisc_, CancelAtTheDriveQuestionEndsTheDelete)
{
    RVQuarn* alpha = Disc("Alpha");
    Disc("Beta");
    ASSERT_TRUE(form->MountDisc(alpha, Drive(0)));
    form->ShowWindows(true);
    TFormMountDisc* w = FormMountDisc;
    ASSERT_NE(w, nullptr);
    w->ListViewDisc->Items()[0]->SetSelected(true);
    w->ListViewDisc->Items()[1]->SetSelected(true);
    t->AnswerBox(vcl::IDOK);
    t->AnswerBox(vcl::IDCANCEL);
    w->MenuFileDelete->Click();
    ASSERT_EQ(t->Boxes().size(), 2u) << t->Boxes()[0].text;
    EXPECT_EQ(t->Boxes()[1].text, "#519 Alpha");
    EXPECT_EQ(Drive(0)->MountedDisc(), alpha);
    EXPECT_TRUE(fs::exists(roots_.scratch() + "/discs/Beta"));
    EXPECT_EQ(w->ListViewDisc->Items().Count(), 2);
    EmptyDrives();
}

TEST_F(MountDisc_, SearchesATreeForDiscFolders)
{
    DiscFolder("Sigma");
    DiscFolder("Tau");
    // A link back to the top of the tree, and a disc already on the rack.
    fs::create_directory_symlink(roots_.scratch(), roots_.scratch() + "/discs/loop");
    Disc("Upsilon");
    // A disc folder renamed away from its disc's name: Put a Folder on the Rack
    // refuses it, and so does the search.
    fs::rename(DiscFolder("Phi"), roots_.scratch() + "/discs/Phi renamed");
    form->ShowWindows(true);
    TFormMountDisc* w = FormMountDisc;
    ASSERT_NE(w, nullptr);
    // The chooser says what to choose, under a title from the language file.
    t->AnswerFolderWith([&](const vcl::FolderDialogRequest& r) -> std::optional<std::string> {
        EXPECT_EQ(r.caption, "#1599");
        EXPECT_EQ(r.title, "#533");
        return roots_.scratch();
    });
    w->MenuSpecialSerchMirel->Click();
    vcl::TListItems& discs = w->ListViewDisc->Items();
    ASSERT_EQ(discs.Count(), 3);
    EXPECT_EQ(discs[0]->Caption(), "Upsilon");
    EXPECT_EQ(discs[1]->Caption(), "Sigma");
    EXPECT_EQ(discs[2]->Caption(), "Tau");
    EXPECT_TRUE(t->Boxes().empty());
}

TEST_F(MountDisc_, SaysWhyADiscCouldNotBeMounted)
{
    const std::string folder = Disc("Omega")->Folder();
    form->ShowWindows(true);
    TFormMountDisc* w = FormMountDisc;
    ASSERT_NE(w, nullptr);
    fs::remove_all(roots_.scratch() + "/discs/Omega");
    w->ListViewDisc->SetSelected(w->ListViewDisc->Items()[0]);
    t->AnswerBox(vcl::IDOK);
    w->MenuOperationMount->Click();
    ASSERT_EQ(t->Boxes().size(), 1u);
    // The box names the folder that cannot be reached, not the disc's name.
    EXPECT_EQ(t->Boxes()[0].text, "#538 " + folder);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Drive(i)->MountedDisc(), nullptr);
}
