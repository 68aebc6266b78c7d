/*
 * Fills the server's settings record with default values, copies it field by field and sets it up
 * for a server that keeps everything under one folder. The process-wide item maximum feeds the
 * defaults, so it has to be set before a record is built for MaxItems to pick it up. Copying and
 * assigning go through one operator, and SetOwnServer starts from SetDefaults.
 */
#include "pellix/server/settings.h"

#include "pellix/server/listfile.h"

#include <atomic>

namespace {
std::atomic<int> itemMaximum{10000};
} // namespace

int ItemMaximum() { return itemMaximum.load(); }
void SetItemMaximum(int maximum) { itemMaximum.store(maximum); }

PELLIXS::PELLIXS()
{
    SetDefaults();
}

void PELLIXS::SetDefaults()
{
    Server.clear();
    Address = "localhost";
    Port = 21572;
    // 10000 until SetItemMaximum is called; a record built earlier keeps the value it read then.
    MaxItems = ItemMaximum();
    DaysKeepindUser = 2592000;
    DaysManagementUser = 31536000;
    DaysKeepingData = 864000;
    DaysKeepingDataUnknownUser = 86400;
    DaysKeepingDataAfterRead = 7200;
    MaxDataSize = 700000000;
    MaxServiceThread = 8;
    MaxDataCount = 100;
    MaxTotalSize = 1000000000;
    SaveDelay = 30;
    DataPath.clear();
    DataPrefix = "IDX";
    DataListFile.clear();
    UserPrefix = "USR";
    UserListFile.clear();
    LogPath.clear();
    LoginMessage.clear();
    NewBinaryMessage.clear();
    NewBinaryFile.clear();
    NewBinaryNumber = 0;
    DistributeDelay = 10;
    DnsFile.clear();
}

// A new field needs a line both here and in SetDefaults: the copy constructor relies on this
// operator alone, and a number missing here would stay uninitialised in a copy.
PELLIXS& PELLIXS::operator=(const PELLIXS& other)
{
    if (this == &other)
        return *this;
    Server = other.Server;
    Address = other.Address;
    Port = other.Port;
    MaxItems = other.MaxItems;
    DaysKeepindUser = other.DaysKeepindUser;
    DaysManagementUser = other.DaysManagementUser;
    DaysKeepingData = other.DaysKeepingData;
    DaysKeepingDataUnknownUser = other.DaysKeepingDataUnknownUser;
    DaysKeepingDataAfterRead = other.DaysKeepingDataAfterRead;
    MaxDataSize = other.MaxDataSize;
    MaxServiceThread = other.MaxServiceThread;
    MaxDataCount = other.MaxDataCount;
    MaxTotalSize = other.MaxTotalSize;
    SaveDelay = other.SaveDelay;
    DataPath = other.DataPath;
    DataPrefix = other.DataPrefix;
    DataListFile = other.DataListFile;
    UserPrefix = other.UserPrefix;
    UserListFile = other.UserListFile;
    LogPath = other.LogPath;
    LoginMessage = other.LoginMessage;
    NewBinaryMessage = other.NewBinaryMessage;
    NewBinaryFile = other.NewBinaryFile;
    NewBinaryNumber = other.NewBinaryNumber;
    DistributeDelay = other.DistributeDelay;
    DnsFile = other.DnsFile;
    return *this;
}

bool PELLIXS::SetOwnServer(const char* folder, const char* domain, const char* loginMessage)
{
    SetDefaults();
    PATH base(folder);
    Address = domain;
    DataPath = base + "data";
    DataListFile = base + "myserver.lst";
    UserListFile = base + "myserver.usr";
    LogPath = base;
    LoginMessage = loginMessage;
    // The data folder is attempted only after the base folder succeeds. On false the record is
    // still filled in.
    return pellix::CreateFolder(base) && pellix::CreateFolder(DataPath);
}
