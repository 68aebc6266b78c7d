/*
 * Journals every command on its way to the device, then lets the test check what the program sent.
 * Execute loads the scripted disc or track answer into the device just before the base back-end
 * runs the command, and after a good status After feeds written mode pages and speeds back into
 * the device. The setters change the script between commands. One mutex guards journal and script,
 * and the fixture wires device, back-end and SCSI layer together before each test.
 */
#pragma once
// A recorder for the writing tests (an ATAPI writer at adapter 0, target 0): a scriptable test device behind a back-end
// that keeps every command and the data sent with it, answers disc and track
// information from a script, takes mode pages written with MODE SELECT into the
// device's pages and lets SET CD SPEED change the current speeds of page 2A.
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "platform/byteorder.h"
#include "platform/clock.h"
#include "rvl/rvspti.h"
#include "scsi/aspi2.h"
#include "scsi/aspidevice.h"
#include "scsi/device/scsi_test_device.h"
#include "scsi/drives.h"
#include "drive_fixture.h"
#include "support/test_roots.h"

namespace recordertest {

using halverd::test::ScsiTestBackend;
using halverd::test::ScsiTestDevice;

struct Received {
    std::vector<std::uint8_t> cdb;
    std::vector<std::uint8_t> data;      // what was sent to the device
    std::uint32_t timeoutMs = 0;
    std::uint8_t op() const { return cdb.empty() ? 0 : cdb[0]; }
};

// Does no bounds check of its own: the buffer must already hold four bytes from at.
inline void PutBe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) { platform::PutBe32(b.data() + at, v); }

// READ DISC INFORMATION answer.
struct DiscInfo {
    int status = 0;          // 0 empty, 1 appendable, 2 complete
    int lastSession = 0;     // state of the last session
    bool erasable = false;
    int lastTrack = 1;       // last track in the last session
    int leadOutLimit = 359849;   // LBA of the last possible lead-out start
    std::vector<std::uint8_t> Bytes() const
    {
        std::vector<std::uint8_t> d(162, 0);
        // The length counts the bytes after the two-byte length field, so 34 bytes are announced;
        // the rest of the buffer stays zero.
        d[1] = 32;
        // Status is in bits 0-1, session state in bits 2-3, erasable in bit 4: an appendable (1),
        // erasable disc with session state 1 gives 0x15.
        d[2] = static_cast<std::uint8_t>(status | lastSession << 2 | (erasable ? 0x10 : 0));
        d[3] = 1;
        d[6] = static_cast<std::uint8_t>(lastTrack);
        // MSF addresses run 150 frames ahead of LBA. The default 359849 becomes 359999, which is
        // 79:59:74.
        int f = leadOutLimit + 150;
        d[21] = static_cast<std::uint8_t>(f / 4500);
        d[22] = static_cast<std::uint8_t>(f / 75 % 60);
        d[23] = static_cast<std::uint8_t>(f % 75);
        return d;
    }
};

// READ TRACK INFORMATION answer.
struct TrackInfo {
    int track = 1;
    int mode = 4;            // track mode
    int dataMode = 1;
    bool blank = false;
    bool damaged = false;
    int start = 0;
    int nextWritable = 0;
    int freeBlocks = 0;
    int size = 0;
    std::vector<std::uint8_t> Bytes() const
    {
        std::vector<std::uint8_t> t(28, 0);
        t[1] = 26;
        t[2] = static_cast<std::uint8_t>(track);
        t[3] = 1;
        // Mode 4 on a damaged track gives 0x24; in the next byte data mode 1 on a blank track
        // gives 0x41.
        t[5] = static_cast<std::uint8_t>(mode | (damaged ? 0x20 : 0));
        t[6] = static_cast<std::uint8_t>(dataMode | (blank ? 0x40 : 0));
        // The cast keeps negative addresses in two's complement: a start of -150 is sent as
        // FFFFFF6A.
        PutBe32(t, 8, static_cast<std::uint32_t>(start));
        PutBe32(t, 12, static_cast<std::uint32_t>(nextWritable));
        PutBe32(t, 16, static_cast<std::uint32_t>(freeBlocks));
        PutBe32(t, 24, static_cast<std::uint32_t>(size));
        return t;
    }
};

