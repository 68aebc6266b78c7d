// Kept apart: the file layer's handles and the kernel objects' handles share a name.
#include "common/support/settings_fixture.h"

#include "platform/fs.h"

namespace halverd::test {

std::string HostOf(const std::string& winPath)
{
    std::string host;
    EXPECT_TRUE(platform::WinToHostPath(winPath, host)) << winPath;
    return host;
}

bool MakeFolder(const std::string& winPath)
{
    std::string host = HostOf(winPath);
    return !host.empty() && WriteFile(host + "/.keep", "") && platform::DeleteFile(winPath + "\\.keep");
}

} // namespace halverd::test
