#include "recording/threadwait.h"

#include "common/keeper.h"
#include "common/langtext.h"
#include "common/msgbox.h"
#include "common/uihooks.h"
#include "platform/userpath.h"
#include "recording/discthread.h"
#include "recording/thrdcd.h"
#include "recording/thvrcd.h"
#include "recording/thwrcd.h"
#include "scsi/aspi2.h"

#include <thread>

std::uint32_t WaitDiscThread(TDiscThread& thread, DiscThreadView& view)
{
    const auto showMessage = [&] {
        if (thread.LockMessage(true)) {
            view.ShowMessage(thread.Message);
            thread.LockMessage(false);
        }
    };
    bool cancelled = false;
    while (!thread.WaitDone(300)) {
        view.Progress(thread.BlocksDone);
        showMessage();
        if (!cancelled && (view.CancelRequested() || Ui().Terminated())) {
            thread.Terminate();
            view.Cancelling();
            cancelled = true;
        }
        WaitPumping(100);
    }
    view.Progress(thread.BlocksDone);
    // The last words come as the thread ends (the buffer written out after a cancel):
    // the line must not keep the step before them, nor, without words, the blocks
    // before the gauge's last ones.
    showMessage();
    return thread.ThreadStatus;
}

void WaitDiscThreadQuietly(TDiscThread& thread)
{
    while (!thread.WaitDone(300))
        std::this_thread::yield();
}

namespace {

struct StatusRow {
    std::uint32_t status;
    int text;
    char with;      // 'r' the reason and the first sense code, 'f' the file, 'n' nothing
};

// The rows of each kind, then the texts of any other status: by the first sense
// code 0x033100, 0x040901, else.
struct StatusTable {
    char kind;
    StatusRow rows[5];
    int medium, write, other;
};

constexpr StatusTable kTables[] = {
    {'r', {{0x8003, 1057, 'f'}, {0x8004, 1054, 'r'}, {0x8005, 1058, 'f'}}, 1055, 1056, 1053},
    {'w', {{0x8004, 1066, 'f'}, {0x8005, 1063, 'r'}, {0x8006, 1067, 'f'}, {0x8007, 1065, 'r'}, {0x8009, 1064, 'r'}},
     1059, 1060, 1061},
    {'v', {{0x8002, 1075, 'n'}, {0x8003, 1072, 'f'}, {0x8004, 1069, 'r'}, {0x8005, 1073, 'f'}, {0x8006, 1074, 'n'}},
     1070, 1071, 1068},
};

} // namespace

std::string StatusText(char kind, std::uint32_t status, std::uint32_t firstSense, const std::string& file,
                       const std::string& disc)
{
    if (!(status & THREAD_FAILED))
        return {};
    // A drive whose adapter went away: no code would tell the user what happened.
    if (AspiDriveGone(firstSense))
        return LangText(kind == 'w' ? 1740 : 1741);
    if (AspiAdapterSilent(firstSense))
        return LangText(kind == 'w' ? 1980 : 1981);
    // Nor would one for a virtual disc whose host disk filled up under the write.
    if (kind == 'w' && AspiNoRoom(firstSense))
        return disc.empty() ? LangText(1900) : LangTextF(1901, platform::WinPathForUser(disc).c_str());
    // A file of this computer is named as its user knows it.
    const std::string shown = file.empty() ? LangText(152) : platform::WinPathForUser(file);
    for (const StatusTable& t : kTables) {
        if (t.kind != kind)
            continue;
        int text = firstSense == 0x033100 ? t.medium : firstSense == 0x040901 ? t.write : t.other;
        char with = 'r';
        for (const StatusRow& row : t.rows)
            if (row.text && row.status == status) {
                text = row.text;
                with = row.with;
            }
        if (with == 'n')
            return LangText(text);
        if (with == 'f')
            return LangTextF(text, shown.c_str());
        return LangTextF(text, static_cast<int>(status & ~THREAD_FAILED), static_cast<unsigned>(firstSense));
    }
    return {};
}

namespace {

bool ShowStatus(char kind, const TDiscThread& thread, const std::string& file)
{
    std::string text = StatusText(kind, thread.ThreadStatus, thread.FirstSenseCode, file);
    if (text.empty())
        return false;
    ErrorBox(text.c_str());
    return true;
}

} // namespace

bool ShowReadStatus(const TThreadReadCd& thread) { return ShowStatus('r', thread, thread.File); }
bool ShowWriteStatus(const TThreadWriteCd& thread) { return ShowStatus('w', thread, thread.File); }
bool ShowVerifyStatus(const TThreadVerifyCd& thread)
{
    // An image made on the fly names the source file that failed, not itself.
    return ShowStatus('v', thread, thread.FailedFile.empty() ? thread.File : thread.FailedFile);
}
