#pragma once
// The plain text log of the class library: a new log beside the program that keeps
// the previous one under a numbered backup name (".~00" to ".~ZZ"), or an existing
// log reopened for appending. The program log builds on it.
#include "rvl/rvpath.h"

#include <memory>
#include <string>

class RVFile;

class RVLog {
public:
    enum : unsigned { BufferSize = 4096 };
    RVLog();
    ~RVLog();
    RVLog(const RVLog&) = delete;
    RVLog& operator=(const RVLog&) = delete;

    // Starts a new log (null or empty: the stored path). A program's ".exe" path
    // names the ".log" beside it. True when a log is open afterwards.
    bool Create(const char* path);
    // Opens a log for appending (null: the stored path). True when a log is open.
    bool Open(const char* path);
    bool Close();
    const RVPath& FileName() const { return path_; }
    // Keeps a path for a later Open without opening it.
    void SetFileName(const char* path) { path_.Assign(path != nullptr ? path : ""); }
    bool Flush();
    // Writes the text as it stands (no line end added) when a log is open.
    void Write(const char* text);
    bool IsOpen() const;

    // The backup name number n (0 is ".~00", 1295 is ".~ZZ") of a log path.
    static std::string BackupName(const std::string& path, int n);

    bool enabled = true;   // kept for the program log, which has its own

private:
    bool OpenFile(const std::string& path, const char* mode);

    // Held by pointer so that the file layer stays out of this header.
    std::unique_ptr<RVFile> file_;
    std::string pending_;
    RVPath path_;
};
