#pragma once
// Source trees on disk, formatter runs driven as the suite's dialogs drive them, and
// the independent readers (isoinfo, xorriso, dumpet) that check the images.
#include "disc/fixedtext.h"
#include "disc/formatter/Cdfsfmt.h"
#include "disc_texts.h"
#include "platform/byteorder.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "support/run_capture.h"
#include "support/test_roots.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace formatter_test {

using halverd::test::ReadFile;
using halverd::test::WriteFile;

using disc_test::Win;

// Bytes that differ from file to file and from offset to offset.
inline std::string Pattern(std::size_t bytes, unsigned seed)
{
    std::string s(bytes, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    return s;
}

// Runs a shell command; its standard output, and its exit code in *code.
inline std::string Shell(const std::string& command, int* code = nullptr)
{
    const bool ownRedirect = command.find("2>&1") != std::string::npos;
    return halverd::test::RunCapture(ownRedirect ? command : command + " 2>/dev/null", code);
}

inline std::string LastComponentOf(const std::string& windowsPath)
{
    const auto sep = windowsPath.rfind('\\');
    return sep == std::string::npos ? windowsPath : windowsPath.substr(sep + 1);
}

using halverd::test::Quote;

// The calling protocol: parameters set, resume, wait on the done event in 300 ms
// steps, read the status.
inline int RunFormatter(TThreadCdfsFormatter& f)
{
    f.Resume();
    while (f.DoneEvent.Wait(300) != platform::WaitResult::Signaled) {
        if (TThreadCdfsFormatter::LockMessage(true)) TThreadCdfsFormatter::LockMessage(false);
    }
    f.WaitFor();
    return f.Status;
}

class FormatterTest : public ::testing::Test {
public:
    halverd::test::TestRoots roots;
    platform::ScopedManualClock clock;
    std::string src = roots.scratch() + "/src";
    std::string out = roots.scratch() + "/out";
    RVList<DITEM> items;

    void SetUp() override
    {
        ::mkdir(roots.scratch().c_str(), 0755);
        ::mkdir(out.c_str(), 0755);
        disc_test::UseTestTexts();
    }
    void TearDown() override { ResetLanguage(); }

    void Put(const std::string& relative, const std::string& bytes) { ASSERT_TRUE(WriteFile(src + "/" + relative, bytes)); }
    void Dir(const std::string& relative) { Shell("mkdir -p " + Quote(src + "/" + relative)); }
    DITEM* Item(const std::string& relative, const std::string& discName = "")
    {
        DITEM* item = items.Add();
        SetFixedText(item->SourcePath, Win(src + "/" + relative));
        SetFixedText(item->DiscName, discName);
        // A project item knows its type, as DITEM::SetPath leaves it.
        if (!item->IsFile()) item->IsFolder();
        return item;
    }
    // The worked example: a.txt of 5000 bytes and DOCS with b.txt of 100 bytes.
    void WorkedExample()
    {
        Put("a.txt", Pattern(5000, 1));
        Put("DOCS/b.txt", Pattern(100, 2));
        Item("a.txt");
        Item("DOCS");
    }
    int Make(TThreadCdfsFormatter& f, std::uint8_t fileSystem, const std::string& image)
    {
        imageWin_ = Win(image);
        f.Items = &items;
        f.FileSystem = fileSystem;
        f.ImageFile = imageWin_.c_str();
        return RunFormatter(f);
    }
    std::string imageWin_;
};

inline std::set<std::string> Lines(const std::string& text)
{
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.insert(line);
    return lines;
}

inline std::uint32_t Le32At(const std::string& s, std::size_t at)
{
    return platform::GetLe32(reinterpret_cast<const std::uint8_t*>(s.data()) + at);
}

} // namespace formatter_test
