// The catalogue's upkeep with real folders and shares: discs and linked folders added
// by path with their icons, withdrawal and restoring, duplicates and tidying by the
// owner, and the dead times of folders other computers can no longer reach.
#include "mediainfo/mediainfo.h"
#include "catalogue_fixture.h"

#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/shares.h"
#include "rvl/rvini.h"
#include "support/sim_network.h"
#include "support/test_roots.h"
#include "virtual/Vdcls.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

using halverd::test::ReadFile;
using halverd::test::SimNetwork;
using halverd::test::TestRoots;
using halverd::test::WriteFile;
using namespace catalogue_test;

namespace {

// Each test lays out PC1's shares on disk below a simulated network, drives the catalogue classes,
// and then reads the catalogue's ini file and the icon files back by itself, so memory and disk
// are checked apart. The fixture writes a catalogue owned by PC1 before each test. The value
// returned by net_.Become makes the process act as another computer while it lives, and a second
// RVMediaInfo loaded then shows what that computer gets from the file. Stale and dead cases come
// from writing old times, not from waiting.
std::time_t Now() { return static_cast<std::time_t>(platform::WallClockSeconds()); }

// A failed conversion is reported with its path but does not stop the test: gtest's ASSERT macros
// need a function returning void, so a helper that returns a value has to use EXPECT.
std::string Host(const std::string& win)
{
    std::string host;
    EXPECT_TRUE(platform::WinToHostPath(win, host)) << win;
    return host;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The length test must come first. For a text of 1 character and an ending of 4, the unsigned
    // 1 - 4 would wrap to a huge position and compare would throw.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// PC1 shares DISCS and its media information folder MEDIA; the folders lie below the
// network root, where the other computers reach them.
class UpkeepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both shares must exist before the catalogue is written, since its path is built from the
        // path that Share returns.
        discs_ = Share("DISCS");
        media_ = Share("MEDIA");
        catalogue_ = media_ + "\\" + MEDIAINFO_CATALOGUE;
        ASSERT_TRUE(WriteFile(Host(catalogue_), "[CONFIG]\r\nOwner=PC1\r\nName=Shared\r\n"));
    }
    // The local (Windows) form of PC1's new share.
    std::string Share(const std::string& name)
    {
        // The folder is made inside PC1's part of the network root, so one directory answers both
        // to the local path returned here and to \\PC1\name.
        const std::string host = net_.net() + "/PC1/" + name;
        std::filesystem::create_directories(host);
        platform::ShareEntry share;
        share.name = name;
        share.path = WinForm(host);
        EXPECT_EQ(platform::NetShareAdd(share), 0u);
        return share.path;
    }
    // A blank disc with an icon file of its own.
    std::string MakeDisc(const std::string& parent, const std::string& name)
    {
        RVQuarn disc;
        EXPECT_TRUE(disc.Create(Host(parent), name, 0)) << std::hex << disc.LastError();
        // The icon's text carries the disc's name, so a published copy can be traced to its
        // source.
        EXPECT_TRUE(WriteFile(Host(parent + "\\" + name) + "/DISCINFO.ICO", "ICON OF " + name));
        return parent + "\\" + name;
    }
    // Opens the ini file anew for each call, so the answer comes from disk and not from a
    // catalogue object's memory. An absent key reads as an empty text, which the tests use to show
    // that an entry has gone.
    std::string Value(const std::string& section, const char* key)
    {
        char value[512] = {};
        RVIniCtrl(catalogue_).GetStr(section.c_str(), key, value, sizeof value);
        return value;
    }
    bool IconExists(const std::string& id) { return std::filesystem::exists(Host(media_) + "/" + id + MEDIAINFO_ICON); }

    // Keep roots_ above net_: members are built in the order of declaration, and net_ is
    // constructed from roots_.
    TestRoots roots_{"PC1"};
    SimNetwork net_{roots_, {"PC1", "PC2", "PC3"}};
    // The network form of the folder that media_ names locally. Tests open the catalogue by this
    // one and check its files by the other.
    const std::string folder_ = "\\\\PC1\\MEDIA";
    std::string discs_, media_, catalogue_;
};

} // namespace

