/*
 * Runs window endpoints, message passing and the global atom table through their rules, partly
 * inside the test process and partly against child programs. A child creates an endpoint, prints
 * its handle as one line and then serves or ignores messages; the parent reads that line first, so
 * the endpoint exists before it is looked up. Posts wait until DispatchPendingMessages runs the
 * window procedure, while sends wait for its result. Window files and the atom table lie under the
 * runtime root, so tests that expect exact ids or window lists first make a TestRoots of their
 * own.
 */
#include <gtest/gtest.h>

#include "platform/atoms.h"
#include "platform/codepage.h"
#include "platform/kernelobj.h"
#include "platform/roots.h"
#include "platform/winmsg.h"
#include "support/child_process.h"
#include "support/test_roots.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;
using halverd::test::Child;

namespace {

// DummyReceiver takes the code from wParam with kSignal and the atom from lParam with
// kFileHandOver; the second one completes its report.
const UINT kSignal = 0x1953;
const UINT kFileHandOver = 0x1101;

// Writes decimal digits: handle 0x1F travels as "31", and FromHex reads it back in base 10. The
// two must change together, and std::stoull throws if a child's line does not begin with a number.
std::string Hex(HWND hwnd) { return std::to_string(reinterpret_cast<std::uintptr_t>(hwnd)); }
HWND FromHex(const std::string& text) { return reinterpret_cast<HWND>(std::stoull(text)); }

// An empty result means either an empty title or a failed call, because a returned length of 0
// selects the literal.
std::string Title(HWND hwnd)
{
    char buffer[300];
    return GetWindowText(hwnd, buffer, sizeof buffer) ? buffer : "";
}

bool Exists(const std::string& path)
{
    // lstat does not follow links, so the directory entry itself is what counts, whether it is a
    // plain file or a socket.
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

std::string WindowFile(HWND hwnd, const char* suffix)
{
    // Eight lower-case hex digits of the handle's low 32 bits come before the suffix: 0x1A with
    // ".sock" gives "0000001a.sock". This has to match the names the platform layer uses, or the
    // checks on leftover files look in the wrong place.
    char name[32];
    std::snprintf(name, sizeof name, "%08x%s", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(hwnd)),
                  suffix);
    return RuntimeRoot() + "/windows/" + name;
}

} // namespace

// ---- children ---------------------------------------------------------------------

// A hidden endpoint that reports what reaches it: a 0x1953 code, then a file name
// handed over through an atom, which it reads and deletes as the suite's receivers do.
HALVERD_CHILD(DummyReceiver)
{
    // The window procedure holds report and done by reference. Both outlive the window's use
    // because the child loops until it is killed and never leaves this scope.
    std::string report;
    bool done = false;
    HWND self = CreateWindowEndpoint("TFormDummy", args[0], [&](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == kSignal) {
            char code[32];
            std::snprintf(code, sizeof code, "code=%lx ", static_cast<unsigned long>(w));
            report += code;
        } else if (msg == kFileHandOver) {
            // The name must be read before the atom is deleted, since dropping the last count
            // frees the id. The zeroed buffer makes a failed lookup add an empty name to the
            // report.
            char name[260] = {};
            GlobalGetAtomName(static_cast<ATOM>(l), name, sizeof name);
            GlobalDeleteAtom(static_cast<ATOM>(l));
            report += std::string("file=") + name;
            done = true;
        } else if (msg == WM_USER) {
            // Doubling gives the sender a result that depends on its argument: a send of 21 must
            // come back as 42.
            return static_cast<LRESULT>(w * 2);
        }
        return 0;
    });
    if (!self)
        return 2;
    std::printf("%s\n", Hex(self).c_str());
    // Each wait lasts at most 10 s, and done ends the loop after the file name has arrived. The
    // report is printed only then, so a parent that has read it knows the atom was already
    // deleted.
    for (int i = 0; i < 1000 && !done; ++i)
        if (WaitMessage(10000))
            DispatchPendingMessages();
    std::printf("%s\n", report.c_str());
    // Keep answering sends until killed.
    for (;;)
        if (WaitMessage(10000))
            DispatchPendingMessages();
}

