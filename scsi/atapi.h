#pragma once
// Asks which device sits at an IDE position (0 primary master to 3 secondary
// slave): its INQUIRY data, which the drive object compares with its own to learn
// where it sits. Requests of all objects are serialised by one busy flag; a
// request waits at most 1000 ms for another one to finish.
#include <cstdint>

class ThreadAtapi {
public:
    ThreadAtapi();
    ~ThreadAtapi();
    ThreadAtapi(const ThreadAtapi&) = delete;
    ThreadAtapi& operator=(const ThreadAtapi&) = delete;

    // True when the buffer received the INQUIRY data of the device at the position.
    bool Inquire(int position, void* buffer, int length);

    // The request block as the position service takes it (60 bytes).
    enum : int { kRequestSize = 60, kRequestCode = 5 };
};
