/*
 * Keeps the fault handler and runs event handlers, passing what they throw to Application and
 * counting how many are active.
 */
#include "platform/vcl/classes.h"

#include <QDebug>
#include <QScopedValueRollback>
#include <utility>

#include "platform/vcl/application.h"
#include "platform/vcl/heldbox.h"

namespace vcl {
namespace {
// Built on first use, so a handler can be set even during static initialisation.
FaultHandler& Faults()
{
    static FaultHandler handler;
    return handler;
}
} // namespace

void SetFaultHandler(FaultHandler handler) { Faults() = std::move(handler); }

void ReportFault(const std::string& message)
{
    if (Faults())
        Faults()(message);
    else
        qWarning("vcl: %s", message.c_str());
}

namespace {
int handlersRunning = 0;
} // namespace

bool HandlerRunning() { return handlersRunning > 0; }

void RunHandler(const std::function<void()>& body)
{
    // A handler run inside another raises the count to 2; each level restores its own old value on
    // leaving.
    const QScopedValueRollback<int> running(handlersRunning, handlersRunning + 1);
    try {
        body();
    } catch (const std::exception& e) {
        if (Application) Application->HandleException(e);
    } catch (...) {
        if (Application) Application->HandleException(std::runtime_error("unknown exception"));
    }
}

} // namespace vcl
