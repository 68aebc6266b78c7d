#pragma once
// What the converter window tells about an image file before it converts it: whether
// it is a CloneCD or an FCD image, and the disc name its first volume descriptor
// proposes. Paths are Windows-form names.
#include <string>

// A CloneCD image: its control file (the image's name with the extension "ccd"; for a
// folder, that of "image.img" in it) begins with the line "[CloneCD]", read as Windows
// reads a text, so the CR LF line end of real control files counts.
bool IsCloneCdImage(const std::string& path);
// The image of a CloneCD set named by the file the user chose: its control file
// ("x.ccd") means the image beside it ("x.img"), when that exists; any other name is
// the image itself.
std::string CloneCdImageOf(const std::string& path);
// A CloneCD image whose control file is missing: an existing "x.img", or a file with
// the set's subchannel file "x.sub" beside it, without "x.ccd".
bool LacksControlFile(const std::string& path);
// An FCD image: extension "fcd" and "FCD V1.0" with a zero byte at offset 140.
bool IsFcdImage(const std::string& path);
// The volume identifier of the ISO 9660 primary volume descriptor in raw sector 16
// (mode 1, or mode 2 form 1), trimmed and kept to the characters a folder name may
// hold; empty when there is none.
std::string ProposedDiscName(const std::string& image);
