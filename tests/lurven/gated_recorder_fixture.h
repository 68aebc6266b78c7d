#pragma once
// The simple writer on the adapter's real recorder, with a gate in front of the adapter
// that can hold a WRITE or a BLANK part-way, so that a test acts while the program
// waits for the recorder: discs put in as another program puts them in, the program's
// start as its entry makes it, and what the recorder holds afterwards.
#include "common/keeper.h"
#include "common/runstatus.h"
#include "lurven/formmain.h"
#include "lurven/startup.h"
#include "lurven_fixture.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"
#include "support/end_while_waiting.h"
#include "support/gated_adapter_relay.h"
#include "support/run_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace halverd::test {

class LurvenGatedRecorder : public LurvenTest {
protected:
    // A block well past those the gate lets through.
    static constexpr int kHeldBlocks = 1000;

    void SetUp() override
    {
        LurvenTest::SetUp();
        std::filesystem::create_directories(Host("discs"));
        // Many times what passes the gate.
        ASSERT_TRUE(WriteFile(Host("big.bin"), std::string(std::size_t(4 * kHeldBlocks) * 2048, 'l')));
        StartAdapter();
        // In front of the adapter before the program finds its drives.
        relay_ = GatedAdapterRelay::InFrontOfAdapter();
        ASSERT_TRUE(relay_ && relay_->Ready());
    }
    void TearDown() override
    {
        if (relay_) relay_->Open();
        LurvenTest::TearDown();
        relay_.reset();
    }
    // A new disc in the recorder, put there by another program: blank, or one written
    // whole from a few files.
    void Insert(const std::string& name, bool written)
    {
        disc_ = Host("discs/" + name);
        if (written) {
            std::filesystem::create_directories(Host("files"));
            ASSERT_TRUE(WriteFile(Host("files/readme.txt"), "a written disc\n"));
            int code = -1;
            const std::string out = RunCapture("genisoimage -quiet -J -o " + Quote(Host("written.iso")) + " " +
                                                   Quote(Host("files")) + " 2>&1",
                                               &code);
            ASSERT_EQ(code, 0) << out;
            Tool(VDISC_PATH, "image " + Quote(disc_) + " " + Quote(Host("written.iso")));
        } else {
            Tool(VDISC_PATH, "blank " + Quote(disc_));
        }
        Ctl("eject 0");
        Tool(VDRIVECTL_PATH, "mount 0 " + Quote(disc_));
    }
    // The start of the program as its entry makes it, with the recorder chosen and the
    // disc in it looked at.
    void StartOnRecorder()
    {
        vcl::Application->Reset();
        ASSERT_TRUE(InitCommonUnit());
        Start();
        for (int i = 0; i < DriveKeeper->Count(); ++i) {
            RVDrive* drive = DriveKeeper->GetDrive(i);
            if (drive->IsVirtualRecorder() && drive->Attach()) DriveKeeper->SelectDrive(drive);
        }
        ASSERT_NE(CurrentDrive, nullptr);
        // The test's clock does not run by itself: the disc's spin-up is waited for here.
        for (int i = 0; i < 100 && !CurrentDrive->IsReady(0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(CurrentDrive->IsReady(0));
        Main().Show();
        Main().PollDrive();
    }
    // The same with a project of one large file.
    void StartWithProject()
    {
        StartOnRecorder();
        if (HasFatalFailure()) return;
        Main().OnDropFiles({Scratch("big.bin")});
        ASSERT_TRUE(Main().Modified);
    }
    // What the program does once its loop has ended.
    static void End()
    {
        DeleteLurvenForms();
        SetLurvenRunStatus(RUNSTATUS_STOPPED);
        delete TheKeeper;
        ExitCommonUnit();
    }
    // One block of a disc folder as the disc tool reads it; empty when it cannot.
    std::string Block(const std::string& folder, int block) { return DiscBlock(VDISC_PATH, folder, block, Host("block.bin")); }
    // What the disc tool says of the disc's header: "Field=Value" lines.
    std::string DiscInfo(const std::string& folder) { return Tool(VDISC_PATH, "info " + Quote(folder)); }
    // The recorder's line of the adapter's drive list.
    static std::string RecorderLine()
    {
        int code = -1;
        const std::string list =
            RunCapture(std::string("HALVERD_MORVID=") + MORVID_PATH + " " + VDRIVECTL_PATH + " list 2>&1", &code);
        EXPECT_EQ(code, 0) << list;
        return AdapterDriveLine(list, 0);
    }

    std::unique_ptr<GatedAdapterRelay> relay_;
    std::string disc_;
};

} // namespace halverd::test
