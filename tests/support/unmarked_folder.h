#pragma once
// A folder on a file system that keeps no marks: no user extended attributes and no
// birth times, as some file systems a user writes to keep none. It is a ramfs mounted
// in a user and mount namespace of its own, which a child process holds for as long as
// the object lives; this process reaches the folder through that child's root, and
// programs run in the namespace to work in it as a user's would.
#include "support/test_roots.h"

#include <string>
#include <vector>

namespace halverd::test {

class UnmarkedFolder {
public:
    UnmarkedFolder();
    ~UnmarkedFolder();
    UnmarkedFolder(const UnmarkedFolder&) = delete;
    UnmarkedFolder& operator=(const UnmarkedFolder&) = delete;

    // Empty when the folder is there; else why this machine cannot make it, for the
    // test to skip with.
    const std::string& Missing() const { return missing_; }
    // The folder as this process reaches it.
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // A program started in the namespace, working in the folder.
    struct Command {
        std::string program;
        std::vector<std::string> args;
    };
    Command Inside(const std::string& program, const std::vector<std::string>& args) const;

private:
    TempDir mountPoint_{"halverd-unmarked"};
    int pid_ = -1;
    int toHolder_ = -1;   // its standard input: closing it ends the holder
    std::string missing_;
    std::string path_;
};

} // namespace halverd::test
