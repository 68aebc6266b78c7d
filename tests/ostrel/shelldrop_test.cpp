// Files dropped from the desktop's file manager on the main window land where they
// fall: at the row under the pointer of the list under it (the end past the rows),
// and in a project of both parts on the half the pointer is over.
#include "disc/wave_data.h"
#include "ostrel/unitaudio.h"
#include "rvl/rvshlink.h"
#include "writer_fixture.h"

#include <QAbstractItemView>
#include <QCoreApplication>

namespace {

using halverd::test::DropOnWindowAt;
using halverd::test::HostOf;
using halverd::test::WriterTest;

enum class List { Data, Audio };

struct DropCase {
    const char* name;
    std::int32_t kind;
    List list;     // the list the files are dropped on
    int row;       // the row under the pointer; -1: below the last row
    // Each list's names after the drop: the data items' disc names, the audio items'
    // wave names.
    const char* data;
    const char* audio;
};

class ShellDrop : public WriterTest, public ::testing::WithParamInterface<DropCase> {
protected:
    // A wave of one second under C:\Src; its host path.
    static std::string WaveFile(const std::string& name)
    {
        return HostOf(File(name + ".wav", disc_test::Wave(44100, 2, 44100 * 4)));
    }
    TListView* ListOf(List list) const { return list == List::Data ? main_->ListViewItems : main_->ListViewTracks; }
    // A point of the window over the row of the list, or below its last row.
    QPoint PointOver(List which, int row) const
    {
        QAbstractItemView* view = ListOf(which)->CurrentView();
        QPoint at;
        if (row >= 0) {
            at = view->visualRect(view->model()->index(row, 0)).center();
        } else {
            const int rows = view->model()->rowCount();
            const QRect last = view->visualRect(view->model()->index(rows - 1, 0));
            at = QPoint(last.center().x(), last.bottom() + last.height());
            EXPECT_LT(at.y(), view->viewport()->height()) << "the list has room below its rows";
        }
        return view->viewport()->mapTo(main_.get(), at);
    }
    static std::string Names(const std::vector<std::string>& names)
    {
        std::string all;
        for (const std::string& n : names) all += (all.empty() ? "" : ",") + n;
        return all;
    }
    std::string DataNames() const
    {
        std::vector<std::string> names;
        for (int i = 0; UnitData && i < UnitData->Items.Count(); ++i) names.push_back(UnitData->Items.Item(i)->DiscName);
        return Names(names);
    }
    std::string AudioNames() const
    {
        std::vector<std::string> names;
        for (int i = 0; UnitAudio && i < UnitAudio->Items.Count(); ++i) {
            const std::string path = UnitAudio->Items.Item(i)->Path;
            names.push_back(path.substr(path.find_last_of('\\') + 1));
        }
        return Names(names);
    }
};

// Two rows in each list of the project (five in a project of one part), then three
// waves dropped.
TEST_P(ShellDrop, DroppedFilesLandWhereTheyFall)
{
    const DropCase& c = GetParam();
    main_->SetProjectKind(c.kind);
    main_->resize(900, 800);
    main_->Show();
    const int existing = c.kind == KIND_MIXED || c.kind == KIND_EXTRA ? 2 : 5;
    const char* names = "abcde";
    for (int i = 0; i < existing; ++i) {
        const std::string name(1, names[i]);
        if (UnitData) {
            ASSERT_TRUE(Add(File(name, name)));
        }
        if (UnitAudio) {
            ASSERT_TRUE(UnitAudio->AddFileAtEnd(File(name + ".wav", disc_test::Wave(44100, 2, 44100 * 4)).c_str()));
        }
    }
    if (UnitData) UnitData->DataItem->UpdateList();
    if (UnitAudio) UnitAudio->UpdateTrackList();
    ProjectModified = false;
    QCoreApplication::processEvents();

    const std::vector<std::string> dropped = {WaveFile("x"), WaveFile("y"), WaveFile("z")};
    ASSERT_TRUE(DropOnWindowAt(main_.get(), PointOver(c.list, c.row), dropped));
    EXPECT_EQ(DataNames(), c.data);
    EXPECT_EQ(AudioNames(), c.audio);
    EXPECT_TRUE(ProjectModified);
    TListItem* selected = ListOf(c.list)->Selected();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(ListOf(c.list)->Items().Count(), existing + 3);
}

// A shortcut dropped on the track list adds the wave it points at, in either of the
// forms a shortcut is kept in; a shortcut to nothing readable is refused as before.
TEST_F(WriterTest, AShortcutDroppedOnTheTrackListAddsItsWave)
{
    main_->SetProjectKind(KIND_AUDIO);
    main_->Show();
    const std::string wave = File("song.wav", disc_test::Wave(44100, 2, 44100 * 4));
    const std::string names[] = {"song.desktop", "Song.LNK"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        RVShellLinkData link;
        link.target = wave;
        const std::string shortcut = "C:\\Src\\" + name;
        ASSERT_TRUE(RVWriteShellLinkFile(shortcut.c_str(), link));
        UnitAudio->DeleteAll();
        ASSERT_TRUE(halverd::test::DropOnWindow(main_.get(), {HostOf(shortcut)}));
        ASSERT_EQ(UnitAudio->Items.Count(), 1);
        EXPECT_STREQ(UnitAudio->Items.Item(0)->Path, wave.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Projects, ShellDrop,
    ::testing::Values(DropCase{"DataOnRow2", KIND_DATA, List::Data, 2, "a,b,x.wav,y.wav,z.wav,c,d,e", ""},
                      DropCase{"DataBelowTheRows", KIND_DATA, List::Data, -1, "a,b,c,d,e,x.wav,y.wav,z.wav", ""},
                      DropCase{"AudioOnRow2", KIND_AUDIO, List::Audio, 2, "", "a.wav,b.wav,x.wav,y.wav,z.wav,c.wav,d.wav,e.wav"},
                      DropCase{"AudioOnRow0", KIND_AUDIO, List::Audio, 0, "", "x.wav,y.wav,z.wav,a.wav,b.wav,c.wav,d.wav,e.wav"},
                      DropCase{"MixedAboveTheSplitter", KIND_MIXED, List::Data, 1, "a,x.wav,y.wav,z.wav,b", "a.wav,b.wav"},
                      DropCase{"MixedBelowTheSplitter", KIND_MIXED, List::Audio, 1, "a,b", "a.wav,x.wav,y.wav,z.wav,b.wav"},
                      DropCase{"CdExtraAboveTheSplitter", KIND_EXTRA, List::Audio, 1, "a,b", "a.wav,x.wav,y.wav,z.wav,b.wav"},
                      DropCase{"CdExtraBelowTheSplitter", KIND_EXTRA, List::Data, 1, "a,x.wav,y.wav,z.wav,b", "a.wav,b.wav"}),
    [](const ::testing::TestParamInfo<DropCase>& p) { return std::string(p.param.name); });

} // namespace
