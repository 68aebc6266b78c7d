// List-view helpers, path captions, the debug box, the computer name and the
// network start-up.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "platform/codepage.h"
#include "platform/roots.h"
#include "platform/sysinfo.h"
#include "rvl/gui/rvwin.h"
#include "vcl/support/form_test.h"

using halverd::test::FormTest;

namespace {

// Exercises small GUI helpers: list-view rows, image lists, shortened path captions, the debug
// box, window flags, the developer switch, the computer name and the loading of network libraries.
// The list tests share five filled rows; there the FormTest member comes first, so it is built
// before the form and destroyed after it. The path tests mostly measure the expected text and pass
// that width in, so they do not depend on a particular font. Tests that change process-wide state,
// such as environment variables, the code page or DeveloperSwitch, leave it at a known value for
// the tests that follow.
struct ListFixture {
    FormTest t;
    TForm form;
    TListView* list = new TListView(&form, "ListViewDiscs");
    int dataA = 1, dataB = 2;
    ListFixture()
    {
        list->SetViewStyle(vsReport);
        for (int i = 0; i < 5; ++i) {
            TListItem* item = list->Items().Add();
            item->SetCaption("item" + std::to_string(i));
            item->SubItems().Add("sub" + std::to_string(i));
            item->SetImageIndex(i);
        }
        // Only rows 0 and 3 carry data, each its own pointer, so the swap test can tell whether
        // the pointers moved with their rows.
        list->Items()[0]->SetData(&dataA);
        list->Items()[3]->SetData(&dataB);
    }
};

TEST(RVSwapListItems, ExchangesEverythingAndMovesTheSelection)
{
    ListFixture f;
    f.list->SetSelected(f.list->Items()[0]);
    f.list->SetItemFocused(f.list->Items()[0]);
    ASSERT_TRUE(RVSwapListItems(f.list, 0, 3));
    TListItem* a = f.list->Items()[0];
    TListItem* b = f.list->Items()[3];
    EXPECT_EQ(a->Caption(), "item3");
    EXPECT_EQ(b->Caption(), "item0");
    EXPECT_EQ(a->SubItems()[0], "sub3");
    EXPECT_EQ(a->ImageIndex(), 3);
    EXPECT_EQ(a->Data(), &f.dataB);
    EXPECT_EQ(b->Data(), &f.dataA);
    EXPECT_EQ(f.list->Selected(), b);     // the selection follows the moved item
    EXPECT_EQ(f.list->ItemFocused(), b);
    // Five rows have the indexes 0 to 4, so 5 is just past the end; it and -1 are refused.
    EXPECT_FALSE(RVSwapListItems(f.list, 0, 5));
    EXPECT_FALSE(RVSwapListItems(f.list, -1, 2));
}

TEST(RVSetListItemCount, ShrinksGrowsAndReturnsTheLastAdded)
{
    ListFixture f;
    // Shrinking adds no row, so there is no last added item to return.
    EXPECT_EQ(RVSetListItemCount(f.list, 0), nullptr);
    EXPECT_EQ(f.list->Items().Count(), 0);
    TListItem* last = RVSetListItemCount(f.list, 3);
    EXPECT_EQ(f.list->Items().Count(), 3);
    EXPECT_EQ(last, f.list->Items()[2]);
    EXPECT_EQ(f.list->AllocBy(), 3);
    // The list already has three rows: nothing is added and the result is null again.
    EXPECT_EQ(RVSetListItemCount(f.list, 3), nullptr);
}

TEST(RVTrimImageList, DeletesFromTheEnd)
{
    FormTest t;
    TImageList images;
    for (int i = 0; i < 9; ++i) images.Add(QIcon());
    EXPECT_TRUE(RVTrimImageList(&images, 7));
    EXPECT_EQ(images.Count(), 7);
    // Asking for more images than there are succeeds and changes nothing; the list is only ever
    // trimmed, never padded.
    EXPECT_TRUE(RVTrimImageList(&images, 10));
    EXPECT_EQ(images.Count(), 7);
}

TEST(RVMinimizeName, CutsLeadingFoldersUntilThePathFits)
{
    FormTest t;
    QFontMetrics metrics(QApplication::font());
    const std::string path = "C:\\alpha\\beta\\gamma\\file.txt";
    // Each candidate is tried at exactly its own width, so the longer forms before it no longer
    // fit. Folders go first from the left, then the drive, and last the dots, until only the file
    // name remains.
    for (const std::string expected : {"C:\\alpha\\beta\\gamma\\file.txt", "C:\\...\\beta\\gamma\\file.txt",
                                       "C:\\...\\gamma\\file.txt", "C:\\...\\file.txt", "...\\file.txt", "file.txt"}) {
        int width = metrics.horizontalAdvance(vcl::ToQ(expected));
        EXPECT_EQ(RVMinimizeName(path, metrics, width), expected);
    }
    EXPECT_EQ(RVMinimizeName(path, metrics, 1), "file.txt");   // never shorter than the name
}

TEST(RVMinimizeName, DoubleByteTrailBytesAreNoSeparators)
{
    FormTest t;
    // In this code page 0x95 is a lead byte, so the 0x5C after it belongs to the same character
    // although it equals a backslash. A search byte by byte would split the folder name there.
    platform::SetSystemCodePage(platform::CP_JAPANESE);
    QFontMetrics metrics(QApplication::font());
    // "C:\<table>\dir\f.txt", where the folder's second byte is 0x5C.
    const std::string path = "C:\\\x95\x5C\\dir\\f.txt";
    std::string expected = "C:\\...\\dir\\f.txt";
    EXPECT_EQ(RVMinimizeName(path, metrics, metrics.horizontalAdvance(vcl::ToQ(expected))), expected);
    // The code page is process-wide, so it is put back for later tests.
    platform::SetSystemCodePage(0);
}

TEST(RVSetMinimizedPath, FitsTheControlsWidth)
{
    FormTest t;
    TForm form;
    auto* label = new TLabel(&form, "LabelPath");
    label->SetWidth(200);
    RVSetMinimizedPath(label, "C:\\a very long folder\\another long folder\\disc.qmr");
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), 200);
    // The file name has eight characters and must survive whole at the end, whatever was cut
    // before it.
    EXPECT_EQ(label->Caption().substr(label->Caption().size() - 8), "disc.qmr");
    EXPECT_NE(label->Caption().find("..."), std::string::npos);
    QLabel loose;
    TLabel* orphan = new TLabel(&loose, "LabelLoose");
    // Far too narrow for the path, so the full caption below shows that no shortening took place.
    orphan->SetWidth(10);
    RVSetMinimizedPathOnForm(orphan, "C:\\x\\y\\z.txt");
    EXPECT_EQ(orphan->Caption(), "C:\\x\\y\\z.txt");   // no form: unshortened
}

