/*
 * Checks how the suite's programs signal each other by posting messages to hidden windows that are
 * found by title. A TFormDummy receives the posts and hands the suite's own ones to its main form,
 * here a TFormRecorder that keeps them for comparison. A post returns before the message is
 * handled, so the tests pump until the expected number has arrived. The form stack tests watch
 * busy and idle announcements by the same route, and the last test repeats the exchange with a
 * child process that prints what it receives.
 */
#include "gui_fixture.h"

#include "forms/formdummy.h"
#include "forms/formstack2.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/signal.h"
#include "platform/atoms.h"
#include "platform/vcl/vcl.h"
#include "support/child_process.h"
#include "vcl/support/form_test.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <tuple>
#include <vector>

using halverd::test::CommonGuiTest;
using halverd::test::FormTest;
using platform::LPARAM;
using platform::UINT;
using platform::WPARAM;

namespace {

using Message = std::tuple<UINT, WPARAM, LPARAM>;

// A main form that records what its hidden window hands on.
class TFormRecorder : public vcl::TForm, public TSuiteMessageHandler {
public:
    TFormRecorder() : vcl::TForm(nullptr) { setObjectName("FormMain"); }
    void HandleSuiteMessage(UINT msg, WPARAM w, LPARAM l) override
    {
        received.emplace_back(msg, w, l);
        if (OnMessage) OnMessage(msg, w, l);
    }
    std::vector<Message> received;
    std::function<void(UINT, WPARAM, LPARAM)> OnMessage;
};

class Signal_ : public CommonGuiTest {
protected:
    void SetUp() override
    {
        CommonGuiTest::SetUp();
        // LangText(26) titles the hidden window that FindMirelWindow looks for, so the texts must
        // be in place before a test makes one.
        InstallTestLang();
    }
};

TEST_F(Signal_, HiddenWindowHandsTheSuitesMessagesToTheMainForm)
{
    FormTest t;
    // Declared before the dummy and so destroyed after it: the hidden window goes before the form
    // it hands messages to.
    TFormRecorder main;
    TFormDummy dummy(&main, LangText(26));
    ASSERT_EQ(FindMirelWindow(), dummy.Handle());
    EXPECT_EQ(FindLurvenWindow(), nullptr);

    const Message sent[] = {
        {WM_SUITE, 3u << 16 | 0x401, 0xC123}, {WM_MIREL_OPENFILE, 0, 0xC001}, {WM_MIREL_NEWDISC, 0, 0xC002},
        {WM_LURVEN_OPENFILES, 0, 7}, {WM_PELLIX_OPENPATH, 0, 8}, {platform::WM_QUERYENDSESSION, 0, 0},
        {platform::WM_QUIT, 0, 0},
    };
    for (const auto& [m, w, l] : sent) ASSERT_TRUE(platform::PostMessage(dummy.Handle(), m, w, l));
    // Not the suite's: stays with the hidden window.
    ASSERT_TRUE(platform::PostMessage(dummy.Handle(), platform::WM_SHOWWINDOW, 1, 0));
    ASSERT_TRUE(platform::PostMessage(dummy.Handle(), 0x000C /* WM_SETTEXT */, 0, 0x1234));
    ASSERT_TRUE(t.PumpUntil([&] { return main.received.size() >= std::size(sent); }));
    // The wait ends at seven messages; one more pump lets the two foreign ones show up if they
    // were handed on, and the exact comparison would then fail.
    t.Pump();
    EXPECT_EQ(main.received, std::vector<Message>(std::begin(sent), std::end(sent)));
    EXPECT_FALSE(dummy.isVisible());
    dummy.Show();
    EXPECT_FALSE(dummy.isVisible());
    // The largest 32-bit int less 1000, far off any screen.
    EXPECT_EQ(dummy.Left(), 2147482647);
}

TEST_F(Signal_, PostToOstrelReachesOneOrAllInstances)
{
    FormTest t;
    TFormRecorder main0, main5;
    TFormDummy d0(&main0, OstrelWindowTitle(0));
    TFormDummy d5(&main5, OstrelWindowTitle(5));
    EXPECT_EQ(FindOstrelWindow(5), d5.Handle());
    EXPECT_TRUE(PostToOstrel(5, WM_SUITE, 0x81, 0));
    EXPECT_FALSE(PostToOstrel(6, WM_SUITE, 0x81, 0));
    // Both 32 and -1 reach all instances: instance 0 ends with 0x84, 0x301 and 0x102, and instance
    // 5 has 0x81 before those three.
    EXPECT_TRUE(PostToOstrel(32, WM_SUITE, 0x84, 0));
    EXPECT_TRUE(PostToOstrel(-1, WM_SUITE, 0x301, 0));
    EXPECT_TRUE(PostToSuite(WM_SUITE, 0x102, 0));
    ASSERT_TRUE(t.PumpUntil([&] { return main0.received.size() == 3 && main5.received.size() == 4; }));
    EXPECT_EQ(main5.received[0], Message(WM_SUITE, 0x81, 0));
    EXPECT_EQ(main0.received[0], Message(WM_SUITE, 0x84, 0));
    EXPECT_FALSE(PostToMirel(WM_SUITE, 0x84, 0));
}

TEST_F(Signal_, FormStackAnnouncesBusyAndIdleAndDisablesTheFormBelow)
{
    FormTest t;
    InstanceNumber = 2;
    TFormRecorder main;
    vcl::Application->SetMainForm(&main);
    TFormDummy dummy(&main, OstrelWindowTitle(2));
    RVFormStack2::SetAnnounce(true);
    vcl::TForm first(nullptr), second(nullptr);
    RVFormStack2 stack;
    stack.Reset(&main);
    EXPECT_TRUE(stack.Push(&first));
    EXPECT_FALSE(main.Enabled());
    EXPECT_TRUE(stack.Push(&second));
    EXPECT_FALSE(first.Enabled());
    EXPECT_TRUE(stack.Pop(&second));
    EXPECT_TRUE(first.Enabled());
    EXPECT_TRUE(stack.Pop(&first));
    EXPECT_TRUE(main.Enabled());
    ASSERT_TRUE(t.PumpUntil([&] { return main.received.size() == 5; }));
    // Instance number 2 sits in the high word, which makes 0x20202 and 0x20201. Idle comes before
    // the first push, busy after each push and after the pop that still leaves a form on the
    // stack, and idle again once it is empty.
    const WPARAM idle = 2u << 16 | 0x202, busy = 2u << 16 | 0x201;
    std::vector<Message> expected{{WM_SUITE, idle, 0}, {WM_SUITE, busy, 0}, {WM_SUITE, busy, 0},
                                  {WM_SUITE, busy, 0}, {WM_SUITE, idle, 0}};
    EXPECT_EQ(main.received, expected);
    // The main form is a local, so the application lets go of it before it is destroyed.
    vcl::Application->SetMainForm(nullptr);
}

TEST_F(Signal_, FormStackOutsideOstrelPostsNothing)
{
    FormTest t;
    TFormRecorder main;
    TFormDummy dummy(&main, OstrelWindowTitle(0));
    vcl::TForm first(nullptr);
    RVFormStack2 stack;
    stack.Push(&first);
    stack.Pop(&first);
    t.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    t.Pump();
    EXPECT_TRUE(main.received.empty());
}

TEST_F(Signal_, InstanceNumbersAndTheSeventeenthCopy)
{
    FormTest t;
    std::vector<platform::HANDLE> held;
    for (int n = 0; n < 16; ++n) {
        // Only 3 is left free among 0 to 15; once ChooseInstanceNumber takes it, all sixteen names
        // are held and the next call gives -1.
        if (n == 3) continue;
        held.push_back(platform::CreateMutex(true, OstrelWindowTitle(n).c_str()));
    }
    EXPECT_EQ(ChooseInstanceNumber(), 3);   // the first free one, kept
    EXPECT_EQ(ChooseInstanceNumber(), -1);
    t.AnswerBox(vcl::IDOK);
    InstanceNumber = 0;
    EXPECT_FALSE(TakeInstanceNumber());
    EXPECT_EQ(InstanceNumber, 0);
    ASSERT_EQ(t.Boxes().size(), 1u);
    EXPECT_EQ(t.Boxes()[0].flags & 0xF0, unsigned(vcl::MB_ICONERROR));
    for (auto h : held) platform::CloseHandle(h);
}

// The receiving program: a hidden window titled as mirel's, in a real loop. It prints
// what its main form received, then ends.
HALVERD_CHILD(SignalReceiver)
{
    int argc = 1;
    static char name[] = "receiver";
    char* argv[] = {name, nullptr};
    vcl::TApplication app(argc, argv);
    // The child runs without the fixture, so it sets the program path itself, from the first
    // argument its parent passed.
    SetProgramPath(args.at(0));
    TFormRecorder main;
    std::string file;
    bool suite = false;
    main.OnMessage = [&](UINT msg, WPARAM w, LPARAM l) {
        if (msg == WM_SUITE) {
            std::printf("suite %lx\n", static_cast<unsigned long>(w));
            suite = true;
        } else if (msg == WM_MIREL_OPENFILE) {
            // The message carries an atom in place of the text; taking the text also deletes the
            // atom, which the parent checks at the end.
            file = TakeAtomText(l);
            std::printf("file %s\n", file.c_str());
        }
        std::fflush(stdout);
    };
    TFormDummy dummy(&main, LangText(26));
    // Printed only once the hidden window exists, so the parent can look for it as soon as it has
    // read this line; without the flush the line could stay in the buffer.
    std::printf("ready\n");
    std::fflush(stdout);
    // At most 1000 rounds with a 10 ms sleep, about ten seconds, so a lost message ends in exit
    // code 1 and not in a hang.
    for (int i = 0; i < 1000 && !(suite && !file.empty()); ++i) {
        app.ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return suite && !file.empty() ? 0 : 1;
}

TEST_F(Signal_, TwoProcessesSignalThroughTheHiddenWindow)
{
    auto child = halverd::test::Child::Start("SignalReceiver", {kProgram});
    std::string line;
    ASSERT_TRUE(child.ReadLine(line));
    ASSERT_EQ(line, "ready");
    platform::HWND mirel = FindMirelWindow();
    ASSERT_NE(mirel, nullptr);
    EXPECT_EQ(platform::GetWindowProcessId(mirel), static_cast<platform::DWORD>(child.pid()));
    ASSERT_TRUE(PostToMirel(WM_SUITE, 2u << 16 | 0x401, 0));
    ASSERT_TRUE(PostWithAtom(mirel, WM_MIREL_OPENFILE, 0, "C:\\Discs\\Alpha Disc"));
    std::vector<std::string> lines;
    while (lines.size() < 2 && child.ReadLine(line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"suite 20401", "file C:\\Discs\\Alpha Disc"}));
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(platform::GlobalFindAtom("C:\\Discs\\Alpha Disc"), 0);   // the receiver deleted it
    EXPECT_EQ(FindMirelWindow(), nullptr);
}

} // namespace
