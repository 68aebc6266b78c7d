#pragma once
// A scratch file and a wave file that data and audio items take as their sources.
#include "support/test_roots.h"
#include "wave_data.h"

#include <gtest/gtest.h>

#include <string>

namespace disc_test {

class ItemFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(halverd::test::WriteFile(file, "text")); }
    // A wave file of one block of silence; its host path.
    std::string WaveFile()
    {
        const std::string path = roots.scratch() + "/song.wav";
        EXPECT_TRUE(halverd::test::WriteFile(path, Wave(44100, 2, 2352)));
        return path;
    }

    halverd::test::TestRoots roots;
    std::string file = roots.scratch() + "/notes.txt";
};

} // namespace disc_test
