// The main window's erase of a rewritable disc. A recorder may take minutes over the
// BLANK command, and cannot stop it part-way: the command runs beside the window,
// which goes on answering, and an end asked for meanwhile waits for it.
#include "lurven/formmain.h"

#include "common/keeper.h"
#include "common/langtext.h"
#include "common/msgbox.h"
#include "platform/msgbox.h"
#include "scsi/aspi2.h"
#include "scsi/aspicommands.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <atomic>
#include <string>
#include <thread>

using namespace vcl;

namespace {

constexpr int kBlankSeconds = 4800;
// The recorder still erases after it took the command ("long write in progress").
constexpr DWORD kLongWriteInProgress = 0x020408;

struct BlankOutcome {
    int error = 0;
    DWORD sense = 0;
};

// Sent and waited for on the calling thread, whose outcome it is.
BlankOutcome SendBlank(RVDrive* drive)
{
    drive->SetSpeed(0xFFFF);
    AspiPacket* pending = nullptr;
    BlankOutcome outcome;
    outcome.error = AspiBlank(drive->DeviceId, 0x11, 0, &pending);
    if (outcome.error == 0 && pending)
        while ((outcome.error = AspiWaitStep(pending, kBlankSeconds, 100)) == -1) {
        }
    outcome.sense = AspiSenseCode();
    if (outcome.sense == kLongWriteInProgress)
        outcome.error = 0;
    return outcome;
}

// Why the disc was not blanked, as its user can act on it.
std::string BlankFailureText(DWORD sense)
{
    if (AspiDriveGone(sense))
        return LangText(2119);
    if (AspiAdapterSilent(sense))
        return LangText(2120);
    if ((sense >> 8 & 0xFF) == 0x3A)   // medium not present
        return LangText(2118);
    return LangTextF(1165, unsigned(sense));
}

} // namespace

void TFormMain::MenuSpecialBlankDiscClick(TObject* sender)
{
    if (!LockBusy(true, sender))
        return;
    if (CurrentDrive && MsgBox(0x134, LangText(429)) == platform::IDYES) {
        Blanking = true;
        DiscCapacity = DiscFree = 0;
        UpdateStatus();
        BlankOutcome outcome;
        std::atomic<bool> done{false};
        {
            std::jthread erase([&outcome, &done, drive = CurrentDrive] {
                outcome = SendBlank(drive);
                done = true;
            });
            bool endShown = false;
            while (!done) {
                if (!endShown && Application && Application->Terminated()) {
                    endShown = true;
                    UpdateStatus();
                }
                WaitPumping(100);
            }
        }
        if (outcome.error != 0) {
            // Nothing is being erased: the status follows the drive again.
            Blanking = false;
            UpdateStatus();
            ErrorBox(BlankFailureText(outcome.sense).c_str());
        }
    }
    LockBusy(false, sender);
}
