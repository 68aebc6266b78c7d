/*
 * Holds the process-wide objects behind accessor functions, so that callers share one host, one
 * user and two service pointers, which are borrowed and not deleted here.
 */
#include "pellix/process.h"

#include "pellix/arguments.h"
#include "platform/roots.h"

namespace pellix {

STRING& CurrentHost()
{
    static STRING host;
    return host;
}

PELLIXU& CurrentUser()
{
    // Made at the first call, not at program start.
    static PELLIXU user;
    return user;
}

bool& DebugMode()
{
    static bool debug = false;
    return debug;
}

namespace {
PELLIXPSD* ownService = nullptr;
PELLIXNSC* nameService = nullptr;
} // namespace

void SetOwnServer(PELLIXPSD* service, PELLIXNSC* names)
{
    ownService = service;
    nameService = names;
}

PELLIXPSD* OwnService() { return ownService; }
PELLIXNSC* NameServiceClient() { return nameService; }

std::string DefaultServerFolder() { return SuitePath(platform::HomeRoot() + "/MyServer"); }

} // namespace pellix
