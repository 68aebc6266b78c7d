#pragma once
// An owned critical section (re-entrant for the owning thread) and its scope guard.
#include <atomic>
#include <mutex>

class KEY {
public:
    KEY() = default;
    KEY(const KEY&) = delete;             // the section itself is never copied
    KEY& operator=(const KEY&) { return *this; }
    virtual ~KEY() = default;
    bool Enter() { section_.lock(); return true; }
    bool Leave() { section_.unlock(); return true; }
    std::recursive_mutex& Section() { return section_; }

private:
    std::recursive_mutex section_;
};

class AUTOKEY {
public:
    explicit AUTOKEY(std::recursive_mutex& section) : section_(section) { section_.lock(); }
    explicit AUTOKEY(KEY& key) : AUTOKEY(key.Section()) {}
    AUTOKEY(const AUTOKEY&) = delete;
    AUTOKEY& operator=(const AUTOKEY&) = delete;
    ~AUTOKEY()
    {
        while (count_.load() > 0) {
            --count_;
            section_.unlock();
        }
    }
    void Enter() { section_.lock(); ++count_; }

private:
    std::recursive_mutex& section_;
    std::atomic<int> count_{1};
};
