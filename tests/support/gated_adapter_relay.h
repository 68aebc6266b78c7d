#pragma once
// A relay in front of the adapter daemon's socket, for tests that must act while a
// program is part-way through writing a track or erasing a disc. Once armed, it passes
// so many more WRITE commands and holds the next one until Open(), so the writer waits
// in the middle of its track however fast or loaded the machine is; armed for an
// erase, it holds the next BLANK the same way, before the disc is touched, as a
// recorder does that takes its time over the erase. Every other request passes. A held
// command whose program is killed meanwhile never reaches the adapter. It can also
// answer one WRITE itself with a check condition, as a recorder does whose buffer ran
// dry.
#include "platform/scsi_wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halverd::test {

class GatedAdapterRelay {
public:
    // Listens at path and passes every connection on to the daemon at target.
    GatedAdapterRelay(const std::string& path, const std::string& target) : target_(target)
    {
        listener_ = platform::scsi::wire::Listen(path);
        if (listener_ >= 0)
            accepter_ = std::thread([this] { Accept(); });
    }
    ~GatedAdapterRelay()
    {
        stop_ = true;
        if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);
        if (accepter_.joinable()) accepter_.join();
        std::lock_guard<std::mutex> hold(lock_);
        for (int fd : sockets_) shutdown(fd, SHUT_RDWR);
        for (std::thread& t : threads_) t.join();
        for (int fd : sockets_) close(fd);
        if (listener_ >= 0) close(listener_);
    }
    GatedAdapterRelay(const GatedAdapterRelay&) = delete;
    GatedAdapterRelay& operator=(const GatedAdapterRelay&) = delete;

    // A relay put in front of the running daemon's socket (the daemon's own socket
    // moved aside); null when that fails.
    static std::unique_ptr<GatedAdapterRelay> InFrontOfAdapter()
    {
        const std::string socket = platform::scsi::wire::AdapterSocketPath();
        std::error_code error;
        std::filesystem::rename(socket, socket + ".behind", error);
        if (error) return nullptr;
        return std::make_unique<GatedAdapterRelay>(socket, socket + ".behind");
    }

    bool Ready() const { return listener_ >= 0; }
    // writes more WRITE commands pass; the one after waits.
    void Arm(int writes)
    {
        gate_ = Gate::Write;
        left_ = writes;
        armed_ = true;
    }
    // The next BLANK waits.
    void ArmBlank()
    {
        gate_ = Gate::Blank;
        left_ = 0;
        armed_ = true;
    }
    // A command waits at the gate.
    bool Holding() const { return holding_; }
    // Lets the held command go on, or drops it when its program has gone meanwhile;
    // either is done when Open returns.
    void Open()
    {
        armed_ = false;
        while (holding_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // How many held commands were dropped because their program had gone.
    int Dropped() const { return dropped_; }
    // After writes more WRITE commands, the next one fails with that sense code
    // (key, ASC, ASCQ) and never reaches the daemon.
    void FailWrite(int writes, std::uint32_t sense)
    {
        failLeft_ = writes;
        failSense_ = sense;
        failing_ = true;
    }
    // How many WRITE commands were failed so.
    int Failed() const { return failed_; }

private:
    void Accept()
    {
        while (!stop_) {
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (stop_) return;
                continue;
            }
            const int server = platform::scsi::wire::Connect(target_);
            std::lock_guard<std::mutex> hold(lock_);
            sockets_.push_back(client);
            // No daemon behind: the client sees the connection end, as it would at
            // the daemon's own socket.
            if (server < 0) {
                shutdown(client, SHUT_RDWR);
                continue;
            }
            sockets_.push_back(server);
            threads_.emplace_back([this, client, server] { Requests(client, server); });
            threads_.emplace_back([client, server] { Answers(server, client); });
        }
    }
    // The commands the gate can hold.
    enum class Gate { Write, Blank };
    // The opcode of an execute request; -1 for any other request.
    static int Opcode(std::uint16_t kind, const std::vector<std::uint8_t>& body)
    {
        platform::scsi::wire::ExecuteRequest request;
        if (kind != platform::scsi::wire::kExecuteRequest || !platform::scsi::wire::DecodeExecuteRequest(body, request))
            return -1;
        return request.cdb[0];
    }
    static bool IsWrite(int opcode) { return opcode == 0x2A || opcode == 0xAA; }
    static bool Held(Gate gate, int opcode) { return gate == Gate::Blank ? opcode == 0xA1 : IsWrite(opcode); }
    // Whole requests, each passed on as it came; the armed command past its count waits.
    void Requests(int client, int server)
    {
        for (;;) {
            platform::scsi::wire::Kind kind{};
            std::vector<std::uint8_t> body;
            if (!platform::scsi::wire::ReadMessage(client, kind, body, 0, &stop_)) break;
            const int opcode = Opcode(kind, body);
            if (failing_ && IsWrite(opcode) && failLeft_-- <= 0) {
                failing_ = false;
                ++failed_;
                if (!AnswerCheckCondition(client)) break;
                continue;
            }
            if (armed_ && Held(gate_, opcode) && left_-- <= 0) {
                holding_ = true;
                while (armed_ && !stop_ && !Gone(client)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                // A program killed at the gate never had this request reach the drive,
                // as a killed program's unsent request never does: nothing of it may land
                // later, while the test already reads what the drive holds.
                if (Gone(client)) {
                    ++dropped_;
                    holding_ = false;
                    break;
                }
                holding_ = false;
            }
            std::vector<std::uint8_t> message(platform::scsi::wire::kHeaderSize);
            std::memcpy(message.data(), "HVSC", 4);
            message[4] = std::uint8_t(platform::scsi::wire::kVersion);
            message[5] = std::uint8_t(platform::scsi::wire::kVersion >> 8);
            message[6] = std::uint8_t(kind);
            message[7] = std::uint8_t(kind >> 8);
            for (int i = 0; i < 4; ++i) message[8 + i] = std::uint8_t(body.size() >> (8 * i));
            message.insert(message.end(), body.begin(), body.end());
            if (!platform::scsi::wire::WriteMessage(server, message)) break;
        }
        shutdown(server, SHUT_WR);
    }
    // The program at the other end has closed its connection (it ended or was killed).
    static bool Gone(int fd)
    {
        pollfd p{fd, POLLRDHUP, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
    }
    // The request was not passed on, so its answer is the only one under way.
    bool AnswerCheckCondition(int client) const
    {
        platform::scsi::wire::ExecuteAnswer a;
        a.scsiStatus = 2;
        a.senseLength = 18;
        a.sense[0] = 0x70;
        a.sense[2] = std::uint8_t(failSense_ >> 16);
        a.sense[7] = 10;
        a.sense[12] = std::uint8_t(failSense_ >> 8);
        a.sense[13] = std::uint8_t(failSense_);
        return platform::scsi::wire::WriteExecuteAnswer(client, a, nullptr, 0);
    }
    static void Answers(int server, int client)
    {
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            const ssize_t n = recv(server, buffer.data(), buffer.size(), 0);
            if (n <= 0 || send(client, buffer.data(), std::size_t(n), MSG_NOSIGNAL) != n) break;
        }
        shutdown(client, SHUT_WR);
    }

    std::string target_;
    int listener_ = -1;
    std::atomic<Gate> gate_{Gate::Write};
    std::atomic<int> left_{0};
    std::atomic<bool> armed_{false};
    std::atomic<bool> holding_{false};
    std::atomic<bool> stop_{false};
    std::atomic<int> failLeft_{0};
    std::atomic<std::uint32_t> failSense_{0};
    std::atomic<bool> failing_{false};
    std::atomic<int> failed_{0};
    std::atomic<int> dropped_{0};
    std::mutex lock_;
    std::thread accepter_;
    std::vector<int> sockets_;
    std::vector<std::thread> threads_;
};

} // namespace halverd::test