class RecorderBackend : public ScsiTestBackend {
public:
    explicit RecorderBackend(ScsiTestDevice& device) : ScsiTestBackend(false), device_(device)
    {
        // The writing commands: synchronize cache, send OPC, close track/session, send cue sheet,
        // WRITE(12), WRITE(10), MODE SELECT(10) and (6), SET CD SPEED.
        for (std::uint8_t op : {0x35, 0x54, 0x5B, 0x5D, 0xAA, 0x2A, 0x55, 0x15, 0xBB})
            device_.Accept(op);
    }

    void SetDiscInfo(const DiscInfo& d)
    {
        std::lock_guard g(lock_);
        disc_ = d.Bytes();
    }
    // The number is matched against CDB byte 5, so it must lie in 0..255. It is independent of
    // t.track, which only fills the answer.
    void SetTrack(int number, const TrackInfo& t)
    {
        std::lock_guard g(lock_);
        tracks_[number] = t.Bytes();
    }
    void ClearTracks()
    {
        std::lock_guard g(lock_);
        tracks_.clear();
    }
    // READ BUFFER CAPACITY: total and blank bytes.
    void SetBuffer(std::uint32_t total, std::uint32_t blank)
    {
        std::vector<std::uint8_t> b(12, 0);
        PutBe32(b, 4, total);
        PutBe32(b, 8, blank);
        device_.SetAnswer(0x5C, b);
    }
    // The page 2A that SET CD SPEED changes.
    void SetCapabilities(std::vector<std::uint8_t> page)
    {
        std::lock_guard g(lock_);
        page2A_ = page;
        device_.SetModePage(0x2A, page);
    }

    // Returns a copy, so a test can walk it while further commands arrive. Commands and Opcodes
    // build on it and must not hold lock_ themselves, as the mutex is not recursive.
    std::vector<Received> Journal() const
    {
        std::lock_guard g(lock_);
        return journal_;
    }
    std::vector<Received> Commands(std::uint8_t op) const
    {
        std::vector<Received> out;
        for (auto& r : Journal())
            if (r.op() == op)
                out.push_back(r);
        return out;
    }
    std::vector<std::uint8_t> Opcodes() const
    {
        std::vector<std::uint8_t> out;
        for (auto& r : Journal())
            out.push_back(r.op());
        return out;
    }
    void ClearJournal()
    {
        std::lock_guard g(lock_);
        journal_.clear();
    }

    bool Execute(const std::string& key, platform::scsi::Request& request, platform::scsi::Result& result) override
    {
        std::uint8_t op = request.cdb[0];
        {
            // Recorded before execution, so commands that fail are in the journal too. The block
            // ends the lock early because Unknown and After take it again.
            std::lock_guard g(lock_);
            Received r;
            r.cdb.assign(request.cdb.begin(), request.cdb.begin() + request.cdbLength);
            if (request.direction == platform::scsi::Direction::Out && request.data)
                r.data.assign(request.data, request.data + request.length);
            r.timeoutMs = request.timeoutMs;
            journal_.push_back(r);
            if (op == 0x51)
                device_.SetAnswer(0x51, disc_);
            if (op == 0x52) {
                auto it = tracks_.find(request.cdb[5]);
                if (it != tracks_.end())
                    device_.SetAnswer(0x52, it->second);
                else
                    device_.SetAnswer(0x52, {});
            }
        }
        // A track without a script is refused with sense 05/24/00, invalid field in CDB. It has to
        // be queued before the command runs.
        if (op == 0x52 && Unknown(request.cdb[5]))
            device_.QueueSense(0x52, 0x052400);
        bool ok = ScsiTestBackend::Execute(key, request, result);
        // A command that ends with an error status leaves pages and speeds as they were.
        if (ok && result.scsiStatus == 0)
            After(request);
        return ok;
    }

private:
    bool Unknown(int track)
    {
        std::lock_guard g(lock_);
        return tracks_.find(track) == tracks_.end();
    }

