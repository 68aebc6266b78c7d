/*
 * Sets up and clears the global state that form tests share. Announcements are switched off before
 * and after each test, as the setting is static. Form tests then add language, title, form stack
 * and log folder, and teardown runs in reverse, base class last.
 */
#include "gui_fixture.h"

#include "forms/formstack2.h"

#include <filesystem>

namespace halverd::test {

void CommonGuiTest::SetUp()
{
    CommonTest::SetUp();
    RVFormStack2::SetAnnounce(false);
}

void CommonGuiTest::TearDown()
{
    RVFormStack2::SetAnnounce(false);
    CommonTest::TearDown();
}

void CommonFormTest::SetUp()
{
    CommonGuiTest::SetUp();
    InstallTestLang();
    vcl::Application->SetTitle("Ostrel");
    TheFormStack = new RVFormStack2;
    std::filesystem::create_directories(HostOf("C:\\Logs"));
}

void CommonFormTest::TearDown()
{
    delete TheFormStack;
    // Cleared so that no later test finds a pointer to the deleted stack.
    TheFormStack = nullptr;
    vcl::Application->SetTitle("");
    CommonGuiTest::TearDown();
}

std::string CommonFormTest::GrabPath(const std::string& name)
{
    std::filesystem::create_directories(BinaryDir() + "/grabs");
    return BinaryDir() + "/grabs/" + name + ".png";
}

} // namespace halverd::test
