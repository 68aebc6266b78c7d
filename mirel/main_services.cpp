// TFormMain: what the shared copy and build dialogs ask of the running manager: its
// command-busy word, its notification-area icon, its disc window and rack, and the
// CD audio it plays for a virtual drive.
#include "mirel/mainform.h"

#include "forms/configoption_form.h"
#include "forms/managerservices.h"
#include "mirel/helpers.h"
#include "mirel/mountdisc.h"
#include "virtual/quarns.h"

void TFormMain::ConnectManager()
{
    ManagerServices& manager = Manager();
    manager.SetCommandBusy = [](bool busy, vcl::TObject* sender) { return SetCommandBusy(busy, sender); };
    manager.EnterTaskTray = [this](bool withIcon) { EnterTaskTray(withIcon); };
    manager.DiscWindowOpen = [] { return FormMountDisc != nullptr; };
    manager.DiscList = [this] { return discs_.get(); };
    manager.AudioPlaying = [this] { return playingDrive_ != nullptr; };
    manager.StopAudio = [this] {
        if (playingDrive_) StopDriveAudio(playingDrive_);
    };
    // The copy dialog's options: the source drive's Mode 2 reading and the read-error
    // mode, kept in the settings.
    manager.ConfigOption = [this](RVDrive* drive) { return ExecuteManagerConfigOption(this, drive); };
}

void TFormMain::DisconnectManager() { Manager() = ManagerServices{}; }
