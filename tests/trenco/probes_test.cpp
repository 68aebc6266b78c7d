// Which images the window takes for CloneCD or FCD images, and the disc name a
// CloneCD image's first volume descriptor proposes.
#include "trenco_fixture.h"

#include "trenco/probes.h"

using namespace trencotest;

namespace {

TEST_F(TrencoTest, ACloneCdImageIsKnownByItsControlFilesFirstLine)
{
    const struct {
        const char* control;
        bool clone;
    } cases[] = {
        {"[CloneCD]\r\nVersion=3\r\n", true},   // as the imaging program writes it
        {"[CloneCD]\nVersion=3\n", true},
        {"[CloneCD]\n", true},
        {"[CloneCD]", false},
        {"[CloneCD] \r\n", false},
        {"[Clone]\r\n", false},
        {"\r\n[CloneCD]\r\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteFile(work / "x.ccd", c.control));
        EXPECT_EQ(IsCloneCdImage(Win("x.img")), c.clone) << c.control;
    }
    ASSERT_TRUE(WriteFile(work / "x.ccd", "[CloneCD]\r\n"));
    EXPECT_TRUE(IsCloneCdImage(Win("X.IMG")));   // names are found ignoring case
    EXPECT_FALSE(IsCloneCdImage(Win("y.img")));
    // A folder stands for the "image.img" in it.
    ASSERT_TRUE(WriteFile(work / "folder/image.ccd", "[CloneCD]\r\n"));
    EXPECT_TRUE(IsCloneCdImage(Win("folder")));
}

TEST_F(TrencoTest, AnFcdImageCarriesItsMarkAtByte140)
{
    std::string marked(300, 'x');
    marked.replace(140, 9, std::string("FCD V1.0\0", 9));
    std::string shifted(300, 'x');
    shifted.replace(141, 9, std::string("FCD V1.0\0", 9));
    const struct {
        const char* name;
        std::string bytes;
        bool fcd;
    } cases[] = {
        {"a.fcd", marked, true},
        {"b.FCD", marked, true},
        {"c.fcd", shifted, false},
        {"d.img", marked, false},
        {"e.fcd", marked.substr(0, 145), false},
        {"f.fcd", "", false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteFile(work / c.name, c.bytes));
        EXPECT_EQ(IsFcdImage(Win(c.name)), c.fcd) << c.name;
    }
    EXPECT_FALSE(IsFcdImage(Win("missing.fcd")));
}

// Raw sectors 0 to 16 with a primary volume descriptor at offset at of sector 16.
std::string ImageWithVolume(std::size_t at, const std::string& volumeId)
{
    std::string image(17 * 2352, '\0');
    const std::string descriptor = VolumeDescriptor(volumeId);
    image.replace(16 * 2352 + at, descriptor.size(), descriptor);
    return image;
}

TEST_F(TrencoTest, TheVolumeIdentifierProposesAFolderName)
{
    const struct {
        std::size_t at;
        std::string volumeId;
        std::string name;
    } cases[] = {
        {16, "CLONE_LIVE", "CLONE_LIVE"},           // mode 1
        {24, "FORM_ONE", "FORM_ONE"},               // mode 2 form 1, after its sub-header
        {16, "  SPACED  OUT ", "SPACED  OUT"},
        {16, "..\\..\\ESCAPE", "....ESCAPE"},       // never a way out of the folder
        {16, "A/B:C*D?E\"F<G>H|I", "ABCDEFGHI"},
        {16, "DOTS...", "DOTS"},
        {16, "..", ""},
        {16, std::string("\x01\x1F\xE8\x80", 4) + "X", "X"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteFile(work / "v.img", ImageWithVolume(c.at, c.volumeId)));
        EXPECT_EQ(ProposedDiscName(Win("v.img")), c.name) << c.volumeId;
    }
    ASSERT_TRUE(WriteFile(work / "v.img", std::string(17 * 2352, '\0')));
    EXPECT_EQ(ProposedDiscName(Win("v.img")), "");
    ASSERT_TRUE(WriteFile(work / "v.img", ImageWithVolume(16, "SHORT").substr(0, 16 * 2352 + 100)));
    EXPECT_EQ(ProposedDiscName(Win("v.img")), "");
}

} // namespace