    void After(const platform::scsi::Request& request)
    {
        std::uint8_t op = request.cdb[0];
        if ((op == 0x55 || op == 0x15) && request.data) {
            // The parameter header is 8 bytes for MODE SELECT(10) and 4 for (6). The page is read
            // right behind it, so senders must include no block descriptors, and only the first
            // page is taken.
            std::size_t header = op == 0x55 ? 8 : 4;
            if (request.length > header + 2) {
                const std::uint8_t* page = request.data + header;
                // The page length excludes its first two bytes: a length of 50 means 52 bytes. The
                // minimum keeps the copy inside what was sent.
                std::size_t n = std::min<std::size_t>(page[1] + 2, request.length - header);
                // The mask drops the two flag bits above the page code, so 0x85 is stored as page
                // 05.
                device_.SetModePage(page[0] & 0x3F, std::vector<std::uint8_t>(page, page + n));
            }
        }
        if (op == 0xBB) {
            std::lock_guard g(lock_);
            // Byte 21 is the last one written below, hence at least 22 bytes; without a page set,
            // the speed command changes nothing.
            if (page2A_.size() >= 22) {
                int read = request.cdb[2] << 8 | request.cdb[3];
                int write = request.cdb[4] << 8 | request.cdb[5];
                int maxRead = page2A_[8] << 8 | page2A_[9];
                int maxWrite = page2A_[18] << 8 | page2A_[19];
                // Requests are capped at the page's maximum: 0xFFFF against a maximum of 1764
                // stores 06 E4.
                read = std::min(read, maxRead);
                write = std::min(write, maxWrite);
                page2A_[14] = static_cast<std::uint8_t>(read >> 8);
                page2A_[15] = static_cast<std::uint8_t>(read);
                page2A_[20] = static_cast<std::uint8_t>(write >> 8);
                page2A_[21] = static_cast<std::uint8_t>(write);
                device_.SetModePage(0x2A, page2A_);
            }
        }
    }

    ScsiTestDevice& device_;
    mutable std::mutex lock_;
    std::vector<Received> journal_;
    // An empty disc is reported until SetDiscInfo is called.
    std::vector<std::uint8_t> disc_ = DiscInfo{}.Bytes();
    std::map<int, std::vector<std::uint8_t>> tracks_;
    std::vector<std::uint8_t> page2A_;
};

constexpr std::uint16_t kRecorder = 0x6000;

// Puts the recorder behind the SCSI layer, as the program's only drive.
inline void SetUpRecorder(ScsiTestDevice& device, RecorderBackend& backend)
{
    device.SetInquiryByte(2, 0);
    // Set through the back-end, not the device, so that page2A_ holds the copy the speed command
    // edits.
    backend.SetCapabilities(drivetest::Page2A{}.Bytes());
    device.SetModePage(0x05, drivetest::Page05());
    device.SetImage(halverd::test::PatternImage(8));
    backend.Add(&device, 0, 0, {0, 0, 0, 0});
    TheSptiDevices().Enumerate(true);
    AspiOpen();
    AspiForgetDevices();
    RVClearLetterTable();
    RVSetVirtualAdapter(-1);
}

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUpRecorder(device, backend);
        // A fatal failure here skips the test body, while TearDown still runs.
        ASSERT_EQ(AspiHosts(), 1);
    }
    void TearDown() override
    {
        AspiClose();
        AspiForgetDevices();
    }
    // The page 05 of the last MODE SELECT.
    std::vector<std::uint8_t> WrittenPage05() const
    {
        // Looks at MODE SELECT(10) only and strips its 8-byte header without checking the page
        // code; the data must be at least 8 bytes long.
        auto selects = backend.Commands(0x55);
        if (selects.empty())
            return {};
        auto data = selects.back().data;
        return std::vector<std::uint8_t>(data.begin() + 8, data.end());
    }
    std::vector<std::uint8_t> CueSheet() const
    {
        auto sheets = backend.Commands(0x5D);
        return sheets.empty() ? std::vector<std::uint8_t>{} : sheets.back().data;
    }

    // Member order matters: backend refers to device and use to backend, so destruction in reverse
    // order ends the registration first.
    halverd::test::TestRoots roots;
    platform::ScopedManualClock clock;
    ScsiTestDevice device{"HALTEST", "CD-RW REC"};
    RecorderBackend backend{device};
    platform::scsi::ScopedBackends use{{&backend}};
};

} // namespace recordertest
