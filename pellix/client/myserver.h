#pragma once
// My-server host names: the name service's domain and hosts, the process-wide cache of
// looked-up addresses and this computer's own public address.
#include "pellix/server/pstring.h"

#include <cstdint>
#include <vector>

namespace pellix {

inline constexpr std::uint16_t kNameServicePort = 21568;

// The deployment's name service: two hosts (each "host" or "host:port"), tried in
// order, and the domain of my-server names. Read from the machine's settings key
// (values NameServer1, NameServer2, NameServiceDomain); empty when not configured.
struct NameService {
    std::vector<STRING> Hosts;
    STRING Domain;
};
NameService NameServiceSettings();

// A host text cut into host and port; the port of an empty or non-numeric port part is 0.
void SplitHostPort(const char* text, std::uint16_t defaultPort, STRING& host, std::uint16_t& port);

// A dotted IPv4 address "a.b.c.d", every part 0 to 255, and nothing else.
bool IsDottedAddress(const char* text);

// The address the name service last gave this computer's registration; empty until then.
STRING OwnPublicAddress();
void SetOwnPublicAddress(const char* address);

// The cached address of a my-server name; empty when none is known.
STRING CachedMyServer(const char* name);
void SetCachedMyServer(const char* name, const char* address);
void ClearMyServerCache();

} // namespace pellix

// A name of the form label, ".", "ms" and one digit, ".", the name service's domain.
bool IsMyServerHost(const char* name);
// The address of a my-server name, asked of the name service once and then cached;
// empty when no name server gave one.
STRING LookupMyServer(const char* name);
