#pragma once
// A data project in the writer's main window, its files made on the host, and the
// independent readers (mkimage, xorriso, isoinfo) that check what became of it.
#include "forms/program_wiring.h"
#include "common/projectsettings.h"
#include "ostrel/formdataitem.h"
#include "ostrel/formmain.h"
#include "ostrel/unitdata.h"
#include "ostrel_fixture.h"
#include "support/run_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

namespace halverd::test {

class WriterTest : public OstrelTest {
protected:
    void SetUp() override
    {
        // Both the program and the tools it is compared with date their images in UTC.
        setenv("TZ", "UTC", 1);
        tzset();
        OstrelTest::SetUp();
        BeforeMainWindow();
        FormatterTimeZone = 0;
        InstallProgramWiring(nullptr);
        main_ = std::make_unique<TFormMain>();
        main_->ClaimOperation(false);
        main_->SetProjectKind(2);
        ASSERT_NE(UnitData, nullptr);
        FileSystem = 19;
        std::strcpy(VolumeName, "HALVERDTEST");
        std::strcpy(AltVolumeName, "HALVERDTEST");
        AppendTo = 0;
    }
    void TearDown() override
    {
        main_.reset();
        RemoveProgramWiring();
        Application->Reset();
        OstrelTest::TearDown();
    }
    // What must be there before the main window is made (the window finds the drives).
    virtual void BeforeMainWindow() {}
    static std::string Quote(const std::string& s) { return "'" + s + "'"; }
    static int Shell(const std::string& command, std::string* out = nullptr)
    {
        int code = -1;
        std::string text = RunCapture(command + " 2>&1", &code);
        if (out) *out = text;
        return code;
    }
    // A file under C:\Src with the given bytes; its Windows form.
    static std::string File(const std::string& rel, const std::string& bytes)
    {
        const std::string win = "C:\\Src\\" + rel;
        const std::string host = HostOf(win);
        std::filesystem::create_directories(std::filesystem::path(host).parent_path());
        WriteFile(host, bytes);
        return win;
    }
    bool Add(const std::string& win) { return UnitData->DataItem->AddItemAtEnd(win.c_str(), true); }
    // The seconds since 1970 of an image's creation date (its primary descriptor).
    static std::int64_t ImageCreated(const std::string& image)
    {
        const std::string bytes = ReadFile(image);
        if (bytes.size() < 32768 + 830) return 0;
        const std::string d = bytes.substr(32768 + 813, 14);
        std::tm t{};
        t.tm_year = std::stoi(d.substr(0, 4)) - 1900;
        t.tm_mon = std::stoi(d.substr(4, 2)) - 1;
        t.tm_mday = std::stoi(d.substr(6, 2));
        t.tm_hour = std::stoi(d.substr(8, 2));
        t.tm_min = std::stoi(d.substr(10, 2));
        t.tm_sec = std::stoi(d.substr(12, 2));
        return std::int64_t(timegm(&t));
    }

    std::unique_ptr<TFormMain> main_;
};

} // namespace halverd::test
