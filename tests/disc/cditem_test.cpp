/*
 * Checks how directory records are converted to other name formats, how image entries are ordered
 * and linked, and how volume descriptors are filled. The record tests join raw ISO 9660 records in
 * one buffer, give it to an item, convert it and parse the result again, so names and length bytes
 * must agree for the next record to be found. The entry tests sort the list before linking
 * parents, because a parent is kept as an index into the list. The descriptor tests look at fixed
 * byte offsets of a 2048-byte sector.
 */
#include "disc/cditem.h"
#include "disc/disckind.h"
#include "disc/isodir.h"
#include "platform/clock.h"
#include "tests/disc/iso_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace disctest;

namespace {

// Records are laid end to end without padding between them, so the order of the list is the order
// in which the parsed records are numbered.
CDITEM WithRecords(const std::vector<Bytes>& records)
{
    Bytes all;
    for (const Bytes& r : records)
        Put(all, all.size(), r);
    CDITEM item(FS_ISO9660);
    item.SetRecords(all.data(), static_cast<int>(all.size()));
    return item;
}

// rootLength is how many leading characters of the source path are left out of the image path. For
// "C:\src" it is 6, so "C:\src\A" is "\A" in the image.
CDITEM* AddEntry(CDITEMS& items, const char* source, int rootLength)
{
    CDITEM* e = items.AddItem();
    std::strcpy(e->SourcePath, source);
    e->RootLength = rootLength;
    return e;
}

} // namespace

TEST(FormatterEntry, JolietRecordsCarryUcs2NamesWithoutVersions)
{
    // The one-byte names 0 and 1 stand for the folder itself and its parent. They are built with a
    // count because a literal "\0" would convert to an empty string.
    CDITEM item = WithRecords({Record(20, 2048, true, std::string(1, '\0')), Record(20, 2048, true, std::string(1, '\1')),
                               Record(30, 10, false, "README.TXT;1"), Record(31, 10, false, "README.;1")});
    ASSERT_TRUE(item.ConvertToJoliet());
    CDDIRS dirs(FS_JOLIET);
    ASSERT_TRUE(dirs.Parse(item.Records.get(), item.RecordsSize));
    ASSERT_EQ(dirs.Count(), 4);
    const std::uint8_t* readme = dirs.Record(2);
    EXPECT_EQ(readme[32], 20);
    // Ten characters take 20 bytes; 33 fixed bytes plus 20 is 53, padded to the even length 54.
    EXPECT_EQ(readme[0], 54);
    // Joliet stores the high byte first, so each Latin letter follows a zero. The explicit length
    // keeps the comparison from ending at the first one.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(readme + 33), 4), std::string("\0R\0E", 4));
    EXPECT_STREQ(dirs.Name(2), "README.TXT");
    EXPECT_STREQ(dirs.Name(3), "README");
    EXPECT_EQ(IsoRecordExtent(dirs.Record(3)), 31u);
    // The last name loses its version and its bare dot: README takes 12 bytes, 33 + 12 = 45,
    // padded to 46.
    EXPECT_EQ(item.RecordsSize, 34 + 34 + 54 + 46);
}

// Long names are cut to what one directory record holds, never to a record whose
// length byte wrapped.
TEST(FormatterEntry, JolietNamesAreCutToWhatARecordHolds)
{
    // 110 characters give 34 + 220 = 254, the longest even record a length byte can hold; 111
    // would need 256.
    for (std::size_t length : {110u, 111u, 128u, 200u}) {
        SCOPED_TRACE(length);
        CDITEM item = WithRecords({Record(30, 10, false, std::string(length, 'N')), Record(31, 10, false, "B.TXT;1")});
        ASSERT_TRUE(item.ConvertToJoliet());
        CDDIRS dirs(FS_JOLIET);
        ASSERT_TRUE(dirs.Parse(item.Records.get(), item.RecordsSize));
        ASSERT_EQ(dirs.Count(), 2);
        EXPECT_EQ(dirs.Record(0)[32], 2 * std::min<std::size_t>(length, 110));
        EXPECT_EQ(dirs.Record(0)[0], 34 + 2 * std::min<std::size_t>(length, 110));
        // The second record is found only if the first one's length byte is right.
        EXPECT_STREQ(dirs.Name(1), "B.TXT");
    }
}

TEST(FormatterEntry, VersionsAreStrippedFromLongerNamesOnly)
{
    CDITEM item = WithRecords({Record(30, 1, false, "A"), Record(31, 1, false, "AB"), Record(32, 1, false, "X.TXT;1"),
                               Record(33, 1, false, "NOEXT.;1")});
    const int size = item.RecordsSize;
    ASSERT_TRUE(item.StripVersions());
    // Names are shortened within their records, so the name length at byte 32 changes while the
    // total size stays.
    EXPECT_EQ(item.RecordsSize, size);
    CDDIRS dirs(FS_ROMEO);
    ASSERT_TRUE(dirs.Parse(item.Records.get(), item.RecordsSize));
    EXPECT_EQ(dirs.Record(0)[32], 1);
    EXPECT_EQ(dirs.Record(1)[32], 2);
    EXPECT_EQ(dirs.Record(2)[32], 5);
    // NOEXT.;1 loses the dot along with the version, leaving five characters.
    EXPECT_EQ(dirs.Record(3)[32], 5);
}

