#pragma once
// The writer's main window with the adapter daemon's recorder as its recorder:
// discs made blank by the tools and mounted, tracks written by the engine and left
// open or closed, and the disc read back through the SCSI layer for xorriso.
#include "forms/reportdialog.h"
#include "common/keeper.h"
#include "ostrel/startup.h"
#include "rvl/rvpath.h"
#include "recording/threadwait.h"
#include "recording/thwrcd.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"
#include "scsi/drives3.h"
#include "support/gated_adapter_relay.h"
#include "support/recorded_disc.h"
#include "writer_fixture.h"

#include <algorithm>
#include <filesystem>
#include <cctype>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace halverd::test {

// A wave of a project and the samples it holds.
struct Wave {
    std::string win;       // the wave as the project names it
    std::string samples;   // its samples, zero-padded to whole blocks
};

// How far a track written by the engine is taken.
enum class Recorded { OpenTrack, OpenSession, ClosedSession, ClosedDisc };

class RecorderWindowTest : public WriterTest {
protected:
    void BeforeMainWindow() override { started_ = Ctl("start") == 0; }
    void SetUp() override
    {
        WriterTest::SetUp();
        ASSERT_TRUE(started_);
        discs_ = HostOf("C:\\Discs");
        std::filesystem::create_directories(discs_);
        ASSERT_NE(DriveKeeper, nullptr);
        for (int i = 0; i < DriveKeeper->Count(); ++i)
            if (DriveKeeper->GetDrive(i)->IsVirtualRecorder()) recorder_ = DriveKeeper->GetDrive(i);
        ASSERT_NE(recorder_, nullptr);
        WriteSettingInt("FormSelectDriveShow", 0);
        ASSERT_TRUE(ChooseRecorder(recorder_));
    }
    void TearDown() override
    {
        if (CurrentDrive) CurrentDrive->Detach();
        CurrentDrive = nullptr;
        main_.reset();
        Ctl("stop");
        WriterTest::TearDown();
    }
    static int Ctl(const std::string& command, std::string* out = nullptr)
    {
        return Shell(std::string("HALVERD_MORVID=") + MORVID_PATH + " " + VDRIVECTL_PATH + " " + command, out);
    }
    static std::string GrabPath(const std::string& name)
    {
        std::filesystem::create_directories(BinaryDir() + "/grabs");
        return BinaryDir() + "/grabs/" + name + ".png";
    }
    // A new blank disc in the recorder.
    void InsertBlank(const std::string& name)
    {
        disc_ = discs_ + "/" + name;
        ASSERT_EQ(Shell(std::string(VDISC_PATH) + " blank " + Quote(disc_)), 0);
        Remount();
    }
    // A disc made by the disc tool (FOLDER in its command stands for the disc), mounted.
    void InsertMade(const std::string& name, const std::string& command)
    {
        disc_ = discs_ + "/" + name;
        std::string line = command;
        line.replace(line.find("FOLDER"), 6, Quote(disc_));
        std::string out;
        ASSERT_EQ(Shell(std::string(VDISC_PATH) + " " + line, &out), 0) << out;
        Remount();
    }
    void Remount()
    {
        Ctl("eject 0");
        std::string out;
        ASSERT_EQ(Ctl("mount 0 " + Quote(disc_), &out), 0) << out;
        recorder_->InvalidateCache();
        ASSERT_TRUE(recorder_->WaitReady(10));
    }
    // The manager status file in the install folder, as an installed suite has it;
    // its path.
    std::string UseInstalledStatusFile()
    {
        std::filesystem::create_directories(HostOf("C:\\Suite"));
        SystemIniPath->Clear();
        SystemIniPath->Assign("C:\\Suite");
        SystemIniPath->Append("HALVERD.INI");
        return SystemIniPath->CStr();
    }
    // A wave of that synthesis by sox under C:\Src.
    Wave MakeWave(const std::string& name, const std::string& synth)
    {
        std::filesystem::create_directories(HostOf("C:\\Src"));
        const std::string raw = MakeSoxAudio(HostOf("C:\\Src"), name, synth);
        return {"C:\\Src\\" + name + ".wav", ReadFile(raw)};
    }
    // Audio blocks of the recorder's disc, as raw samples.
    std::string ReadAudio(int start, int blocks)
    {
        recorder_->SetBlockMode(0x08, 2352);
        std::string data;
        std::vector<char> buffer(24 * 2352);
        for (int at = start; at < start + blocks; at += 24) {
            const int n = std::min(24, start + blocks - at);
            EXPECT_TRUE(recorder_->Read(at, n, 2352, buffer.data())) << at;
            data.append(buffer.data(), std::size_t(n) * 2352);
        }
        return data;
    }
    // A test pass's report answered with OK or Cancel, or (vcl::mrNone) left until its
    // bar runs full.
    void AnswerReport(TFormReport& report, int answer)
    {
        if (answer == vcl::mrOk)
            report.ButtonOk->Click();
        else if (answer == vcl::mrCancel)
            report.ButtonCancel->Click();
        else
            t_.Advance(30000);
    }
    // Every box shown so far, a line each, for failure messages.
    std::string BoxTexts() const
    {
        std::string all;
        for (const auto& box : t_.Boxes())
            all += box.text + "\n";
        return all;
    }
    // An image of a few files made by the suite's formatter, under scratch.
    std::string Image(const std::string& name) { return MakeFormatterImage(MKIMAGE_PATH, HostOf("C:\\Temp"), name); }
    // The image written track-at-once as the next track, taken as far as asked;
    // blocks > 0 sends only the image's first blocks, as a write cut short does.
    void Record(const std::string& image, Recorded how, int blocks = 0)
    {
        int track = 0, address = 0;
        ASSERT_TRUE(recorder_->SetWriteType(0));
        ASSERT_TRUE(recorder_->SetCloseDisc(how == Recorded::ClosedDisc));
        ASSERT_TRUE(recorder_->SetRecordingMode(0x10, false, -1));
        ASSERT_TRUE(recorder_->GetWritePosition(track, address));
        TThreadWriteCd t;
        t.DstDrive = recorder_;
        t.File = image;
        t.WriteTrack = track;
        t.DstAddress = address + 150;
        t.Blocks = blocks > 0 ? blocks : int(std::filesystem::file_size(image) / 2048);
        t.Mode = WRITE_FLUSH;
        if (how != Recorded::OpenTrack) t.Mode |= WRITE_CLOSE_TRACK;
        if (how == Recorded::ClosedSession || how == Recorded::ClosedDisc) t.Mode |= WRITE_CLOSE_SESSION;
        DiscThreadView view;
        t.Resume();
        ASSERT_EQ(WaitDiscThread(t, view), std::uint32_t(THREAD_DONE));
        recorder_->InvalidateCache();
    }
    // The image written as one session at once, as cdrec write --sao writes it: one
    // track, padded to 300 blocks. Write type 1 leaves the disc open for another
    // session unless close asks otherwise; write type 2 names no next session.
    void RecordAtOnce(const std::string& image, int writeType, bool close)
    {
        const int blocks = int(std::filesystem::file_size(image) / 2048), padding = std::max(300 - blocks, 0);
        int track = 0, address = 0;
        ASSERT_TRUE(recorder_->SetWriteType(writeType) && recorder_->SetCloseDisc(close) &&
                    recorder_->SetRecordingMode(0x10, false, -1) && recorder_->GetWritePosition(track, address));
        RVWItems items;
        items.BeginAddress = address + 150;
        items.Items[0] = {track, 0x10, items.BeginAddress, blocks + padding};
        items.Count = 1;
        ASSERT_TRUE(recorder_->SendCueSheet(&items));
        recorder_->SetBlockMode(0x10, -1);
        TThreadWriteCd t;
        t.DstDrive = recorder_;
        t.File = image;
        t.WriteTrack = track;
        t.DstAddress = address;
        t.PreGap = 150;
        t.Blocks = blocks;
        t.PostGap = padding;
        t.Mode = WRITE_FLUSH;
        DiscThreadView view;
        t.Resume();
        ASSERT_EQ(WaitDiscThread(t, view), std::uint32_t(THREAD_DONE));
        recorder_->SetWriteType(0);
        recorder_->SetCloseDisc(false);
        recorder_->InvalidateCache();
    }
    // Where the next track written by Record starts (an image for it is made there).
    int NextTrackStart()
    {
        int track = 0, address = 0;
        EXPECT_TRUE(recorder_->GetWritePosition(track, address));
        return address + 150;
    }
    // The disc's data tracks read through the SCSI layer into an image file.
    std::string ReadBack(const std::string& name)
    {
        recorder_->InvalidateCache();
        EXPECT_TRUE(recorder_->WaitReady(10));
        recorder_->SetBlockMode(0x10, 2048);
        const std::string image = discs_ + "/" + name + ".iso";
        std::ofstream out(image, std::ios::binary);
        std::vector<char> buffer(24 * 2048);
        for (int track = 1; track <= recorder_->GetTrackCount(); ++track) {
            const int start = recorder_->GetTrackStart(track);
            const int length = recorder_->GetTrackLength(track);
            EXPECT_GT(length, 0) << track;
            // Each track at its own place, so that a later session finds the earlier one.
            lastStart_ = start;
            out.seekp(std::streamoff(start) * 2048);
            for (int at = start; at < start + length; at += 24) {
                const int n = std::min(24, start + length - at);
                EXPECT_TRUE(recorder_->Read(at, n, 2048, buffer.data())) << at;
                out.write(buffer.data(), std::streamsize(n) * 2048);
            }
        }
        return image;
    }
    // The files xorriso extracts from an image, compared with those of the
    // formatter's source folder (found by their names, whatever their case).
    void ExpectReadable(const std::string& image, const std::string& source)
    {
        const std::string dir = image + ".out";
        std::filesystem::remove_all(dir);
        std::string out;
        ASSERT_EQ(Shell("xorriso -indev " + Quote(image) + " -osirrox on -extract / " + Quote(dir), &out), 0) << out;
        std::map<std::string, std::string> extracted;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
            if (e.is_regular_file()) {
                std::string name = e.path().filename().string();
                for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
                extracted[name] = ReadFile(e.path().string());
            }
        for (const char* file : {"random.bin", "readme.txt"}) {
            ASSERT_TRUE(extracted.count(file)) << file << "\n" << out;
            const std::string rel = std::string(file) == "random.bin" ? "/random.bin" : "/sub/readme.txt";
            EXPECT_TRUE(extracted[file] == ReadFile(source + "-files" + rel)) << file;
        }
    }

    bool started_ = false;
    RVDrive* recorder_ = nullptr;
    std::string discs_, disc_;
    int lastStart_ = 0;   // where the last track read back starts
};

// A recorder fixture whose WRITE commands pass a gate in front of the adapter
// (GatedAdapterRelay), put there before the main window finds the drives.
template <class Base>
class Gated : public Base {
protected:
    void BeforeMainWindow() override
    {
        Base::BeforeMainWindow();
        relay_ = GatedAdapterRelay::InFrontOfAdapter();
    }
    void SetUp() override
    {
        Base::SetUp();
        ASSERT_TRUE(relay_ && relay_->Ready());
    }
    void TearDown() override
    {
        if (relay_) relay_->Open();
        Base::TearDown();
        relay_.reset();
    }

    std::unique_ptr<GatedAdapterRelay> relay_;
};

} // namespace halverd::test
