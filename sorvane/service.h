#pragma once
// The media information server as the service runs it: paused on request, answering
// from the disc lists that the manager copies for each user into the machine's
// registry, and handing the receive slot to the manager and taking it back.
#include "mediainfo/misserver.h"

#include <string>
#include <vector>

// One registered disc as the service sees it.
struct RVMirel {
    std::string User;
    std::string Name;
    std::string ShareName;
    std::string Owner;
    std::string Path;
    std::string Password;
    int AccessLimit = 0x7fffffff;
    int Stamp = 0;
    int DeadTime = 0;
    std::vector<std::string> Mediainfo;

    bool IsLocal() const;
    bool IsSameFolder(const std::string& path) const;
};

class RVMirels {
public:
    enum : int { MaxDiscs = 512 };

    // Reads every user's list below the registry base (the Users key itself too).
    void Load();
    // An empty owner text means this computer, null any owner.
    const RVMirel* FindByPath(const std::string& path, const char* owner) const;
    const std::vector<RVMirel>& Items() const { return items_; }

private:
    void LoadUser(const std::string& user);
    std::vector<RVMirel> items_;
};

// The key below HKEY_LOCAL_MACHINE where the manager keeps its machine-wide copies.
void SetRegistryBase(const std::string& base);
const std::string& RegistryBase();
// A value under the base key, else under the last user's key; false when neither has one.
bool ReadUserSetting(const char* name, std::string& value);

class TThreadService : public TThreadMediainfoServer {
public:
    TThreadService();
    ~TThreadService() override;

    bool Start() override;
    bool Stop() override;
    // Pause takes the server lock on the calling thread, so the server thread stops at
    // its next poll; Continue gives it back.
    bool Pause();
    bool Continue();
    bool Paused() const { return paused_; }

    RVMirels Discs;

protected:
    bool DoGetMediaInfoPath(MISMessage& m) override;
    bool DoGetComputerInfo(MISMessage& m) override;
    bool DoListSharedDiscs(MISMessage& m) override;
    bool DoQueryDiscOwner(MISMessage& m) override;
    bool DoQueryMediaItem(MISMessage& m) override;
    bool DoQueryMountedDrive(MISMessage& m) override;

private:
    std::string ServicePath();
    bool paused_ = false;
    bool havePath_ = false;
    std::string servicePath_;
};
