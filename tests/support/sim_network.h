#pragma once
// Several simulated computers on one machine: a network root with a folder per
// computer, so that the mailslot and share stand-ins know them, and a way to act as
// one of them (the computer name and machine root of this process).
#include "support/scoped_env.h"
#include "support/test_roots.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace halverd::test {

class SimNetwork {
public:
    SimNetwork(const TestRoots& roots, const std::vector<std::string>& computers)
        : net_(roots.scratch() + "/net"), machines_(roots.scratch() + "/machines"),
          env_(std::make_unique<ScopedEnv>("HALVERD_NET", net_))
    {
        for (const std::string& name : computers) {
            std::filesystem::create_directories(net_ + "/" + name);
            std::filesystem::create_directories(machines_ + "/" + name);
        }
    }
    const std::string& net() const { return net_; }
    std::string machine(const std::string& computer) const { return machines_ + "/" + computer; }

    // Acts as the computer until the returned object ends.
    struct As {
        ScopedEnv name, machine;
    };
    std::unique_ptr<As> Become(const std::string& computer) const
    {
        return std::unique_ptr<As>(new As{ScopedEnv("HALVERD_COMPUTERNAME", computer),
                                          ScopedEnv("HALVERD_MACHINE", machine(computer))});
    }

private:
    std::string net_;
    std::string machines_;
    std::unique_ptr<ScopedEnv> env_;
};

} // namespace halverd::test
