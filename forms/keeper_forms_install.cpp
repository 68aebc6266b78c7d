// Linked into every program that links the GUI half as an object of its own (see
// CMakeLists.txt), never left in the archive where nothing would pull it in: the
// core's hooks have the forms behind them before main runs.
#include "forms/keeper_forms.h"

namespace {

struct Install {
    Install() { InstallCommonGui(); }
} install;

} // namespace
