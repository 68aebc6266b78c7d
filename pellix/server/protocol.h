#pragma once
// The exchange protocol's fixed words and sizes, shared by server and client.
#include "pellix/server/pstring.h"

#include <vector>

namespace pellix {

inline constexpr const char* kProtocol = "PELLIXP";
inline constexpr const char* kProtocolVersion = "0.04";
inline constexpr std::uint16_t kDefaultPort = 21572;
// Longest request, its NUL included.
inline constexpr int kMaxRequest = 8192;
// Oldest version served (0.03 as major * 256 + minor).
inline constexpr int kOldestVersion = 3;
// The newest client: the build number of a 0.03 request that names none.
inline constexpr std::int32_t kNewestClient = 2147483647;

// The largest item: its size is at most ten decimal digits, the first below 4.
inline constexpr std::uint32_t kMaxItemSize = 3999999999u;

// Blocks of body transfers.
inline constexpr int kTransferBlock = 32768;
inline constexpr int kCopyBlock = 131072;

// A line's words, split at runs of white space.
std::vector<STRING> Words(const char* line);

} // namespace pellix
