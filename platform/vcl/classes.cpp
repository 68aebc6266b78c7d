#include "platform/vcl/classes.h"

#include <QDebug>
#include <utility>

#include "platform/vcl/application.h"

namespace vcl {
namespace {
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

void RunHandler(const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        if (Application) Application->HandleException(e);
    } catch (...) {
        if (Application) Application->HandleException(std::runtime_error("unknown exception"));
    }
}

} // namespace vcl
