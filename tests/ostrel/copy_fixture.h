#pragma once
// A disc copy between the adapter daemon's two drives: the source disc mounted in
// virtual drive 1, made from a CloneCD image (with its catalogue number and ISRCs)
// or written by the recorder; the copy goes to the recorder, virtual drive 0.
#include "recorder_fixture.h"
#include "support/clonecd_image.h"

#include <chrono>
#include <thread>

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

} // namespace halverd::test
