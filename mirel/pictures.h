#pragma once
// mirel's own pictures: the program icon (resource 1171) and the logo shown while
// it starts, drawn once and registered with the resources by number.
#include <memory>

class TFormLogo;

inline constexpr int kMirelIcon = 1171;
inline constexpr int kMirelLogo = 1188;
inline constexpr int kMirelNoDisc = 1174;
inline constexpr int kMirelMediaLink = 1175;
inline constexpr int kMirelNetMedia = 1176;

void RegisterMirelPictures();
// The launchers' title and buttons, named in the language's texts.
void RegisterLauncherPictures();
// The borderless logo, shown; the caller deletes it after its time.
std::unique_ptr<TFormLogo> MakeLogoWindow();
