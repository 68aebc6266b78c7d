/*
 * Runs a background thread that registers this computer's address with a name server and repeats
 * the check every kCycleSeconds. Each cycle asks for the address with GET and sends SET only when
 * the answer is empty, missing or differs from the one last registered. A new address goes to
 * lastRegistered_ and to the process-wide own address that my-server lookups compare with. The
 * thread uses the object's own socket, so Stop must join it before another thread may use that
 * socket, as the destructor does.
 */
#include "pellix/client/nameservice.h"

#include "pellix/client/message.h"
#include "pellix/client/myserver.h"
#include "platform/clock.h"

#include <chrono>

namespace {

bool Holds(const STRING& text, const char* part) { return text.find(part) != std::string::npos; }

} // namespace

PELLIXNSC::~PELLIXNSC()
{
    Stop();
    // The thread has ended, so the socket is this thread's for the withdrawal.
    const STRING host = HostInUse();
    // Once the thread has ended, the host is either the one that last gave a valid greeting or
    // empty, because ConnectNameServer clears it when it fails. With no such host there is nothing
    // to withdraw.
    if (!host.IsEmpty()) {
        STRING name;
        std::uint16_t port = 0;
        pellix::SplitHostPort(host.c_str(), pellix::kNameServicePort, name, port);
        STRING greeting;
        if (RVSocket::Connect(name.c_str(), port) &&
            pellix::ReceiveMessage(*this, greeting, 260) == pellix::Received::Text && Holds(greeting, "READY") &&
            Putf("SET %s %s STOP", domain_.c_str(), password_.c_str())) {
            STRING ignored;
            pellix::ReceiveMessage(*this, ignored, 260);
        }
        Disconnect();
    }
}

bool PELLIXNSC::Start(const char* domain, const char* password)
{
    if (domain && *domain && password && *password && !running_.load()) {
        // A thread that has finished is still joinable, and assigning over a joinable std::thread
        // would terminate the program.
        if (thread_.joinable())
            thread_.join();
        {
            std::lock_guard g(lock_);
            domain_ = domain;
            password_ = password;
            // An empty value matches no answer, so the first cycle for the new name goes on to
            // SET.
            lastRegistered_.clear();
        }
        stop_.store(false);
        // Set before the thread exists, so that the false the thread stores at its end cannot be
        // overwritten.
        running_.store(true);
        thread_ = std::thread([this] { RefreshThread(); });
        WaitForStop(500);
    }
    return running_.load();
}

bool PELLIXNSC::Stop()
{
    {
        // The flag is atomic, yet it is set under lock_: otherwise the notification could fall
        // between a waiter's test of the flag and its sleep, and the waiter would sleep out its
        // time.
        std::lock_guard g(lock_);
        stop_.store(true);
    }
    wake_.notify_all();
    // A cycle blocked on the name server ends with its connection.
    Abort();
    if (thread_.joinable())
        thread_.join();
    return true;
}

STRING PELLIXNSC::HostInUse() const
{
    std::lock_guard g(lock_);
    return hostInUse_;
}

STRING PELLIXNSC::LastRegistered() const
{
    std::lock_guard g(lock_);
    return lastRegistered_;
}

bool PELLIXNSC::WaitForStop(int ms)
{
    std::unique_lock g(lock_);
    return wake_.wait_for(g, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
}

bool PELLIXNSC::ConnectNameServer()
{
    for (const STRING& server : pellix::NameServiceSettings().Hosts) {
        if (stop_.load())
            break;
        {
            std::lock_guard g(lock_);
            hostInUse_ = server;
        }
        STRING host;
        std::uint16_t port = 0;
        pellix::SplitHostPort(server.c_str(), pellix::kNameServicePort, host, port);
        STRING greeting;
        if (RVSocket::Connect(host.c_str(), port) &&
            pellix::ReceiveMessage(*this, greeting, 1024) == pellix::Received::Text &&
            Holds(greeting, "PELLIXNS") && Holds(greeting, "READY"))
            return true;
        Disconnect();
    }
    std::lock_guard g(lock_);
    hostInUse_.clear();
    return false;
}

void PELLIXNSC::RefreshThread()
{
    std::int64_t lastCycle = 0;
    while (!stop_.load()) {
        // With lastCycle at 0 the first cycle runs at once when the clock reads 300 or more. After
        // that the loop wakes every half second at most, or at once on a stop.
        if (platform::WallClockSeconds() - lastCycle < kCycleSeconds) {
            WaitForStop(500);
            continue;
        }
        // The time is taken before the cycle, so a failed cycle also waits for the next turn, and
        // one that lasts 40 seconds leaves 260 to wait.
        lastCycle = platform::WallClockSeconds();
        Cycle();
    }
    running_.store(false);
}

void PELLIXNSC::Cycle()
{
    if (!ConnectNameServer())
        return;
    STRING answer;
    bool got = Put("GET") && pellix::ReceiveMessage(*this, answer, 2048) == pellix::Received::Text;
    Disconnect();
    if (got && !answer.IsEmpty() && answer == LastRegistered())
        return;
    if (stop_.load() || !ConnectNameServer())
        return;
    STRING domain, password;
    {
        // Copied so that lock_ is free during the network calls below; Stop needs it to set the
        // flag.
        std::lock_guard g(lock_);
        domain = domain_;
        password = password_;
    }
    answer.clear();
    if (Putf("SET %s %s", domain.c_str(), password.c_str()) &&
        pellix::ReceiveMessage(*this, answer, 2048) == pellix::Received::Text) {
        answer = Trim(answer);
        // Only an address is kept; a refusal or anything else leaves the old one.
        if (pellix::IsDottedAddress(answer.c_str())) {
            pellix::SetOwnPublicAddress(answer.c_str());
            std::lock_guard g(lock_);
            lastRegistered_ = answer;
        }
    }
    Disconnect();
}
