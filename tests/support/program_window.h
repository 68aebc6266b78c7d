/*
 * Opens a window endpoint under the given title and records the number of each message its handler
 * gets, in order of arrival, until destruction closes it.
 */
#pragma once
// A program's hidden signalling window, as the running program has it: what it was sent.
#include "common/signal.h"
#include "platform/winmsg.h"

#include <vector>

namespace halverd::test {

struct ProgramWindow {
    explicit ProgramWindow(const char* title)
    {
        handle = platform::CreateWindowEndpoint(kDummyClass, title,
                                                [this](platform::HWND, platform::UINT msg, platform::WPARAM,
                                                       platform::LPARAM) {
                                                    received.push_back(msg);
                                                    return platform::LRESULT(0);
                                                });
    }
    ~ProgramWindow() { platform::DestroyWindow(handle); }
    // The handler holds this object's address, so a copy would leave messages going to the
    // original's list, and both would destroy the same handle.
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    platform::HWND handle;
    std::vector<platform::UINT> received;
};

} // namespace halverd::test
