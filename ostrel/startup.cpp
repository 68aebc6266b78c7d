/*
 * Runs the process from its arguments to its exit code. OstrelMain settles which instance this is
 * by means of named mutexes, may pass a file to instance 0 and leave, and otherwise creates the
 * forms and calls RunStartUp before the main loop. RunStartUp finds a drive, loads the settings,
 * reads the command line, fixes the recorder and project kind, and opens or imports what was asked
 * for. The startup mutex is held throughout, so that only one copy starts at a time. RunFlag is
 * kept in the settings and carries a recording or virtual-recorder mark over to the next start.
 */
#include "ostrel/startup.h"

#include "forms/formdummy.h"
#include "forms/formstack2.h"
#include "forms/logowindow.h"
#include "forms/program_wiring.h"
#include "forms/selectdrive_form.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/runstatus.h"
#include "common/rvlog2.h"
#include "common/settings.h"
#include "common/signal.h"
#include "common/uihooks.h"
#include "common/utility.h"
#include "disc/disckind.h"
#include "ostrel/formmain.h"
#include "ostrel/formproject.h"
#include "ostrel/topmenu.h"
#include "ostrel/unitaudio.h"
#include "ostrel/unitdata.h"
#include "platform/clock.h"
#include "platform/exitwindows.h"
#include "platform/kernelobj.h"
#include "platform/msgbox.h"
#include "rvl/rvpath.h"
#include "rvl/rvsys.h"
#include "scsi/aspi2.h"
#include "scsi/drivelist.h"
#include "scsi/drives.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

std::vector<std::string> CommandLineParams;

