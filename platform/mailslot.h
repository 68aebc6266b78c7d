#pragma once
// Mailslots: whole datagrams between the computers of the network. A receive slot
// "\\.\mailslot\name" is a UDP socket bound on this computer's address at the port of
// its name; "\\COMPUTER\mailslot\name" sends to that computer's address, and
// "\\*\mailslot\name" to every computer of the network, this one included.
//
// State and addresses:
//   - The network's computers are NetworkComputers() (platform/shares.h) and those
//     named in the optional table $HALVERD_NET/addresses, one "NAME ADDRESS" a line
//     (IPv4, for computers in network namespaces or on other hosts).
//   - A computer without a table line gets a loopback address of its own,
//     127.x.y.z, worked out from its name and the network root (or, with no
//     network, this computer's machine root), so that simulated computers on one
//     machine, and test runs beside each other, never share an address.
//   - Ports: $HALVERD_MAILSLOT_PORT (default 47740) for "\mailslot\KavrinCo\MediaInf",
//     the next for "\mailslot\Kavrin\MedaInfo\Service", other names above those by a
//     hash of the name.
// Errors as on Windows: ERROR_ALREADY_EXISTS (183) when another process holds the
// receive name on this computer, ERROR_SEM_TIMEOUT (121) when no datagram waits,
// ERROR_INSUFFICIENT_BUFFER (122) when the next one is larger than the buffer (it
// stays), ERROR_BAD_NETPATH (53) for a computer the network does not have,
// ERROR_FILE_NOT_FOUND (2) for a local slot nobody holds.
#include "platform/kernelobj.h"
#include "platform/winerror.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr DWORD MAILSLOT_NO_MESSAGE = 0xFFFFFFFFu;
inline constexpr DWORD MAILSLOT_WAIT_FOREVER = 0xFFFFFFFFu;

// CreateMailslot: the receive side of a local name ("\\.\mailslot\..."). A read
// time-out of 0 makes every read return at once. INVALID_HANDLE_VALUE on failure.
HANDLE CreateMailslot(const char* name, DWORD maxMessageSize, DWORD readTimeoutMs);
// CreateFile on a mailslot name for writing; INVALID_HANDLE_VALUE on failure.
HANDLE OpenMailslot(const char* name);

// ReadFile (platform/handle.h) on a receive handle takes one whole datagram;
// WriteFile on a send handle sends one to the target, or to every computer. The other
// way round gives ERROR_ACCESS_DENIED.
// GetMailslotInfo: nextSize is MAILSLOT_NO_MESSAGE when nothing waits; the count is 1
// while anything waits (the socket does not tell more), else 0.
bool GetMailslotInfo(HANDLE mailslot, DWORD* maxMessageSize, DWORD* nextSize, DWORD* messageCount,
                     DWORD* readTimeoutMs);

// Whether the datagram ReadFile took last came from this computer. Sends leave from
// the sending computer's own address, so the receiver can tell.
bool MailslotLastFromThisComputer(HANDLE mailslot);

// The address and port a computer's slot of that name listens on; false (53) for a
// computer the network does not have.
bool MailslotAddress(std::string_view computer, std::string_view slotName, std::string& address,
                     unsigned short& port);

// Whether the other computers of the network can reach this one: the network root
// has a folder of its name, or the address table a line. False with no network.
bool NetworkReachesThisComputer();

} // namespace platform
