/*
 * Scans the adapter's INF line by line and falls back to the platform's adapter name when no
 * description is found.
 */
#include "mirel/adapterinf.h"

#include "platform/adapterstart.h"
#include "rvl/rvfile.h"
#include "rvl/rvsys.h"

#include <cstring>

std::string AdapterDescription(const std::string& programFolder)
{
    RVFile inf((programFolder + (RVIsWin9x() ? "\\GAVLIN.INF" : "\\MORVID.INF")).c_str(), "r");
    char line[262];
    while (inf.IsOpen() && inf.ReadLine(line, sizeof line)) {
        const char* key = std::strstr(line, ".DeviceDesc=");
        // The key has 12 characters and the opening quote is the 13th, so a shorter rest has no
        // text to take.
        if (!key || std::strlen(key) < 13) continue;
        std::string rest = key + 13;
        return rest.substr(0, rest.find('"'));
    }
    return platform::AdapterFlavour();
}
