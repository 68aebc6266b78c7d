// TRegistry over the real registry store: the VCL's key rules and typed values.
#include <gtest/gtest.h>

#include "platform/vcl/core/tregistry.h"
#include "support/test_roots.h"

using namespace platform;
using vcl::TRegistry;

namespace {

TEST(TRegistry, RelativeAndRootPathsAsTheVclHasThem)
{
    halverd::test::TestRoots roots;
    TRegistry reg;
    EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
    // A leading backslash starts the path at the root key; CurrentPath gives it back without that
    // backslash, and without a trailing one.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Halverd", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Halverd");
    ASSERT_TRUE(reg.OpenKey("Mirel\\", true));          // below the current key
    EXPECT_EQ(reg.CurrentPath(), "Software\\Halverd\\Mirel");
    ASSERT_TRUE(reg.WriteString("Folder", "C:\\Discs"));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Halverd", false));   // from the root again
    // The name is relative, so it is looked up below the key just opened.
    EXPECT_TRUE(reg.KeyExists("Mirel"));
    EXPECT_TRUE(reg.HasSubKeys());
    EXPECT_FALSE(reg.OpenKey("Missing", false));
    EXPECT_EQ(reg.LastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg.CurrentPath(), "Software\\Halverd");   // a failed open keeps the key
    vcl::TStringList keys;
    reg.GetKeyNames(keys);
    EXPECT_EQ(keys.ToVector(), std::vector<std::string>{"Mirel"});
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\SOFTWARE\\halverd\\mirel"));   // names ignore case
    EXPECT_EQ(reg.ReadString("folder"), "C:\\Discs");
    // The key was opened for reading, so a write gives false and sets LastError instead of
    // throwing.
    EXPECT_FALSE(reg.WriteString("Other", "x"));
    EXPECT_EQ(reg.LastError(), ERROR_ACCESS_DENIED);
}

TEST(TRegistry, TypedValuesAndTheirErrors)
{
    halverd::test::TestRoots roots;
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // No key is open yet, so a path without a leading backslash starts at the root set above.
    ASSERT_TRUE(reg.OpenKey("Software\\Halverd\\Drives", true));
    ASSERT_TRUE(reg.WriteInteger("Count", -3));
    ASSERT_TRUE(reg.WriteBool("Shared", true));
    ASSERT_TRUE(reg.WriteExpandString("Temp", "%TEMP%\\x"));
    // The zero before the last byte shows up a store that ends data at a zero: the size would not
    // be 4 and the 255 would be lost.
    const unsigned char blob[] = {1, 2, 0, 255};
    ASSERT_TRUE(reg.WriteBinaryData("Record", blob, sizeof blob));
    EXPECT_EQ(reg.ReadInteger("Count"), -3);
    EXPECT_TRUE(reg.ReadBool("Shared"));
    EXPECT_EQ(reg.GetDataType("Temp"), vcl::rdExpandString);
    EXPECT_EQ(reg.ReadString("Temp"), "%TEMP%\\x");
    EXPECT_EQ(reg.GetDataSize("Record"), 4);
    unsigned char back[8] = {};
    // The result is the number of bytes stored, not the size of the buffer.
    EXPECT_EQ(reg.ReadBinaryData("Record", back, sizeof back), 4);
    EXPECT_EQ(back[3], 255);
    EXPECT_EQ(reg.ReadBinaryData("Record", back, 2), -1);   // too small: nothing copied
    EXPECT_EQ(reg.LastError(), ERROR_MORE_DATA);
    // No conversion from the integer is made. An empty string or a 0 can also be a stored value,
    // so LastError is what tells a failed read apart.
    EXPECT_EQ(reg.ReadString("Count"), "");                  // another type
    EXPECT_EQ(reg.LastError(), ERROR_INVALID_DATA);
    EXPECT_EQ(reg.ReadInteger("Missing"), 0);
    EXPECT_EQ(reg.LastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(reg.GetDataSize("Missing"), -1);
    vcl::TStringList names;
    reg.GetValueNames(names);
    // The names come in the order of writing, not sorted: Shared stands before Record.
    EXPECT_EQ(names.ToVector(), (std::vector<std::string>{"Count", "Shared", "Temp", "Record"}));
    EXPECT_TRUE(reg.DeleteValue("Temp"));
    EXPECT_FALSE(reg.ValueExists("Temp"));
}

TEST(TRegistry, DeleteKeyTakesTheWholeTree)
{
    halverd::test::TestRoots roots;
    TRegistry reg;
    // The missing keys above C are made too, which the open of B below relies on.
    ASSERT_TRUE(reg.CreateKey("\\Software\\Halverd\\A\\B\\C"));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Halverd\\A\\B", false));
    ASSERT_TRUE(reg.WriteString("v", "1"));
    reg.CloseKey();
    // The Windows call RegDeleteKey refuses a key that has subkeys, so the tree must be taken from
    // the bottom up: C, then B with its value, then A.
    EXPECT_TRUE(reg.DeleteKey("\\Software\\Halverd\\A"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Halverd\\A"));
    EXPECT_TRUE(reg.KeyExists("\\Software\\Halverd"));
    EXPECT_FALSE(reg.DeleteKey(""));
    EXPECT_FALSE(reg.DeleteKey("\\Software\\Halverd\\A"));
}

TEST(TRegistry, ValuesReachAnotherRegistryObject)
{
    halverd::test::TestRoots roots;
    {
        // The writer is gone before the reader opens the key, so the 7 can only come from the
        // store.
        TRegistry writer;
        ASSERT_TRUE(writer.OpenKey("\\Software\\Halverd", true));
        ASSERT_TRUE(writer.WriteInteger("RunStatus", 7));
    }
    TRegistry reader(KEY_READ);
    ASSERT_TRUE(reader.OpenKey("\\Software\\Halverd", false));
    EXPECT_EQ(reader.ReadInteger("RunStatus"), 7);
}

} // namespace
