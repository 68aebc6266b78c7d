// One handle type for everything a program opens: the shared ReadFile, WriteFile and
// CloseHandle serve files, mailslots and kernel objects alike, and refuse a handle
// that is not open with ERROR_INVALID_HANDLE.
#include "platform/fs.h"
#include "platform/kernelobj.h"
#include "platform/mailslot.h"

#include "support/sim_network.h"
#include "support/test_roots.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace platform;
using halverd::test::SimNetwork;
using halverd::test::TestRoots;

namespace {

// What one kind of handle gives: where bytes go in and where they come out (the same
// handle for a file, two for a mailslot); none for objects that cannot be read.
struct Opened {
    // For a mutex or file mapping this holds the object's only handle and reader stays null, so
    // the test can check writer for every kind.
    HANDLE writer = nullptr;
    HANDLE reader = nullptr;
};

struct Kind {
    const char* name;
    // Called in the loop, so a kind is opened only when its turn comes.
    std::function<Opened()> open;
    bool carriesBytes;
};

// The call under test is evaluated as the argument, so it has finished before GetLastError is
// read. A success gives ERROR_SUCCESS whatever code was left behind.
DWORD ErrorOf(bool ok) { return ok ? ERROR_SUCCESS : GetLastError(); }

// For reads that are expected to fail. The count starts at 99 so that the check for 0 proves the
// failing call wrote it.
DWORD ReadError(HANDLE h)
{
    char buffer[16];
    DWORD got = 99;
    SetLastError(ERROR_SUCCESS);
    DWORD error = ErrorOf(ReadFile(h, buffer, sizeof buffer, &got));
    EXPECT_EQ(got, 0u);
    return error;
}

DWORD WriteError(HANDLE h)
{
    DWORD put = 99;
    SetLastError(ERROR_SUCCESS);
    DWORD error = ErrorOf(WriteFile(h, "x", 1, &put));
    EXPECT_EQ(put, 0u);
    return error;
}

DWORD CloseError(HANDLE h)
{
    // Cleared first, so a call that fails without setting an error comes back as ERROR_SUCCESS and
    // does not match the code the test expects.
    SetLastError(ERROR_SUCCESS);
    return ErrorOf(CloseHandle(h));
}

class HandleTest : public ::testing::Test {
protected:
    // Must stay above net_, which is built from it: members are initialised in the order they are
    // declared.
    TestRoots roots_{"PC1"};
    SimNetwork net_{roots_, {"PC1", "PC2"}};
};

} // namespace

