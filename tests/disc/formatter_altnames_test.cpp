// Renamed files and folders below the root items take their alternate names in every
// tree but the DOS-named primary tree of a Joliet image.
#include "disc/ditem.h"
#include "disc/fixedtext.h"
#include "formatter_fixture.h"

using namespace formatter_test;

namespace {

class FormatterAltNames : public FormatterTest {
public:
    // The formatter receives a pointer to this list, so it has to outlive the run; as a fixture
    // member it does.
    ALTNAMES names;
    // Renames one file and one folder, found by their full Windows source paths. plain.txt has no
    // entry and must keep its name, and inner.txt shows that files below a renamed folder move
    // with it. The first argument of Set stays null in both calls.
    void Project()
    {
        Put("DOCS/long report.txt", Pattern(3000, 4));
        Put("DOCS/Sub Folder/inner.txt", Pattern(700, 5));
        Put("DOCS/plain.txt", "p");
        Item("DOCS");
        names.Set(nullptr, Win(src + "/DOCS/long report.txt").c_str(), "Summary 2024.txt");
        names.Set(nullptr, Win(src + "/DOCS/Sub Folder").c_str(), "Renamed");
    }
    // Joliet off makes xorriso read the primary tree. It prints paths in single quotes, which is
    // why the expected names carry them, and the set makes the order of the listing irrelevant.
    std::set<std::string> Tree(const std::string& image, bool joliet)
    {
        return Lines(Shell("xorriso -joliet " + std::string(joliet ? "on" : "off") + " -indev " + Quote(image) +
                           " -find /"));
    }
};

} // namespace

TEST_F(FormatterAltNames, JolietTreeTakesThemAndPrimaryKeepsShortNames)
{
    Project();
    TThreadCdfsFormatter f;
    f.AltNames = &names;
    const std::string image = out + "/alt.iso";
    ASSERT_EQ(Make(f, FS_JOLIET, image), CDFS_DONE) << f.Message;
    EXPECT_EQ(Tree(image, true), (std::set<std::string>{"'/'", "'/DOCS'", "'/DOCS/Summary 2024.txt'",
                                                        "'/DOCS/Renamed'", "'/DOCS/Renamed/inner.txt'",
                                                        "'/DOCS/plain.txt'"}));
    const std::string primary = Shell("isoinfo -l -i " + Quote(image));
    EXPECT_EQ(primary.find("Summary"), std::string::npos) << primary;
    EXPECT_EQ(primary.find("Renamed"), std::string::npos) << primary;
    // Finding a name that must be there shows that the two absences above do not come from an
    // empty listing.
    EXPECT_NE(primary.find("PLAIN.TXT"), std::string::npos) << primary;
    // The renamed entries still carry their own bytes.
    const std::string got = Shell("xorriso -joliet on -indev " + Quote(image) +
                                  " -osirrox on -extract '/DOCS/Summary 2024.txt' " + Quote(out + "/x.txt") +
                                  " -extract /DOCS/Renamed/inner.txt " + Quote(out + "/y.txt"));
    EXPECT_TRUE(ReadFile(out + "/x.txt") == Pattern(3000, 4));
    EXPECT_TRUE(ReadFile(out + "/y.txt") == Pattern(700, 5));
}

TEST_F(FormatterAltNames, RomeoTreeTakesThemInPathTableAndRecords)
{
    Project();
    TThreadCdfsFormatter f;
    f.AltNames = &names;
    const std::string image = out + "/alt-romeo.iso";
    ASSERT_EQ(Make(f, FS_ROMEO, image), CDFS_DONE) << f.Message;
    // Romeo keeps long names in the primary tree itself, so the renamed entries are looked for
    // with Joliet off.
    EXPECT_EQ(Tree(image, false), (std::set<std::string>{"'/'", "'/DOCS'", "'/DOCS/Summary 2024.txt'",
                                                         "'/DOCS/Renamed'", "'/DOCS/Renamed/inner.txt'",
                                                         "'/DOCS/plain.txt'"}));
    // The path table names the folder as its parent's record does.
    const std::string data = ReadFile(image);
    // The primary descriptor is in block 16. Its byte 140 gives the block of the little-endian
    // path table and byte 132 the table's size in bytes, so the search covers the table and
    // nothing behind it.
    const std::uint32_t tableBlock = Le32At(data, 16 * 2048 + 140);
    const std::string table = data.substr(tableBlock * 2048ull, Le32At(data, 16 * 2048 + 132));
    EXPECT_NE(table.find("Renamed"), std::string::npos);
    EXPECT_EQ(table.find("Sub Folder"), std::string::npos);
}

TEST_F(FormatterAltNames, WithoutTheListTheFoundNamesStay)
{
    Project();
    // Project has filled the list, but AltNames is not set, so the renames must have no effect.
    TThreadCdfsFormatter f;
    const std::string image = out + "/noalt.iso";
    ASSERT_EQ(Make(f, FS_JOLIET, image), CDFS_DONE) << f.Message;
    EXPECT_EQ(Tree(image, true), (std::set<std::string>{"'/'", "'/DOCS'", "'/DOCS/long report.txt'",
                                                        "'/DOCS/Sub Folder'", "'/DOCS/Sub Folder/inner.txt'",
                                                        "'/DOCS/plain.txt'"}));
}
