// The exchange server's list files as it finds them at start-up: the input is the user
// list (first byte even) or the data list (odd), loaded, then saved and loaded again.
#include "fuzz_support.h"

#include "pellix/server/datalist.h"
#include "pellix/server/users.h"
#include "platform/clock.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace halverd::fuzz;
    if (size < 1)
        return 0;
    platform::ScopedManualClock clock;
    const std::string folder = Scratch() + "/Lists";
    Remove(folder);
    if ((data[0] & 1) == 0) {
        const std::string file = WriteInput("Lists/myserver.usr", data + 1, size - 1);
        {
            PELLIXUS users(file.c_str());
            for (std::size_t i = 0; i < users.Count(); ++i)
                users.Find(users[i].Alias.c_str());
            users.Save(true);
        }
        PELLIXUS again(file.c_str());
    } else {
        const std::string file = WriteInput("Lists/myserver.dat", data + 1, size - 1);
        const std::string dataFolder = folder + "/data";
        {
            PELLIXDS items;
            items.Load(file.c_str(), dataFolder.c_str());
            for (std::size_t i = 0; i < items.Count(); ++i)
                items.Find(items[i].Index.c_str());
            items.Save(true);
        }
        PELLIXDS again;
        again.Load(file.c_str(), dataFolder.c_str());
    }
    return 0;
}