TEST_F(UpkeepTest, ADiscAddedByPathIsPublishedWithItsIconOnce)
{
    MakeDisc(discs_, "Alpha");
    RVMediaInfo catalogue;
    ASSERT_TRUE(catalogue.SetPath(folder_));
    RVMediaItem* item = catalogue.AddPath(discs_ + "\\Alpha");
    ASSERT_NE(item, nullptr) << std::hex << catalogue.LastError();
    EXPECT_EQ(item->Id, "Alpha@PC1");
    // The disc was added by its local path, but the entry carries the network form, the one that
    // other computers can open.
    EXPECT_EQ(item->Folder, "\\\\PC1\\DISCS\\Alpha");
    EXPECT_TRUE(item->IsDisc());
    EXPECT_EQ(Value("Alpha@PC1", "Path"), "\\\\PC1\\DISCS\\Alpha");
    EXPECT_EQ(Value("Alpha@PC1", "Type"), "BlankCd");
    EXPECT_EQ(ReadFile(Host(media_) + "/Alpha@PC1.ICO"), "ICON OF Alpha");

    // Refusals, each with its own code.
    const std::string unshared = WinForm(roots_.scratch());
    // Beta is a real disc, but no share covers the scratch folder, so there is no network path to
    // publish.
    MakeDisc(unshared, "Beta");
    std::filesystem::create_directories(Host(discs_ + "\\Plain"));
    const struct {
        std::string path;
        int error;
    } refused[] = {
        {"\\\\PC1\\DISCS\\Alpha", MEDIAINFO_LISTED},
        {unshared + "\\Beta", MEDIAINFO_NO_NETWORK_FORM},
        {discs_ + "\\Plain", MEDIAINFO_NOT_A_FOLDER},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(catalogue.AddPath(c.path), nullptr) << c.path;
        EXPECT_EQ(catalogue.LastError(), c.error) << c.path;
    }
    // The three refusals must leave the list as it was, with Alpha alone in it.
    EXPECT_EQ(catalogue.Count(), 1);

    // Another computer sees the entry, its stamp and its icon file.
    auto as = net_.Become("PC2");
    RVMediaInfo reader;
    ASSERT_TRUE(reader.Load(folder_));
    RVMediaItem* seen = reader.FindById("Alpha@PC1");
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->DeadTime, 0);
    EXPECT_NE(seen->Stamp, 0);
    EXPECT_TRUE(EndsWith(seen->HeaderPath, "DISCINFO.QMR") || EndsWith(seen->HeaderPath, "DISCINFO.QMS"));
    EXPECT_TRUE(EndsWith(seen->Icon.File, "Alpha@PC1.ICO")) << seen->Icon.File;
}

TEST_F(UpkeepTest, ADiscRecordIsPublishedByItsNetworkFormAndFoundAgain)
{
    RVQuarn disc(Host(MakeDisc(discs_, "Gamma")));
    ASSERT_FALSE(disc.DiscName().empty());
    // A limit set on the disc record has to reach the catalogue, where it is read back below as
    // AccessLimit.
    disc.SetAccessLimit(1);
    RVMediaInfo catalogue;
    ASSERT_TRUE(catalogue.SetPath(folder_));
    RVMediaItem* item = catalogue.AddDisc(disc);
    ASSERT_NE(item, nullptr) << std::hex << catalogue.LastError();
    EXPECT_EQ(item->Folder, "\\\\PC1\\DISCS\\Gamma");
    EXPECT_EQ(Value("Gamma@PC1", "Path"), "\\\\PC1\\DISCS\\Gamma");
    EXPECT_EQ(Value("Gamma@PC1", "AccessLimit"), "1");
    EXPECT_EQ(catalogue.AddDisc(disc), nullptr);
    EXPECT_EQ(catalogue.LastError(), MEDIAINFO_LISTED);

    // The disc record leads back to the very item that AddDisc returned, not to a second one for
    // the same folder.
    EXPECT_EQ(catalogue.FindDisc(disc), item);
    ASSERT_TRUE(catalogue.AcquireDisc(disc));
    EXPECT_EQ(Value("Gamma@PC1", "AccessCount"), "1");
    ASSERT_TRUE(catalogue.ReleaseDisc(disc));
    EXPECT_EQ(Value("Gamma@PC1", "AccessCount"), "0");
    // An entry dropped from memory while in use gives its use back.
    RVMediaInfo other;
    ASSERT_TRUE(other.Load(folder_));
    RVMediaItem* copy = other.FindDisc(disc);
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->Acquire());
    EXPECT_EQ(Value("Gamma@PC1", "AccessCount"), "1");
    // Remove works on this object's list. The count on disk falls from 1 to 0, while the key
    // itself is still there: had the section gone, Value would give an empty text instead of "0".
    ASSERT_TRUE(other.Remove(copy));
    EXPECT_EQ(other.Count(), 0);
    EXPECT_EQ(Value("Gamma@PC1", "AccessCount"), "0");
    ASSERT_TRUE(catalogue.WithdrawDisc(disc));
    EXPECT_EQ(catalogue.FindDisc(disc), nullptr);
    // Once withdrawn, the disc can no longer be acquired, and the error tells this apart from a
    // disc in use.
    EXPECT_FALSE(catalogue.AcquireDisc(disc));
    EXPECT_EQ(catalogue.LastError(), MEDIAINFO_NOT_PUBLISHED);
}

