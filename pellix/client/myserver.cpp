/*
 * Turns my-server names into addresses by asking the configured name servers, and keeps the
 * answers for the whole process. A lookup tries the cache, then each name server in order until
 * one gives a dotted address, and stores that. The computer's own public address, set from
 * outside, is compared with each answer so that the own server is reached through loopback. One
 * mutex guards the cache and the own address; it is not held during network traffic.
 */
#include "pellix/client/myserver.h"

#include "pellix/client/message.h"
#include "pellix/server/strings.h"
#include "rvl/rvnet.h"
#include "rvl/rvregistry.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace pellix {

namespace {

// The cache and the own address are shared by the window thread and the name-service
// thread.
std::mutex lock;
// The key is the name exactly as passed, so another letter case makes a separate entry.
std::map<std::string, STRING> cache;
STRING ownAddress;

const char kMachineKey[] = "\\Software\\KAVRIN\\Pellix";

bool EqualsIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// One name server's answer to "GET name": a dotted address, or empty.
STRING AskNameServer(const STRING& server, const char* name)
{
    STRING host;
    std::uint16_t port = 0;
    SplitHostPort(server.c_str(), kNameServicePort, host, port);
    RVSocket socket;
    if (host.IsEmpty() || !socket.Connect(host.c_str(), port))
        return {};
    STRING greeting;
    if (ReceiveMessage(socket, greeting, 260) != Received::Text)
        return {};
    TOKENS words(greeting.c_str(), ' ');
    // The second word of the greeting must be exactly READY; otherwise no query is sent and the
    // caller goes on to the next server.
    if (words.Count() < 2 || std::strcmp(words[1], "READY") != 0)
        return {};
    if (!socket.Putf("GET %s", name))
        return {};
    STRING answer;
    if (ReceiveMessage(socket, answer, 260) != Received::Text)
        return {};
    answer = Trim(answer);
    // Only an address is taken: whatever else a name server says is no place to connect to.
    if (!IsDottedAddress(answer.c_str()))
        return {};
    return answer;
}

} // namespace

NameService NameServiceSettings()
{
    // The settings are read from the registry on every call, so a changed value counts from the
    // next lookup.
    RVRegistry key(platform::HKEY_LOCAL_MACHINE, kMachineKey);
    NameService settings;
    for (const char* value : {"NameServer1", "NameServer2"}) {
        RVStr host = key.GetString(value);
        if (!host.IsEmpty())
            settings.Hosts.emplace_back(host.CStr());
    }
    settings.Domain = key.GetString("NameServiceDomain").CStr();
    return settings;
}

void SplitHostPort(const char* text, std::uint16_t defaultPort, STRING& host, std::uint16_t& port)
{
    host = text ? text : "";
    port = defaultPort;
    std::size_t colon = host.find(':');
    if (colon == std::string::npos)
        return;
    // The port is parsed before the resize below cuts it off, since both work on host: "ns1:700"
    // gives port 700 and then host "ns1".
    port = static_cast<std::uint16_t>(std::atol(host.c_str() + colon + 1));
    host.resize(colon);
}

bool IsDottedAddress(const char* text)
{
    if (!text)
        return false;
    int parts = 0;
    const char* p = text;
    for (;;) {
        int digits = 0;
        int value = 0;
        // Reading up to four digits lets "1234" fail the digits > 3 test below, and keeps value at
        // 9999 or less however long the input is.
        while (std::isdigit(static_cast<unsigned char>(*p)) && digits < 4) {
            value = value * 10 + (*p++ - '0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        ++parts;
        if (*p == '\0')
            return parts == 4;
        // A dot must be followed by another part, so "1.2.3." fails on the next pass with no
        // digits, and "1.2.3.4.5" fails here because four parts are already counted.
        if (*p++ != '.' || parts == 4)
            return false;
    }
}

STRING OwnPublicAddress()
{
    std::lock_guard g(lock);
    return ownAddress;
}

void SetOwnPublicAddress(const char* address)
{
    std::lock_guard g(lock);
    ownAddress = address ? address : "";
}

STRING CachedMyServer(const char* name)
{
    std::lock_guard g(lock);
    auto it = cache.find(name ? name : "");
    return it == cache.end() ? STRING() : it->second;
}

void SetCachedMyServer(const char* name, const char* address)
{
    std::lock_guard g(lock);
    cache[name ? name : ""] = address ? address : "";
}

void ClearMyServerCache()
{
    std::lock_guard g(lock);
    cache.clear();
    // Forgetting the own address too means later lookups are not turned into loopback until a
    // registration sets it again.
    ownAddress.clear();
}

} // namespace pellix

bool IsMyServerHost(const char* name)
{
    if (!name)
        return false;
    const std::string text = name;
    std::size_t first = text.find('.');
    if (first == std::string::npos)
        return false;
    std::size_t second = text.find('.', first + 1);
    if (second == std::string::npos)
        return false;
    // With the domain "names.test", "box.ms3.names.test" is cut at its first two dots into the
    // middle "ms3" and the rest "names.test".
    const std::string middle = text.substr(first + 1, second - first - 1);
    const std::string domain = pellix::NameServiceSettings().Domain;
    // With no domain configured, no name counts as a my-server name.
    return !domain.empty() && pellix::EqualsIgnoringCase(text.substr(second + 1), domain) && middle.size() == 3 &&
           std::tolower(static_cast<unsigned char>(middle[0])) == 'm' &&
           std::tolower(static_cast<unsigned char>(middle[1])) == 's' &&
           std::isdigit(static_cast<unsigned char>(middle[2]));
}

STRING LookupMyServer(const char* name)
{
    STRING address = pellix::CachedMyServer(name);
    if (!address.IsEmpty())
        return address;
    for (const STRING& server : pellix::NameServiceSettings().Hosts) {
        address = pellix::AskNameServer(server, name);
        if (address.IsEmpty())
            continue;
        // This computer's own server is reached locally.
        if (address == pellix::OwnPublicAddress())
            address = "127.0.0.1";
        // Only an address that was found is cached, so a failed lookup is asked again next time. A
        // loopback address is cached as such and stays until the entry is replaced or the cache is
        // cleared.
        pellix::SetCachedMyServer(name, address.c_str());
        break;
    }
    return address;
}
