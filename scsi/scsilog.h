#pragma once
// The program log as the SCSI layer writes to it. Until a program installs its
// log nothing is written, as when the log does not exist.
#include <cstdarg>

class ScsiLogSink {
public:
    virtual ~ScsiLogSink() = default;
    virtual void Write(const char* text) = 0;
    virtual void HexDump(const void* data, int count, const char* title) = 0;
};

// The caller keeps the sink; nullptr removes it.
void ScsiSetLog(ScsiLogSink* sink);
bool ScsiLogExists();
void ScsiLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ScsiLogHexDump(const void* data, int count, const char* title);

// The program's mode flags as the SCSI layer sees them; the program's settings
// set them (off at start). Debug mode adds dumps, development mode reopens the
// layer on a rescan.
bool ScsiDebugMode();
void ScsiSetDebugMode(bool on);
bool ScsiDevelopmentMode();
void ScsiSetDevelopmentMode(bool on);
