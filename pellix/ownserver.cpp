// The own exchange server that pellix runs, and its name's registration.
#include "pellix/client/client.h"
#include "pellix/client/nameservice.h"
#include "pellix/formmain.h"
#include "pellix/formmyserver.h"
#include "pellix/process.h"
#include "pellix/savedpassword.h"
#include "pellix/server/service.h"
#include "rvl/rvregistry.h"

bool TFormMain::StartMyServer()
{
    PELLIXPSD* service = pellix::OwnService();
    if (!service)
        return false;
    RVRegistry2 key(platform::HKEY_CURRENT_USER, kPellixKey);
    std::string folder, domain, message;
    key.ReadString("MyServerDirectory", folder);
    key.ReadString("MyServerDomain", domain);
    key.ReadString("MyServerLoginMessage", message);
    PELLIXS settings;
    settings.SetOwnServer(folder.c_str(), domain.c_str(), message.c_str());
    settings.MaxItems = 100;
    // The name's password is the user's own; without one the name is not registered.
    if (PELLIXNSC* names = pellix::NameServiceClient()) {
        const STRING password = pellix::LoadPassword(key, "MyServerPassword");
        if (!domain.empty() && !password.IsEmpty())
            names->Start(domain.c_str(), password.c_str());
    }
    if (service->Configure(settings) && service->Start())
        return true;
    // One folder takes one server: the other one keeps it.
    if (!service->FolderInUse().empty())
        ShowInfo(pellix::JText("フォルダー \"") + service->FolderInUse() +
                 pellix::JText("\" は実行中の別のサーバが使用しているため、マイサーバを開始できません。"));
    return false;
}

void TFormMain::MenuOptiConfigMysvrClick(vcl::TObject*)
{
    if (!formMyServer_->Execute())
        return;
    PELLIXPSD* service = pellix::OwnService();
    if (PELLIXNSC* names = pellix::NameServiceClient())
        names->Stop();
    if (formMyServer_->CheckBoxRun->Checked()) {
        if (service)
            service->Stop();
        StartMyServer();
    } else if (service) {
        // Stopping: the server refuses requests until it is started again.
        service->Pause();
    }
}