TEST_F(UpkeepTest, AWithdrawnEntryCanBeRestoredUnlessAnotherComputerUsesIt)
{
    MakeDisc(discs_, "Alpha");
    RVMediaInfo catalogue;
    ASSERT_TRUE(catalogue.SetPath(folder_));
    RVMediaItem* item = catalogue.AddPath(discs_ + "\\Alpha");
    ASSERT_NE(item, nullptr);

    // Withdrawn with a mark, it stays in memory for an undo.
    ASSERT_TRUE(catalogue.WithdrawItem(item, 1));
    EXPECT_TRUE(item->IsWithdrawn());
    // The item pointer stays valid although nothing is published any more; Restore below depends
    // on that.
    EXPECT_EQ(catalogue.CountPublished(), 0);
    EXPECT_EQ(Value("Alpha@PC1", "Path"), "");
    EXPECT_FALSE(IconExists("Alpha@PC1"));
    ASSERT_TRUE(item->Restore());
    EXPECT_EQ(Value("Alpha@PC1", "Path"), "\\\\PC1\\DISCS\\Alpha");
    EXPECT_TRUE(IconExists("Alpha@PC1"));

    // Adding the path of a withdrawn entry restores it.
    ASSERT_TRUE(catalogue.WithdrawItem(item, 1));
    // The same pointer comes back, so the marked entry is revived and no second one is made beside
    // it.
    EXPECT_EQ(catalogue.AddPath(discs_ + "\\Alpha"), item);
    EXPECT_FALSE(item->IsWithdrawn());
    EXPECT_EQ(Value("Alpha@PC1", "Path"), "\\\\PC1\\DISCS\\Alpha");

    // PC2 uses it: the entry stays.
    RVIniCtrl ini(catalogue_);
    // Writes by hand the traces of a use by PC2: a current time under its own key and a count of
    // one.
    ini.WriteTime("Alpha@PC1", "ComputerPC2", Now());
    ini.WriteString("Alpha@PC1", "AccessCount", "1");
    EXPECT_FALSE(catalogue.WithdrawItem(item, 0));
    EXPECT_EQ(catalogue.LastError(), MEDIAINFO_IN_USE);
    // A refused withdrawal must leave both the file's entry and the item in memory untouched.
    EXPECT_EQ(Value("Alpha@PC1", "Path"), "\\\\PC1\\DISCS\\Alpha");
    EXPECT_EQ(catalogue.Count(), 1);
}

