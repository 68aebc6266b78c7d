// A session added to a disc whose first session another writer made: xorriso's image
// with a Joliet tree written as the first session through the engine, the next one
// written through the data project and the write dialog against the adapter daemon's
// recorder, and the new session's Joliet tree read by xorriso.
#include "support/recorded_disc.h"
#include "writedisc_fixture.h"

#include <filesystem>

namespace {

using halverd::test::HostOf;
using halverd::test::ReadFile;
using halverd::test::Recorded;
using halverd::test::WriteDisc;

const char* const kLongName = "Ein sehr langer Dateiname für die Sitzung eins.txt";
const char* const kFolder = "Größenänderung Übersicht";
const char* const kInFolder = "Fußgängerüberweg.txt";

} // namespace

TEST_F(WriteDisc, AnotherWritersLongJolietNamesCarryIntoTheAddedSession)
{
    InsertBlank("OtherWriter");
    const std::string first = halverd::test::MakeXorrisoJolietImage(
        HostOf("C:\\Temp"), "other",
        {{kLongName, "the first session's long name\n"},
         {std::string(kFolder) + "/" + kInFolder, "in a folder with a long name\n"},
         {"lower.txt", "lower case\n"}},
        "OTHER");
    Record(first, Recorded::ClosedSession);

    Remount();
    main_->BlankDisc = recorder_->IsBlankDisc();
    ASSERT_FALSE(main_->BlankDisc);
    EXPECT_EQ(recorder_->GetFileSystemType(1), 19);
    UnitData->Clear();
    UnitData->NewDisc();
    File("Second\\two.txt", "second session\n");
    File("Third\\three.txt", "third folder\n");
    ASSERT_TRUE(Add("C:\\Src\\Second"));
    ASSERT_TRUE(Add("C:\\Src\\Third"));
    ASSERT_TRUE(Write()) << BoxTexts();

    const std::string image = ReadBack("otherwriter");
    EXPECT_EQ(recorder_->GetSessionCount(), 2);
    EXPECT_GT(lastStart_, 0);
    const std::string listing = Listing(image, true);
    for (const std::string& name : {std::string("/") + kLongName, std::string("/") + kFolder + "/" + kInFolder,
                                    std::string("/lower.txt"), std::string("/Second/two.txt"),
                                    std::string("/Third/three.txt")})
        EXPECT_NE(listing.find("'" + name + "'"), std::string::npos) << name << "\n" << listing;
    EXPECT_EQ(listing.find("EIN_SEHR"), std::string::npos) << listing;
    // The earlier files' data stay where the first session put them.
    const std::string dir = image + ".out";
    std::filesystem::remove_all(dir);
    std::string out;
    ASSERT_EQ(Shell(Xorriso(image, true) + " -osirrox on -extract / " + Quote(dir), &out), 0) << out;
    EXPECT_EQ(ReadFile(dir + "/" + kLongName), "the first session's long name\n");
    EXPECT_EQ(ReadFile(dir + "/" + kFolder + "/" + kInFolder), "in a folder with a long name\n");
    EXPECT_EQ(ReadFile(dir + "/lower.txt"), "lower case\n");
    EXPECT_EQ(ReadFile(dir + "/Second/two.txt"), "second session\n");
}
