#pragma once
// Random bytes from the system's cryptographic source, for salts and keys.
#include <cstddef>

namespace platform {

// Fills the whole buffer; false when the source could not give enough.
bool GenRandom(void* buffer, std::size_t size);

} // namespace platform
