// The item list as a user fills and orders it: drops by kind, refused names, moving
// rows, dragging, and emptying.
#include "lurven/formmain.h"
#include "lurven_fixture.h"
#include "platform/msgbox.h"
#include "platform/sysinfo.h"
#include "rvl/rvshlink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using halverd::test::LurvenTest;
using halverd::test::WriteFile;

class ListTest : public LurvenTest {
protected:
    void SetUp() override
    {
        LurvenTest::SetUp();
        for (const char* name : {"f0", "f1", "f2", "f3", "other/f1"}) {
            std::filesystem::create_directories(roots_.scratch() + "/other");
            ASSERT_TRUE(WriteFile(roots_.scratch() + "/" + name, name));
        }
        Start();
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int i = 0; i < Main().DataItems.Count(); ++i)
            names.push_back(Main().DataItems.Get(i)->DiscName);
        return names;
    }
    void Select(std::initializer_list<int> rows)
    {
        Main().ListView->ClearSelection();
        for (int row : rows)
            Main().ListView->Items()[row]->SetSelected(true);
    }
};

TEST_F(ListTest, WaveFilesNeedTheAudioKindChosenFirst)
{
    TFormMain& m = Main();
    const std::vector<std::string> waves = {Tone("a.wav", 1, 300), Tone("b.wav", 1, 400), Tone("c.wav", 1, 500)};
    t_.AnswerBox(1);
    m.OnDropFiles(waves);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"#431"});
    EXPECT_EQ(m.AudioItems.Count() + m.DataItems.Count(), 0);
    EXPECT_FALSE(m.RadioButtonData->Checked() || m.RadioButtonAudio->Checked());

    m.RadioButtonAudio->SetChecked(true);
    m.OnDropFiles(waves);
    ASSERT_EQ(m.AudioItems.Count(), 3);
    EXPECT_EQ(m.ListView->Items().Count(), 3);
    EXPECT_EQ(m.ListView->Items()[1]->Caption(), "02");
    EXPECT_EQ(m.ListView->Items()[1]->SubItems()[1], "#304");
    EXPECT_EQ(m.ListView->Items()[1]->SubItems()[2], " 0:01");
    EXPECT_EQ(m.PanelDataSize->Caption(), "#279 0 07") << "three seconds and two gaps of two";
}

TEST_F(ListTest, AWaveFileACdCannotPlayIsRefusedByNameWithWhatATrackNeeds)
{
    TFormMain& m = Main();
    Tool("sox", "-n -r 22050 -c 1 -b 16 mono.wav synth 1 sine 440");
    const std::string good = Tone("good.wav", 1, 300);
    m.RadioButtonAudio->SetChecked(true);
    t_.AnswerBox(1);
    m.OnDropFiles({Scratch("mono.wav"), good});
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"#436 " + Host("mono.wav")}) << "named as the user knows it";
    EXPECT_EQ(m.ListView->Items()[0]->SubItems()[0], Host("good.wav"));
    EXPECT_EQ(m.ListView->Columns()[1]->Alignment(), vcl::taLeftJustify);
    ASSERT_EQ(m.AudioItems.Count(), 1);
    // Other files are no wave files at all: the kinds a project takes are named.
    t_.AnswerBox(1);
    m.OnDropFiles({Scratch("f0")});
    EXPECT_EQ(BoxTexts().back(), "#313");
}

TEST_F(ListTest, ADroppedShortcutOfEitherKindBringsItsTarget)
{
    TFormMain& m = Main();
    // The shortcut is followed while Ctrl and Shift are held.
    platform::SetKeyStateHook([](int key) -> std::int16_t { return key == 0x10 || key == 0x11 ? -0x8000 : 0; });
    m.RadioButtonData->SetChecked(true);
    for (const char* name : {"to-f1.desktop", "to-f2.LNK"}) {
        RVShellLinkData link;
        link.target = Scratch(std::string("f") + name[4]);
        ASSERT_TRUE(RVWriteShellLinkFile(Scratch(name).c_str(), link));
        m.OnDropFiles({Scratch(name)});
    }
    platform::SetKeyStateHook(nullptr);
    EXPECT_EQ(Names(), (std::vector<std::string>{"f1", "f2"}));
}

