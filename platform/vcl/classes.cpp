#include "platform/vcl/classes.h"

#include <cxxabi.h>

#include <QDebug>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/vcl/application.h"

namespace vcl {
namespace {
FaultHandler& Faults()
{
    static FaultHandler handler;
    return handler;
}
} // namespace

std::string TObject::ClassName() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && plain ? plain.get() : mangled;
    size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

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