TEST_F(HandleTest, EveryKindIsReadWrittenAndClosedThroughTheSharedCalls)
{
    const Kind kinds[] = {
        {"file",
         [] {
             HANDLE f = CreateFile("C:\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
             return Opened{f, f};
         },
         true},
        {"mailslot",
         [] {
             // The read waits for the datagram itself, never for a fixed time.
             HANDLE in = CreateMailslot("\\\\.\\mailslot\\Test\\Handles", 0, 10000);
             // The slot is created first and then opened under this computer's own name, PC1, so
             // the message written comes back to the same process.
             HANDLE out = OpenMailslot("\\\\PC1\\mailslot\\Test\\Handles");
             return Opened{out, in};
         },
         true},
        {"mutex", [] { return Opened{CreateMutex(false, "handle test"), nullptr}; }, false},
        {"file mapping", [] { return Opened{CreateFileMapping(4096, "handle test"), nullptr}; }, false},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const Opened h = kind.open();
        // Both values are tested because the kinds fail differently: null for the kernel objects,
        // INVALID_HANDLE_VALUE for files and mailslots.
        ASSERT_NE(h.writer, nullptr);
        ASSERT_NE(h.writer, INVALID_HANDLE_VALUE);
        if (kind.carriesBytes) {
            DWORD put = 0;
            ASSERT_TRUE(WriteFile(h.writer, "handles", 7, &put));
            EXPECT_EQ(put, 7u);
            // A file has one position for reading and writing. After 7 bytes are written it stands
            // at 7, and a read from there would find the end of the file instead of "handles".
            if (h.reader == h.writer) {
                ASSERT_TRUE(SetFilePointer(h.reader, 0, FILE_BEGIN));
            }
            char buffer[32] = {};
            DWORD got = 0;
            ASSERT_TRUE(ReadFile(h.reader, buffer, sizeof buffer, &got));
            EXPECT_EQ(std::string(buffer, got), "handles");
        } else {
            // These handles are open, but they carry no bytes, so they are refused with the same
            // error as a handle that is not open.
            EXPECT_EQ(ReadError(h.writer), DWORD(ERROR_INVALID_HANDLE));
            EXPECT_EQ(WriteError(h.writer), DWORD(ERROR_INVALID_HANDLE));
        }
        for (HANDLE each : {h.writer, h.reader}) {
            if (!each || (each == h.reader && h.reader == h.writer))
                continue;
            EXPECT_EQ(CloseError(each), DWORD(ERROR_SUCCESS));
            EXPECT_EQ(ReadError(each), DWORD(ERROR_INVALID_HANDLE));
            EXPECT_EQ(WriteError(each), DWORD(ERROR_INVALID_HANDLE));
            EXPECT_EQ(CloseError(each), DWORD(ERROR_INVALID_HANDLE));
        }
    }
}

TEST_F(HandleTest, HandlesNobodyOpenedAreInvalidForEveryCall)
{
    FindData data;
    ASSERT_TRUE(CreateDirectory("C:\\listed"));
    HANDLE find = FindFirstFile("C:\\*.*", data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    // Created without an owner, so that the wait at the end of the test can take it.
    const HANDLE mutex = CreateMutex(false, "");
    ASSERT_NE(mutex, nullptr);
    // Steps from a real handle to a nearby number, here 4000 above the mutex, to get a value that
    // looks like a kernel object but was not given out.
    const auto past = [](HANDLE h, std::intptr_t step) {
        return reinterpret_cast<HANDLE>(reinterpret_cast<std::intptr_t>(h) + step);
    };
    // Covers different ranges of handle values. The search is the odd one: it is open, yet the
    // shared calls must refuse it because only the Find calls work on it.
    const struct {
        const char* name;
        HANDLE handle;
    } unknown[] = {
        {"null", nullptr},
        {"INVALID_HANDLE_VALUE", INVALID_HANDLE_VALUE},
        {"descriptor not open", reinterpret_cast<HANDLE>(std::intptr_t(0x7FFFFFF0))},
        {"between descriptors and searches", reinterpret_cast<HANDLE>(std::intptr_t(1) << 36)},
        {"a search (FindClose closes it)", find},
        {"a kernel object not given out yet", past(mutex, 4 * 1000)},
    };
    for (const auto& u : unknown) {
        SCOPED_TRACE(u.name);
        EXPECT_EQ(ReadError(u.handle), DWORD(ERROR_INVALID_HANDLE));
        EXPECT_EQ(WriteError(u.handle), DWORD(ERROR_INVALID_HANDLE));
        EXPECT_EQ(CloseError(u.handle), DWORD(ERROR_INVALID_HANDLE));
    }
    // The search and the mutex are still open for their own calls.
    EXPECT_TRUE(FindNextFile(find, data) || GetLastError() == ERROR_NO_MORE_FILES);
    // Succeeds only if the refused CloseHandle above left the search open.
    EXPECT_TRUE(FindClose(find));
    // A wait of 0 does not block: it takes the free mutex at once or reports a timeout. The thread
    // that took it must also release it, which the next line does.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), DWORD(WAIT_OBJECT_0));
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(CloseHandle(mutex));
}

// Callers must test for the value that belongs to the call: a check for null alone would take a
// failed CreateFile for an open file.
TEST_F(HandleTest, FailuresReturnWhatEachCallReturnsOnWindows)
{
    // CreateFile, FindFirstFile and the mailslot calls fail with INVALID_HANDLE_VALUE,
    // the named kernel objects with null.
    FindData data;
    EXPECT_EQ(CreateFile("C:\\missing\\file", GENERIC_READ, 0, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FindFirstFile("C:\\missing\\*.*", data), INVALID_HANDLE_VALUE);
    // A pipe name is refused, although it starts with the same local prefix as a mailslot name.
    EXPECT_EQ(CreateMailslot("\\\\.\\pipe\\NotASlot", 0, 0), INVALID_HANDLE_VALUE);
    // The fixture's network has only PC1 and PC2, so opening a slot on another computer fails at
    // once, before any write.
    EXPECT_EQ(OpenMailslot("\\\\NOSUCHPC\\mailslot\\Test\\Handles"), INVALID_HANDLE_VALUE);
    // Opening does not create: a name that nobody holds gives null and ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(OpenMutex("nobody holds this"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(OpenFileMapping(FILE_MAP_READ, "nobody made this"), nullptr);
}