TEST_F(ListTest, ADataItemNamedLikeOneInTheProjectIsRefused)
{
    TFormMain& m = Main();
    t_.AnswerBox(1);
    m.OnDropFiles({Scratch("f1"), Scratch("other/f1"), Scratch("f2")});
    EXPECT_EQ(Names(), (std::vector<std::string>{"f1", "f2"}));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"#432 " + Host("other/f1")}) << "named as the user knows it";
    EXPECT_TRUE(m.Modified);
    // The rows name their sources as the user knows them, the sizes lined up on the right.
    ASSERT_EQ(m.ListView->Items().Count(), 2);
    EXPECT_EQ(m.ListView->Items()[1]->SubItems()[2], Host("f2"));
    EXPECT_EQ(m.ListView->Columns()[1]->Alignment(), vcl::taRightJustify);
}

// Each kind of project keeps its own column widths: the first of its kind shows the
// kind's widths, and a width the user set comes back when the kind does.
TEST_F(ListTest, EachKindOfProjectKeepsItsOwnColumnWidths)
{
    TFormMain& m = Main();
    auto widths = [&m] {
        std::vector<int> w;
        for (int i = 0; i < 4; ++i)
            w.push_back(m.ListView->Columns()[i]->Width());
        return w;
    };
    m.OnDropFiles({Scratch("f0")});
    ASSERT_TRUE(m.RadioButtonData->Checked());
    // The date column is as wide as a date is in this font, at least its usual width.
    const int date = std::max(120, m.ListView->fontMetrics().horizontalAdvance(
                                       QString::fromStdString(m.ListView->Items()[0]->SubItems()[1])) + 16);
    const std::vector<int> first = widths();
    EXPECT_EQ(first[0], 120);
    EXPECT_EQ(first[1], 80);
    EXPECT_GE(first[2], date);
    EXPECT_EQ(first[3], 180);
    m.ListView->Columns()[2]->SetWidth(first[2] + 30);

    t_.AnswerBox(platform::IDYES);
    m.RadioButtonAudio->SetChecked(true);
    ASSERT_EQ(m.DataItems.Count(), 0);
    EXPECT_EQ(widths(), (std::vector<int>{160, 160, 100, 40}));

    m.RadioButtonData->SetChecked(true);
    EXPECT_EQ(widths(), (std::vector<int>{120, 80, first[2] + 30, 180}));
}

TEST_F(ListTest, UpMovesABlockOfSelectedRowsAndDraggingChangesNothingElse)
{
    TFormMain& m = Main();
    m.OnDropFiles({Scratch("f0"), Scratch("f1"), Scratch("f2"), Scratch("f3")});
    Select({0});
    m.MenuEditClick(nullptr);
    EXPECT_FALSE(m.MenuEditUp->Enabled());
    EXPECT_TRUE(m.MenuEditDown->Enabled());
    Select({2, 3});
    m.MenuEditClick(nullptr);
    EXPECT_TRUE(m.MenuEditUp->Enabled());
    EXPECT_FALSE(m.MenuEditDown->Enabled());
    m.MenuEditUp->Click();
    EXPECT_EQ(Names(), (std::vector<std::string>{"f0", "f2", "f3", "f1"}));

    ASSERT_TRUE(m.SaveProject(Scratch("p.QMX")));
    // Dragged with the mouse onto the first row.
    Select({3});
    ASSERT_TRUE(m.ListView->DropFrom(m.ListView, m.ListView->Items()[0]));
    EXPECT_EQ(Names(), (std::vector<std::string>{"f1", "f0", "f2", "f3"}));
    // Only the list's own rows are taken; empty space is no target.
    EXPECT_FALSE(m.ListView->DropFrom(m.StatusBar, m.ListView->Items()[3]));
    Select({0});
    m.ListView->DropFrom(m.ListView, nullptr);
    EXPECT_EQ(Names(), (std::vector<std::string>{"f1", "f0", "f2", "f3"}));
    EXPECT_FALSE(m.Modified) << "reordering by dragging is not a change of the project";

    Select({1, 2});
    m.MenuEditDelete->Click();
    EXPECT_EQ(Names(), (std::vector<std::string>{"f1", "f3"}));
    EXPECT_TRUE(m.Modified);
    m.MenuEditDeleteAll->Click();
    EXPECT_FALSE(m.Modified) << "an empty list has nothing to keep";
    EXPECT_TRUE(m.CloseQuery()) << "closing asks nothing";
}

} // namespace
