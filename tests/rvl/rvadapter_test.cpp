// The adapters' addresses: by position, and the first that is not the dial-up adapter.
#include "platform/netbios.h"
#include "rvl/rvnet.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class Adapters : public ::testing::Test {
protected:
    // Installs a fixed adapter list; the lambda holds its own copy, so the list outlives this
    // call.
    void Use(std::vector<platform::MacAddress> adapters)
    {
        platform::SetNetworkAdapterSource([adapters] { return adapters; });
    }
    // Clears the source, or the addresses set by one test would carry over into the next.
    void TearDown() override { platform::SetNetworkAdapterSource(nullptr); }
};

TEST_F(Adapters, TheFirstAddressThatIsNotTheDialUpAdaptersIsTheComputers)
{
    // The first four bytes mark the dial-up adapter: below, another ending, 01 02, is skipped as
    // well. Index -1 asks for the first other address.
    Use({{0x44, 0x45, 0x53, 0x54, 0x00, 0x00}, {0x02, 0xFC, 0x0A, 0x1B, 0xC2, 0xFF}});
    EXPECT_EQ(RVNetAdapterCount(), 2);
    EXPECT_STREQ(RVMacAddress(0).CStr(), "44-45-53-54-00-00");
    EXPECT_STREQ(RVMacAddress(1).CStr(), "02-FC-0A-1B-C2-FF");
    EXPECT_STREQ(RVMacAddress(-1).CStr(), "02-FC-0A-1B-C2-FF");
    EXPECT_STREQ(RVMacAddress(2).CStr(), "");
    EXPECT_STREQ(RVMacAddress(-2).CStr(), "");

    Use({{0x44, 0x45, 0x53, 0x54, 0x01, 0x02}});
    EXPECT_STREQ(RVMacAddress(-1).CStr(), "");
    Use({});
    EXPECT_EQ(RVNetAdapterCount(), 0);
    EXPECT_STREQ(RVMacAddress(-1).CStr(), "");
}

TEST_F(Adapters, TheSystemsAdaptersHaveAddressesOfSixBytes)
{
    // Six bytes of two digits and five hyphens make 17.
    for (int i = 0; i < RVNetAdapterCount(); ++i)
        EXPECT_EQ(std::strlen(RVMacAddress(i).CStr()), 17u) << i;
}

} // namespace
