#pragma once
// Checks on what a recording left in a disc folder: every file's bytes, and the
// format of a recorded wave as soxi reads it.
#include "support/run_capture.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace halverd::test {

// Every file below a folder with its content.
inline std::map<std::string, std::string> FolderSnapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[e.path().string()] = ReadFile(e.path().string());
    return files;
}

// What soxi prints for one option of a file, without the line end.
inline std::string Soxi(const std::string& option, const std::string& file)
{
    std::string out = RunCapture("soxi " + option + " " + Quote(file) + " 2>&1");
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// A CD audio wave (44.1 kHz, stereo, 16 bits) holding this many bytes of samples.
inline void ExpectCdWave(const std::string& file, std::size_t sampleBytes)
{
    EXPECT_EQ(Soxi("-r", file), "44100") << file;
    EXPECT_EQ(Soxi("-c", file), "2") << file;
    EXPECT_EQ(Soxi("-b", file), "16") << file;
    EXPECT_EQ(Soxi("-s", file), std::to_string(sampleBytes / 4)) << file;
}

} // namespace halverd::test