// Registers and never reads its messages.
HALVERD_CHILD(DeafWindow)
{
    // The endpoint is registered, but pause only sleeps until a signal comes and nothing
    // dispatches, so the procedure never runs and messages pile up.
    HWND self = CreateWindowEndpoint("TFormDummy", args[0], [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    std::printf("%s\n", Hex(self).c_str());
    for (;;)
        pause();
}

// Exits without deleting the atom, which lets the parent check that the id and its text outlive
// the process that added them.
HALVERD_CHILD(AddAtom)
{
    std::printf("%u\n", GlobalAddAtom(args[0].c_str()));
    return 0;
}

// ---- windows and messages ---------------------------------------------------------

TEST(WindowMessages, FileNameHandedOverBetweenTwoProcesses)
{
    auto child = Child::Start("DummyReceiver", {"KAVRIN Virtual Disc"});
    std::string line;
    ASSERT_TRUE(child.ReadLine(line));
    HWND expected = FromHex(line);

    HWND target = FindWindow("TFormDummy", "kavrin VIRTUAL disc");
    ASSERT_EQ(target, expected);
    EXPECT_EQ(GetWindowProcessId(target), static_cast<DWORD>(child.pid()));
    EXPECT_EQ(Title(target), "KAVRIN Virtual Disc");

    // The parent adds the atom with a count of one and hands that count to the receiver, whose
    // delete removes the string for both processes.
    ATOM atom = GlobalAddAtom("C:\\Discs\\My Disc #2.vd");
    ASSERT_GE(atom, 0xC000);
    EXPECT_TRUE(PostMessage(target, kSignal, 0x00030084, 0));
    EXPECT_TRUE(PostMessage(target, kFileHandOver, 0, atom));
    ASSERT_TRUE(child.ReadLine(line));
    EXPECT_EQ(line, "code=30084 file=C:\\Discs\\My Disc #2.vd");

    char name[260];
    EXPECT_EQ(GlobalGetAtomName(atom, name, sizeof name), 0u);   // the receiver deleted it
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // This send comes after the report, so it also shows that the receiver's second loop still
    // answers.
    LRESULT result = 0;
    EXPECT_TRUE(SendMessageTimeout(target, WM_USER, 21, 0, 5000, &result));
    EXPECT_EQ(result, 42);
}

TEST(WindowMessages, SendTimesOutOnAWindowThatDoesNotListen)
{
    auto child = Child::Start("DeafWindow", {"deaf"});
    std::string line;
    ASSERT_TRUE(child.ReadLine(line));
    HWND target = FindWindow("TFormDummy", "deaf");
    ASSERT_NE(target, nullptr);
    // 7 is a marker: a send that times out must leave the result variable as it was.
    LRESULT result = 7;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SendMessageTimeout(target, WM_USER, 1, 2, 200, &result));
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_EQ(result, 7);
    // The lower bound lies 10 ms under the 200 ms timeout to allow for timer rounding; the upper
    // one only catches a wait that does not end in reasonable time.
    EXPECT_GE(waited, std::chrono::milliseconds(190));
    EXPECT_LT(waited, std::chrono::seconds(3));

    // An endless send ends when the receiver dies.
    bool sent = true;
    DWORD error = 0;
    // The error is read inside the sending thread because Windows keeps the last error per thread.
    // The join below must come before sent and error are checked, as both are plain variables
    // written by this thread.
    std::thread sender([&] {
        sent = SendMessageTimeout(target, WM_USER, 1, 2, INFINITE, &result);
        error = GetLastError();
    });
    // Gives the sender time to enter its endless wait, so the kill meets a send already under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    child.Kill(SIGKILL);
    child.Wait();
    sender.join();
    EXPECT_FALSE(sent);
    EXPECT_EQ(error, ERROR_INVALID_WINDOW_HANDLE);
}

TEST(WindowMessages, ABusyProgramQueuesTenThousandPostsPerWindow)
{
    auto child = Child::Start("DeafWindow", {"busy"});
    std::string line;
    ASSERT_TRUE(child.ReadLine(line));
    HWND busy = FromHex(line);
    // The cap of 10100 ends the loop if no quota applies. For a window in another process the
    // refusal may come after 10000 to 10099 posts; the process's own window below must refuse
    // exactly the 10001st.
    int posted = 0;
    while (posted < 10100 && PostMessage(busy, kSignal, static_cast<WPARAM>(posted), 0))
        ++posted;
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    EXPECT_GE(posted, 10000);
    EXPECT_LT(posted, 10100);

    HWND self = CreateWindowEndpoint("TFormDummy", "self", [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    for (int i = 0; i < 10000; ++i)
        ASSERT_TRUE(PostMessage(self, kSignal, 0, 0));
    EXPECT_FALSE(PostMessage(self, kSignal, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    // Dispatching returns the number of messages handled and frees the quota, so the next post is
    // accepted again.
    EXPECT_EQ(DispatchPendingMessages(), 10000);
    EXPECT_TRUE(PostMessage(self, kSignal, 0, 0));
    DestroyWindow(self);
}

TEST(WindowMessages, EndpointsOfDeadProgramsAreRemoved)
{
    auto child = Child::Start("DeafWindow", {"KAVRIN Lurven"});
    std::string line;
    ASSERT_TRUE(child.ReadLine(line));
    HWND stale = FromHex(line);
    child.Kill(SIGKILL);
    child.Wait();
    // SIGKILL leaves no chance to clean up. Both files must still be there at this point, or their
    // absence after the failed post would prove nothing.
    ASSERT_TRUE(Exists(WindowFile(stale, ".win")));
    ASSERT_TRUE(Exists(WindowFile(stale, ".sock")));

    EXPECT_FALSE(PostMessage(stale, kSignal, 0x82, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(FindWindow("TFormDummy", "KAVRIN Lurven"), nullptr);
    EXPECT_FALSE(IsWindow(stale));
    EXPECT_FALSE(Exists(WindowFile(stale, ".win")));
    EXPECT_FALSE(Exists(WindowFile(stale, ".sock")));

    // A new program with the same title gets a new handle.
    HWND fresh = CreateWindowEndpoint("TFormDummy", "KAVRIN Lurven", [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    EXPECT_NE(fresh, stale);
    EXPECT_EQ(FindWindow("TFormDummy", "KAVRIN Lurven"), fresh);
    DestroyWindow(fresh);
}

TEST(WindowMessages, FindWindowMatchesClassAndTitleIgnoringCase)
{
    halverd::test::TestRoots roots;   // ids and windows counted from a clean table
    auto none = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
    HWND ostrel0 = CreateWindowEndpoint("TFormDummy", "KAVRIN Ostrel #0", none);
    HWND ostrel1 = CreateWindowEndpoint("TFormDummy", "KAVRIN Ostrel #1", none);
    HWND pellix = CreateWindowEndpoint("TFormMain", "Nolvaro", none);
    ASSERT_TRUE(ostrel0 && ostrel1 && pellix);
    // A null or empty class matches any class, and a null title any title, with the newest window
    // winning. Titles must match whole: "KAVRIN Ostrel #" finds neither #0 nor #1.
    struct Case {
        const char* className;
        const char* title;
        HWND expected;
    } cases[] = {
        {"TFormDummy", "kavrin ostrel #1", ostrel1},
        {"TFORMDUMMY", "KAVRIN Ostrel #0", ostrel0},
        {nullptr, "NOLVARO", pellix},
        {"", "nolvaro", pellix},
        {"TFormDummy", nullptr, ostrel1},   // the newest
        {nullptr, nullptr, pellix},
        {"TFormDummy", "Nolvaro", nullptr},
        {"TFormDummy", "KAVRIN Ostrel #", nullptr},
        {"Other", nullptr, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindWindow(c.className, c.title), c.expected)
            << (c.className ? c.className : "null") << " / " << (c.title ? c.title : "null");

    std::vector<HWND> all;
    EXPECT_TRUE(EnumWindows([&](HWND h) { all.push_back(h); return true; }));
    EXPECT_EQ(all, (std::vector<HWND>{pellix, ostrel1, ostrel0}));
    // The callback returns true for the first window and false for the second, which stops the
    // walk and makes EnumWindows itself return false.
    int seen = 0;
    EXPECT_FALSE(EnumWindows([&](HWND) { return ++seen < 2; }));
    EXPECT_EQ(seen, 2);

    // Six bytes hold five characters and the terminating zero, and the returned length leaves out
    // the zero.
    char small[6];
    EXPECT_EQ(GetWindowText(ostrel0, small, sizeof small), 5);
    EXPECT_STREQ(small, "KAVRI");
    EXPECT_EQ(GetClassName(pellix, small, sizeof small), 5);
    EXPECT_STREQ(small, "TForm");

    // Lookups must follow the new title at once, and the old one must stop matching.
    EXPECT_TRUE(SetWindowText(ostrel1, "KAVRIN Ostrel #5"));
    EXPECT_EQ(FindWindow("TFormDummy", "KAVRIN Ostrel #1"), nullptr);
    EXPECT_EQ(FindWindow("TFormDummy", "KAVRIN Ostrel #5"), ostrel1);
    EXPECT_TRUE(DestroyWindow(ostrel1));
    EXPECT_FALSE(DestroyWindow(ostrel1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(FindWindow("TFormDummy", nullptr), ostrel0);
    EXPECT_EQ(GetWindowText(ostrel1, small, sizeof small), 0);
    DestroyWindow(ostrel0);
    DestroyWindow(pellix);
}

TEST(WindowMessages, PostsToOwnWindowsWaitForDispatchInOrder)
{
    std::vector<std::pair<UINT, WPARAM>> seen;
    HWND self = CreateWindowEndpoint("TFormDummy", "KAVRIN Virtual Disc", [&](HWND h, UINT msg, WPARAM w, LPARAM) -> LRESULT {
        seen.emplace_back(msg, w);
        if (msg == kSignal && w == 0x83)
            PostMessage(h, kSignal, 0x84, 0);   // posted from inside: comes next round
        return 100 + static_cast<LRESULT>(w);
    });
    ASSERT_NE(self, nullptr);
    DispatchPendingMessages();   // whatever earlier tests of this process left behind
    EXPECT_FALSE(WaitMessage(0));
    EXPECT_TRUE(PostMessage(self, kSignal, 0x83, 0));
    EXPECT_TRUE(PostMessage(self, 7077, 1, 0));
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(WaitMessage(0));
    // One dispatch handles only what was queued when it began. The 0x84 posted while 0x83 is
    // handled is left out of this count of 2 and makes up the next round's 1, so a procedure that
    // posts to itself cannot keep a round going forever.
    EXPECT_EQ(DispatchPendingMessages(), 2);
    EXPECT_EQ(seen, (std::vector<std::pair<UINT, WPARAM>>{{kSignal, 0x83}, {7077, 1}}));
    EXPECT_EQ(DispatchPendingMessages(), 1);
    EXPECT_EQ(seen.back(), (std::pair<UINT, WPARAM>{kSignal, 0x84}));

    // A timeout of 0 still succeeds, since a send to the process's own window runs the procedure
    // without waiting: 100 + 5 gives 105.
    LRESULT result = 0;
    EXPECT_TRUE(SendMessageTimeout(self, WM_USER, 5, 0, 0, &result));   // direct call
    EXPECT_EQ(result, 105);
    // Messages still queued for a destroyed window are dropped.
    EXPECT_TRUE(PostMessage(self, kSignal, 1, 0));
    DestroyWindow(self);
    EXPECT_EQ(DispatchPendingMessages(), 0);
    EXPECT_FALSE(PostMessage(self, kSignal, 1, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(WindowMessages, MessagesFromAnotherUserAreDropped)
{
    // Only root can switch to another user id with setuid, which the forged sender below depends
    // on.
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to post as another user";
    std::vector<WPARAM> got;
    HWND self = CreateWindowEndpoint("TFormDummy", "guarded", [&](HWND, UINT, WPARAM w, LPARAM) -> LRESULT {
        got.push_back(w);
        return 0;
    });
    ASSERT_NE(self, nullptr);
    std::string path = WindowFile(self, ".sock");
    // The datagram as a post of 0x1953 travels: magic "HWM1", kind 1, handle, msg, wParam, lParam.
    unsigned char datagram[32] = {'H', 'W', 'M', '1', 1};
    // The handle goes in at offset 8, msg at 12 and wParam at 16. The bytes 0x53, 0x19 are 0x1953
    // with the low byte first; all other bytes stay zero.
    std::uint32_t id = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(self));
    std::memcpy(datagram + 8, &id, 4);
    datagram[12] = 0x53;
    datagram[13] = 0x19;
    auto sendAs = [&](uid_t uid, unsigned char code) {
        datagram[16] = code;
        pid_t pid = fork();
        // Connecting comes before setuid, so file permissions on the socket's path are checked as
        // root while the datagram itself leaves as the given user. _exit keeps the forked copy
        // from running the test program's exit handlers.
        if (pid == 0) {
            int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
            sockaddr_un addr {};
            addr.sun_family = AF_UNIX;
            std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
            if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || setuid(uid) != 0)
                _exit(2);
            _exit(send(fd, datagram, sizeof datagram, 0) == sizeof datagram ? 0 : 3);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // The foreign datagram is sent first and its sender still sees success. Once 0x82 has been
    // dispatched, 0x81 would have arrived too, so a list with 0x82 alone shows it was dropped.
    ASSERT_EQ(sendAs(65534, 0x81), 0);
    ASSERT_EQ(sendAs(0, 0x82), 0);
    ASSERT_TRUE(WaitMessage(5000));
    DispatchPendingMessages();
    EXPECT_EQ(got, (std::vector<WPARAM>{0x82}));
    DestroyWindow(self);
}

TEST(WindowMessages, EndpointsWorkUnderALongRuntimePath)
{
    halverd::test::TestRoots roots;
    // The two added folders alone take 122 characters, more than the 108 bytes of sun_path on
    // Linux. The variable is set before the child starts, so both processes use the same deep
    // folder.
    std::string deep = roots.runtime() + "/" + std::string(60, 'd') + "/" + std::string(60, 'e');
    setenv("HALVERD_RUNTIME", deep.c_str(), 1);
    auto child = Child::Start("DummyReceiver", {"deep"});
    std::string line;
    ASSERT_TRUE(child.ReadLine(line));
    HWND target = FindWindow("TFormDummy", "deep");
    ASSERT_EQ(target, FromHex(line));
    LRESULT result = 0;
    EXPECT_TRUE(SendMessageTimeout(target, WM_USER, 4, 0, 5000, &result));
    EXPECT_EQ(result, 8);
}

TEST(WindowMessages, AWindowLeftUnderAnEarlierRuntimeFolderKeepsItsOwnHandle)
{
    auto proc = [](HWND, UINT, WPARAM, LPARAM) { return LRESULT(0); };
    HWND earlier = CreateWindowEndpoint("TFormMain", "earlier", proc);
    ASSERT_NE(earlier, nullptr);
    // From here the runtime root is a new, empty one. Numbering that looked only at this folder
    // could hand out the earlier window's handle again, and destroying one would then hit the
    // other.
    halverd::test::TestRoots fresh;
    HWND now = CreateWindowEndpoint("TFormMain", "now", proc);
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, earlier);
    EXPECT_TRUE(DestroyWindow(earlier));
    EXPECT_EQ(FindWindow("TFormMain", "now"), now);
    EXPECT_TRUE(DestroyWindow(now));
}

// ---- global atoms -------------------------------------------------------------------

TEST(GlobalAtoms, HeldWithoutCaseAndCounted)
{
    ATOM first = GlobalAddAtom("C:\\Discs\\Alpha.vd");
    ASSERT_GE(first, 0xC000);
    EXPECT_EQ(GlobalAddAtom("c:\\DISCS\\alpha.VD"), first);
    EXPECT_EQ(GlobalFindAtom("C:\\DISCS\\ALPHA.VD"), first);
    char name[260];
    EXPECT_EQ(GlobalGetAtomName(first, name, sizeof name), 17u);
    EXPECT_STREQ(name, "C:\\Discs\\Alpha.vd");   // the first spelling stays

    // Two adds gave a count of two, so the first delete leaves the name readable and the second
    // removes it. GlobalDeleteAtom returns 0 on success and the atom itself on failure.
    EXPECT_EQ(GlobalDeleteAtom(first), 0);
    EXPECT_EQ(GlobalGetAtomName(first, name, sizeof name), 17u);
    EXPECT_EQ(GlobalDeleteAtom(first), 0);
    EXPECT_EQ(GlobalGetAtomName(first, name, sizeof name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalDeleteAtom(first), first);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalFindAtom("C:\\Discs\\Alpha.vd"), 0);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(GlobalAtoms, StringRulesAndIntegerAtoms)
{
    // "#" followed by digits alone names an integer atom from 1 to 0xBFFF (49151); 49152 is
    // 0xC000, where string atoms begin, and is refused. "#12a" and "#" are ordinary strings. Text
    // may be 1 to 255 bytes long.
    struct Case {
        std::string text;
        ATOM atom;        // 0xFFFF: some string atom
        DWORD error;
    } cases[] = {
        {"#123", 123, ERROR_SUCCESS},
        {"#49151", 0xBFFF, ERROR_SUCCESS},
        {"#49152", 0, ERROR_INVALID_PARAMETER},
        {"#99999999999999999999", 0, ERROR_INVALID_PARAMETER},
        {"#0", 0, ERROR_INVALID_PARAMETER},
        {"#12a", 0xFFFF, ERROR_SUCCESS},
        {"#", 0xFFFF, ERROR_SUCCESS},
        {"", 0, ERROR_INVALID_PARAMETER},
        {std::string(255, 'p'), 0xFFFF, ERROR_SUCCESS},
        {std::string(256, 'p'), 0, ERROR_INVALID_PARAMETER},
        {"-|Disc 1|333000", 0xFFFF, ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        ATOM atom = GlobalAddAtom(c.text.c_str());
        // Successful rows follow failing ones, so a success must also set the last error back to
        // ERROR_SUCCESS.
        EXPECT_EQ(GetLastError(), c.error) << c.text;
        if (c.atom == 0xFFFF) {
            EXPECT_GE(atom, 0xC000) << c.text;
            char name[300];
            EXPECT_EQ(GlobalGetAtomName(atom, name, sizeof name), c.text.size());
            EXPECT_EQ(name, c.text);
        } else {
            EXPECT_EQ(atom, c.atom) << c.text;
        }
    }
    char name[16];
    EXPECT_EQ(GlobalGetAtomName(123, name, sizeof name), 4u);
    EXPECT_STREQ(name, "#123");
    EXPECT_EQ(GlobalDeleteAtom(123), 0);
    EXPECT_EQ(GlobalGetAtomName(0, name, sizeof name), 0u);
    ATOM longOne = GlobalFindAtom(std::string(255, 'P').c_str());
    EXPECT_EQ(GlobalGetAtomName(longOne, name, sizeof name), 15u);   // truncated to the buffer
    EXPECT_EQ(std::string(name), std::string(15, 'p'));
    EXPECT_EQ(GlobalGetAtomName(longOne, name, 0), 0u);
}

TEST(GlobalAtoms, DoubleByteCharactersKeepTheirSecondByte)
{
    // In Shift-JIS 0x83 0x41 and 0x83 0x61 are two katakana, not one letter in two cases.
    const char* first = "C:\\\x83\x41.vd";
    const char* second = "C:\\\x83\x61.vd";
    // The code page decides which bytes lead a pair, and so which bytes are letters to fold. It
    // holds for the whole process, hence the return to 0 at the end, which keeps the choice from
    // later tests.
    SetSystemCodePage(CP_JAPANESE);
    ATOM a = GlobalAddAtom(first);
    ATOM b = GlobalAddAtom(second);
    EXPECT_NE(a, b);
    EXPECT_EQ(GlobalAddAtom("c:\\\x83\x41.VD"), a);   // the letters around still fold
    SetSystemCodePage(CP_WESTERN);
    EXPECT_EQ(GlobalFindAtom(second), a);   // in 1252 they are one text in two cases
    SetSystemCodePage(0);
}

TEST(GlobalAtoms, IdsAreReusedAndSharedAcrossProcesses)
{
    halverd::test::TestRoots roots;   // ids and windows counted from a clean table
    ATOM a = GlobalAddAtom("a");
    ATOM b = GlobalAddAtom("b");
    EXPECT_EQ(a, 0xC000);
    EXPECT_EQ(b, 0xC001);
    // Frees 0xC000 while 0xC001 stays taken, so the child's atom must fill the gap and not go on
    // to 0xC002.
    GlobalDeleteAtom(a);
    auto child = Child::Start("AddAtom", {"from the child"});
    std::string line;
    ASSERT_TRUE(child.ReadLine(line));
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(std::stoi(line), 0xC000);   // the lowest free id
    char name[64];
    EXPECT_EQ(GlobalGetAtomName(0xC000, name, sizeof name), 14u);
    EXPECT_STREQ(name, "from the child");
}

TEST(GlobalAtoms, AFullTableRefusesAndADamagedOneStartsAfresh)
{
    const std::string table = RuntimeRoot() + "/atoms/table";
    // Builds a table by hand: the magic, a four-byte count with the low byte first, then seven
    // bytes per entry. 0x4000 entries use up every id from 0xC000 to 0xFFFF.
    std::string bytes = "HATM";
    const std::uint32_t count = 0x4000;
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((count >> (8 * i)) & 0xFF);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t atom = 0xC000 + i;
        const char entry[] = {static_cast<char>(atom & 0xFF), static_cast<char>(atom >> 8), 1, 0, 1, 0, 'x'};
        bytes.append(entry, sizeof entry);
    }
    // This add makes the atoms folder exist before the table in it is replaced.
    ASSERT_NE(GlobalAddAtom("make the folder"), 0);
    ASSERT_TRUE(halverd::test::WriteFile(table, bytes));
    EXPECT_EQ(GlobalAddAtom("one more"), 0);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    // "X" equals the stored "x" without regard to case, so no free id is needed and the first
    // entry's atom comes back.
    EXPECT_EQ(GlobalAddAtom("X"), 0xC000);   // an existing string still counts up
    // The bytes after the magic claim far more entries than the four that remain could hold, so
    // the table is dropped and numbering begins again at 0xC000.
    ASSERT_TRUE(halverd::test::WriteFile(table, "HATM\x05garbage"));
    EXPECT_EQ(GlobalAddAtom("fresh"), 0xC000);
}
