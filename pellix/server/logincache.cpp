/*
 * Remembers which password opened which stored password, so that a repeated login can be answered
 * from memory. Holds and Remember compute the digest before taking lock_, which works because the
 * key does not change after construction; entries_ and count_ are used under the lock. Remember
 * verifies nothing itself, so it must be called only after a full check has succeeded. count_ is
 * the sum over all users, and whatever removes entries has to lower it too.
 */
#include "pellix/server/logincache.h"

#include "platform/clock.h"
#include "platform/random.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>

namespace {

// A sweep of every user's entries once the cache holds this many.
constexpr std::size_t kSweepAt = 4096;

} // namespace

LoginCache::LoginCache()
{
    // Without a key nothing is kept, and every login is checked in full.
    keyed_ = platform::GenRandom(key_, sizeof key_);
}

bool LoginCache::Digest(const char* given, std::string& digest) const
{
    if (!keyed_ || !given)
        return false;
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key_, sizeof key_, reinterpret_cast<const unsigned char*>(given), std::strlen(given), md,
              &length))
        return false;
    digest.assign(reinterpret_cast<const char*>(md), length);
    return true;
}

// The caller holds lock_. An entry made at 1000 expires at 1300: it still counts at 1299 and is
// dropped at 1300.
void LoginCache::DropExpired(std::vector<Entry>& entries, std::int64_t now)
{
    for (std::size_t i = 0; i < entries.size();) {
        if (entries[i].expires <= now) {
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
            --count_;
        } else {
            ++i;
        }
    }
}

bool LoginCache::Holds(const STRING& name, const STRING& stored, const char* given)
{
    std::string digest;
    if (name.IsEmpty() || !Digest(given, digest))
        return false;
    std::int64_t now = platform::WallClockSeconds();
    std::lock_guard g(lock_);
    auto it = entries_.find(name);
    if (it == entries_.end())
        return false;
    DropExpired(it->second, now);
    for (const Entry& e : it->second)
        if (e.stored == stored && e.digest.size() == digest.size() &&
            CRYPTO_memcmp(e.digest.data(), digest.data(), digest.size()) == 0)
            return true;
    // A name whose entries have all expired leaves the map, so it does not gather empty lists.
    if (it->second.empty())
        entries_.erase(it);
    return false;
}

void LoginCache::Remember(const STRING& name, const STRING& stored, const char* given)
{
    std::string digest;
    if (name.IsEmpty() || !Digest(given, digest))
        return;
    std::int64_t now = platform::WallClockSeconds();
    std::lock_guard g(lock_);
    // This is a threshold, not a limit: the sweep removes expired entries only, and the new one is
    // added even if the count stays above it.
    if (count_ >= kSweepAt)
        for (auto it = entries_.begin(); it != entries_.end();) {
            DropExpired(it->second, now);
            it = it->second.empty() ? entries_.erase(it) : std::next(it);
        }
    std::vector<Entry>& entries = entries_[name];
    for (Entry& e : entries)
        if (e.digest == digest && e.stored == stored) {
            // Only Remember renews an entry. Holds leaves the time alone, so even a user who logs
            // in constantly gets a full check again after kLifetime.
            e.expires = now + kLifetime;
            return;
        }
    entries.push_back(Entry{digest, stored, now + kLifetime});
    ++count_;
}

void LoginCache::Forget(const STRING& name)
{
    std::lock_guard g(lock_);
    auto it = entries_.find(name);
    if (it == entries_.end())
        return;
    count_ -= it->second.size();
    entries_.erase(it);
}

void LoginCache::Clear()
{
    std::lock_guard g(lock_);
    entries_.clear();
    count_ = 0;
}

std::size_t LoginCache::Count()
{
    std::lock_guard g(lock_);
    return count_;
}
