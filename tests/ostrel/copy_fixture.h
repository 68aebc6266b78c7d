#pragma once
// A disc copy between the adapter daemon's two drives: the source disc mounted in
// virtual drive 1, made from a CloneCD image (with its catalogue number and ISRCs)
// or written by the recorder; the copy goes to the recorder, virtual drive 0.
#include "common/projectsettings.h"
#include "disc/cdtext.h"
#include "ostrel/formcopyread.h"
#include "ostrel/formcopyrecord.h"
#include "ostrel/formmain.h"
#include "ostrel/unitcopy.h"
#include "recorder_fixture.h"
#include "scsi/drivedisc.h"
#include "support/clonecd_image.h"

#include <chrono>
#include <thread>
#include <vector>

namespace halverd::test {

class CopyDiscTest : public RecorderWindowTest {
protected:
    void SetUp() override
    {
        RecorderWindowTest::SetUp();
        for (int i = 0; i < DriveKeeper->Count(); ++i)
            if (DriveKeeper->GetDrive(i)->IsVirtualDrive() && (DriveKeeper->GetDrive(i)->DeviceId & 0xFF) == 1)
                source_ = DriveKeeper->GetDrive(i);
        ASSERT_NE(source_, nullptr);
    }
    void MountSource(const std::string& folder)
    {
        Ctl("eject 1");
        std::string out;
        ASSERT_EQ(Ctl("mount 1 " + Quote(folder), &out), 0) << out;
        source_->InvalidateCache();
        for (int i = 0; i < 100 && !source_->IsReady(0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(source_->IsReady(0));
    }
    // The image made a disc folder named name by the disc tool; its folder.
    std::string CloneCdDisc(const std::string& name, const CloneCdImage& image)
    {
        const std::string stem = HostOf("C:\\Temp") + "/" + name;
        std::filesystem::create_directories(HostOf("C:\\Temp"));
        EXPECT_TRUE(image.Write(stem));
        std::string out;
        EXPECT_EQ(Shell(std::string(VDISC_PATH) + " convert " + Quote(stem + ".ccd") + " " + Quote(discs_) + " " +
                            Quote(name), &out),
                  0)
            << out;
        return discs_ + "/" + name;
    }
    // Two data sessions written track at once by the recorder, the disc closed;
    // the folder, taken out of the recorder.
    std::string TwoSessionDisc(const std::string& name)
    {
        InsertBlank(name);
        const std::string folder = disc_;
        Record(Image(name + "-1"), Recorded::ClosedSession);
        Record(Image(name + "-2"), Recorded::ClosedDisc);
        Ctl("eject 0");
        recorder_->InvalidateCache();
        return folder;
    }
    // Samples of a tone, whole blocks of them.
    static std::string Tone(int blocks, int seed)
    {
        std::string pcm(std::size_t(blocks) * 2352, '\0');
        for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
            const int sample = int((i / 2 * (7 + seed)) % 2000) - 1000;
            pcm[i] = char(sample & 0xFF);
            pcm[i + 1] = char(sample >> 8 & 0xFF);
        }
        return pcm;
    }
    static std::string Data(int blocks, int seed)
    {
        std::string data(std::size_t(blocks) * 2048, '\0');
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = char(i * 31 + i / 2048 + seed);
        return data;
    }

    RVDrive* source_ = nullptr;
};

// The copy controller of the main window in copy mode, the source read and the
// copy made as the user makes them.
class CopyControllerTest : public CopyDiscTest {
protected:
    void SetUp() override
    {
        CopyDiscTest::SetUp();
        main_->SetProjectKind(KIND_COPY);
        ASSERT_NE(UnitCopy, nullptr);
    }
    // The source read into the controller's table through the read dialog.
    void ReadSource()
    {
        ASSERT_TRUE(UnitCopy->SetSourceDrive(source_));
        t_.OnModal<TFormCopyReadContents>([](TFormCopyReadContents& f) { f.ButtonOkClick(nullptr); });
        ASSERT_TRUE(UnitCopy->SourceDiscRequested(true));
    }
    void InsertBlank(const std::string& name)
    {
        CopyDiscTest::InsertBlank(name);
        main_->BlankDisc = recorder_->IsBlankDisc();
        main_->FreeBlocks = recorder_->GetFreeBlocks();
    }
    // One pass of the record dialog, as the user starts it; true when it succeeded.
    // The copy in the recorder has the source's layout and blocks.
    void ExpectCopyOfSource()
    {
        Remount();   // the disc as the recorder loads it
        recorder_->InvalidateCache();
        source_->InvalidateCache();
        ASSERT_TRUE(recorder_->WaitReady(10));
        EXPECT_EQ(recorder_->GetSessionCount(), source_->GetSessionCount());
        ASSERT_EQ(recorder_->GetTrackCount(), source_->GetTrackCount());
        for (int track = 1; track <= source_->GetTrackCount(); ++track) {
            SCOPED_TRACE(track);
            EXPECT_EQ(recorder_->GetTrackSession(track), source_->GetTrackSession(track));
            const int start = source_->GetTrackStart(track);
            const int length = source_->GetTrackLength(track);
            const int mode = source_->GetTrackBlockMode(track);
            EXPECT_EQ(recorder_->GetTrackStart(track), start);
            EXPECT_EQ(recorder_->GetTrackLength(track), length);
            EXPECT_EQ(recorder_->GetTrackBlockMode(track), mode);
            const std::string copy = Blocks(*recorder_, start, length, mode);
            const std::string original = Blocks(*source_, start, length, mode);
            const std::size_t size = mode & 0x08 ? 2352 : 2048;
            std::size_t at = 0;
            while (at < copy.size() && at < original.size() && copy[at] == original[at]) ++at;
            EXPECT_TRUE(copy == original) << "the blocks differ from block " << start + int(at / size) << " on";
        }
    }
    static std::string Blocks(RVDrive& drive, int start, int length, int mode)
    {
        const int size = mode & 0x08 ? 2352 : 2048;
        drive.SetBlockMode(mode, size);
        std::string all;
        std::vector<char> buffer(24 * std::size_t(size));
        for (int at = start; at < start + length; at += 24) {
            const int n = std::min(24, start + length - at);
            if (!drive.Read(at, n, size, buffer.data())) {
                ADD_FAILURE() << "block " << at << " unreadable";
                break;
            }
            all.append(buffer.data(), std::size_t(n) * size);
        }
        drive.SetBlockMode(0x10, 2048);
        return all;
    }
    void Copy(bool onTheFly, const std::string& name)
    {
        ReadSource();
        InsertBlank(name + "-copy");
        PreTestMode = 0;
        if (onTheFly)
            OnTheFlyMode = 1;
        else
            MakeImages();
        EXPECT_TRUE(WriteCopy(name));
        EXPECT_TRUE(t_.Boxes().empty()) << t_.Boxes().front().text;
    }
    // The source's tracks read into track images by the record dialog's read mode.
    void MakeImages()
    {
        OnTheFlyMode = 0;
        UnitCopy->DefaultsApplied = false;
        t_.OnModal<TFormCopyRecord>([&](TFormCopyRecord& f) {
            EXPECT_TRUE(f.ReadMode());
            f.ButtonOkClick(nullptr);
            EXPECT_TRUE(f.PanelComment->isVisible());
            f.ButtonOkClick(nullptr);   // the comment panel's OK ends the read
        });
        ASSERT_TRUE(UnitCopy->TrackCopyToFile());
        ASSERT_TRUE(UnitCopy->ImagesPresent);
    }
    // The write pass as the user starts it, the dialog then closed; true when the
    // pass succeeded. The title it ended with goes to title.
    bool WriteCopy(const std::string& name, std::string* title = nullptr)
    {
        UnitCopy->DefaultsApplied = false;
        bool success = false;
        t_.OnModal<TFormCopyRecord>([&](TFormCopyRecord& f) {
            EXPECT_FALSE(f.ReadMode());
            f.ButtonOkClick(nullptr);
            success = f.Success;
            if (title) *title = f.LabelTitle->Caption();
            EXPECT_TRUE(t_.Grab(&f, GrabPath("FormCopyRecord-" + name)));
            f.ButtonCancel->Click();
        });
        EXPECT_EQ(UnitCopy->WriteDisc(), success);
        return success;
    }
    // The CD-TEXT of the disc in a drive.
    static CDTEXT CdTextOf(RVDrive& drive)
    {
        RVDriveDisc disc(&drive);
        CDTEXT text;
        EXPECT_TRUE(text.ReadFromDrive(&disc));
        return text;
    }
};

} // namespace halverd::test
