#pragma once
// The name service's stand-in as a process of its own on 127.0.0.1, so that a test can
// stop it with SIGSTOP as a name server that stops answering.
#include "support/child_process.h"

#include <cstdint>
#include <string>

namespace pellixtest {

struct RunningNameService {
    halverd::test::Child child;
    std::string host;   // "127.0.0.1:port"; empty when it did not come up
    std::uint16_t Port() const;
};

RunningNameService StartNameService();
// The machine's settings name that host ("host:port") its name server, of the domain
// "names.test".
void UseNameService(const std::string& host);

} // namespace pellixtest
