#pragma once
// Helpers of the query and recording command tests: a handler run on a drive with a
// command block and a data buffer as the adapter would hand them over, and disc
// headers laid out track by track.
#include "drive_fixture.h"
#include "driver/firm_queries.h"
#include "platform/byteorder.h"

#include <array>
#include <functional>
#include <initializer_list>

namespace drivetest {

// Bytes the buffer holds before a command: what a handler leaves alone stays so.
inline constexpr std::uint8_t Untouched = 0xEE;

struct Answer {
    std::uint8_t status = 0;
    std::int32_t sense = 0;            // the drive's pending sense afterwards
    std::array<std::uint8_t, 18> senseBytes{};
    std::uint8_t scsiStatus = 0;
    Bytes data;

    // Fields of the answer; one past its end throws, as data.at does.
    const std::uint8_t* Field(std::size_t at, std::size_t n) const { return &data.at(at + n - 1) - (n - 1); }
    std::uint32_t Be16(std::size_t at) const { return platform::GetBe16(Field(at, 2)); }
    std::uint32_t Be32(std::size_t at) const { return platform::GetBe32(Field(at, 4)); }
    std::int32_t I32(std::size_t at) const { return static_cast<std::int32_t>(Be32(at)); }
    Bytes Slice(std::size_t at, std::size_t n) const { return Bytes(data.begin() + at, data.begin() + at + n); }
};

using Handler = std::function<std::uint8_t(driver::VDrive&)>;

// Runs one handler on the drive: the request is current while it runs, as under the
// dispatcher. data, when given, is the buffer's content going in; its size is the
// transfer length unless transferLength says otherwise.
inline Answer Call(driver::VDrive& drive, const Handler& handler, std::initializer_list<std::uint8_t> cdb,
                   std::size_t transferLength, Bytes data = {})
{
    driver::Srb srb;
    std::size_t i = 0;
    for (std::uint8_t b : cdb)
        srb.Cdb[i++] = b;
    srb.CdbLength = static_cast<std::uint8_t>(cdb.size());
    Answer a;
    if (data.empty())
        data.assign(transferLength, Untouched);
    a.data = std::move(data);
    srb.DataBuffer = a.data.empty() ? nullptr : a.data.data();
    srb.DataTransferLength = static_cast<std::uint32_t>(transferLength);
    srb.SenseInfoBuffer = a.senseBytes.data();
    srb.SenseInfoBufferLength = static_cast<std::uint8_t>(a.senseBytes.size());
    EXPECT_TRUE(drive.Begin(&srb));
    a.status = handler(drive);
    drive.Srb = nullptr;
    a.sense = drive.SenseCode;
    a.scsiStatus = srb.ScsiStatus;
    return a;
}

// A track entry.
struct T {
    std::uint8_t mode;
    std::uint8_t session;
    std::int32_t start;
    std::int32_t count;
};

// A header of the given tracks (numbered in order, stored nowhere: the queries look
// only at the header).
inline MirelHeader Layout(std::uint16_t status, std::initializer_list<T> tracks)
{
    MirelHeader h;
    h.SetDiscName("Disc");
    h.Status = status;
    int n = 0;
    for (const T& t : tracks) {
        MirelTrack& e = h.Tracks[n];
        e.Mode = t.mode;
        e.Session = t.session;
        e.Number = static_cast<std::uint8_t>(n + 1);
        e.Start = t.start;
        e.Count = t.count;
        e.BlockSize = (t.mode & TRACK_AUDIO) ? BLOCK_SIZE_RAW : BLOCK_SIZE_MODE1;
        e.Offset = MIREL_HEADER_SIZE;
        if (t.session > h.SessionCount)
            h.SessionCount = t.session;
        ++n;
    }
    h.TrackCount = static_cast<std::uint8_t>(n);
    return h;
}

class QueryTest : public DriveTest {
protected:
    // Writes a header (and tail) as a disc folder under the test's scratch folder and
    // loads it ready into the drive.
    void Mount(driver::VDrive& drive, const std::string& name, const MirelHeader& h, const Bytes& tail = {})
    {
        WriteDisc(dir + "/" + name, h, tail);
        LoadReady(drive, dir + "/" + name);
    }
};

} // namespace drivetest
