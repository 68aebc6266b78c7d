#pragma once
// The objects every exchange operation of the program uses: the server of the last
// login that reached one, and the user who works.
#include "pellix/server/pstring.h"
#include "pellix/server/users.h"

class PELLIXNSC;
class PELLIXPSD;

namespace pellix {

STRING& CurrentHost();
PELLIXU& CurrentUser();
// On with "-Debug" on the command line.
bool& DebugMode();
// The own exchange server and the name-service client, which the program makes and
// hands over here; null until then.
void SetOwnServer(PELLIXPSD* service, PELLIXNSC* names);
PELLIXPSD* OwnService();
PELLIXNSC* NameServiceClient();
// Where the own server keeps its data unless the user chose a folder: in the user's
// data, never beside the program.
std::string DefaultServerFolder();

} // namespace pellix
