// TFormMain: starting the writers and the exchange program. A writer never runs beside
// the other writer or an open mirel window: mirel hands the screen over (its own run
// state 18, windows hidden) and waits until the writer shows itself.
#include "mirel/mainform.h"

#include "forms/logowindow.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/msgbox.h"
#include "common/runstatus.h"
#include "common/signal.h"
#include "mirel/helpers.h"
#include "mirel/mountdisc.h"
#include "mirel/programs.h"
#include "platform/clock.h"

namespace {

constexpr int kShowWaitSeconds = 15;

bool Running(RUNSTATUS state) { return state != RUNSTATUS_STOPPED; }

} // namespace

bool TFormMain::StartWriter(const Writer& writer, const std::string& argument)
{
    if (Running(writer.other())) {
        ErrorBox(LangText(writer.refusal));
        return false;
    }
    if (Running(writer.own())) {
        PostSignal(SUITE_HIDE);
        return true;
    }
    std::string program;
    bool started = false, shown = false, seen = false, ended = false;
    if (writer.find(program)) {
        SetOwnRunStatus(RUNSTATUS_BACKGROUND);
        started = StartProcess(ProgramCommandLine(program, FormMountDisc != nullptr, argument));
        const std::int64_t end = platform::WallClockSeconds() + kShowWaitSeconds;
        while (started && !shown && !ended && platform::WallClockSeconds() < end) {
            WaitPumping(100);
            const RUNSTATUS state = writer.own();
            shown = (state & 0xFFFF) == RUNSTATUS_ACTIVE;
            // A writer the user closed again before the wait was over did start.
            seen = seen || Running(state);
            ended = seen && !Running(state);
        }
        if (shown) PostSignal(SUITE_HIDE);
    }
    delete FormLogo;
    // A writer that started is no failure, however long it takes to show itself (a
    // first run asks its questions first) and even when it has ended already.
    if (!started) ErrorBox(LangText(writer.failure));
    return started;
}

bool TFormMain::StartOstrel(const std::string& argument)
{
    return StartWriter({FindOstrelProgram, GetOstrelRunStatus, GetLurvenRunStatus, 1054, 900}, argument);
}

bool TFormMain::StartLurven(const std::string& argument)
{
    return StartWriter({FindLurvenProgram, GetLurvenRunStatus, GetOstrelRunStatus, 1053, 901}, argument);
}

bool TFormMain::StartPellix(const std::string& argument)
{
    // pellix shows its own window when it runs; its hidden one is all mirel sees.
    if (FindPellixWindow()) return true;
    std::string program;
    if (!FindPellixProgram(program) || !StartProcess(ProgramCommandLine(program, false, argument))) return false;
    const std::int64_t end = platform::WallClockSeconds() + kShowWaitSeconds;
    while (platform::WallClockSeconds() < end) {
        WaitPumping(500);
        if (FindPellixWindow()) return true;
    }
    return false;
}