TEST_F(UpkeepTest, ALinkedFolderIsFollowedWhileItsCatalogueIsThere)
{
    const std::string next = Share("NEIGHBOURS");
    const std::string nextCatalogue = Host(next) + "/" + MEDIAINFO_CATALOGUE;
    ASSERT_TRUE(WriteFile(nextCatalogue, "[CONFIG]\r\nOwner=PC1\r\nName=Next door\r\n"));
    RVMediaInfo catalogue;
    ASSERT_TRUE(catalogue.SetPath(folder_));
    RVMediaItem* link = catalogue.AddPath(next);
    ASSERT_NE(link, nullptr) << std::hex << catalogue.LastError();
    // The id is made from the Name and Owner in the linked folder's own catalogue, so it reads
    // "Next door@PC1" although the share is called NEIGHBOURS.
    EXPECT_EQ(link->Id, "Next door@PC1");
    EXPECT_EQ(Value("Next door@PC1", "Type"), MEDIAINFO_LINK_TYPE);
    EXPECT_EQ(Value("Next door@PC1", "Version"), "0");
    EXPECT_EQ(Value("Next door@PC1", "Path"), "\\\\PC1\\NEIGHBOURS");

    auto as = net_.Become("PC2");
    RVMediaInfo reader;
    ASSERT_TRUE(reader.Load(folder_));
    RVMediaItem* seen = reader.FindById("Next door@PC1");
    ASSERT_NE(seen, nullptr);
    EXPECT_TRUE(seen->IsMediaInfoLink());
    EXPECT_FALSE(seen->IsDisc());
    EXPECT_EQ(seen->Icon.Resource, MEDIAINFO_LINK_ICON);
    ASSERT_TRUE(reader.Refresh(true));
    EXPECT_EQ(seen->DeadTime, 0);
    EXPECT_NE(seen->Stamp, 0);

    // The catalogue file is deleted but its shared folder stays, so a link counts as dead for want
    // of the catalogue alone.
    std::filesystem::remove(nextCatalogue);
    // Check succeeds even when it finds the link dead; the finding is in DeadTime, which goes back
    // to 0 once the file is there again.
    ASSERT_TRUE(seen->Check(true));
    EXPECT_NE(seen->DeadTime, 0);
    ASSERT_TRUE(WriteFile(nextCatalogue, "[CONFIG]\r\nOwner=PC1\r\nName=Next door\r\n"));
    ASSERT_TRUE(seen->Check(true));
    EXPECT_EQ(seen->DeadTime, 0);
}

TEST_F(UpkeepTest, TheOwnerDropsDuplicatesStrayIconsAndCountsOfVanishedUses)
{
    const std::time_t now = Now();
    {
        RVIniCtrl ini(catalogue_);
        for (const char* id : {"A@PC1", "B@PC1"}) {
            // Two ids share one path. Loading keeps A and clears B from the file before Save is
            // called.
            ini.WriteString(id, "Path", "\\\\PC1\\DISCS\\Same");
            ini.WriteString(id, "Owner", "PC1");
            ini.WriteString(id, "Type", "DataCd");
            ini.WriteTime(id, "Stamp", now);
        }
        ini.WriteTime("A@PC1", "ComputerPC2", now - 60);
        // PC3's mark is a minute older than StampSeconds and so has expired, while PC2's is only a
        // minute old. The false count of 5 therefore becomes 1 on saving, and PC3's key is
        // removed.
        ini.WriteTime("A@PC1", "ComputerPC3", now - RVMediaInfo::StampSeconds - 60);
        ini.WriteString("A@PC1", "AccessCount", "5");
    }
    for (const char* icon : {"A@PC1.ICO", "B@PC1.ICO", "NOBODY@PC9.ICO"})
        ASSERT_TRUE(WriteFile(Host(media_) + "/" + icon, "icon"));

    RVMediaInfo catalogue;
    ASSERT_TRUE(catalogue.Load(folder_));
    EXPECT_EQ(catalogue.Count(), 1);
    EXPECT_NE(catalogue.FindById("A@PC1"), nullptr);
    EXPECT_EQ(Value("B@PC1", "Path"), "");
    ASSERT_TRUE(catalogue.Save());
    EXPECT_TRUE(IconExists("A@PC1"));
    EXPECT_FALSE(IconExists("B@PC1"));
    EXPECT_FALSE(IconExists("NOBODY@PC9"));
    EXPECT_EQ(Value("A@PC1", "AccessCount"), "1");
    EXPECT_EQ(Value("A@PC1", "ComputerPC3"), "");
}

