#pragma once
// The setup script: its lines, sections, Common values and macros, and the values
// the engine shares with the window (the install folder, the names typed in it).
// The script is "setup.txt" in the folder the installer takes its files from, or a
// block in the installer's own program file.
#include <string>
#include <vector>

// The edition this installer is built for: the name its condition lines must name
// and the letter its file lines carry.
inline constexpr char kEditionName[] = "Pirsel";
inline constexpr char kEditionCode = 'p';
// The installer and the name it has in the install folder, where it is the uninstaller.
inline constexpr char kInstallerName[] = "setup";
inline constexpr char kUninstallerName[] = "_uninst";
// The value at the registry base that keeps the language of the installation
// ("Japanese" or "English"), for the uninstaller.
inline constexpr char kLanguageValue[] = "SetupLanguage";

struct SetupValues {
    std::string registryBase;       // below HKEY_LOCAL_MACHINE
    std::string srcDirectory;       // where file lines are taken from (Windows form)
    std::string installDirectory;
    std::string applicationName;    // the start menu folder
    std::string productName;
    std::string owner;
    std::string organization;
};
// The process's one set of values.
SetupValues& EngineValues();

// Where "setup.txt" is read (Windows form); the script is read again on next use.
void SetScriptFolder(const std::string& folder);
// Fills the line list unless it holds lines; false when no source exists.
bool LoadSetupScript();
void ForgetSetupScript();
// The lines of every section with that header; false when there are none.
bool GetScriptSection(const std::string& name, std::vector<std::string>& lines);
// The first non-empty value of the key in Common, empty when none.
std::string GetCommonValue(const std::string& key);
// Each macro replaced by its value; a value is taken as it stands, never searched
// for macros again, so a name typed with a macro in it cannot make it run on.
std::string ExpandMacros(const std::string& text);

// A name that stays inside the folder it is joined to: relative, without a drive,
// a "..", a "." or an empty component.
bool IsConfinedName(const std::string& name);
// Whether path (Windows form, no ".." in it) is folder itself or lies below it.
bool IsBelowFolder(const std::string& path, const std::string& folder);
// Joins a name to a folder with one backslash.
std::string JoinPath(const std::string& folder, const std::string& name);

// The start of the engine: takes the Common values and reads the registered owner
// and organisation names.
void StartSetupEngine();

// The embedded script block: its marker and mask, and how a block is appended to a
// program file (for the tools that make an installer with its script inside).
// (The marker is put together at run time, so that the program's own text never holds it.)
inline constexpr char kScriptMarkerTail[] = "##SetupText";
inline constexpr unsigned char kScriptMask = 0x5A;
std::string EmbeddedScriptBlock(const std::string& script);
