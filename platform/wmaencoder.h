#pragma once
// The media encoder's part the suite uses: a wave file into a Windows Media Audio
// file of CD quality (WMA version 2 in an ASF file) with its title and author, done
// a piece at a time so that the caller can watch it and stop it. Host paths.
#include <memory>
#include <string>

namespace platform {

// Whether the encoder can be made on this computer.
bool IsWmaEncoderAvailable();

class WmaEncoder {
public:
    enum Step { kRunning, kDone, kFailed };

    WmaEncoder();
    ~WmaEncoder();
    WmaEncoder(const WmaEncoder&) = delete;
    WmaEncoder& operator=(const WmaEncoder&) = delete;

    // Opens the source and creates the output; false with the reason in Error().
    bool Open(const std::string& wave, const std::string& output, const std::string& title, const std::string& author);
    // Encodes the next piece of the source; kDone once the output is complete.
    Step Encode();
    // Ends the work; an output not complete is left as it is for the caller to remove.
    void Close();
    const std::string& Error() const { return error_; }
    // Whether the output file itself could not be made (rather than the source read).
    bool OutputRefused() const { return outputRefused_; }

private:
    struct State;
    std::unique_ptr<State> s_;
    std::string error_;
    bool outputRefused_ = false;
};

} // namespace platform
