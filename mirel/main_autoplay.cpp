// TFormMain: a mounted disc started: its media files to an outside player, else the
// program its autorun entry names (once the user agreed to it), else the desktop's
// player for an audio disc, or the drive's folder when the user started it by hand.
#include "mirel/mainform.h"

#include "common/langtext.h"
#include "common/msgbox.h"
#include "forms/shellopen.h"
#include "mirel/playmmd.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/vcl/shell.h"
#include "rvl/rvpath.h"
#include "rvl/rvregistry.h"
#include "scsi/drives.h"
#include "virtual/Vdcls.h"
#include "virtual/quarnd.h"

#include <cctype>

namespace {

constexpr int kAudioDisc = 1;
constexpr int kConfirmAutorun = 1400;
constexpr int kNoFolderOpener = 1590;
constexpr int kFolderNotOpened = 1591;
constexpr int kNoProgramForFolders = 1821;
constexpr int kFolderProgramFailed = 1822;
constexpr int kNothingToPlay = 1823;

bool IsVerb(const char* verb, const char* name)
{
    if (!verb) return false;
    std::string a(verb), b(name);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

bool Exists(const std::string& path) { return RVPathExists(path.c_str(), 0); }

// The drive's folder to the desktop's opener; a box says why when none takes it.
bool OpenDriveFolder(int letter, const std::string& root)
{
    const int result = vcl::ShellStart("open", root, {}, {}, vcl::SW_SHOWNORMAL);
    if (result > 32) return true;
    const int text = OpenFailureText(
        result, {kNoFolderOpener, kNoProgramForFolders, kFolderProgramFailed, kFolderNotOpened, kFolderNotOpened});
    ErrorBox(LangTextF(text, letter));
    return false;
}

} // namespace

bool TFormMain::WaitDriveReadable(int letter, int ms)
{
    const std::uint32_t start = platform::GetTickCount();
    while (!IsDriveRootListable(letter)) {
        if (platform::GetTickCount() - start >= static_cast<std::uint32_t>(ms)) return false;
        platform::Sleep(static_cast<std::uint32_t>(ms / 100));
    }
    return true;
}

bool TFormMain::AutoPlayDrive(RVQuarnd* drive, const char* verb, bool configureFirst)
{
    if (!drive) return false;
    const int letter = drive->Drive()->Letter();
    const std::string root = std::string(1, static_cast<char>(letter)) + ":\\";
    if (!WaitDriveReadable(letter, 3000)) return false;
    RVQuarn* disc = drive->MountedDisc();
    // Started by hand, a disc with nothing to start shows its folder.
    const bool byHand = IsVerb(verb, "start");
    if (byHand) verb = nullptr;
    if (disc && (!verb || IsVerb(verb, "play"))) {
        const bool played = playMmd_->Play(drive, configureFirst);
        if (disc->HasFileTracks() && disc->GetCdType() != kAudioDisc) return played;
        if (played) return true;
    }
    const std::string autorun = root + "autorun.inf";
    const bool audio = disc && disc->GetCdType() == kAudioDisc;
    const bool hasAutorun = Exists(autorun);
    if (!verb) verb = audio || hasAutorun ? "play" : byHand ? "open" : "";
    if (IsVerb(verb, "open")) return OpenDriveFolder(letter, root);
    if (!IsVerb(verb, "play")) return false;
    if (hasAutorun) {
        char open[260] = {};
        platform::GetPrivateProfileString("AUTORUN", "OPEN", "", open, sizeof open, autorun.c_str());
        std::string parameters;
        std::string program = vcl::CommandLineProgram(open, parameters);
        if (program.empty()) return OpenDriveFolder(letter, root);
        // A name on the disc means a file on the disc, never one found elsewhere.
        if (program.find(':') == std::string::npos && program.rfind("\\\\", 0) != 0)
            program = root + (program[0] == '\\' ? program.substr(1) : program);
        parameters.erase(0, parameters.find_first_not_of(' '));
        // Discs come from other computers: what they start is the user's decision.
        if (MsgBox(platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2,
                   LangTextF(kConfirmAutorun, letter, program.c_str())) != platform::IDYES)
            return false;
        if (vcl::ShellStart({}, program, parameters, root, vcl::SW_SHOWNORMAL) > 32) return true;
        return program != root && OpenDriveFolder(letter, root);
    }
    if (!audio) {
        ErrorBox(LangTextF(kNothingToPlay, letter));
        return false;
    }
    const std::string track = root + "track01.cda";
    RVRegistry2 classes(platform::HKEY_CLASSES_ROOT, nullptr);
    std::string command;
    if (classes.OpenKey(platform::HKEY_CLASSES_ROOT, "\\AudioCD\\shell\\play\\command", false))
        classes.ReadString("", command);
    if (command.empty()) return vcl::ShellStart("play", track, {}, {}, vcl::SW_SHOWMINNOACTIVE) > 32;
    std::size_t at = command.find("%1");
    if (at == std::string::npos) at = command.find("%L");
    if (at != std::string::npos) command.replace(at, 2, vcl::QuoteArgument(track));
    return vcl::StartCommandLine(command, vcl::SW_SHOWMINNOACTIVE) > 32;
}
