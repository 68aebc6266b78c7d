#pragma once
// Sources for the builder's tests, made by outside tools (sox, xorriso), and a run of
// the builder thread as the dialog runs it.
#include "common/langtext.h"
#include "platform/fs.h"
#include "support/run_capture.h"
#include "support/test_roots.h"
#include "support/win_path.h"
#include "virtual/buildmirel.h"
#include "virtual/format/header_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace buildtest {

using halverd::test::Quote;
using halverd::test::Win;

inline int Shell(const std::string& command, std::string* out = nullptr)
{
    int code = -1;
    std::string text = halverd::test::RunCapture(command + " 2>&1", &code);
    if (out)
        *out = text;
    return code;
}

// A wave of a sine tone made by sox: rate, channels, bits and seconds as sox takes them.
inline void MakeWave(const std::string& path, int rate, double seconds, int channels = 2, int bits = 16)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string out;
    ASSERT_EQ(Shell("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b " +
                        std::to_string(bits) + " " + Quote(path) + " synth " + std::to_string(seconds) +
                        " sine 440",
                    &out),
              0)
        << out;
}

// The frames sox counts in a wave.
inline std::uint64_t SoxFrames(const std::string& path)
{
    std::string out;
    EXPECT_EQ(Shell("soxi -s " + Quote(path), &out), 0) << out;
    return std::stoull(out);
}

inline std::string RandomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// Builds a disc into folder (made here) from the host paths of items; the status.
inline int RunBuild(const std::string& folder, const std::vector<std::string>& items, std::uint8_t mode,
                    const std::string& name = "Built")
{
    std::filesystem::create_directories(folder);
    TThreadBuildMirel thread;
    thread.Folder = folder;
    thread.DiscName = thread.VolumeName = name;
    thread.Mode = mode;
    for (const std::string& item : items)
        thread.Items.AddPath(Win(item).c_str());
    thread.Resume();
    while (thread.DoneEvent.Wait(300) != platform::WaitResult::Signaled) {
    }
    thread.WaitFor();
    return thread.Status;
}

// The header file of a disc folder, read and checked.
inline DiscInfo Info(const std::string& folder)
{
    DiscInfo info;
    DiscError error;
    EXPECT_TRUE(ReadDiscInfo(folder, info, error)) << std::hex << error.Code << " " << error.File;
    return info;
}

// The test language file, which keeps the lists of extensions as the programs have them.
inline void UseTestTexts()
{
    ResetLanguage();
    ASSERT_NE(LoadLangFile(Win(halverd::test::BinaryDir() + "/lang/test.SOE").c_str()), nullptr);
}

} // namespace buildtest
