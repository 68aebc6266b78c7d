#pragma once
// The converter window as a user meets it, headless: fresh roots, the program's
// settings file in a folder of the test's own, and a desktop opener that notes what
// it was asked to open.
#include <gtest/gtest.h>

#include "common/langtext.h"
#include "platform/codepage.h"
#include "platform/vcl/paths.h"
#include "support/scoped_env.h"
#include "support/test_roots.h"
#include "trenco/form1.h"
#include "vcl/support/form_test.h"

#include <QApplication>
#include <QKeyEvent>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace trencotest {

using halverd::test::FormTest;
using halverd::test::ReadFile;
using halverd::test::TempDir;
using halverd::test::TestRoots;
using halverd::test::WriteFile;

// The start of an ISO 9660 primary volume descriptor: type, "CD001", version, and the
// volume identifier, padded with blanks as the format has it.
inline std::string VolumeDescriptor(const std::string& volumeId)
{
    std::string descriptor = std::string("\x01" "CD001" "\x01\0", 8) + std::string(32, ' ') + volumeId;
    descriptor.resize(40 + 32, ' ');
    return descriptor;
}

class TrencoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteFile(work / "bin/xdg-open", "#!/bin/sh\necho \"$1\" >> \"" + work / "opened.txt" + "\"\n"));
        ::chmod((work / "bin/xdg-open").c_str(), 0755);
        const char* path = std::getenv("PATH");
        opener = std::make_unique<halverd::test::ScopedEnv>("PATH", work / "bin:" + (path ? path : ""));
        SetProgramPath(Win("bin/TRENCO.EXE"));
        ASSERT_TRUE(WriteFile(work / "discs/.keep", ""));
    }
    void TearDown() override
    {
        opener.reset();
        SetProgramPath({});
    }
    // A file or folder of the work folder, as the window names it.
    std::string Win(const std::string& name) const { return vcl::WindowsPath(work / name); }
    static std::string Jp(const char* utf8) { return platform::Utf8ToAnsi(utf8); }

    // Types a name into a box as a user does, key-up included.
    static void Type(TEdit* edit, const std::string& text)
    {
        edit->Type(text);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
        QApplication::sendEvent(edit, &release);
    }
    // What the desktop opener was asked to open, once it has run.
    std::string Opened() const
    {
        for (int i = 0; i < 500 && ReadFile(work / "opened.txt").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ReadFile(work / "opened.txt");
    }

    TestRoots roots;
    FormTest t;
    TempDir work{"halverd-trenco"};
    std::unique_ptr<halverd::test::ScopedEnv> opener;
};

} // namespace trencotest
