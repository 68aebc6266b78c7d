// An INI file as the programs meet it: the input is the file. Its section and key
// lists and every value are read through the profile calls (into buffers too small as
// well) and through the INI class's typed reads, then a key is written into it and
// read back.
#include "fuzz_support.h"

#include "platform/profile.h"
#include "rvl/rvini.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The value through the profile call into a buffer of exactly size bytes.
void GetInto(const char* section, const char* key, platform::DWORD size, const std::string& file)
{
    std::unique_ptr<char[]> buffer(new char[size]);
    const platform::DWORD n = platform::GetPrivateProfileString(section, key, "", buffer.get(), size, file.c_str());
    if (size > 0 && n >= size)
        std::abort();
}

void ReadSection(RVIniCtrl& ini, const char* section, const std::string& file)
{
    ini.Select(section);
    RVStrs keys;
    ini.ReadKeys(keys);
    for (int k = 0; k < keys.Count() && k < 64; ++k) {
        const char* key = keys.Item(k);
        for (platform::DWORD size : {1u, 2u, 9u, 4096u})
            GetInto(section, key, size, file);
        RVStr value;
        ini.GetStr(key, value);
        ini.ReadInt(key, 7);
        ini.ReadTime(key);
        ini.ReadFloat(key, 0.5);
        RVStrs list;
        ini.ReadStrings(key, list);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace halverd::fuzz;
    const std::string file = Win(WriteInput("settings.ini", data, size));
    for (platform::DWORD room : {2u, 5u, 32768u}) {
        GetInto(nullptr, nullptr, room, file);
    }
    RVIniCtrl ini(file.c_str());
    RVStrs sections;
    ini.ReadSections(sections);
    for (int s = 0; s < sections.Count() && s < 64; ++s) {
        const std::string section = sections.Item(s);
        GetInto(section.c_str(), nullptr, 40, file);
        ReadSection(ini, section.c_str(), file);
    }
    platform::WritePrivateProfileString("Fuzz", "Key", "value", file.c_str());
    char back[16] = {};
    platform::GetPrivateProfileString("Fuzz", "Key", "", back, sizeof back, file.c_str());
    if (std::strcmp(back, "value") != 0)
        std::abort();
    return 0;
}
