#pragma once
// A program folder on C: with language files, for the application services' tests.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/test_roots.h"

namespace halverd::test {

// Encodes texts as a language file (number, length, bytes plus position, NUL).
std::string EncodeLangFile(const std::map<int, std::string>& texts);
// The host path of a Windows path on this test's drives.
std::string HostOf(const std::string& winPath);

class CommonTest : public ::testing::Test {
protected:
    static constexpr const char* kProgram = "C:\\Suite\\bin\\ostrel.EXE";
    void SetUp() override;
    void TearDown() override;
    // Writes a language file at a Windows path.
    void WriteLang(const std::string& winPath, const std::map<int, std::string>& texts);
    // Puts the built test language file beside the program as ostrel.SOE.
    void InstallTestLang();
    // Creates the settings key of text n (21, 22, 23) so that run states can be written.
    void CreateKey(int text);

    TestRoots roots_;
};

// The lines of a program log at a Windows path, after its six header lines.
std::vector<std::string> LogBody(const std::string& winPath);

} // namespace halverd::test
