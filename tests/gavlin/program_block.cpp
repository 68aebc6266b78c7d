/*
 * Maps a block of shared memory and accesses the record in it at fixed byte offsets, low byte
 * first. Set writes a request, and Status and LastRead pick up what the drive put there; all need
 * the view, so none may follow Leave.
 */
#include "program_block.h"

#include "platform/byteorder.h"
#include "platform/kernelobj.h"
#include "virtual/format/vdrive_info.h"

#include <gtest/gtest.h>

#include <cstring>

namespace gavlintest {

namespace {

constexpr std::size_t kBlockBytes = 1028;

} // namespace

ProgramBlock::ProgramBlock(const std::string& name)
{
    platform::HANDLE mapping = platform::CreateFileMapping(kBlockBytes, name.empty() ? nullptr : name.c_str());
    EXPECT_NE(mapping, nullptr) << name;
    mapping_ = mapping;
    view_ = static_cast<std::uint8_t*>(platform::MapViewOfFile(mapping, platform::FILE_MAP_WRITE, 0, kBlockBytes));
    EXPECT_NE(view_, nullptr) << name;
}

ProgramBlock::~ProgramBlock() { Leave(); }

bool ProgramBlock::Exists(const std::string& name)
{
    // The probe's own handle is closed again, or it would itself keep the memory alive.
    platform::HANDLE mapping = platform::OpenFileMapping(platform::FILE_MAP_READ, name.c_str());
    if (!mapping)
        return false;
    platform::CloseHandle(mapping);
    return true;
}

std::uint8_t* ProgramBlock::Set(std::uint16_t mode, const std::string& path)
{
    platform::PutLe16(Record(), VDriveInfo::Size);
    platform::PutLe16(Record() + 2, VDriveInfo::CurrentVersion);
    platform::PutLe16(Record() + 4, mode);
    // Clearing first removes the tail of a longer earlier path, and copying at most PathBytes - 1
    // bytes keeps a final zero.
    std::memset(Record() + 32, 0, VDriveInfo::PathBytes);
    std::memcpy(Record() + 32, path.data(), std::min(path.size(), VDriveInfo::PathBytes - 1));
    return Record();
}

std::uint16_t ProgramBlock::Status() { return platform::GetLe16(Record() + 292); }

std::int32_t ProgramBlock::LastRead() { return platform::GetLeI32(Record() + 616); }

void ProgramBlock::Leave()
{
    if (view_)
        platform::UnmapViewOfFile(view_);
    if (mapping_)
        platform::CloseHandle(static_cast<platform::HANDLE>(mapping_));
    // Cleared so that the destructor does nothing after an explicit Leave.
    view_ = nullptr;
    mapping_ = nullptr;
}

} // namespace gavlintest
