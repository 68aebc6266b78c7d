#pragma once
// The mailslot transport of the media information servers: a receive side, a send
// side, the base both share (its lock and the last system error) and the pair of
// both. The classes move whole byte blocks; what the blocks mean is the caller's.
#include "platform/handle.h"
#include "rvl/rvsys.h"

#include <cstdint>
#include <string>

class RVMailslotBase {
public:
    RVMailslotBase() = default;
    RVMailslotBase(const RVMailslotBase&) = delete;
    RVMailslotBase& operator=(const RVMailslotBase&) = delete;

    // The last system error of either side, 0 at start.
    DWORD GetError() const { return error_; }

protected:
    ~RVMailslotBase() = default;
    void SetError(DWORD error) { error_ = error; }

    // Serialises opening and closing of both sides of one pair.
    RVCriticalSection Section;

private:
    DWORD error_ = 0;
};

class RVMailslotRecv : public virtual RVMailslotBase {
public:
    RVMailslotRecv() = default;
    ~RVMailslotRecv();

    // Creates (or keeps) the receive slot. The name's computer part is always made
    // "."; without a name the last one is opened again. True when a slot is open.
    bool Open(const char* name = nullptr);
    // The same, waiting in 100 ms steps up to limitMs while another process holds the
    // name (183).
    bool OpenRetry(const char* name, DWORD limitMs);
    // False when no slot was open.
    bool Close();
    // One waiting datagram; false with 121 when none waits, 122 when the next one is
    // larger than the buffer (it stays).
    bool Read(void* buffer, DWORD size);
    bool Read(void* buffer, DWORD* size);
    // Size of the next waiting datagram, 0 when none waits.
    DWORD GetNextSize();
    // Whether the datagram read last came from this computer.
    bool LastFromThisComputer() const;

    bool IsOpen() const { return handle_ != nullptr; }
    const std::string& RecvName() const { return name_; }

private:
    bool Create();
    void CloseHandle();

    platform::HANDLE handle_ = nullptr;
    std::string name_;
    DWORD readTimeout_ = 0;
};

class RVMailslotSend : public virtual RVMailslotBase {
public:
    RVMailslotSend() = default;
    ~RVMailslotSend();

    // A name beginning with "\" is taken whole; any other text is a computer name put
    // in place of the computer part of the current target. True when open.
    bool Open(const char* target = nullptr);
    bool Close();
    bool Write(const void* buffer, DWORD size);
    bool Write(const void* buffer, DWORD* size);

    bool IsOpen() const { return handle_ != nullptr; }
    const std::string& SendName() const { return target_; }

private:
    platform::HANDLE handle_ = nullptr;
    std::string target_;
};

class RVMailslot : public RVMailslotRecv, public RVMailslotSend {
public:
    RVMailslot() = default;
    // Keeps (or re-creates) the receive slot under its name, then points the send side
    // at the name or computer; true only when both are open.
    bool SetTarget(const char* name);
};

// "\\<anything>\rest" made local: "\\.\rest".
std::string RVMailslotRecvName(const std::string& name);
