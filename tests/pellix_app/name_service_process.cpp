/*
 * Runs the stub name server in a child process and points the machine's settings at it. The child
 * prints one line with its address and then sleeps until killed; StartNameService turns that line
 * into host, which UseNameService then stores for the program to find.
 */
#include "name_service_process.h"

#include "pellix/formmain.h"
#include "pellix_client/name_service_stub.h"
#include "rvl/rvregistry.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const char kListening[] = "listening on ";

HALVERD_CHILD(NameServiceProcess)
{
    // Its test may end without killing it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    pellixtest::NameServiceStub names;
    std::printf("%s%s\n", kListening, names.host().c_str());
    // A pipe is buffered in full, so without the flush the line would stay in the child while the
    // parent waits for it.
    std::fflush(stdout);
    for (;;)
        ::pause();
}

} // namespace

namespace pellixtest {

std::uint16_t RunningNameService::Port() const
{
    const std::size_t colon = host.rfind(':');
    return colon == std::string::npos ? 0 : static_cast<std::uint16_t>(std::stoi(host.substr(colon + 1)));
}

RunningNameService StartNameService()
{
    RunningNameService service{halverd::test::Child::Start("NameServiceProcess"), {}};
    std::string line;
    // On a timeout or an unexpected line host stays empty, and Port() then gives 0. The array's
    // size counts the closing zero, hence the minus one.
    if (service.child.ReadLine(line, 20000) && line.rfind(kListening, 0) == 0)
        service.host = line.substr(sizeof kListening - 1);
    return service;
}

void UseNameService(const std::string& host)
{
    RVRegistry2 machine(platform::HKEY_LOCAL_MACHINE, "");
    ASSERT_TRUE(machine.CreateKey(kPellixKey));
    machine.WriteString("NameServer1", host.c_str());
    machine.WriteString("NameServiceDomain", "names.test");
}

} // namespace pellixtest
