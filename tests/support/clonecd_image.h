/*
 * Turns a list of tracks into a matching set of disc image files. Starts lays the tracks end to
 * end from block 0, and the control text and cue sheet take their positions from it, while
 * ImageBytes builds the sectors in the same order with the same pregaps and rounding. These must
 * stay in step, or the control files would point at the wrong sectors. Write puts it all on disk
 * under one stem.
 */
#pragma once
// A small writer of CloneCD images for tests: the raw image (".img"), its control file
// (".ccd", CR LF line ends as the imaging program writes it), a sub-channel file of
// zeros (".sub") and a cue sheet (".cue"), from known track contents.
#include "support/test_roots.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace halverd::test {

// A text with Windows line ends, as the imaging program writes its control files.
inline std::string ToCrlf(const std::string& text)
{
    // Each "\n" gets a "\r" in front, whatever stood there before, so the input must not have
    // Windows line ends already.
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

struct CloneCdTrack {
    int mode = 1;             // 0 audio, 1 mode 1
    std::string content;      // mode 1: 2048 bytes a block; audio: PCM, padded to 2352
    int pregap = 0;           // blocks before INDEX 1 (written as INDEX 0 when not 0)
    std::string isrc;
};

struct CloneCdImage {
    std::vector<CloneCdTrack> tracks;
    std::string catalog;
    // Marks these blocks as unreadable the way the imaging program does.
    std::vector<int> unreadable;

    static constexpr int Sector = 2352;

    // Blocks a track's content fills.
    static int Blocks(const CloneCdTrack& t)
    {
        // Rounds up to whole blocks: 2049 bytes of data fill 2 blocks, and empty content fills
        // none. The unit is 2048 for data, because the rest of each 2352-byte sector is not user
        // content.
        const std::size_t unit = t.mode == 0 ? Sector : 2048;
        return static_cast<int>((t.content.size() + unit - 1) / unit);
    }
    // INDEX 1 of each track, and the lead-out.
    std::vector<int> Starts() const
    {
        // The pregap is added before the start is noted. A data track of 4096 bytes followed by an
        // audio track with a pregap of 150 and 2353 bytes gives 0, 152 and the lead-out 154.
        // Without tracks the list holds just a lead-out of 0, so back() is valid.
        std::vector<int> starts;
        int at = 0;
        for (const CloneCdTrack& t : tracks) {
            at += t.pregap;
            starts.push_back(at);
            at += Blocks(t);
        }
        starts.push_back(at);
        return starts;
    }
    int LeadOut() const { return Starts().back(); }

    static std::string RawDataSector(int lba, const std::string& user)
    {
        // A raw mode 1 sector: the sync pattern is ten 0xFF bytes between two zeros, then come
        // three address bytes, the mode and the user data from byte 16. What user does not fill
        // stays zero, including the error detection and correction bytes at the end.
        std::string s(Sector, '\0');
        for (int i = 1; i <= 10; ++i)
            s[i] = '\xFF';
        // Disc addresses count from 150 blocks, two seconds, before block 0, and are stored with
        // one decimal digit in each half byte. Block 16 becomes 166, which is 00:02:16 and is
        // stored as 00 02 16 in hex.
        const int a = lba + 150;
        const int msf[3] = {a / 4500, a / 75 % 60, a % 75};
        for (int i = 0; i < 3; ++i)
            s[12 + i] = static_cast<char>(msf[i] / 10 << 4 | msf[i] % 10);
        s[15] = 1;
        s.replace(16, user.size(), user);
        return s;
    }

    std::string ImageBytes() const
    {
        std::string img;
        for (const CloneCdTrack& t : tracks) {
            // Pregap blocks are part of the image. The block number is taken from the bytes
            // written so far, so data sectors carry the right address whatever tracks came before.
            for (int i = 0; i < t.pregap; ++i)
                img += t.mode == 0 ? std::string(Sector, '\0') : RawDataSector(static_cast<int>(img.size() / Sector), "");
            if (t.mode == 0) {
                std::string pcm = t.content;
                // The last audio block is filled up with silence, so that the next track starts on
                // a sector boundary.
                pcm.resize(static_cast<std::size_t>(Blocks(t)) * Sector, '\0');
                img += pcm;
            } else {
                for (int b = 0; b < Blocks(t); ++b)
                    img += RawDataSector(static_cast<int>(img.size() / Sector), t.content.substr(b * 2048, 2048));
            }
        }
        // Writes over 10 bytes at offset 2336 of the sector, beyond the 2048 user bytes of a data
        // block, which end at 2064. The image keeps its length; a block number past its end makes
        // replace throw.
        for (int block : unreadable)
            img.replace(static_cast<std::size_t>(block) * Sector + 2336, 10, std::string(10, 'U'));
        return img;
    }

    std::string ControlText() const
    {
        const std::vector<int> starts = Starts();
        // The table of contents has three entries besides the tracks: first track, last track and
        // lead-out.
        std::string text = "[CloneCD]\nVersion=3\n[Disc]\nTocEntries=" + std::to_string(tracks.size() + 3) +
                           "\nSessions=1\nDataTracksScrambled=0\nCDTextLength=0\n";
        if (!catalog.empty())
            text += "CATALOG=" + catalog + "\n";
        text += "[Session 1]\nPreGapMode=1\nPreGapSubC=0\n";
        auto entry = [&](int n, int point, int control, int plba) {
            text += "[Entry " + std::to_string(n) + "]\nSession=1\n";
            char hex[64];
            std::snprintf(hex, sizeof hex, "Point=0x%02x\nADR=0x01\nControl=0x%02x\n", point, control);
            text += hex;
            text += "TrackNo=0\nAMin=0\nASec=0\nAFrame=0\nALBA=-150\nZero=0\n";
            // The same position is written twice, as minutes, seconds and frames with the 150
            // blocks added, and as a plain block number. For block 152 that is 302, so 0, 4 and 2.
            const int p = plba + 150;
            text += "PMin=" + std::to_string(p / 4500) + "\nPSec=" + std::to_string(p / 75 % 60) + "\nPFrame=" +
                    std::to_string(p % 75) + "\nPLBA=" + std::to_string(plba) + "\n";
        };
        const int firstControl = tracks.empty() || tracks[0].mode == 0 ? 0 : 4;
        // Points A0 and A1 carry a track number in the minute field instead of a position. 4350 +
        // 150 is 4500, exactly minute 1, for the first track; with three tracks A1 gets 13350,
        // which gives minute 3.
        entry(0, 0xA0, firstControl, 4350);
        entry(1, 0xA1, firstControl, static_cast<int>(tracks.size()) * 4500 - 150);
        entry(2, 0xA2, firstControl, starts.back());
        for (std::size_t i = 0; i < tracks.size(); ++i)
            entry(static_cast<int>(i + 3), static_cast<int>(i + 1), tracks[i].mode == 0 ? 0 : 4, starts[i]);
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            text += "[TRACK " + std::to_string(i + 1) + "]\nMODE=" + std::to_string(tracks[i].mode) + "\n";
            // INDEX 0 is worked back from the start, because Starts gives only INDEX 1.
            if (tracks[i].pregap)
                text += "INDEX 0=" + std::to_string(starts[i] - tracks[i].pregap) + "\n";
            text += "INDEX 1=" + std::to_string(starts[i]) + "\n";
            if (!tracks[i].isrc.empty())
                text += "ISRC=" + tracks[i].isrc + "\n";
        }
        return ToCrlf(text);
    }

    // Writes stem + ".img", ".ccd", ".sub" and ".cue"; true on success.
    bool Write(const std::string& stem) const
    {
        const std::string img = ImageBytes();
        std::string cue = "FILE \"" + stem.substr(stem.rfind('/') + 1) + ".img\" BINARY\r\n";
        const std::vector<int> starts = Starts();
        auto msf = [](int lba) {
            char text[16];
            // Cue times count from the start of the image, so the 150 blocks are not added here:
            // block 152 is 00:02:02.
            std::snprintf(text, sizeof text, "%02d:%02d:%02d", lba / 4500, lba / 75 % 60, lba % 75);
            return std::string(text);
        };
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            cue += "  TRACK " + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) +
                   (tracks[i].mode == 0 ? " AUDIO\r\n" : " MODE1/2352\r\n");
            if (tracks[i].pregap)
                cue += "    INDEX 00 " + msf(starts[i] - tracks[i].pregap) + "\r\n";
            cue += "    INDEX 01 " + msf(starts[i]) + "\r\n";
        }
        // Stops at the first file that cannot be written and leaves those before it in place. The
        // sub-channel file has 96 bytes for each sector of the image.
        return WriteFile(stem + ".img", img) && WriteFile(stem + ".ccd", ControlText()) &&
               WriteFile(stem + ".sub", std::string(img.size() / Sector * 96, '\0')) && WriteFile(stem + ".cue", cue);
    }
};

} // namespace halverd::test
