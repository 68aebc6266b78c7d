// The 384-byte message: its fields at their offsets and its string area's limits.
#include "mediainfo/mismessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Fills messages, turns one into bytes and back, and probes the string area, all without a
// network. Texts are stored one after another, each with a closing zero, and the sender is the
// first of them. With 16 bytes of fixed fields, a 384-byte message leaves 368 for texts and their
// zeros, and the limits tested below follow from that.
TEST(MISMessage, FieldsLieAtTheirOffsetsLittleEndian)
{
    MISMessage m;
    m.Prepare("PC1", MIS_QUERY_DISC_OWNER | MIS_REPLY, 0xAB);
    m.Flags = MIS_BROADCAST;
    m.Status = MIS_FAILED;
    m.Param[2] = 57;
    ASSERT_TRUE(m.AddString("\\\\PC1\\DISCS\\A"));
    std::uint8_t bytes[MISMessage::WireSize];
    m.ToBytes(bytes);
    const std::uint8_t head[] = {0x80, 0x01, 0x08, 0x82, 0xAB, 0x80, 0x00, 0x80, 0, 0, 57, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, head, sizeof head), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 16)), "PC1");
    // The second text starts at 20: 16 for the fixed fields, 3 for "PC1" and 1 for its zero.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 20)), "\\\\PC1\\DISCS\\A");
    MISMessage back;
    back.FromBytes(bytes);
    EXPECT_EQ(back.Command, m.Command);
    EXPECT_EQ(back.Status, MIS_FAILED);
    EXPECT_EQ(back.GetCount(), 2);
    EXPECT_TRUE(back.IsReply());
    EXPECT_TRUE(back.IsBroadcast());
}

TEST(MISMessage, TheStringAreaTakesWhatFitsAndRefusesTheRest)
{
    struct Case {
        const char* what;
        std::size_t sender, added;
        bool senderFits, addedFits;
    };
    // 367 + 1 fills the 368 bytes exactly. With a one-byte sender, 2 + 365 + 1 also makes 368, and
    // 366 is one too many.
    const Case cases[] = {
        {"a 367-byte name is the only string", 367, 0, true, false},
        {"a 368-byte name is refused", 368, 0, false, false},
        {"a text ending on the last byte fits", 1, 365, true, true},
        {"one byte longer does not", 1, 366, true, false},
    };
    for (const Case& c : cases) {
        MISMessage m;
        m.Prepare("X");
        EXPECT_EQ(m.SetSender(std::string(c.sender, 'n')), c.senderFits) << c.what;
        // Copied after the sender is set, so the comparison shows that a refused AddString writes
        // nothing.
        const MISMessage before = m;
        if (c.added) {
            EXPECT_EQ(m.AddString(std::string(c.added, 't')), c.addedFits) << c.what;
        }
        if (!c.addedFits) {
            EXPECT_EQ(m.Data, before.Data) << c.what;
        }
    }
}

TEST(MISMessage, NumbersPairsAndMissingStrings)
{
    MISMessage m;
    m.Prepare("P");
    EXPECT_EQ(m.GetString(1), "");
    ASSERT_TRUE(m.AddNumber(5));
    ASSERT_TRUE(m.AddPair("P", "\\\\A\\B"));
    EXPECT_EQ(m.GetString(1), "5l");
    EXPECT_EQ(MISNumber(m.GetString(1)), 5u);
    EXPECT_EQ(m.GetString(2), "P=\\\\A\\B");
    EXPECT_EQ(m.GetString(3), "");
    // The sender counts as a string too: "P", the number and the pair make 3.
    EXPECT_EQ(m.GetCount(), 3);
}