// PC2 reads PC1's folder; PC9 is not on the network.
TEST_F(UpkeepTest, FoldersOutOfReachAreMarkedDeadAndTheirComputersRemembered)
{
    const std::time_t now = Now();
    // Only LIVE gets a folder. PC3 can thus be reached although OLD, on the same share, has none.
    std::filesystem::create_directories(net_.net() + "/PC3/DISCS/LIVE");
    {
        RVIniCtrl ini(catalogue_);
        const struct {
            const char* id;
            const char* path;
            const char* type;
            std::time_t dead;
        } entries[] = {
            {"GONE@PC9", "\\\\PC9\\DISCS\\GONE", "DataCd", 0},
            {"LIVE@PC3", "\\\\PC3\\DISCS\\LIVE", "DataCd", 0},
            {"OLD@PC3", "\\\\PC3\\DISCS\\OLD", "DataCd", now - RVMediaInfo::DeadDropSeconds - 60},
            {"ODD@PC3", "\\\\PC3\\DISCS\\LIVE", "Floppy", 0},
        };
        for (const auto& e : entries) {
            ini.WriteString(e.id, "Path", e.path);
            ini.WriteString(e.id, "Version", "28");
            ini.WriteString(e.id, "Type", e.type);
            ini.WriteTime(e.id, "Stamp", now);
            ini.WriteTime(e.id, "DeadTime", e.dead);
        }
    }
    ASSERT_TRUE(WriteFile(Host(media_) + "/OLD@PC3.ICO", "icon"));

    auto as = net_.Become("PC2");
    const std::string file = folder_ + "\\" + MEDIAINFO_CATALOGUE;
    RVMediaInfo catalogue;
    ASSERT_TRUE(catalogue.Load(folder_));
    EXPECT_FALSE(catalogue.IsOwnFolder());
    RVMediaItem* gone = catalogue.FindById("GONE@PC9");
    ASSERT_NE(gone, nullptr);
    // The time is set during Load, after now was taken, so it can be equal or later but not
    // earlier.
    EXPECT_GE(gone->DeadTime, now);
    // The dead time is also written to the shared file, even though PC2 does not own the folder.
    EXPECT_GE(RVIniCtrl(file).ReadTime("GONE@PC9", "DeadTime"), now);
    EXPECT_TRUE(catalogue.IsUnreachable("\\\\PC9\\ANY"));
    ASSERT_NE(catalogue.FindById("LIVE@PC3"), nullptr);
    EXPECT_EQ(catalogue.FindById("LIVE@PC3")->DeadTime, 0);
    // A computer is remembered as unreachable for itself, not for a missing folder: PC3 lacks OLD
    // but still counts as reachable.
    EXPECT_FALSE(catalogue.IsUnreachable("\\\\PC3\\DISCS"));
    // Dead a week and more: gone from this view, and its icon with it.
    EXPECT_EQ(catalogue.FindById("OLD@PC3"), nullptr);
    EXPECT_FALSE(IconExists("OLD@PC3"));
    // A kind nobody knows is dead from the start.
    EXPECT_EQ(RVIniCtrl(file).ReadTime("ODD@PC3", "DeadTime"), 1);
    // ODD's folder exists, so its unknown type alone condemns it. A dead time of 1 is far older
    // than the drop limit, and the entry leaves the view at once.
    EXPECT_EQ(catalogue.FindById("ODD@PC3"), nullptr);

    // PC9 comes back, but a computer found unreachable is not asked again for a while.
    std::filesystem::create_directories(net_.net() + "/PC9/DISCS/NEW");
    {
        RVIniCtrl ini(file);
        ini.WriteString("NEW@PC9", "Path", "\\\\PC9\\DISCS\\NEW");
        ini.WriteString("NEW@PC9", "Version", "28");
        ini.WriteString("NEW@PC9", "Type", "DataCd");
        ini.WriteTime("NEW@PC9", "Stamp", now);
    }
    // The same object must load again, because it holds the memory of PC9. NEW is marked dead
    // although its folder now exists.
    ASSERT_TRUE(catalogue.Load());
    ASSERT_NE(catalogue.FindById("NEW@PC9"), nullptr);
    EXPECT_NE(catalogue.FindById("NEW@PC9")->DeadTime, 0);
    // The bare computer name is enough to forget PC9, and questions about its shares are then
    // answered afresh.
    catalogue.RemoveUnreachable("\\\\PC9");
    EXPECT_FALSE(catalogue.IsUnreachable("\\\\PC9\\DISCS"));
}
