/*
 * Keeps the one set of manager hooks, built on the first call.
 */
#include "forms/managerservices.h"

ManagerServices& Manager()
{
    static ManagerServices services;
    return services;
}

bool TakeCommandBusy(bool busy, vcl::TObject* sender)
{
    return !Manager().SetCommandBusy || Manager().SetCommandBusy(busy, sender);
}
