/*
 * Runs one WAV to WMA conversion on a worker thread and reports through atomics. Start checks the
 * paths, clears an old target and launches Work, which encodes into a temporary file and copies it
 * to the target on success. The worker publishes its result in Status before it drops running_, so
 * a caller that sees the run ended can read the final status.
 */
#include "virtual/wavetowma.h"

#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/wmaencoder.h"
#include "rvl/rvpath.h"

#include <cstdio>

namespace {

bool Exists(const std::string& win)
{
    const platform::DWORD a = platform::GetFileAttributes(win);
    return a != platform::INVALID_FILE_ATTRIBUTES && !(a & platform::FILE_ATTRIBUTE_DIRECTORY);
}

std::string WithWmaExtension(const std::string& path)
{
    const std::size_t slash = path.rfind('\\');
    const std::size_t dot = path.rfind('.');
    // A dot before the last backslash belongs to a folder: "C:\a.b\track" becomes
    // "C:\a.b\track.wma", while "C:\a\t.wav" becomes "C:\a\t.wma".
    const std::size_t stem = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path.size() : dot;
    return path.substr(0, stem) + ".wma";
}

} // namespace

bool IsWmaEncoderAvailable() { return platform::IsWmaEncoderAvailable(); }

ThreadWaveToWma::~ThreadWaveToWma() { Cancel(); }

void ThreadWaveToWma::Join()
{
    if (worker_.joinable())
        worker_.join();
}

bool ThreadWaveToWma::Start(const std::string& source, const std::string& target)
{
    if (running_) {
        Status = WMA_BUSY;
        return false;
    }
    // A finished worker stays joinable, and assigning over a joinable std::thread terminates the
    // program.
    Join();
    Status = WMA_CONVERTING;
    if (!Exists(source)) {
        Status = WMA_NO_SOURCE;
        return false;
    }
    source_ = source;
    target_ = target.empty() ? WithWmaExtension(source) : target;
    // This must come before the deletion below, which would otherwise destroy the source, as when
    // a ".wma" source is given with no target.
    if (RVPath(source_).Equals(target_)) {
        Status = WMA_BAD_TARGET;
        return false;
    }
    if (Exists(target_))
        platform::DeleteFile(target_);
    cancel_ = false;
    // Set before the thread starts; set afterwards, it could overwrite the false of a worker that
    // had already finished.
    running_ = true;
    try {
        worker_ = std::thread([this] { Work(); });
    } catch (...) {
        running_ = false;
        Status = WMA_FAILED;
        return false;
    }
    return true;
}

bool ThreadWaveToWma::Wait(std::uint32_t ms)
{
    // The wait is rounded up to whole steps, so 250 allows up to three sleeps; 0 only polls.
    for (std::uint32_t waited = 0; running_ && waited < ms; waited += 100)
        platform::Sleep(100);
    if (running_)
        return false;
    Join();
    return true;
}

bool ThreadWaveToWma::Cancel()
{
    const bool wasRunning = running_;
    cancel_ = true;
    // The flag is read between encoder steps, so this blocks until the current step ends and the
    // worker has cleaned up.
    Join();
    return wasRunning;
}

void ThreadWaveToWma::Work()
{
    std::string tempFolder, temp, hostTemp, hostSource;
    char name[32];
    // The mask limits the hash to eight hex digits, so the name needs at most 21 bytes with its
    // terminator.
    std::snprintf(name, sizeof name, "$twwtemp%lx.wma",
                  static_cast<unsigned long>(std::hash<std::thread::id>{}(std::this_thread::get_id()) & 0xffffffffu));
    std::uint8_t status = WMA_FAILED;
    if (!platform::IsWmaEncoderAvailable()) {
        status = WMA_NO_ENCODER;
    } else if (!platform::GetTempPath(tempFolder) || !platform::WinToHostPath(tempFolder + name, hostTemp) ||
               !platform::WinToHostPath(source_, hostSource)) {
        status = WMA_BAD_TARGET;
    } else {
        temp = tempFolder + name;
        platform::WmaEncoder encoder;
        if (!encoder.Open(hostSource, hostTemp, Title, Author)) {
            status = encoder.OutputRefused() ? WMA_BAD_TARGET : WMA_FAILED;
        } else {
            platform::WmaEncoder::Step step = platform::WmaEncoder::kRunning;
            while (step == platform::WmaEncoder::kRunning && !cancel_)
                step = encoder.Encode();
            encoder.Close();
            // Cancellation is tested first, so a request seen here wins even if the last step
            // finished the encoding.
            status = cancel_ ? WMA_CANCELLED : step == platform::WmaEncoder::kDone ? WMA_DONE : WMA_FAILED;
        }
        if (status == WMA_DONE && !platform::CopyFile(temp, target_, false)) {
            // A failed copy must not leave a partial target behind.
            platform::DeleteFile(target_);
            status = WMA_BAD_TARGET;
        }
        platform::DeleteFile(temp);
    }
    Status = status;
    running_ = false;
}
