#pragma once
// Logins verified lately. A client logs in anew with every request, so a user who comes
// back within minutes costs one keyed digest instead of a full hash of the password.
// An entry is the user ID, a digest of the presented password under a key made anew
// for each process, and the stored password it opened; a failed check is never kept.
#include "pellix/server/pstring.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class LoginCache {
public:
    static constexpr std::int64_t kLifetime = 300;   // seconds

    LoginCache();
    LoginCache(const LoginCache&) = delete;
    LoginCache& operator=(const LoginCache&) = delete;

    // Whether the password opened this very stored password within the lifetime.
    bool Holds(const STRING& name, const STRING& stored, const char* given);
    void Remember(const STRING& name, const STRING& stored, const char* given);
    // Drops every entry of a user: the password changed or the user is gone.
    void Forget(const STRING& name);
    void Clear();
    std::size_t Count();

private:
    struct Entry {
        std::string digest;
        STRING stored;
        std::int64_t expires;
    };
    bool Digest(const char* given, std::string& digest) const;
    void DropExpired(std::vector<Entry>& entries, std::int64_t now);

    std::mutex lock_;
    std::unordered_map<std::string, std::vector<Entry>> entries_;
    std::size_t count_ = 0;
    unsigned char key_[32] = {};
    bool keyed_ = false;
};