// A file of this computer is shown by its host path, shortened at its own separators;
// the suite's own drives keep their letters.
TEST(RVSetMinimizedPath, ShowsAHostFileAsTheUserKnowsIt)
{
    FormTest t;
    TForm form;
    auto* label = new TLabel(&form, "LabelPath");
    const QFontMetrics metrics(form.font());
    const struct {
        const char* given;
        int width;   // 0: room for the whole path
        const char* shown;
    } cases[] = {
        {"Z:\\home\\me\\data.bin", 0, "/home/me/data.bin"},
        {"Z:\\home\\me\\data.bin", 1, "data.bin"},
        {"C:\\Src\\data.bin", 0, "C:\\Src\\data.bin"},
    };
    for (const auto& c : cases) {
        // A width of 0 in the table becomes the measured text plus 4 pixels to spare; a width of 1
        // leaves room for nothing, which forces the bare file name.
        label->SetWidth(c.width ? c.width : metrics.horizontalAdvance(vcl::ToQ(c.shown)) + 4);
        RVSetMinimizedPathOnForm(label, c.given);
        EXPECT_EQ(label->Caption(), c.shown) << c.given;
        // Both entry points must agree on the same label, so each case runs through the two of
        // them.
        RVSetMinimizedPath(label, c.given);
        EXPECT_EQ(label->Caption(), c.shown) << c.given;
    }
    // Paths with forward slashes keep their own separator: the root slash stays in front of the
    // dots at first and goes with the next cuts.
    const std::string path = "/alpha/beta/file.txt";
    for (const std::string expected : {"/alpha/beta/file.txt", "/.../beta/file.txt", ".../file.txt"})
        EXPECT_EQ(RVMinimizeName(path, metrics, metrics.horizontalAdvance(vcl::ToQ(expected))), expected);
}

