#pragma once
// The boot image of data projects: the El Torito image passed to the formatter, and
// the image file the boot image dialog (forms/bootcfg_form.h) remembers.
#include <string>

// The El Torito boot image of data projects, passed to the formatter; empty: none.
extern std::string BootImagePath;

// The image file kept in the program's settings, else the one language text 152 names.
std::string StoredBootImageFile();
// Takes the image file as the boot image and remembers it in the settings.
void UseBootImage(const std::string& path);
