#pragma once
// Bounded receives of the client: a server's reply is a text ended by its NUL, and a
// reply that outgrows what the client asked for, or that stops coming, is refused.
#include "pellix/server/pstring.h"

class RVSocket;

namespace pellix {

enum class Received { Text, TooLong, Closed, TimedOut };

// One message of at most limit bytes, its NUL included. What came is in text in
// every case (a message cut short by the peer is in text as far as it came).
Received ReceiveMessage(RVSocket& socket, STRING& text, int limit);
// Exactly size bytes of a body (its NUL, if any, kept); false when the peer closes
// or stops sending first.
bool ReceiveBody(RVSocket& socket, std::string& body, int size);

// How long a reply may keep the client waiting once it was asked for (60 s).
int ReplyWaitMs();
void SetReplyWaitMs(int ms);

} // namespace pellix
