#pragma once
// The write dialog run through the data controller against the adapter daemon's
// virtual recorder: blank discs inserted as the main window sees them, the disc read
// back, and xorriso's view of it.
#include "ostrel/formwritedisc.h"
#include "recorder_fixture.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

namespace halverd::test {


class WriteDisc : public RecorderWindowTest {
protected:
    void SetUp() override
    {
        RecorderWindowTest::SetUp();
        PreTestMode = 0;
        VerifyMode = 1;
        OnTheFlyMode = 0;
        RecordingPauseMode = 0;
        BlockMode = 0x10;
    }
    // A new blank disc in the recorder, as the main window sees it after the change.
    void InsertBlank(const std::string& name, int blocks = 0)
    {
        disc_ = discs_ + "/" + name;
        ASSERT_EQ(Shell(std::string(VDISC_PATH) + " blank " + Quote(disc_) + (blocks ? " " + std::to_string(blocks) : "")), 0);
        Remount();
        main_->BlankDisc = recorder_->IsBlankDisc();
        t_.AnswerBox(vcl::IDOK);   // what the disc is (new disc, or the session read)
        UnitData->NewDisc();
    }
    void Remount()
    {
        RecorderWindowTest::Remount();
        main_->FreeBlocks = -1;
    }
    // Runs the write dialog through the data controller; at is called at every pump
    // while the dialog works (until it returns true).
    // The finished dialog is closed with OK, or with Escape as a hurried user does.
    bool Write(std::function<bool(TFormWriteDisc&)> at = nullptr, bool escape = false)
    {
        bool success = false;
        t_.OnModal<TFormWriteDisc>([&](TFormWriteDisc& f) {
            auto alive = std::make_shared<bool>(true);
            if (at) AtPump([&f, at, alive] { return !*alive || at(f); });
            f.ButtonOkClick(nullptr);
            *alive = false;
            success = f.Success;
            if (escape)
                f.SendKey(vcl::VK_ESCAPE);
            else
                f.ButtonOk->Click();
        });
        const bool result = UnitData->WriteDisc();
        EXPECT_EQ(result, success);
        return result;
    }
    static void AtPump(std::function<bool()> step)
    {
        auto shared = std::make_shared<std::function<bool()>>(std::move(step));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [shared] {
                if (!(*shared)()) AtPump(*shared);
            },
            Qt::QueuedConnection);
    }
    // The disc's data tracks read through the SCSI layer into an image file.
    std::string ReadBack(const std::string& name)
    {
        Remount();
        return RecorderWindowTest::ReadBack(name);
    }
    // xorriso on the last session of the image.
    std::string Xorriso(const std::string& image, bool joliet) const
    {
        return std::string("xorriso -joliet ") + (joliet ? "on" : "off") + " -load sbsector " +
               std::to_string(lastStart_) + " -indev " + Quote(image);
    }
    std::string Listing(const std::string& image, bool joliet)
    {
        std::string out;
        EXPECT_EQ(Shell(Xorriso(image, joliet) + " -find / -type f 2>/dev/null", &out), 0) << out;
        return out;
    }
    // Each file of the tree (relative path -> disc path) extracted from the image and
    // compared with its source.
    void ExpectFiles(const std::string& image, const std::map<std::string, std::string>& files)
    {
        const std::string dir = image + ".out";
        std::filesystem::remove_all(dir);
        std::string out;
        ASSERT_EQ(Shell(Xorriso(image, true) + " -osirrox on -extract / " + Quote(dir), &out), 0)
            << out;
        for (const auto& [source, onDisc] : files)
            EXPECT_TRUE(ReadFile(dir + onDisc) == ReadFile(HostOf("C:\\Src\\" + source))) << onDisc;
    }

};

} // namespace halverd::test
