// Finding and starting the suite's other programs.
#include "mirel/programs.h"

#include "common/langtext.h"
#include "common/modes.h"
#include "common/signal.h"
#include "platform/vcl/shell.h"
#include "rvl/rvpath.h"

#include <initializer_list>

namespace {

// Each name replaces mirel's own file name; "..\" climbs out of mirel's folder. The
// writer's list ends with two other writing programs, taken when ostrel is absent.
bool FindProgram(std::initializer_list<const char*> names, std::string& path)
{
    const std::string own = ProgramPath();
    const std::string folder = own.substr(0, own.rfind('\\') + 1);
    for (const char* name : names) {
        std::string candidate = folder + name;
        while (candidate.find("\\..\\") != std::string::npos) {
            const std::size_t up = candidate.find("\\..\\");
            const std::size_t parent = candidate.rfind('\\', up - 1);
            if (parent == std::string::npos) break;
            candidate.erase(parent, up + 3 - parent);
        }
        if (RVPathExists(candidate.c_str(), 0)) {
            path = candidate;
            return true;
        }
    }
    path.clear();
    return false;
}

} // namespace

bool FindOstrelProgram(std::string& path)
{
    return FindProgram({"ostrel", "..\\ostrel\\ostrel", "plenko", "..\\plenko\\plenko", "feldra"}, path);
}

bool FindLurvenProgram(std::string& path) { return FindProgram({"lurven", "..\\lurven\\lurven"}, path); }

bool FindPellixProgram(std::string& path) { return FindProgram({"pellix", "..\\pellix\\pellix"}, path); }

platform::HWND FindPellixWindow() { return platform::FindWindow(kDummyClass, kPellixWindowTitle); }

bool StartProcess(const std::string& commandLine)
{
    return vcl::StartCommandLine(commandLine, vcl::SW_SHOWNORMAL) > 32;
}

std::string ProgramCommandLine(const std::string& program, bool onMirel, const std::string& argument)
{
    // A folder with blanks in its name must not split the program's path.
    std::string line = vcl::QuoteArgument(program);
    if (onMirel) line += " -OnMirel";
    if (DevelopmentMode) line += " -Development";
    if (CustomMode) line += " -Custom";
    if (!argument.empty()) line += " " + argument;
    return line;
}
