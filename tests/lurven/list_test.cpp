// The item list as a user fills and orders it: drops by kind, refused names, moving
// rows, dragging, and emptying.
#include "lurven/formmain.h"
#include "lurven/writedisc.h"
#include "lurven_fixture.h"
#include "platform/fs.h"
#include "platform/msgbox.h"
#include "platform/sysinfo.h"
#include "rvl/rvshlink.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>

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
    EXPECT_EQ(m.ListView->Items()[0]->SubItems()[0], "good.wav");
    EXPECT_EQ(m.ListView->Columns()[1]->Alignment(), vcl::taLeftJustify);
    ASSERT_EQ(m.AudioItems.Count(), 1);
    // Other files are no wave files at all: the kinds a project takes are named.
    t_.AnswerBox(1);
    m.OnDropFiles({Scratch("f0")});
    EXPECT_EQ(BoxTexts().back(), "#313");
}

// Wave files of a long folder are told apart by their names, which come first; the
// whole path is the row's tip.
TEST_F(ListTest, AudioRowsShowTheFileNameFirstAndThePathAsTheirTip)
{
    TFormMain& m = Main();
    const std::string deep = "a-rather-long-folder-name/another-long-folder-name/lvdata/";
    // The last as a project file or a drop may name it: in host form.
    Tone("other/w1.wav", 1, 500);
    const std::vector<std::string> waves = {Tone(deep + "w1.wav", 1, 300), Tone(deep + "w2.wav", 1, 400),
                                            Host("other/w1.wav")};
    m.RadioButtonAudio->SetChecked(true);
    m.OnDropFiles(waves);
    ASSERT_EQ(m.ListView->Items().Count(), 3);
    const std::vector<std::string> hosts = {Host(deep + "w1.wav"), Host(deep + "w2.wav"), Host("other/w1.wav")};
    const char* names[] = {"w1.wav", "w2.wav", "w1.wav"};
    for (int i = 0; i < 3; ++i) {
        vcl::TListItem* row = m.ListView->Items()[i];
        EXPECT_EQ(row->SubItems()[0], names[i]);
        EXPECT_EQ(row->Hint(), hosts[i]);
        const QModelIndex cell = m.ListView->CurrentView()->model()->index(i, 1);
        EXPECT_EQ(cell.data(Qt::ToolTipRole).toString().toStdString(), hosts[i]);
        // The name fits the column's usual width in the list's font.
        EXPECT_LE(m.ListView->fontMetrics().horizontalAdvance(cell.data().toString()), 160 - 8);
    }
}

// The window's texts: no empty column headers before a kind is chosen, the status
// bar's panels clear of the window's edge, and an explanation in both write dialogs.
TEST_F(ListTest, TheWindowShowsNoEmptyHeadersNorCutPanelsAndBothWriteDialogsExplain)
{
    TFormMain& m = Main();
    EXPECT_FALSE(m.ListView->ShowColumnHeaders()) << "no kind, no column names";
    m.RadioButtonData->Click();
    EXPECT_TRUE(m.ListView->ShowColumnHeaders());
    EXPECT_EQ(m.ListView->Columns()[0]->Caption(), "#302");
    m.ClearProject();
    m.RefreshList();
    EXPECT_FALSE(m.ListView->ShowColumnHeaders());

    m.Show();
    m.resize(600, 400);
    for (vcl::TLabel* panel : m.StatusPanels)
        panel->SetCaption("Capacity 700.0 MB");
    QApplication::processEvents();
    for (vcl::TLabel* panel : m.StatusPanels) {
        const int text = panel->fontMetrics().horizontalAdvance(panel->text());
        EXPECT_GE(panel->contentsRect().width(), text) << panel->objectName().toStdString();
        const int end = panel->mapTo(m.StatusBar, panel->contentsRect().topRight()).x();
        EXPECT_LE(end, m.StatusBar->width() - 4) << panel->objectName().toStdString();
    }
    m.Hide();

    TFormWriteDisc& write = *FormWriteDisc;
    write.AudioItems.Clear();
    write.DataItems.Clear();
    AITEM item;
    item.Kind = AITEM_WAVE_FILE;
    item.Length = 75;
    write.AudioItems.AddItemCopy(item);
    write.Reset();
    EXPECT_EQ(write.LabelItem->Caption(), "#360");
    write.AudioItems.Clear();
    write.DataItems.AddPath(Scratch("f0").c_str());
    write.Reset();
    EXPECT_EQ(write.LabelItem->Caption(), "#359");
    write.DataItems.Clear();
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

// A source part of which the suite cannot name (a path past 259 bytes, a name from an
// older Latin-1 system) is refused at the drop with a box naming that path; a long
// path is not cut short to another file's.
TEST_F(ListTest, ASourceThatCannotGoInWholeIsRefusedNamingThePath)
{
    TFormMain& m = Main();
    m.RadioButtonData->SetChecked(true);
    std::string deep = "deep", named;
    for (int i = 1; i <= 32; ++i) {
        deep += (i < 10 ? "/folder0" : "/folder") + std::to_string(i);
        if (named.empty() && 2 + Host(deep).size() >= 258)
            named = Host(deep);
    }
    ASSERT_TRUE(WriteFile(Host(deep + "/bottom.txt"), "bottom"));
    ASSERT_TRUE(WriteFile(Host("old/caf\xE9.txt"), "caf"));
    // A file whose Windows form "C:\cut\..." is 260 bytes comes as its host path; cut
    // at 259 bytes that path would name another file, "C:\cut\aaa...".
    std::string drive;
    ASSERT_TRUE(platform::WinToHostPath("C:\\", drive));
    const std::string shortName(254 - drive.size(), 'a');
    const std::string longFile = drive + "/cut/" + shortName + std::string(253 - shortName.size(), 'z');
    ASSERT_TRUE(WriteFile(drive + "/cut/" + shortName, "short"));
    ASSERT_TRUE(WriteFile(longFile, "long"));
    for (int i = 0; i < 3; ++i)
        t_.AnswerBox(1);
    m.OnDropFiles({Scratch("deep"), Scratch("old"), longFile, Scratch("f0")});
    EXPECT_EQ(Names(), std::vector<std::string>{"f0"});
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{"#1550 " + named, "#1551 " + Host("old/caf?.txt"), "#1550 " + longFile}));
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
