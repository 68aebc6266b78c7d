#pragma once
// Progress of long work for a person at a terminal: one line on standard error,
// redrawn in place ("Writing: 1200 of 4800 blocks (25%)"). Where standard error is
// not a terminal nothing is written, so logs and pipes get only the results.
#include <cstdint>
#include <string>

namespace tool {

class Progress {
public:
    // what: the work ("Writing"); unit: what is counted ("blocks").
    Progress(std::string what, std::int64_t total, std::string unit);
    ~Progress();   // ends the line when one was drawn
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Show(std::int64_t done);
    // A new total, for work that learns its size on the way.
    void SetTotal(std::int64_t total) { total_ = total; }
    void End();

private:
    std::string what_;
    std::int64_t total_;
    std::string unit_;
    bool console_;
    bool drawn_ = false;
    std::string shown_;
};

} // namespace tool
