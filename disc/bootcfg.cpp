/*
 * Holds the boot image path for the running program and stores it in the settings; reading the
 * stored name back does not set the path.
 */
#include "disc/bootcfg.h"

#include "common/langtext.h"
#include "common/settings.h"

std::string BootImagePath;

std::string StoredBootImageFile()
{
    char value[260];
    ReadSettingString("BootImageFile", value, sizeof value, LangText(152));
    return value;
}

void UseBootImage(const std::string& path)
{
    BootImagePath = path;
    WriteSettingString("BootImageFile", path);
}