namespace {

constexpr const char* kStartupMutex = "KAVRIN Ostrel startup";
constexpr std::int32_t kKnownKinds[] = {KIND_AUDIO, KIND_DATA, KIND_MIXED, KIND_EXTRA, KIND_COPY};

void LogLine(const char* text)
{
    // The text goes through "%s", so a percent sign in it is not taken as a format.
    if (TheLog)
        TheLog->Print("%s", text);
}

// Filters kinds that come from outside, namely the "Mode=" parameter and the stored ProjectMode.
bool IsKnownKind(std::int32_t kind)
{
    for (std::int32_t known : kKnownKinds)
        if (kind == known)
            return true;
    return false;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The number is hexadecimal: "1A" asks for drive 26. Text without hex digits reads as 0.
RVDrive* DriveOfParameter(const std::string& hex)
{
    return DriveKeeper ? DriveKeeper->GetDrive(int(std::strtol(hex.c_str(), nullptr, 16))) : nullptr;
}

// Refusals of the entry function: a system-modal error box and exit code 1.
int Refuse(int text)
{
    Ui().StartupBox(LangText(text), LangMacro('M'), platform::MB_OK | platform::MB_ICONERROR | platform::MB_SYSTEMMODAL);
    return 1;
}

// Installed as the new-handler. Such a handler must not simply return, or operator new would try
// again and call it endlessly; _Exit leaves at once, without running destructors.
void OutOfMemory()
{
    ShowStartError(LangText(81));
    std::_Exit(3);
}

} // namespace

void ShowStartError(const char* text)
{
    // The logo goes first, so that it does not cover the box.
    if (FormLogo)
        FormLogo->Hide();
    Ui().StartupBox(text, LangMacro('M'), platform::MB_OK | platform::MB_ICONERROR | platform::MB_SETFOREGROUND);
}

void SetRunFlag(unsigned bits, bool set)
{
    // Zero bits means the whole flag is reset, whatever set says.
    if (bits == 0) {
        WriteSettingInt("RunFlag", 0);
        return;
    }
    // Other bits are kept: with 12 stored, clearing 4 writes 8.
    const unsigned value = unsigned(ReadSettingInt("RunFlag", 0));
    WriteSettingInt("RunFlag", int(set ? value | bits : value & ~bits));
}

void ClearRunFlag(unsigned bits) { SetRunFlag(bits, false); }

bool IsRunFlagSet(unsigned bits) { return (unsigned(ReadSettingInt("RunFlag", 0)) & bits) != 0; }

int OstrelMain(int argc, char** argv)
{
    RVElapsedTicks();
    MainThreadId = std::this_thread::get_id();
    CommandLineParams = ParamsFromArguments(argc, argv);
    // The text counts anywhere within a parameter, not just as a whole one.
    for (const std::string& p : CommandLineParams)
        if (p.find("-Custom") != std::string::npos)
            CustomMode = true;
    InstallProgramWiring(RVLog2::OstrelBanner);
    TApplication application(argc, argv);
    // The start-up's modal windows (logo wait, drive choice, kind chooser) run before
    // the main loop; a stop request must end the program cleanly there too.
    application.HandleStopSignals();

    LoadLanguage();
    SetStartupMacros();
    // Without the program's name and valid name texts there is nothing to word a box with, so this
    // ends with a status only.
    if (!*LangMacro('D') || !CheckNameTexts()) {
        SetOstrelRunStatus(RUNSTATUS_FAILED);
        return 1;
    }
    if (IsMirelActive())
        return Refuse(130);
    if (platform::MutexExists(LangText(29)))
        return Refuse(132);

    platform::HANDLE startup = nullptr;
    // Waits for the startup mutex. A true result means that another process has it already; our
    // handle to it is closed before the next try, as an open handle would itself keep the name
    // alive.
    auto takeStartup = [&startup] {
        while (CreateNamedMutex(kStartupMutex, &startup) || !startup) {
            if (startup)
                platform::CloseHandle(startup);
            startup = nullptr;
            platform::Sleep(100);
        }
    };
    platform::HANDLE programMutex = nullptr;
    // True means another copy is running, or, with no handle, that the mutex could not be made.
    if (CreateNamedMutex(LangText(28), &programMutex)) {
        if (!programMutex) {
            SetOstrelRunStatus(RUNSTATUS_FAILED);
            return Refuse(77);
        }
        const std::string candidate = HandOverCandidate(CommandLineParams);
        if (!candidate.empty()) {
            // Instance 0 takes a file only once its own start-up has ended: wait for
            // that as every start does, then hand the file over.
            takeStartup();
            const bool posted = PostWithAtom(FindOstrelWindow(0), WM_OSTREL_OPENFILE, 0, candidate);
            if (posted) {
                platform::CloseHandle(startup);
                platform::CloseHandle(programMutex);
                return 0;
            }
        }
        // Reached with a candidate only if posting failed. As instance 0 this process can then
        // open the file itself; under another number it refuses, because those instances are for
        // copying.
        InstanceNumber = ChooseInstanceNumber();
        if (!candidate.empty() && InstanceNumber != 0)
            return Refuse(79);
        if (InstanceNumber < 0)
            return Refuse(868);
        SetOstrelRunStatus(RUNSTATUS_ACTIVE);
    } else {
        InstanceNumber = ChooseInstanceNumber();
    }
    // The hand-over attempt may have taken it already. Waiting a second time would wait on our own
    // mutex for ever.
    if (!startup)
        takeStartup();

    RVFormStack2::SetAnnounce(true);
    auto main = std::make_unique<TFormMain>();
    application.SetMainForm(main.get());
    auto project = std::make_unique<TFormProject>();
    auto dummy = std::make_unique<TFormDummy>(main.get(), OstrelWindowTitle(InstanceNumber));
    SetOstrelRunStatus(RUNSTATUS_ACTIVE);
    // A stop request may have come while the forms were built, so it is checked before the
    // start-up routine runs.
    if (application.Terminated() || !RunStartUp()) {
        WriteSettingInt("StartUpCount", ReadSettingInt("StartUpCount", 1) - 1);
        application.Terminate();
    }
    // Released only now, because a copy that wants to hand over a file waits for this before it
    // posts to our window.
    platform::CloseHandle(startup);
    if (!application.Terminated())
        application.Run();
    // The forms go in the reverse order of their creation, while the application object still
    // exists.
    dummy.reset();
    project.reset();
    main.reset();
    ExitCommonUnit();
    SetOstrelRunStatus(RUNSTATUS_STOPPED);
    platform::CloseHandle(programMutex);
    return 0;
}

// The dialog itself answers without showing when the user asked not to see it at
// start. No choice notes the first drive as current, unattached.
bool ChooseRecorder(RVDrive* recorder)
{
    // A null recorder is no error here: it only leaves no drive current, so the dialog below comes
    // up.
    if (!DriveKeeper->SelectDrive(recorder) && recorder)
        ShowStartError(LangTextF(1046, recorder->DisplayName.c_str()));
    while (!CurrentDrive) {
        if (!FormSelectDrive)
            new TFormSelectDrive(FormMain);
        FormSelectDrive->RecordersOnly = true;
        RVDrive* chosen = FormSelectDrive->SelectDrive(nullptr);
        if (!chosen) {
            CurrentDrive = DriveKeeper->GetDrive(0);
            return false;
        }
        if (!DriveKeeper->SelectDrive(chosen))
            ShowStartError(LangTextF(1046, chosen->DisplayName.c_str()));
    }
    return true;
}

// The notification can interrupt a write; turning it off takes effect at the next
// start of the computer.
bool OfferAutoInsertOff(bool afterUnorderlyEnd)
{
    // After an orderly end the question comes only in custom mode, and only while the setting
    // AutoInsertEnabled is still 0. After an unorderly end it comes regardless.
    if (!afterUnorderlyEnd && (!CustomMode || ReadSettingInt("AutoInsertEnabled", 0) != 0))
        return true;
    if (FormLogo) FormLogo->Hide();
    const unsigned question = platform::MB_YESNO | platform::MB_ICONWARNING;
    if (MsgBox(question, LangText(afterUnorderlyEnd ? 921 : 867)) != platform::IDYES) {
        if (!afterUnorderlyEnd)
            WriteSettingInt("AutoInsertEnabled", 1);   // not asked again
        return true;
    }
    DriveKeeper->DisableAutoInsert();
    if (MsgBox(question, LangText(934)) == platform::IDYES) {
        // The start goes on until the system closes the program.
        platform::ExitWindowsEx(platform::EWX_REBOOT, 0);
        return true;
    }
    // Writing before the restart could still be interrupted.
    return !afterUnorderlyEnd;
}

bool RunStartUp()
{
    TFormMain& form = *FormMain;
    LogLine("Begin initialize\n");
    // Claimed for the whole routine; each return below has to give it up again.
    form.ClaimOperation(true);
    std::set_new_handler(OutOfMemory);

    // A run that ended while recording or on the virtual recorder is told in the log.
    const bool unorderly = IsRunFlagSet(RUNFLAG_RECORDING | RUNFLAG_VIRTUAL);
    if (unorderly && TheLog)
        TheLog->Print("The previous run ended without its orderly end (RunFlag=%d).\n", ReadSettingInt("RunFlag", 0));
    if (InstanceNumber == 0 && DriveKeeper && DriveKeeper->IsAutoInsertEnabled() && !OfferAutoInsertOff(unorderly)) {
        ClearRunFlag(RUNFLAG_RECORDING | RUNFLAG_VIRTUAL);
        form.ClaimOperation(false);
        return false;
    }
    // Cleared only after the log and the offer above have used the old value, so that this run
    // starts with a fresh record.
    ClearRunFlag(RUNFLAG_RECORDING | RUNFLAG_VIRTUAL);

    // Takes the first drive that can be selected.
    for (int i = 0; !CurrentDrive && DriveKeeper && i < DriveKeeper->Count(); ++i)
        DriveKeeper->SelectDrive(DriveKeeper->GetDrive(i));
    if (!CurrentDrive) {
        // A recorder that could not be taken is there, held by another program (a first
        // writer window, a copier): that is what the user is told, not that none exists.
        RVDrive* held = nullptr;
        for (int i = 0; !held && DriveKeeper && i < DriveKeeper->Count(); ++i)
            if (DriveKeeper->GetDrive(i)->IsRecorder())
                held = DriveKeeper->GetDrive(i);
        ShowStartError(held ? LangTextF(1910, held->DisplayName.c_str()) : LangText(AspiHosts() == 0 ? 1043 : 1045));
        form.ClaimOperation(false);
        return false;
    }

    FindStartupTempDirectory();
    // These defaults are set before LoadSettings, so that they cannot overwrite what it loads.
    ProjectModified = false;
    AppendTo = kAppendToLastSession;
    TodayVolumeName(VolumeName);
    std::strcpy(AltVolumeName, VolumeName);
    CreateDate[0] = UpdateDate[0] = AltCreateDate[0] = AltUpdateDate[0] = '\0';
    IsoImageFile[0] = BootImageFile[0] = '\0';
    FormatterTimeZone = SystemBiasQuarters();
    LoadSettings();
    // A write that was killed leaves its temporary image (hundreds of megabytes) behind.
    ClearAbandonedTempFiles();
    form.SpdBtnDebug->SetVisible(DevelopmentMode);
    LogLine("End initialize\n");
    if (CustomMode && ReadSettingInt("StartUpCount", 0) == 0) {
        if (FormLogo) FormLogo->Hide();
        form.MenuRegistDriveClick(nullptr);
    }

    std::string projectFile;
    std::int32_t modeKind = 0;
    RVDrive* recorder = nullptr;
    RVDrive* sourceDrive = nullptr;
    // An existing folder or file is recognised before the prefixes are tried. If a kind of
    // parameter is repeated, the last one counts.
    for (const std::string& p : CommandLineParams) {
        if (RVIsDirectory(p.c_str()))
            EnterFolder(p);
        else if (RVPathExists(p.c_str(), 0))
            projectFile = p;
        else if (StartsWith(p, "Mode="))
            modeKind = DiscKindFromName(p.c_str() + 5);
        else if (StartsWith(p, "Drive=")) {
            recorder = DriveOfParameter(p.substr(6));
        } else if (StartsWith(p, "SrcDrive="))
            sourceDrive = DriveOfParameter(p.substr(9));
    }
    if (!ChooseRecorder(recorder)) {
        form.ClaimOperation(false);
        return false;
    }
    // Set or cleared to match the chosen recorder. If the run dies, the next start finds the bit
    // and reports it.
    SetRunFlag(RUNFLAG_VIRTUAL, CurrentDrive->IsVirtualRecorder());

    // The first source that applies wins: a further instance is for copying, then "Mode=", then
    // the project file's own kind, then, in expert mode, the stored kind. Zero leads to the
    // chooser.
    std::int32_t kind = 0;
    if (InstanceNumber > 0)
        kind = KIND_COPY;
    else if (IsKnownKind(modeKind))
        kind = modeKind;
    else if (!projectFile.empty())
        kind = FormProject->GetProjectKind(projectFile.c_str());
    if (!kind && ExpertMode) {
        char name[64];
        ReadSettingString("ProjectMode", name, sizeof name, "");
        kind = ParseProjectKind(name);
    }

    // Holds the start until the tick count reaches 5000, handling messages meanwhile; a stop
    // request ends the wait early.
    while (RVElapsedTicks() < 5000 && !Application->Terminated())
        WaitPumping(100);

    if (!kind) {
        char name[64];
        ReadSettingString("ProjectMode", name, sizeof name, "");
        std::int32_t offered = ParseProjectKind(name);
        // The main window needs some kind before the chooser opens, so an unusable stored one
        // gives way to data.
        form.SetProjectKind(IsKnownKind(offered) ? offered : KIND_DATA);
        form.Show();
        TFormTopMenu chooser(&form);
        kind = chooser.Execute(ProjectMode);
        if (!kind) {
            form.ClaimOperation(false);
            return false;
        }
    }
    form.SetProjectKind(kind);
    form.Show();
    form.repaint();
    // A project file takes precedence over "SrcDrive=". Of the imports, the data one is tried
    // first, and audio import is for kinds without the data bit.
    if (!projectFile.empty())
        form.OpenProject(projectFile.c_str());
    else if (sourceDrive && (kind & KIND_DATA) && UnitData && sourceDrive->Letter())
        UnitData->ImportDriveRoot(char(sourceDrive->Letter()));
    else if (sourceDrive && (kind & KIND_AUDIO) && !(kind & KIND_DATA) && UnitAudio)
        UnitAudio->ImportDisc(sourceDrive);
    // Reset again, so that opening or importing at the start does not count as a change by the
    // user.
    ProjectModified = false;
    form.TimerMainteTimer(nullptr);
    form.ClaimOperation(false);
    form.setEnabled(true);
    return true;
}
