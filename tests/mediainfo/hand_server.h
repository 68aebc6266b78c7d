#pragma once
// A media information server that a test drives by hand: its thread never runs, its
// slot is opened without the hello broadcast and closed without the goodbye.
#include "mediainfo/misserver.h"

#include <chrono>
#include <thread>

class HandServer : public TThreadMediainfoServer {
public:
    ~HandServer() override { MainSlot.RVMailslotRecv::Close(); }
    bool Open()
    {
        return MainSlot.RVMailslotRecv::Open(MIS_MAILSLOT) && MainSlot.RVMailslotSend::Open(MIS_MAILSLOT);
    }
    // Waits a little for the next message.
    bool Take(MISMessage& m)
    {
        for (int i = 0; i < 50; ++i) {
            if (Receive(m))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};
