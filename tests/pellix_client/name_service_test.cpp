// My-server names and the name-service client against the stand-in name service.
#include "client_fixture.h"
#include "name_service_stub.h"
#include "pellix/client/nameservice.h"
#include "platform/clock.h"

#include <chrono>
#include <thread>

using namespace pellixtest;

namespace {

class NameService : public ClientTest {
protected:
    // Waits (really) until a condition holds, for at most 5 s.
    template <class F>
    static bool Eventually(F f)
    {
        // Sleeps in real time even under a manual clock, because the work waited for runs on other
        // threads. The call after the loop catches a condition that came true during the last
        // sleep.
        for (int i = 0; i < 500; ++i) {
            if (f())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return f();
    }
};

TEST_F(NameService, MyServerNamesHaveOneDigitAfterMs)
{
    // The domain is configured in mixed case and some names differ from it in case, so the match
    // must ignore case. Among the refused names, ms12 has two digits, msa has none, and
    // ms1.names.test has no label before the ms part.
    ConfigureNameService("127.0.0.1:1", "127.0.0.1:1", "Names.Test");
    const struct {
        const char* name;
        bool myServer;
    } cases[] = {
        {"home.ms1.names.test", true}, {"home.MS7.NAMES.test", true}, {"x.ms0.names.test", true},
        {"home.ms12.names.test", false}, {"home.msa.names.test", false}, {"home.ms1.other.test", false},
        {"home.ms1", false}, {"ms1.names.test", false}, {"host.example", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsMyServerHost(c.name), c.myServer) << c.name;
}

TEST_F(NameService, ALookupAsksOnceTakesOnlyAddressesAndReachesItselfLocally)
{
    NameServiceStub names;
    // Port 1 refuses, so the lookups have to move on to the second host.
    ConfigureNameService("127.0.0.1:1", names.host());
    names.Put("home.ms1.names.test", "192.0.2.10");
    // A reply that is not an address must come out as an empty string, just like a name that is
    // not found.
    names.Put("odd.ms1.names.test", "1 evil text");
    names.Put("self.ms1.names.test", "203.0.113.7");

    EXPECT_EQ(LookupMyServer("home.ms1.names.test"), "192.0.2.10");
    EXPECT_EQ(LookupMyServer("home.ms1.names.test"), "192.0.2.10");
    // Two lookups but one request: the second was answered from the cache.
    EXPECT_EQ(names.Count("GET home"), 1u);
    EXPECT_EQ(LookupMyServer("odd.ms1.names.test"), "");
    EXPECT_EQ(LookupMyServer("nobody.ms1.names.test"), "");

    // The record of self equals this address, so its lookup gives loopback instead of 203.0.113.7.
    pellix::SetOwnPublicAddress("203.0.113.7");
    EXPECT_EQ(LookupMyServer("self.ms1.names.test"), "127.0.0.1");
}

TEST_F(NameService, AFailedConnectionForgetsTheCachedAddress)
{
    NameServiceStub names;
    ConfigureNameService(names.host(), "");
    names.Put("home.ms2.names.test", "127.0.0.1");
    PELLIXP client(User("jo", "pw"));
    // Port 1 refuses: the cached address goes, so the next try asks again.
    EXPECT_FALSE(client.Connect("home.ms2.names.test:1"));
    EXPECT_EQ(pellix::CachedMyServer("home.ms2.names.test"), "");
    EXPECT_FALSE(client.Connect("home.ms2.names.test:1"));
    // One request for each Connect: had the address stayed cached, the count would be 1.
    EXPECT_EQ(names.Count("GET home"), 2u);
}

TEST_F(NameService, StartRegistersAtOnceAndAnUnchangedAddressIsNotSetAgain)
{
    // Lets the test bring on the next periodic check with Advance instead of waiting for it.
    platform::ScopedManualClock clock;
    NameServiceStub names;
    ConfigureNameService(names.host(), "");
    {
        // Lives in an inner block so that its destructor runs while the stub is still there to
        // note the final STOP.
        PELLIXNSC client;
        EXPECT_FALSE(client.Start("", "pw"));
        ASSERT_TRUE(client.Start("home.ms1.names.test", "cHc="));
        ASSERT_TRUE(Eventually([&] { return client.LastRegistered() == "203.0.113.7"; }));
        EXPECT_EQ(pellix::OwnPublicAddress(), "203.0.113.7");
        EXPECT_EQ(names.Record("home.ms1.names.test"), "203.0.113.7");

        clock->Advance(300 * 1000);
        ASSERT_TRUE(Eventually([&] { return names.Count("GET") == 2; }));
        EXPECT_TRUE(client.Stop());
        EXPECT_FALSE(client.Running());
        // Read after Stop, since a repeated SET would follow the second GET. The prefix would also
        // match a STOP request, so a count of 1 shows that Stop itself does not withdraw the name.
        EXPECT_EQ(names.Count("SET"), 1u);

        // A new start registers again even though nothing changed.
        ASSERT_TRUE(client.Start("home.ms1.names.test", "cHc="));
        ASSERT_TRUE(Eventually([&] { return names.Count("SET") == 2; }));
    }
    // The end of the client withdraws the name.
    EXPECT_EQ(names.Requests().back(), "SET home.ms1.names.test cHc= STOP");
    EXPECT_EQ(names.Record("home.ms1.names.test"), std::nullopt);
}

TEST_F(NameService, AGreetingWithoutReadyIsNoServerAndARefusalKeepsTheOldAddress)
{
    NameServiceStub deaf;
    // Without READY in the greeting the client must send nothing here, which the empty request
    // list below confirms, and go on to the second host.
    deaf.SetGreeting("PELLIXNS BUSY");
    NameServiceStub refusing;
    refusing.SetSetAnswer("ERROR PASSWORD");
    ConfigureNameService(deaf.host(), refusing.host());
    pellix::SetOwnPublicAddress("198.51.100.1");
    PELLIXNSC client;
    ASSERT_TRUE(client.Start("home.ms1.names.test", "cHc="));
    ASSERT_TRUE(Eventually([&] { return refusing.Count("SET") == 1; }));
    EXPECT_TRUE(client.Stop());
    EXPECT_EQ(deaf.Requests().size(), 0u);
    EXPECT_EQ(client.LastRegistered(), "");
    EXPECT_EQ(pellix::OwnPublicAddress(), "198.51.100.1");
    // A refused SET is still an answer from a working server, so this host stays the one in use.
    EXPECT_EQ(client.HostInUse(), refusing.host());
}

} // namespace
