#pragma once
// A virtual disc folder made as a user makes one from an image: a few files put into
// an ISO image by xorriso, and the suite's disc tool turning the image into a disc.
#include "support/run_capture.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace halverd::test {

// The disc "scratch/discs/name" (host path); its image stays as "scratch/name.iso".
inline std::string MakeImageDisc(const std::string& scratch, const std::string& name, const std::string& vdisc)
{
    const std::string src = scratch + "/" + name + " files";
    std::filesystem::create_directories(src + "/sub");
    WriteFile(src + "/readme.txt", "a file on a virtual disc\n");
    WriteFile(src + "/sub/note.txt", "a note\n");
    const std::string iso = scratch + "/" + name + ".iso";
    const std::string disc = scratch + "/discs/" + name;
    std::filesystem::create_directories(scratch + "/discs");
    int code = -1;
    std::string out = RunCapture("xorriso -as mkisofs -quiet -J -R -V " + Quote(name) + " -o " + Quote(iso) + " " +
                                     Quote(src) + " 2>&1",
                                 &code);
    EXPECT_EQ(code, 0) << out;
    out = RunCapture(vdisc + " image " + Quote(disc) + " " + Quote(iso) + " 2>&1", &code);
    EXPECT_EQ(code, 0) << out;
    return disc;
}

} // namespace halverd::test
