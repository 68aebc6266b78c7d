#pragma once
// The 2048-byte record that points a track at a file elsewhere: zero bytes except the
// file's full path, NUL-terminated, from byte 128 (at most 260 bytes with the NUL).
#include <cstddef>
#include <cstdint>
#include <string>

class VDAltRecord {
public:
    static constexpr std::size_t Size = 2048;
    static constexpr std::size_t PathOffset = 128;
    static constexpr std::size_t PathBytes = 260;   // with the NUL

    VDAltRecord() = default;
    // A record for a path; a path that does not fit leaves the record empty (SetPath).
    explicit VDAltRecord(const std::string& path) { SetPath(path); }

    // False, leaving the path unchanged, for a path longer than 259 bytes or holding a NUL.
    bool SetPath(const std::string& path);
    const std::string& Path() const { return path_; }

    // Reads a record of Size bytes; false for a short buffer or a path without its NUL
    // within the 260 bytes.
    bool Read(const std::uint8_t* buffer, std::size_t size);
    void Write(std::uint8_t* buffer) const;   // Size bytes

private:
    std::string path_;
};
