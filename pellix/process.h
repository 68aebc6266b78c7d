#pragma once
// The objects every exchange operation of the program uses: the server of the last
// login that reached one, and the user who works.
#include "pellix/server/pstring.h"
#include "pellix/server/users.h"

namespace pellix {

STRING& CurrentHost();
PELLIXU& CurrentUser();
// On with "-Debug" on the command line.
bool& DebugMode();

} // namespace pellix
