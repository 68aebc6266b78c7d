#pragma once
// Fresh roots for every client test, the name service's settings in the machine's
// registry, and a client user.
#include "pellix/client/client.h"
#include "pellix/client/message.h"
#include "pellix/client/myserver.h"
#include "platform/registry.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

#include <string>

namespace pellixtest {

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override { pellix::ClearMyServerCache(); }
    void TearDown() override
    {
        pellix::ClearMyServerCache();
        pellix::SetRedirectQuestion(nullptr);
        pellix::SetReplyWaitMs(60000);
    }
    // The deployment's name servers and my-server domain.
    static void ConfigureNameService(const std::string& first, const std::string& second,
                                     const std::string& domain = "names.test")
    {
        platform::HKEY key = nullptr;
        ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "Software\\KAVRIN\\Pellix",
                                           platform::KEY_ALL_ACCESS, &key), 0);
        auto put = [&](const char* name, const std::string& value) {
            platform::RegSetValueEx(key, name, platform::REG_SZ, reinterpret_cast<const platform::BYTE*>(value.c_str()),
                                    static_cast<platform::DWORD>(value.size() + 1));
        };
        put("NameServer1", first);
        put("NameServer2", second);
        put("NameServiceDomain", domain);
        platform::RegCloseKey(key);
    }
    // A user as the login page makes one: alias and encoded password, no user ID yet.
    static PELLIXU User(const std::string& alias, const std::string& password)
    {
        PELLIXU user;
        user.Alias = alias.c_str();
        user.Password = STRING(password.c_str()).ToBase64();
        return user;
    }

    halverd::test::TestRoots roots_;
};

} // namespace pellixtest
