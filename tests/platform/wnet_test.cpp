// Connecting to the network's computers and shares by their network names.
#include <gtest/gtest.h>

#include "platform/wnet.h"
#include "support/scoped_env.h"
#include "support/test_roots.h"

#include <filesystem>

using halverd::test::ScopedEnv;
using halverd::test::TestRoots;
using namespace platform;

// HALVERD_NET points at a folder that plays the network: a folder in it is a computer and one
// inside that a share, so net/SRV/Data becomes \\SRV\Data.
TEST(WNet, ConnectionsReachOnlyComputersAndSharesTheNetworkHas)
{
    TestRoots roots("TESTPC");
    ScopedEnv env("HALVERD_NET", roots.scratch() + "/net");
    std::filesystem::create_directories(roots.scratch() + "/net/SRV/Data");
    const struct {
        const char* remote;
        DWORD result;
    } cases[] = {
        {"\\\\SRV", ERROR_SUCCESS},
        {"\\\\SRV\\Data", ERROR_SUCCESS},
        {"\\\\srv\\DATA\\in\\a\\folder", ERROR_SUCCESS},
        {"\\\\SRV\\Other", ERROR_BAD_NET_NAME},
        {"\\\\SRV\\", ERROR_BAD_NET_NAME},
        {"\\\\NOBODY\\Data", ERROR_BAD_NETPATH},
        {"SRV\\Data", ERROR_BAD_NETPATH},
    };
    for (const auto& c : cases) {
        NetResource resource;
        resource.remoteName = c.remote;
        EXPECT_EQ(WNetAddConnection2(resource, nullptr, nullptr, 0), c.result) << c.remote;
    }
}
