#pragma once
// A recorded disc in a test device: tracks in sessions, their blocks in every read
// form (READ at the block length MODE SELECT set, READ CD with its sector types and
// fields), READ TOC formats 0-2 made from the tracks in binary or BCD (or answers
// recorded by the test), and the Q sub-channel of a drive that plays audio.
#include <cstdint>
#include <map>
#include <vector>

#include "scsi/device/scsi_test_device.h"

namespace halverd::test {

struct TestTrack {
    int number = 1;
    int session = 1;
    int start = 0;
    int length = 0;
    std::uint8_t mode = 0x10;        // 0x08 audio, 0x09 with pre-emphasis, 0x10, 0x21, 0x22
};

class ScsiTestDisc {
public:
    // Installs the disc's commands in the device (which it must outlive).
    explicit ScsiTestDisc(ScsiTestDevice& device);

    // Adds a track after the last one; a new session begins 11,400 blocks after the
    // previous one's lead-out start (lead-out, lead-in and pre-gap), the first at 0.
    TestTrack& AddTrack(int length, std::uint8_t mode, bool newSession = false);
    // The user data of data blocks, 2048 bytes per block from LBA 0.
    void SetUserData(std::vector<std::uint8_t> data);
    // 2352 bytes of an audio block (otherwise a loud pattern).
    void SetAudioBlock(int lba, std::vector<std::uint8_t> bytes);
    // The Mode 2 form of one block that differs from its track's.
    void SetBlockForm(int lba, std::uint8_t mode);
    // An appendable last session: B0 with the next program area and the last
    // possible lead-out start (as times, without the 150 offset).
    void SetAppendable(int nextStart, int lastLeadOut);
    // The last session closed with a B0 that reads FF:FF:FF (A5:A5:A5 in BCD).
    void SetClosedB0(bool on) { closedB0_ = on; }
    void SetBcd(bool on) { bcd_ = on; }
    void SetXa(bool on) { xa_ = on; }
    // READ TOC answers "invalid field" for every format (a blank disc).
    void SetBlank(bool on) { blank_ = on; }
    // A recorded answer for a format replaces the one made from the tracks; a
    // sense code instead refuses it.
    void SetTocAnswer(int format, std::vector<std::uint8_t> bytes) { recorded_[format] = std::move(bytes); }
    void RefuseToc(int format, std::uint32_t sense) { refused_[format] = sense; }
    // Blocks the Q sub-channel advances per READ SUB-CHANNEL while playing.
    void SetPlayStep(int blocks) { playStep_ = blocks; }

    std::vector<std::uint8_t> MakeToc(int format, bool msf) const;
    int LeadOut(int session) const;
    int BlockLength() const { return blockLength_; }
    const std::vector<TestTrack>& Tracks() const { return tracks_; }
    // The 2352-byte sector of a block, as a drive reads it raw.
    std::vector<std::uint8_t> RawSector(int lba) const;
    const TestTrack* TrackAt(int lba) const;
    int BlockMode(int lba) const;

private:
    std::uint32_t ReadToc(platform::scsi::Request& request, platform::scsi::Result& result);
    std::uint32_t ModeSelect(platform::scsi::Request& request, platform::scsi::Result& result);
    std::uint32_t Read(platform::scsi::Request& request, platform::scsi::Result& result);
    std::uint32_t ReadCd(platform::scsi::Request& request, platform::scsi::Result& result);
    std::uint32_t ReadSubChannel(platform::scsi::Request& request, platform::scsi::Result& result);
    std::uint32_t Play(platform::scsi::Request& request, platform::scsi::Result& result);
    std::uint32_t Fields(int lba, int type, std::uint8_t fields, bool subchannel, std::vector<std::uint8_t>& out) const;
    int LastSession() const;

    ScsiTestDevice& device_;
    std::vector<TestTrack> tracks_;
    std::vector<std::uint8_t> data_;
    std::map<int, std::vector<std::uint8_t>> audio_;
    std::map<int, std::uint8_t> forms_;
    std::map<int, std::vector<std::uint8_t>> recorded_;
    std::map<int, std::uint32_t> refused_;
    int nextStart_ = -1, lastLeadOut_ = -1;
    bool closedB0_ = false, bcd_ = false, xa_ = false, blank_ = false;
    int blockLength_ = 2048;
    int playAt_ = -1, playEnd_ = -1, playStep_ = 25;
    bool reported_ = false;
};

} // namespace halverd::test
