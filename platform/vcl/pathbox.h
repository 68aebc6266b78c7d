#pragma once
// A box for a file or folder name: it shows a host file's name in host form
// ("/home/me/discs"), takes a name typed or dropped in host form ("~/discs",
// "/home/me/discs"), and its Text gives the Windows form the program works with.
#include "platform/vcl/stdctrls.h"

namespace vcl {

// The edit's mark (a widget property), read by TEdit::Text and TEdit::SetText.
inline constexpr char kPathBoxProperty[] = "halverdPathBox";

// Makes edit a path box; the name it holds is shown anew.
void SetPathBox(TEdit* edit);
bool IsPathBox(const TEdit* edit);

} // namespace vcl