TEST(RVDebugMessageBox, SilentUnlessTheSwitchIsAboveZero)
{
    FormTest t;
    for (int value : {-1, 0}) {
        DeveloperSwitch = value;
        // A suppressed box still returns 1, so callers get an answer without anything being shown.
        EXPECT_EQ(RVDebugMessageBox(0, "hidden"), 1);
    }
    EXPECT_TRUE(t.Boxes().empty());
    DeveloperSwitch = 1;
    unsigned beeps = MessageBeepCount();
    // The answer is queued before the call, because the call returns the button chosen in the box.
    t.AnswerBox(IDOK);
    EXPECT_EQ(RVDebugMessage("shown"), IDOK);
    ASSERT_EQ(t.Boxes().size(), 1u);
    EXPECT_EQ(t.Boxes()[0].caption, "Debug message");
    EXPECT_EQ(t.Boxes()[0].flags, 0x70040u);
    EXPECT_EQ(MessageBeepCount(), beeps + 1);
    // The beep gets the value found in the low byte of the box flags: 0x70040 has 0x40 there.
    EXPECT_EQ(LastMessageBeep(), 0x40u);
    // Back to the silent value, or debug boxes could open in later tests.
    DeveloperSwitch = -1;
}

TEST(RVDebugMessageF, FormatsIntoTheDebugBox)
{
    FormTest t;
    DeveloperSwitch = -1;
    EXPECT_EQ(RVDebugMessageF("%s(%d)", "hidden", 1), 1);
    EXPECT_TRUE(t.Boxes().empty());
    DeveloperSwitch = 1;
    // Two boxes will open below, so two answers are queued; the suppressed call above used none.
    t.AnswerBox(IDOK);
    t.AnswerBox(IDOK);
    RVDebugMessageF("%s(%d) Error: Open!\nResult=%d", "RVMAIL", 42, 5);
    // Longer than the formatter can hold: of the 3000 characters only the first 2047 reach the
    // box.
    const std::string big(3000, 'x');
    RVDebugMessageF("%s", big.c_str());
    DeveloperSwitch = -1;
    ASSERT_EQ(t.Boxes().size(), 2u);
    EXPECT_EQ(t.Boxes()[0].text, "RVMAIL(42) Error: Open!\nResult=5");
    EXPECT_EQ(t.Boxes()[0].flags & 0xF0u, 0x40u);
    EXPECT_EQ(t.Boxes()[1].text, std::string(2047, 'x'));   // what fitted
}

TEST(RVSetTopmost, StaysInPlaceAndInactive)
{
    FormTest t;
    TForm other, form;
    other.Show();
    form.SetBounds(40, 50, 200, 100);
    form.Show();
    // Puts the other form in front first, so that the check below can tell if the topmost change
    // activates this one.
    RVForceForegroundWindow(&other);
    const QRect before = form.geometry();
    // In Qt, changing window flags hides a widget until it is shown again. That is why visibility,
    // position and foreground are checked after the call.
    ASSERT_TRUE(RVSetTopmost(&form));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form.Visible());
    EXPECT_EQ(form.geometry(), before);
    EXPECT_EQ(ForegroundWindow(), &other);
    EXPECT_FALSE(RVSetTopmost(nullptr));
    TLabel* label = new TLabel(&form, "LabelChild");
    EXPECT_FALSE(RVSetTopmost(label));   // a child is no window of its own
}

TEST(RVIsIconStyle, LargeAndSmallIconsOnly)
{
    ListFixture f;
    const std::pair<TViewStyle, bool> cases[] = {{vsIcon, true}, {vsSmallIcon, true}, {vsList, false}, {vsReport, false}};
    for (auto [style, icons] : cases) {
        f.list->SetViewStyle(style);
        EXPECT_EQ(RVIsIconStyle(f.list), icons) << style;
    }
    EXPECT_FALSE(RVIsIconStyle(nullptr));
}

TEST(RVEnableCloseCommand, GreyedCloseKeepsTheWindowOpen)
{
    FormTest t;
    TForm form;
    form.Show();
    RVEnableCloseCommand(&form, false);
    EXPECT_FALSE(RVCloseCommandEnabled(&form));
    // The flag is changed on a visible form, which must still be visible afterwards.
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(form.Visible());
    form.close();   // the window system's close
    EXPECT_TRUE(form.Visible());
    RVEnableCloseCommand(&form, true);
    EXPECT_TRUE(RVCloseCommandEnabled(&form));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
    form.close();
    EXPECT_FALSE(form.Visible());

    TForm shut;
    shut.Show();
    RVEnableCloseCommand(&shut, false);
    // Close() is the form's own method, apart from the close() used above; the greyed command
    // blocks only the latter.
    shut.Close();   // the program itself may still close it
    EXPECT_FALSE(shut.Visible());
}

