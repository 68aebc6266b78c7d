#pragma once
// What the copy dialog asks of the disc manager above it (its command-busy word, its
// notification-area icon, its disc list and window, its audio player and its option
// dialog for a drive). The manager fills these in at start; unset, each answers as a
// program without that part would.
#include <functional>

class RVDrive;
class RVQuarns;
namespace vcl {
class TObject;
}

struct ManagerServices {
    // Takes (true) or releases the command-busy word; false when it is taken already.
    std::function<bool(bool busy, vcl::TObject* sender)> SetCommandBusy;
    // The manager leaves (false) or goes back to (true) the notification area.
    std::function<void(bool withIcon)> EnterTaskTray;
    std::function<bool()> DiscWindowOpen;
    // The manager's list of known discs; null: none.
    std::function<RVQuarns*()> DiscList;
    // Audio the manager plays from a virtual drive, and stopping it.
    std::function<bool()> AudioPlaying;
    std::function<void()> StopAudio;
    // The manager's option dialog for the drive; true when accepted.
    std::function<bool(RVDrive* drive)> ConfigOption;
};
ManagerServices& Manager();
// The busy word through the hook: granted when the manager has none.
bool TakeCommandBusy(bool busy, vcl::TObject* sender);
