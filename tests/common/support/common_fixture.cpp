/*
 * Gives each test a known start and the helpers to put files on its drives. Program path,
 * language, run status, instance number and mode flags are process-wide, so SetUp resets them, and
 * TearDown puts back the language, the key hook and the modes. A language file is either encoded
 * from a map or copied from the build's folder, in both cases written through HostOf. It must be
 * in place before CreateKey, which takes its key path from LangText.
 */
#include "common/support/common_fixture.h"

#include "common/keeper.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/regvalues.h"
#include "common/runstatus.h"
#include "common/signal.h"
#include "platform/fs.h"
#include "platform/sysinfo.h"

#include <sstream>

namespace halverd::test {

// For {21, "AB"} the bytes are 15 00 02 00 41 43 00: number and length go low byte first, and B
// (0x42) at position 1 is stored as 0x43.
std::string EncodeLangFile(const std::map<int, std::string>& texts)
{
    std::string out;
    for (const auto& [n, text] : texts) {
        out += static_cast<char>(n & 0xFF);
        out += static_cast<char>(n >> 8 & 0xFF);
        out += static_cast<char>(text.size() & 0xFF);
        out += static_cast<char>(text.size() >> 8 & 0xFF);
        for (size_t i = 0; i < text.size(); ++i) out += static_cast<char>(static_cast<unsigned char>(text[i]) + i);
        out += '\0';
    }
    return out;
}

void CommonTest::SetUp()
{
    ResetLanguage();
    ResetLastOwnRunStatus();
    SetProgramPath(kProgram);
    platform::SetKeyStateHook(nullptr);
    InstanceNumber = 0;
    DevelopmentMode = false;
    DebugMode = false;
}

void CommonTest::TearDown()
{
    platform::SetKeyStateHook(nullptr);
    ResetLanguage();
    DevelopmentMode = false;
    DebugMode = false;
}

void CommonTest::WriteLang(const std::string& winPath, const std::map<int, std::string>& texts)
{
    ASSERT_TRUE(WriteFile(HostOf(winPath), EncodeLangFile(texts)));
}

void CommonTest::InstallTestLang()
{
    std::string bytes = ReadFile(BinaryDir() + "/lang/test.SOE");
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(WriteFile(HostOf("C:\\Suite\\bin\\ostrel.SOE"), bytes));
}

void CommonTest::CreateKey(int text)
{
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_CURRENT_USER, common::KeyPath(LangText(text)).c_str(),
                                       platform::KEY_WRITE, &key),
              0);
    platform::RegCloseKey(key);
}

// A log of six lines or fewer gives an empty list, so begin() + header never runs past the end.
std::vector<std::string> LogBody(const std::string& winPath)
{
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(HostOf(winPath)));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const std::size_t header = 6;
    return lines.size() > header ? std::vector<std::string>(lines.begin() + header, lines.end())
                                 : std::vector<std::string>{};
}

std::string HostOf(const std::string& winPath)
{
    std::string host;
    EXPECT_TRUE(platform::WinToHostPath(winPath, host)) << winPath;
    return host;
}

} // namespace halverd::test