TEST(RVReadDeveloperSwitch, MatchesTheUserNameIgnoringCase)
{
    // Copied into a string at once, since the pointer from getenv may not survive the setenv calls
    // that follow.
    std::string saved = std::getenv("USER") ? std::getenv("USER") : "";
    setenv("USER", "halverddeveloper", 1);
    RVReadDeveloperSwitch();
    EXPECT_EQ(DeveloperSwitch, 0);
    setenv("USER", "someone", 1);
    RVReadDeveloperSwitch();
    EXPECT_EQ(DeveloperSwitch, -1);
    // USER has to be gone before the second variable is tried, so that the match can come only
    // from there.
    unsetenv("USER");
    setenv("USER NAME", "HALVERDDEVELOPER", 1);
    RVReadDeveloperSwitch();
    EXPECT_EQ(DeveloperSwitch, 0);
    unsetenv("USER NAME");
    setenv("USER", saved.c_str(), 1);
    DeveloperSwitch = -1;
}

TEST(RVGetComputerName, CachedForThreeSeconds)
{
    FormTest t;
    setenv("HALVERD_COMPUTERNAME", "FIRSTPC", 1);
    // Lets a name cached by an earlier test expire before the first call.
    t.Clock().Advance(10000);
    char buffer[16];
    EXPECT_STREQ(RVGetComputerName(buffer), "FIRSTPC");
    setenv("HALVERD_COMPUTERNAME", "SECONDPC", 1);
    // At an age of exactly 3000 ms the cached name still counts; one millisecond more and the
    // system is asked again.
    t.Clock().Advance(3000);
    // A null buffer is allowed: the name is returned without being copied to the caller.
    EXPECT_STREQ(RVGetComputerName(nullptr), "FIRSTPC");   // asked the system once
    t.Clock().Advance(1);
    EXPECT_STREQ(RVGetComputerName(buffer), "SECONDPC");
    setenv("HALVERD_COMPUTERNAME", "TESTPC", 1);
}

TEST(RVGetComputerName, WithASizeAsTheSystemCallHasIt)
{
    FormTest t;
    char buffer[16];
    DWORD size = sizeof buffer;
    std::string name = platform::ComputerName();
    ASSERT_EQ(RVGetComputerName(buffer, &size), buffer);
    EXPECT_EQ(buffer, name);
    // On success the size is the length without the terminating zero. When the buffer is too small
    // it is the room needed with the zero, so a six-letter name gives 6 here and 7 below.
    EXPECT_EQ(size, name.size());
    size = 2;
    EXPECT_EQ(RVGetComputerName(buffer, &size), nullptr);
    EXPECT_EQ(size, name.size() + 1);
}

// Only its address counts: the tests compare pointers and do not call it.
void FakeShareAdd() {}

TEST(RVNetStartup, LoadsTheLibrariesOfThePlatform)
{
    // Both libraries offer the same function, so what gets loaded depends on the platform alone.
    RVNetStartup::Provide("NETAPI32.DLL", "NetShareAdd", &FakeShareAdd);
    RVNetStartup::Provide("SVRAPI.DLL", "NetShareAdd", &FakeShareAdd);
    RVResetSystemCaches();
    RVNetStartup::Load();
    EXPECT_NE(RVNetStartup::NetApi32, nullptr);
    EXPECT_EQ(RVNetStartup::SvrApi, nullptr);           // NT has no 9x share library
    EXPECT_EQ(RVNetStartup::NetNetShareAdd, &FakeShareAdd);
    EXPECT_EQ(RVNetStartup::NetNetShareEnum, nullptr);  // not provided
    RVNetStartup::Unload();
    EXPECT_EQ(RVNetStartup::NetApi32, nullptr);
    EXPECT_EQ(RVNetStartup::NetNetShareAdd, nullptr);

    setenv("HALVERD_PLATFORM", "9x", 1);
    // The platform is cached, so the changed variable takes effect only after this reset.
    RVResetSystemCaches();
    RVNetStartup::Load();
    EXPECT_NE(RVNetStartup::SvrApi, nullptr);
    EXPECT_EQ(RVNetStartup::SvrNetShareAdd, &FakeShareAdd);
    // Offered after the first load, so the null pointer below proves that the second Load looked
    // nothing up.
    RVNetStartup::Provide("NETAPI32.DLL", "NetShareDel", &FakeShareAdd);
    RVNetStartup::Load();                               // loaded already: nothing happens
    EXPECT_EQ(RVNetStartup::NetNetShareDel, nullptr);
    RVNetStartup::Unload();
    // Removed before the caches are reset, so that the next lookup does not find 9x again.
    unsetenv("HALVERD_PLATFORM");
    RVResetSystemCaches();
}

} // namespace
