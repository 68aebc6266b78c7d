#pragma once
// The keeper's picture and icon loaders: the program's own pictures by resource
// number, button glyphs, and the icon of a disc in a drive.
//
// A program's pictures are those registered with RegisterResourceBitmap and those
// built into it as Qt resources named ":/resources/bitmap/<number>.png" (bitmap
// resources) and ":/resources/icon/<number>.png" (icon resources); ".bmp" and ".ico"
// files are taken as well.
#include <QIcon>
#include <string>

namespace vcl {
class TImage;
class TSpeedButton;
}

// The drive as the disc icon loaders see it; the drive object provides it.
class RVKeeperDrive {
public:
    virtual ~RVKeeperDrive() = default;
    // The drive's letter ('D'), 0 when it has none.
    virtual char DriveLetter() const = 0;
    // Up to max bytes of the first file of the disc's root directory whose extension
    // is ".ICO", read with the disc's own file system; false when there is none.
    virtual bool ReadRootIconFile(std::string& bytes, std::size_t max) = 0;
};

// The bitmap resource into the picture, else the icon resource of that number.
bool LoadResourceBitmap(vcl::TImage* picture, int resourceId);
// The icon resource into the icon; when there is none and the icon is still empty it
// gets the application's icon. True only when the resource was found.
bool LoadResourceIcon(QIcon* icon, int resourceId);
// The bitmap resource as the button's glyph. A glyph count of 0 takes the bitmap's
// width over the button's, rounded up, at least 1. The first glyph is the button's
// picture and a second one its disabled picture; the count is kept in the button's
// "NumGlyphs" property.
bool LoadButtonGlyph(vcl::TSpeedButton* button, int resourceId, int glyphCount);

// Writes the disc's icon to an icon file at the target path: the icon named by the
// disc's "autorun.inf", else a copy of the first ".ICO" file of its root.
bool ExtractDiscIcon(const char* targetPath, RVKeeperDrive* drive);
// The disc's icon into the picture, through "$KAVRIN$.ICO" in the temporary folder.
bool LoadDiscIcon(vcl::TImage* picture, RVKeeperDrive* drive);
