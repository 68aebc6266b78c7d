#pragma once
// ThreadWaveToWma: converts one WAV track into a Windows Media Audio file at a time,
// in a worker thread of its own that the caller watches and may cancel. The output
// is made in the temporary folder and copied to its place only when complete, so a
// cancelled or failed conversion leaves no target and no temporary file. Paths are
// the suite's Windows form.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

enum WaveToWmaStatus : std::uint8_t {
    WMA_CONVERTING = 1,
    WMA_DONE = 2,
    WMA_FAILED = 3,          // the worker could not start, or the encoder failed
    WMA_CANCELLED = 4,
    WMA_BUSY = 5,            // a conversion is already running
    WMA_NO_ENCODER = 7,
    WMA_NO_SOURCE = 8,
    WMA_BAD_TARGET = 9,      // source and target are one file, or the output cannot be made
};

class ThreadWaveToWma {
public:
    ThreadWaveToWma() = default;
    ~ThreadWaveToWma();
    ThreadWaveToWma(const ThreadWaveToWma&) = delete;
    ThreadWaveToWma& operator=(const ThreadWaveToWma&) = delete;

    // Starts converting source into target (empty: the source with the extension
    // "wma"); true when the worker runs.
    bool Start(const std::string& source, const std::string& target = {});
    // Waits up to ms milliseconds, in 100 ms steps; true when the worker has ended.
    bool Wait(std::uint32_t ms);
    // Stops a running conversion and waits for the worker; false when none runs.
    bool Cancel();
    bool Running() const { return running_; }

    std::string Title;    // set before Start: the track's title and performer
    std::string Author;
    std::atomic<std::uint8_t> Status{0};
    const std::string& Source() const { return source_; }
    const std::string& Target() const { return target_; }

private:
    void Work();
    void Join();

    std::thread worker_;
    std::atomic<bool> running_{false};
    std::atomic<bool> cancel_{false};
    std::string source_;
    std::string target_;
};

bool IsWmaEncoderAvailable();
