#include "pellix/process.h"

namespace pellix {

STRING& CurrentHost()
{
    static STRING host;
    return host;
}

PELLIXU& CurrentUser()
{
    static PELLIXU user;
    return user;
}

bool& DebugMode()
{
    static bool debug = false;
    return debug;
}

} // namespace pellix
