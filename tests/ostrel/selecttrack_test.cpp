// The session and track chooser against the adapter daemon's recorder: the data
// sessions of a two-session disc with each one's root folder (through the Joliet
// descriptor the formatter writes), a session without a file system left out, the
// answer for "the last" and for a chosen session, the chooser inside the repair
// wizard, and its callers: the read-track dialog's track button and the data
// project's session import.
#include "forms/formstack2.h"
#include "ostrel/formmain.h"
#include "ostrel/formreadtrack.h"
#include "ostrel/formselecttrack.h"
#include "ostrel/unitdata.h"
#include "platform/vcl/text.h"
#include "recorder_fixture.h"

#include <QAbstractItemView>

#include <random>

namespace {

using halverd::test::HostOf;
using halverd::test::MakeFormatterImage;
using halverd::test::Recorded;
using halverd::test::RecorderWindowTest;
using halverd::test::WriteFile;

constexpr int kLast = 0x7FFFFFFF;

class SelectTrack : public RecorderWindowTest {
protected:
    // Session 1 and 2 from the formatter (Joliet), then a session of noise.
    void InsertThreeSessions()
    {
        InsertBlank("sessions");
        Record(MakeFormatterImage(MKIMAGE_PATH, HostOf("C:\\Temp"), "one", 150000, 0, "joliet"), Recorded::ClosedSession);
        const int second = NextTrackStart();
        Record(MakeFormatterImage(MKIMAGE_PATH, HostOf("C:\\Temp"), "Two", 90000, second, "joliet"),
               Recorded::ClosedSession);
        Record(Noise("noise", 400), Recorded::ClosedSession);
        recorder_->InvalidateCache();
        ASSERT_EQ(recorder_->GetSessionCount(), 3);
    }
    // A file of random blocks, no file system in it.
    std::string Noise(const std::string& name, int blocks)
    {
        std::mt19937 random(11);
        std::string bytes(std::size_t(blocks) * 2048, '\0');
        for (char& c : bytes) c = char(random());
        const std::string file = HostOf("C:\\Temp") + "/" + name + ".bin";
        WriteFile(file, bytes);
        return file;
    }
    static std::vector<std::string> Rows(vcl::TListView* view)
    {
        std::vector<std::string> rows;
        for (int i = 0; i < view->Items().Count(); ++i) rows.push_back(view->Items()[i]->Caption());
        return rows;
    }
};

TEST_F(SelectTrack, TheDataSessionsAreListedWithTheirRootFolders)
{
    InsertThreeSessions();
    struct Case {
        const char* name;
        int asked;
        int pick;        // row picked by the user, -1 for none
        bool uncheckLast;
        int expected;
    } cases[] = {
        {"the last, as asked", kLast, -1, false, kLast},
        {"session 1 chosen", kLast, 0, true, 1},
        {"session 1 asked for", 1, -1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t_.OnModal<TFormSelectTrack>([&](TFormSelectTrack& f) {
            EXPECT_EQ(Rows(f.ListViewTrackList), (std::vector<std::string>{"Session 1", "Session 2"}))
                << "the session of noise has no volume descriptor";
            EXPECT_EQ(f.CheckBoxLastTrack->Checked(), c.asked == kLast);
            EXPECT_TRUE(f.CheckBoxLastTrack->isVisibleTo(&f));
            if (c.asked == kLast) {
                // Session 2's root, by its Joliet names.
                EXPECT_EQ(Rows(f.ListViewTrackItem), (std::vector<std::string>{"Two-files"}));
                ASSERT_EQ(f.ListViewTrackItem->Items().Count(), 1);
                // Its tree: 90000 + 29 bytes, 88 KB.
                EXPECT_EQ(f.ListViewTrackItem->Items()[0]->SubItems()[0], "88#155");
                EXPECT_EQ(f.ListViewTrackItem->Items()[0]->ImageIndex(), 2);
                EXPECT_EQ(f.PanelFileSystem->Caption(), "#514");
                // Every column shows its cell whole, all of them inside the list.
                vcl::TListView* list = f.ListViewTrackItem;
                int right = 0;
                for (int i = 0; i < list->Columns().Count(); ++i) {
                    const std::string cell = i == 0 ? list->Items()[0]->Caption() : list->Items()[0]->SubItems()[i - 1];
                    EXPECT_GE(list->Columns()[i]->Width(), list->fontMetrics().horizontalAdvance(vcl::ToQ(cell)) + 8) << cell;
                    right += list->Columns()[i]->Width();
                }
                EXPECT_LE(right, list->CurrentView()->viewport()->width());
                if (std::string(c.name) == "the last, as asked") {
                    EXPECT_TRUE(t_.Grab(&f, GrabPath("FormSelectTrack")));
                }
            }
            if (c.uncheckLast) {
                f.CheckBoxLastTrack->Click();
                EXPECT_TRUE(f.ListViewTrackList->Enabled());
            }
            if (c.pick >= 0) f.ListViewTrackList->ClickItem(f.ListViewTrackList->Items()[c.pick]);
            if (c.expected == 1) {
                EXPECT_EQ(f.ListViewTrackList->Selected(), f.ListViewTrackList->Items()[0]);
                EXPECT_EQ(Rows(f.ListViewTrackItem), (std::vector<std::string>{"one-files"}));
                ASSERT_EQ(f.ListViewTrackItem->Items().Count(), 1);
                // Session 1's tree: 150000 + 29 bytes, 147 KB.
                EXPECT_EQ(f.ListViewTrackItem->Items()[0]->SubItems()[0], "147#155");
            }
            EXPECT_TRUE(f.ButtonOk->Enabled());
            f.ButtonOk->Click();
        });
        TFormSelectTrack chooser;
        EXPECT_EQ(chooser.Execute(c.asked, true), c.expected);
    }
}

// A session another writer made with a Joliet tree lists its root by the long names.
TEST_F(SelectTrack, AnotherWritersSessionIsListedByItsJolietNames)
{
    InsertBlank("other");
    Record(halverd::test::MakeXorrisoJolietImage(HostOf("C:\\Temp"), "other",
                                                 {{"Größenänderung Übersicht/Fußgängerüberweg.txt", "x"}}, "OTHER"),
           Recorded::ClosedSession);
    t_.OnModal<TFormSelectTrack>([&](TFormSelectTrack& f) {
        EXPECT_EQ(Rows(f.ListViewTrackItem), (std::vector<std::string>{"Größenänderung Übersicht"}));
        f.ButtonOk->Click();
    });
    TFormSelectTrack chooser;
    EXPECT_EQ(chooser.Execute(kLast, true), kLast);
}

TEST_F(SelectTrack, InsideTheRepairWizardTheLastSessionIsNoChoice)
{
    InsertThreeSessions();
    // The wizard stands on the form stack, as it does while it runs.
    vcl::TForm wizard;
    FormRepair = &wizard;
    TheFormStack->Push(&wizard);
    t_.OnModal<TFormSelectTrack>([&](TFormSelectTrack& f) {
        EXPECT_FALSE(f.CheckBoxLastTrack->Enabled());
        EXPECT_FALSE(f.CheckBoxNoSelect->isVisibleTo(&f));
        f.ListViewTrackList->ClickItem(f.ListViewTrackList->Items()[1]);
        f.ButtonOk->Click();
    });
    EXPECT_EQ(TFormSelectTrack().Execute(0, true), 2);
    TheFormStack->Pop(&wizard);
    FormRepair = nullptr;

    // Cancel is -1, and a blank disc has nothing to choose.
    t_.OnModal<TFormSelectTrack>([](TFormSelectTrack& f) { f.ButtonCancel->Click(); });
    EXPECT_EQ(TFormSelectTrack().Execute(kLast, true), -1);
    InsertBlank("blank");
    t_.AnswerBox(vcl::IDOK);
    EXPECT_EQ(TFormSelectTrack().Execute(kLast, true), 0);
    ASSERT_FALSE(t_.Boxes().empty());
    EXPECT_EQ(t_.Boxes().back().text, "#175");
}

TEST_F(SelectTrack, TheReadTrackDialogTakesTheChosenTrack)
{
    InsertThreeSessions();
    t_.OnModal<TFormReadTrack>([&](TFormReadTrack& f) {
        EXPECT_EQ(f.ComboBoxTrack->ItemIndex(), 0);
        t_.OnModal<TFormSelectTrack>([&](TFormSelectTrack& chooser) {
            // Every track is listed, the one without a file system too.
            EXPECT_EQ(Rows(chooser.ListViewTrackList),
                      (std::vector<std::string>{"Track 1", "Track 2", "Track 3"}));
            EXPECT_FALSE(chooser.CheckBoxLastTrack->isVisibleTo(&chooser));
            EXPECT_EQ(chooser.ListViewTrackList->Selected(), chooser.ListViewTrackList->Items()[0]);
            chooser.ListViewTrackList->ClickItem(chooser.ListViewTrackList->Items()[1]);
            chooser.ButtonOk->Click();
        });
        f.ButtonTrackNumberClick(nullptr);
        EXPECT_EQ(f.SelectedTrack(), 2);
        EXPECT_EQ(f.LabelStartBlock->Caption(), "Block " + std::to_string(recorder_->GetTrackStart(2)));
        f.ButtonCancel->Click();
    });
    TFormReadTrack form;
    EXPECT_FALSE(form.Execute());
}

TEST_F(SelectTrack, TheDataProjectImportsTheChosenSession)
{
    InsertThreeSessions();
    DiscAccepted = true;
    AppendTo = kLast;
    t_.OnModal<TFormSelectTrack>([](TFormSelectTrack& f) {
        EXPECT_TRUE(f.CheckBoxNoSelect->isVisibleTo(&f)) << "opened from the main window";
        EXPECT_TRUE(f.CheckBoxLastTrack->Checked());
        EXPECT_FALSE(f.ListViewTrackList->Enabled());
        f.CheckBoxLastTrack->Click();
        f.ListViewTrackList->ClickItem(f.ListViewTrackList->Items()[0]);
        f.ButtonOk->Click();
    });
    main_->MenuImportTrackClick(main_->MenuImportTrack);
    EXPECT_EQ(AppendTo, 1);
    EXPECT_TRUE(ProjectModified);
    EXPECT_STREQ(VolumeName, "ONE");
    EXPECT_NE(UnitData->IsInSession("one-files"), nullptr);

    // "New disc" appends to nothing.
    t_.OnModal<TFormSelectTrack>([](TFormSelectTrack& f) {
        f.CheckBoxNoSelect->Click();
        EXPECT_FALSE(f.ListViewTrackList->Enabled());
        EXPECT_TRUE(f.ButtonOk->Enabled());
        f.ButtonOk->Click();
    });
    main_->MenuImportTrackClick(main_->MenuImportTrack);
    EXPECT_EQ(AppendTo, 0);
}

} // namespace
