#pragma once
// Checks on what a recording left in a disc folder: every file's bytes, and the
// format of a recorded wave as soxi reads it.
#include "support/run_capture.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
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

// A folder of files and its ISO image made by the suite's formatter (the mkimage
// tool at mkimage), under scratch; the image's path.
inline std::string MakeFormatterImage(const std::string& mkimage, const std::string& scratch, const std::string& name,
                                      std::size_t bytes = 150000, int startBlock = 0, const std::string& fs = "iso")
{
    std::string src = scratch + "/" + name + "-files";
    std::filesystem::create_directories(src + "/sub");
    std::mt19937 random(7);
    std::string data(bytes, '\0');
    for (char& c : data)
        c = static_cast<char>(random());
    WriteFile(src + "/random.bin", data);
    WriteFile(src + "/sub/readme.txt", "recorded through the adapter\n");
    std::string iso = scratch + "/" + name + ".iso";
    int code = -1;
    const std::string start = startBlock ? " --start-block " + std::to_string(startBlock) : "";
    std::string out = RunCapture(mkimage + " --fs " + fs + start + " --volume " + name + " " + Quote(src) + " " +
                                     Quote(iso) + " 2>&1",
                                 &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(std::filesystem::file_size(iso) % 2048, 0u);
    return iso;
}

// Another writer's disc: an image xorriso makes with a Joliet tree (long names) of the
// files (relative path -> bytes) under scratch; the image's path.
inline std::string MakeXorrisoJolietImage(const std::string& scratch, const std::string& name,
                                          const std::map<std::string, std::string>& files, const std::string& volume)
{
    const std::string src = scratch + "/" + name + "-files", iso = scratch + "/" + name + ".iso";
    for (const auto& [rel, bytes] : files) {
        std::filesystem::create_directories(std::filesystem::path(src + "/" + rel).parent_path());
        WriteFile(src + "/" + rel, bytes);
    }
    int code = -1;
    const std::string out = RunCapture("xorriso -as mkisofs -input-charset UTF-8 -J -V " + Quote(volume) + " -o " +
                                           Quote(iso) + " " + Quote(src) + " 2>&1",
                                       &code);
    EXPECT_EQ(code, 0) << out;
    return iso;
}

// A WAV file made by sox under scratch and its samples as whole 2352-byte blocks (the
// file the writer sends); the samples' path, the wave's in wav.
inline std::string MakeSoxAudio(const std::string& scratch, const std::string& name, const std::string& synth,
                                std::string* wav = nullptr)
{
    std::string file = scratch + "/" + name + ".wav", raw = scratch + "/" + name + ".raw";
    int code = -1;
    RunCapture("sox -D -n -r 44100 -c 2 -b 16 " + Quote(file) + " synth " + synth + " 2>&1", &code);
    EXPECT_EQ(code, 0) << synth;
    RunCapture("sox " + Quote(file) + " -t raw " + Quote(raw) + " 2>&1", &code);
    EXPECT_EQ(code, 0);
    std::string samples = ReadFile(raw);
    samples.resize((samples.size() + 2351) / 2352 * 2352, '\0');
    WriteFile(raw, samples);
    if (wav)
        *wav = file;
    return raw;
}

// A recorded wave: its format by soxi, its samples against the ones sent.
inline void ExpectWave(const std::string& file, const std::string& samples)
{
    ExpectCdWave(file, samples.size());
    std::string raw = file + ".raw";
    int code = -1;
    RunCapture("sox " + Quote(file) + " -t raw " + Quote(raw) + " 2>&1", &code);
    ASSERT_EQ(code, 0) << file;
    std::string back = ReadFile(raw);
    std::filesystem::remove(raw);
    ASSERT_EQ(back.size(), samples.size()) << file;
    auto differ = std::mismatch(samples.begin(), samples.end(), back.begin());
    EXPECT_TRUE(differ.first == samples.end())
        << file << " differs from byte " << (differ.first - samples.begin()) << " of " << samples.size();
}

} // namespace halverd::test
