/*
 * Writes and reads one registry value, sealing the password on the way in and telling sealed from
 * older plain values by a prefix.
 */
#include "pellix/savedpassword.h"

#include "platform/protect.h"
#include "rvl/rvregistry.h"

namespace pellix {

namespace {

// Sealed values begin so; the password alphabet has no "$".
const char kSealed[] = "$sealed$";

} // namespace

bool SavePassword(RVRegistry& key, const char* name, const STRING& encoded)
{
    if (encoded.IsEmpty())
        return key.WriteString(name, "");
    std::string sealed;
    // On failure nothing is written, so the previous value stays.
    if (!platform::ProtectText(encoded, sealed))
        return false;
    return key.WriteString(name, (kSealed + sealed).c_str());
}

STRING LoadPassword(RVRegistry& key, const char* name)
{
    std::string stored;
    if (!key.ReadString(name, stored))
        return {};
    if (stored.rfind(kSealed, 0) != 0)
        return stored;
    std::string encoded;
    // sizeof counts the closing zero; minus one skips exactly the eight prefix characters.
    if (!platform::UnprotectText(stored.substr(sizeof kSealed - 1), encoded))
        return {};
    return encoded;
}

} // namespace pellix
