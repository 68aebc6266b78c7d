#pragma once
// The settings record of the exchange server and the process-wide item maximum.
#include "pellix/server/key.h"
#include "pellix/server/pstring.h"

#include <cstdint>

// Most users and most data items the server holds; set from MaxItems when the
// service starts. The lists size their first allocation by it.
int ItemMaximum();
void SetItemMaximum(int maximum);

class PELLIXS : public KEY {
public:
    PELLIXS();
    PELLIXS(const PELLIXS& other) : KEY() { *this = other; }
    PELLIXS& operator=(const PELLIXS& other);
    void SetDefaults();
    // The own server's record: defaults, with its lists, data folder and log under
    // one folder, which is created when missing together with its "data" folder.
    bool SetOwnServer(const char* folder, const char* domain, const char* loginMessage);

    STRING Server;
    STRING Address;
    std::uint16_t Port;
    std::int32_t MaxItems;
    std::int32_t DaysKeepindUser;
    std::int32_t DaysManagementUser;
    std::int32_t DaysKeepingData;
    std::int32_t DaysKeepingDataUnknownUser;
    std::int32_t DaysKeepingDataAfterRead;
    std::int32_t MaxDataSize;
    std::int32_t MaxServiceThread;
    std::int32_t MaxDataCount;
    std::int32_t MaxTotalSize;
    std::int32_t SaveDelay;
    STRING DataPath;
    STRING DataPrefix;
    STRING DataListFile;
    STRING UserPrefix;
    STRING UserListFile;
    STRING LogPath;
    STRING LoginMessage;
    STRING NewBinaryMessage;
    STRING NewBinaryFile;
    std::int32_t NewBinaryNumber;
    std::int32_t DistributeDelay;
    STRING DnsFile;
};
