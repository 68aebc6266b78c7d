#pragma once
// Blank discs made as the programs make them, for the disc record and list tests.
#include "virtual/Vdcls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace disctest {

// A blank disc of the given capacity made in a host folder; the disc folder's path.
inline std::string MakeBlankDisc(const std::string& parent, const std::string& name, std::int32_t blocks = 0)
{
    RVQuarn disc;
    EXPECT_TRUE(disc.Create(parent, name, blocks)) << std::hex << disc.LastError();
    return parent + "/" + name;
}

} // namespace disctest
