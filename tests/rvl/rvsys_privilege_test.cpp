/*
 * Checks how a named privilege is turned on and how a library is probed for loading.
 * PlatformAnswer fakes the platform for the length of a scope, and the privilege tests build one
 * before their first call, because an unknown name is refused on NT but accepted on 9x. The
 * refusal of a real privilege runs in a child process, which gives up a capability and reports by
 * exit code; the parent starts it by name and expects 0.
 */
#include "rvl/rvsys.h"

#include "platform/fs.h"
#include "platform/privilege.h"
#include "platform/sysinfo.h"
#include "support/child_process.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

struct PlatformAnswer {
    // NT poses as 5.0 and 9x as 4.10. The caches are reset after the override is set, so that an
    // answer remembered earlier cannot hide it.
    explicit PlatformAnswer(std::uint32_t platformId)
    {
        platform::OsVersionInfo info;
        info.platformId = platformId;
        info.majorVersion = platformId == platform::VER_PLATFORM_WIN32_NT ? 5 : 4;
        info.minorVersion = platformId == platform::VER_PLATFORM_WIN32_NT ? 0 : 10;
        platform::SetVersionOverride(&info);
        RVResetSystemCaches();
    }
    ~PlatformAnswer()
    {
        platform::ClearVersionOverride();
        RVResetSystemCaches();
    }
};

// Gives up the capability in the effective set, as a process without it would run.
bool DropEffectiveCapability(int capability)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    // The sets are split into 32-bit words: CAP_SYS_MODULE is 16, so word 16 / 32 = 0 loses bit
    // 16. The permitted set is written back as read.
    data[capability / 32].effective &= ~(1u << (capability % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

HALVERD_CHILD(EnableWithoutTheCapability)
{
    PlatformAnswer nt(platform::VER_PLATFORM_WIN32_NT);
    // Codes 10 to 13 each belong to one step, so the value the parent prints tells where the child
    // stopped.
    if (!DropEffectiveCapability(CAP_SYS_MODULE))
        return 10;
    if (RVEnablePrivilege("SeLoadDriverPrivilege"))
        return 11;
    if (platform::GetLastError() != platform::ERROR_NOT_ALL_ASSIGNED)
        return 12;
    // Still held by everyone: the process may restart the computer.
    return RVEnablePrivilege("SeShutdownPrivilege") ? 0 : 13;
}

TEST(RVEnablePrivilege, GrantedOnlyWhenTheProcessHoldsIt)
{
    PlatformAnswer nt(platform::VER_PLATFORM_WIN32_NT);
    EXPECT_TRUE(RVEnablePrivilege("SeShutdownPrivilege"));
    EXPECT_TRUE(RVEnablePrivilege("seshutdownprivilege"));
    platform::Luid luid;
    ASSERT_TRUE(platform::LookupPrivilegeValue("SeShutdownPrivilege", &luid));
    EXPECT_TRUE(platform::PrivilegeEnabled(luid));

    EXPECT_FALSE(RVEnablePrivilege("SeNoSuchPrivilege"));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_NO_SUCH_PRIVILEGE);
    EXPECT_FALSE(RVEnablePrivilege(nullptr));

    // Done in a child because the dropped capability would otherwise be missing for the tests that
    // follow in this process.
    auto child = halverd::test::Child::Start("EnableWithoutTheCapability");
    EXPECT_EQ(child.Wait(), 0);
}

TEST(RVEnablePrivilege, AlwaysTrueOnThe9xPlatform)
{
    PlatformAnswer win9x(platform::VER_PLATFORM_WIN32_WINDOWS);
    EXPECT_TRUE(RVEnablePrivilege("SeNoSuchPrivilege"));
}

TEST(RVIsLibraryLoadable, LoadsRealLibrariesOnly)
{
    halverd::test::TestRoots roots;
    EXPECT_TRUE(RVIsLibraryLoadable("libc.so.6"));
    Dl_info info{};
    // The file that holds fopen supplies a real full path to convert, where the check above uses a
    // bare name.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&std::fopen), &info), 0);
    std::string winPath;
    ASSERT_TRUE(platform::HostToWinPath(info.dli_fname, winPath));
    EXPECT_TRUE(RVIsLibraryLoadable(winPath.c_str()));

    const std::string text = roots.scratch() + "/fake.dll";
    ASSERT_TRUE(halverd::test::WriteFile(text, "not a library"));
    ASSERT_TRUE(platform::HostToWinPath(text, winPath));
    EXPECT_FALSE(RVIsLibraryLoadable(winPath.c_str()));
    EXPECT_FALSE(RVIsLibraryLoadable("C:\\no\\such.dll"));
    EXPECT_FALSE(RVIsLibraryLoadable(""));
    EXPECT_FALSE(RVIsLibraryLoadable(nullptr));
}

} // namespace
