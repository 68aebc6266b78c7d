/*
 * Passes log text and hex dumps to one installed sink and holds two atomic mode flags. The mutex
 * is held while the sink runs, so once ScsiSetLog returns no call is still inside the old sink.
 */
#include "scsi/scsilog.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {
std::mutex sinkLock;
ScsiLogSink* sink = nullptr;
} // namespace

void ScsiSetLog(ScsiLogSink* s)
{
    std::lock_guard g(sinkLock);
    sink = s;
}

bool ScsiLogExists()
{
    std::lock_guard g(sinkLock);
    return sink != nullptr;
}

// A sink must not log from inside Write, since the mutex is not recursive. Text beyond 2047
// characters is cut.
void ScsiLog(const char* format, ...)
{
    std::lock_guard g(sinkLock);
    if (!sink)
        return;
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    sink->Write(text);
}

void ScsiLogHexDump(const void* data, int count, const char* title)
{
    std::lock_guard g(sinkLock);
    if (sink)
        sink->HexDump(data, count, title);
}

namespace {
std::atomic<bool> debugMode{false};
std::atomic<bool> developmentMode{false};
} // namespace

bool ScsiDebugMode() { return debugMode.load(); }
void ScsiSetDebugMode(bool on) { debugMode.store(on); }
bool ScsiDevelopmentMode() { return developmentMode.load(); }
void ScsiSetDevelopmentMode(bool on) { developmentMode.store(on); }
