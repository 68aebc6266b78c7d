#pragma once
// The system's CD file system for the drives of the virtual drive adapter: each
// drive's medium is shown read-only at $HALVERD_RUNTIME/drives/<letter>, and the
// drive table row of its letter names that folder while a disc is in. It runs
// beside the adapter, from its start to its stop, and follows every medium change
// the way a file system notices one: by asking the drive.
#include <memory>
#include <string>

class CdFileSystem {
public:
    // name: who writes the log lines ("morvid", "gavlin").
    explicit CdFileSystem(std::string name);
    ~CdFileSystem();
    CdFileSystem(const CdFileSystem&) = delete;
    CdFileSystem& operator=(const CdFileSystem&) = delete;

    // Clears what a killed run left and starts following the drives; false (with one
    // log line saying why) where the kernel's user-space file systems cannot run.
    bool Start();
    // Unmounts every drive and empties their rows of the drive table.
    void Stop();

    // The folder a drive's medium is shown at.
    static std::string DriveFolder(char letter);

    struct State;

private:
    std::unique_ptr<State> state_;
};
