#pragma once
// A program's side of a drive's shared block: the named memory mapped as the manager
// maps it (an attach count, three bytes, then the 1024-byte record).
#include <cstdint>
#include <string>

namespace gavlintest {

class ProgramBlock {
public:
    // Opens or makes the named block; an empty name makes private memory.
    explicit ProgramBlock(const std::string& name);
    ~ProgramBlock();
    ProgramBlock(const ProgramBlock&) = delete;
    ProgramBlock& operator=(const ProgramBlock&) = delete;

    // True while some process still has the named memory.
    static bool Exists(const std::string& name);

    std::uint8_t* Record() { return view_ + 4; }
    // A record of this mode (and folder) written into the block itself.
    std::uint8_t* Set(std::uint16_t mode, const std::string& path = "");
    std::uint16_t Status();
    std::int32_t LastRead();
    // Unmaps and closes, as a process's end does.
    void Leave();

private:
    void* mapping_ = nullptr;
    std::uint8_t* view_ = nullptr;
};

} // namespace gavlintest
