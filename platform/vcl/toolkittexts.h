#pragma once
// The toolkit's own texts (the standard dialogs' labels and buttons, a box's OK and
// Cancel) in the program's language: one translator for the whole program, kept for an
// application made later.
#include <QLocale>

#include <string>

namespace vcl {

// "ja" for Japanese; "" (or "en") for the toolkit's built-in English. False when the
// toolkit has no translation for the language: its texts then stay English.
bool SetToolkitLanguage(const std::string& language);
std::string ToolkitLanguage();
// Installs the chosen translation into a new application (TApplication does).
void InstallToolkitTexts();
// The locale of the chosen language (dates in the file dialogs); the host's when the
// toolkit speaks its built-in English.
QLocale ToolkitLocale();

} // namespace vcl
