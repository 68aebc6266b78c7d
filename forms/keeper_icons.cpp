/*
 * Loads built-in pictures into controls and fetches the icon of a disc. For a disc, LoadDiscIcon
 * has ExtractDiscIcon write a temporary icon file, from the autorun entry or else from the root's
 * icon file, and loads the picture from it. The resource loaders may fall back on the
 * application's icon and still return false, so false does not mean that the target is empty.
 */
#include "forms/keeper_icons.h"

#include "forms/resources.h"
#include "platform/fs.h"
#include "platform/profile.h"
#include "platform/vcl/application.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/paths.h"
#include "platform/vcl/text.h"
#include "rvl/gui/rvwin.h"
#include "rvl/rvfile.h"
#include "rvl/rvpath.h"
#include "rvl/rvpathtext.h"

#include <QImageWriter>
#include <QPixmap>
#include <algorithm>
#include <cstdlib>

namespace {

// The disc's autorun icon names a file on the disc; a name that climbs out of the
// disc's root, or names another drive, is not followed.
bool InsideDisc(const std::string& name)
{
    // A colon would name a drive or stream, a leading double backslash a network path.
    if (name.find(':') != std::string::npos || name.rfind("\\\\", 0) == 0) return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos) end = name.size();
        // Only a whole part of two dots is refused: "art\..\a.ico" fails, "a..b.ico" passes.
        if (name.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

bool SaveIconFile(const QIcon& icon, const char* targetPath)
{
    QList<QSize> sizes = icon.availableSizes();
    QSize size(32, 32);
    // The largest size by area wins, but nothing below 32 by 32 is asked for.
    for (const QSize& s : sizes)
        if (s.width() * s.height() > size.width() * size.height()) size = s;
    const QPixmap picture = icon.pixmap(size);
    if (picture.isNull()) return false;
    QImageWriter writer(vcl::ToQ(vcl::HostPath(targetPath)), "ico");
    return writer.write(picture.toImage());
}

// Step 2: the icon "autorun.inf" names, as "file[,index]" from the disc's root.
bool ExtractAutorunIcon(const char* targetPath, char letter)
{
    if (letter == 0) return false;
    const std::string root = std::string(1, letter) + ":\\";
    char value[258] = {};
    platform::GetPrivateProfileString("autorun", "icon", "", value, sizeof value, (root + "autorun.inf").c_str());
    std::string entry = value;
    if (entry.empty()) return false;
    int index = 0;
    const std::size_t comma = entry.find(',');
    if (comma != std::string::npos) {
        // "setup.exe,2" gives the file "setup.exe" and index 2; without a comma, or with no number
        // after it, the index is 0.
        index = std::atoi(entry.c_str() + comma + 1);
        entry.erase(comma);
    }
    // Blanks go first so that leading slashes come to the front and can be removed. The name is
    // then relative to the root: "\art\d.ico" on drive D becomes "D:\art\d.ico".
    entry = rvpathtext::TrimBlanks(entry);
    while (!entry.empty() && (entry.front() == '\\' || entry.front() == '/')) entry.erase(0, 1);
    if (entry.empty() || !InsideDisc(entry)) return false;
    std::unique_ptr<QIcon> icon = RVExtractProgramIcon((root + entry).c_str(), index);
    if (!icon || !SaveIconFile(*icon, targetPath)) return false;
    return RVPathExists(targetPath, 0);
}

// Step 3: a copy of the root's first icon file.
bool CopyRootIconFile(const char* targetPath, RVKeeperDrive* drive)
{
    std::string bytes;
    if (!drive->ReadRootIconFile(bytes, 4096) || bytes.empty()) return false;
    // Applies the limit again, so the file written stays within 4096 bytes whatever the drive
    // object returned.
    bytes.resize(std::min<std::size_t>(bytes.size(), 4096));
    RVFile file;
    if (!file.Open(targetPath, "wb")) return false;
    const bool written = file.Write(bytes.data(), static_cast<DWORD>(bytes.size()));
    file.Close();
    return written;
}

} // namespace

bool LoadResourceBitmap(vcl::TImage* picture, int resourceId)
{
    if (!picture) return false;
    QPixmap bitmap;
    // With the number first this is the pixmap overload from the resources, not a call to itself.
    if (LoadResourceBitmap(resourceId, bitmap)) {
        picture->SetPicture(bitmap);
        return true;
    }
    QIcon icon;
    const bool found = LoadResourceIcon(&icon, resourceId);
    // Without the resource the picture shows the application's icon, as its empty
    // icon takes it; a picture it already holds stays.
    if ((found || picture->Empty()) && !icon.isNull()) picture->SetIcon(icon);
    return found;
}

bool LoadResourceIcon(QIcon* icon, int resourceId)
{
    if (!icon) return false;
    const QIcon found = LoadResourceIcon(resourceId);
    if (!found.isNull()) {
        *icon = found;
        return true;
    }
    // An icon the caller has already filled is kept; the result is false either way, as the
    // resource was not found.
    if (icon->isNull() && vcl::Application) *icon = vcl::Application->Icon();
    return false;
}

bool LoadButtonGlyph(vcl::TSpeedButton* button, int resourceId, int glyphCount)
{
    QPixmap strip;
    if (!button || !LoadResourceBitmap(resourceId, strip)) return false;
    int count = glyphCount;
    if (count <= 0) {
        // A button without a width yet cannot divide the strip: one glyph.
        const int width = button->Width();
        // Rounds up: a strip 50 wide on a button 24 wide gives (50 + 23) / 24 = 3 glyphs.
        count = width > 0 ? (strip.width() + width - 1) / width : 1;
    }
    // Holding the count to the strip's width keeps each glyph at least one pixel wide, and the
    // lower bound of 1 avoids a division by zero.
    count = std::clamp(count, 1, std::max(1, strip.width()));
    const int glyphWidth = strip.width() / count;
    QIcon glyph(strip.copy(0, 0, glyphWidth, strip.height()));
    if (count >= 2) glyph.addPixmap(strip.copy(glyphWidth, 0, glyphWidth, strip.height()), QIcon::Disabled);
    button->SetGlyph(glyph);
    button->setProperty("NumGlyphs", count);
    return true;
}

bool ExtractDiscIcon(const char* targetPath, RVKeeperDrive* drive)
{
    if (!drive || !targetPath || !*targetPath) return false;
    // A failure at any point of the autorun step, such as a missing entry or an unreadable icon,
    // leads on to the root's icon file.
    if (ExtractAutorunIcon(targetPath, drive->DriveLetter())) return true;
    return CopyRootIconFile(targetPath, drive);
}

bool LoadDiscIcon(vcl::TImage* picture, RVKeeperDrive* drive)
{
    if (!picture) return false;
    std::string temp;
    if (!platform::GetTempPath(temp)) return false;
    const std::string iconFile = temp + "$KAVRIN$.ICO";
    bool loaded = false;
    // ExtractDiscIcon refuses a null drive, so none is tested for here.
    if (ExtractDiscIcon(iconFile.c_str(), drive)) loaded = picture->LoadFromFile(vcl::HostPath(iconFile));
    // Runs after a failed extraction too, since a write that broke off can leave a file behind.
    platform::DeleteFile(iconFile);
    return loaded;
}
