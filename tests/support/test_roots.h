#pragma once
// Fresh, private state roots for a test: every registry hive, runtime socket and
// drive folder the code under test touches lives below one temporary folder.
#include <cstddef>
#include <string>

namespace halverd::test {

// A temporary folder removed with everything in it when the object ends.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "halverd-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Points HALVERD_HOME, HALVERD_MACHINE, HALVERD_RUNTIME and HALVERD_COMPUTERNAME at
// fresh folders for the life of the object and restores the previous values after.
class TestRoots {
public:
    explicit TestRoots(const std::string& computerName = "TESTPC");
    ~TestRoots();
    TestRoots(const TestRoots&) = delete;
    TestRoots& operator=(const TestRoots&) = delete;

    std::string home() const { return dir_ / "home"; }
    std::string machine() const { return dir_ / "machine"; }
    std::string runtime() const { return dir_ / "runtime"; }
    std::string scratch() const { return dir_ / "scratch"; }   // free space for the test's own files
    const std::string& root() const { return dir_.path(); }

private:
    TempDir dir_;
    struct Saved { std::string name; bool had; std::string value; };
    Saved saved_[5];
};

// Writes a whole file (creating folders); true on success.
bool WriteFile(const std::string& hostPath, const std::string& bytes);
// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& hostPath);
// The end of a file under a heading with its name, for a failure's message.
std::string FileTail(const std::string& hostPath, std::size_t maxBytes = 6000);
// The source tree and build tree (for fixtures and helper programs).
std::string SourceDir();
std::string BinaryDir();

} // namespace halverd::test