TEST(FormatterEntry, DamagedRecordsAreNotConverted)
{
    Bytes broken = Record(30, 1, false, "A.TXT;1");
    // A name of 250 bytes would run far past the end of a record built for seven.
    broken[32] = 250;
    CDITEM item = WithRecords({broken});
    EXPECT_FALSE(item.ConvertToJoliet());
    EXPECT_FALSE(item.StripVersions());
}

TEST(FormatterEntries, DepthOrderAndParents)
{
    CDITEMS items(FS_JOLIET);
    AddEntry(items, "C:\\src\\A\\B", 6);
    AddEntry(items, "C:\\src\\a", 6);
    AddEntry(items, "C:\\src\\A", 6);
    AddEntry(items, "D:\\src\\A", 6);
    AddEntry(items, "C:\\src\\", 6);
    // Depth counts the root as 1, so "\A\B" has depth 3.
    EXPECT_EQ(items.Item(0)->Depth(), 3);
    EXPECT_EQ(items.Item(4)->Depth(), 1);
    // Entries of equal depth keep their order: "a" stays ahead of "A", which decides the parent
    // below.
    items.SortByDepth();
    EXPECT_STREQ(items.Item(0)->ImagePath(), "\\");
    EXPECT_STREQ(items.Item(1)->SourcePath, "C:\\src\\a");
    EXPECT_STREQ(items.Item(4)->SourcePath, "C:\\src\\A\\B");
    items.LinkParents();
    // Folder names match without regard to case, so A\B finds "a" first.
    EXPECT_EQ(items.Item(4)->Parent, 1);   // the first entry of that path in list order
    EXPECT_EQ(items.Item(1)->Parent, 0);
    EXPECT_EQ(items.Item(3)->Parent, 0);   // another drive: no parent found, kept
    EXPECT_EQ(items.Item(3)->NameKind, FS_JOLIET);
    CDITEM copy(*items.Item(4));
    EXPECT_EQ(items.AddItemCopy(copy)->Index, 5);
}

TEST(VolumeDescriptor, TemplateFields)
{
    platform::ScopedManualClock clock;   // both templates in the same second
    std::uint8_t primary[2048], joliet[2048];
    // The filler shows that unused bytes, such as byte 72, are cleared and not left as they were.
    std::memset(primary, 0xAA, sizeof primary);
    ASSERT_TRUE(BuildVolumeDescriptor(primary, FS_ISO9660, "A VOLUME NAME OF FORTY CHARACTERS LONG!!", -36));
    ASSERT_TRUE(BuildVolumeDescriptor(joliet, FS_JOLIET, "A VOLUME NAME OF FORTY CHARACTERS LONG!!", -36));
    EXPECT_EQ(primary[0], 1);
    EXPECT_EQ(joliet[0], 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(primary + 1), 5), "CD001");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(primary + 40), 32), "A VOLUME NAME OF FORTY CHARACTER");
    EXPECT_EQ(joliet[40], 0);
    EXPECT_EQ(joliet[41], 'A');
    // Character 16 ends at 40 + 2 * 15 + 1 = 71.
    EXPECT_EQ(joliet[71], 'F');   // the sixteenth character
    EXPECT_EQ(primary[72], 0);
    EXPECT_EQ(primary[128] | (primary[129] << 8), 2048);
    EXPECT_EQ(primary[120], 1);
    EXPECT_EQ(primary[124], 1);
    // The offset is stored with its sign turned, -36 becoming 36. It is in the root record's date,
    // 156 + 24 = 180, and in the creation date, 813 + 16 = 829.
    EXPECT_EQ(primary[180], 36);
    EXPECT_EQ(primary[829], 36);
    const std::string created(reinterpret_cast<char*>(primary + 813), 16);
    const std::string expires(reinterpret_cast<char*>(primary + 847), 16);
    EXPECT_EQ(std::stoi(expires.substr(0, 4)), std::stoi(created.substr(0, 4)) + 10);
    EXPECT_EQ(created.substr(14), "00");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(primary + 864), 16), created);
    // Four dates of 17 bytes follow each other from byte 813, 68 bytes in all.
    EXPECT_EQ(std::memcmp(primary + 813, joliet + 813, 68), 0);

    // A Joliet name holds sixteen characters however many bytes the code page needs.
    std::uint8_t japanese[2048];
    ASSERT_TRUE(BuildVolumeDescriptor(japanese, FS_JOLIET, "日本語のボリューム名です", 0));
    // Twelve characters are filled up with four spaces to reach sixteen.
    const std::u16string wide = u"日本語のボリューム名です    ";
    for (std::size_t k = 0; k < 16; ++k)
        EXPECT_EQ(japanese[40 + 2 * k] << 8 | japanese[41 + 2 * k], int(wide[k])) << k;

    std::uint8_t blank[2048];
    BuildVolumeDescriptor(blank, FS_ROMEO, nullptr, 0);
    // A null name gives a field of spaces.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(blank + 40), 32), std::string(32, ' '));
}
