// A folder named on the command line becomes the current one.
#include "ostrel/startup.h"

#include "platform/fs.h"

bool EnterFolder(const std::string& folder)
{
    return platform::SetCurrentDirectory(folder);
}
