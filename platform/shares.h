#pragma once
// The share table of a computer (NetShareAdd/NetShareDel/NetShareEnum). This
// computer's table is $HALVERD_MACHINE/shares, one share a line:
//   <name><TAB><local path in Windows form><TAB><remark><TAB><access>
// empty by default; a line written before shares had an access reads as read-only.
// Each change is also published as $HALVERD_NET/<COMPUTER>.shares when $HALVERD_NET
// exists, which is where other computers read the table from.
// Texts are in the system code page; names compare without case.
#include "platform/winerror.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// What other computers may do in a share (the share's flags).
enum : DWORD { SHARE_ACCESS_READONLY = 1, SHARE_ACCESS_FULL = 2 };

struct ShareEntry {
    std::string name;
    std::string path;     // folder on the owning computer, "C:\dir"
    std::string remark;
    DWORD currentUses = 0;
    DWORD access = SHARE_ACCESS_READONLY;
};

// Shares a folder of this computer. Results: 0; NERR_DuplicateShare (2118) when the
// name is taken; NERR_UnknownDevDir (2116) when the folder does not exist;
// ERROR_INVALID_NAME (123) for an empty name or one with \ / [ ] : | < > + ; , ? * = " ;
// ERROR_INVALID_PARAMETER (87) for texts with control characters, a path that is
// not on a drive letter or an access other than read-only or full.
DWORD NetShareAdd(const ShareEntry& share);
// 0, or NERR_NetNameNotFound (2310).
DWORD NetShareDel(std::string_view name);
// The shares of a computer: "" or this computer's name (with or without the leading
// backslashes) reads this table; another computer's published table is read when
// there is one, else the folders under $HALVERD_NET/COMPUTER are its shares (paths
// empty). ERROR_BAD_NETPATH (53) for a computer the network does not have.
DWORD NetShareEnum(std::string_view computer, std::vector<ShareEntry>& shares);

// True when the name is this computer (ignoring case and leading backslashes).
bool IsThisComputer(std::string_view computer);

// The host folder where the network's computers are mounted ($HALVERD_NET); empty
// when there is none.
std::string NetworkRoot();
// The computers the network has: this computer first, then each computer folder
// under the network root, in name order (names in the system code page).
std::vector<std::string> NetworkComputers();

} // namespace platform
