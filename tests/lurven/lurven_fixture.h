#pragma once
// The simple writer's forms in a test: its test language beside the program (text n
// reads "#n"), its settings key, a form stack, and the forms the program makes at
// start, without drives unless the test starts the adapter.
#include "common/support/common_fixture.h"
#include "vcl/support/form_test.h"

#include <map>
#include <string>
#include <vector>

class TFormMain;

namespace halverd::test {

// Every file below a host folder with its contents, by relative path.
std::map<std::string, std::string> FilesBelow(const std::string& folder);
// CD samples as a drive returns them: padded with silence to whole 2352-byte blocks.
std::string PaddedPcm(std::string pcm);

class LurvenTest : public CommonTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Makes the program's forms (the main window takes args as its command line).
    void Start(const std::vector<std::string>& args = {});
    static TFormMain& Main();
    // The texts of the message boxes shown so far.
    std::vector<std::string> BoxTexts() const;
    // A file or folder of the test's scratch space, in Windows form and as the host
    // names it.
    std::string Scratch(const std::string& name) const;
    std::string Host(const std::string& name) const;
    // Runs a tool in the scratch space; a failure fails the test. Its output.
    std::string Tool(const std::string& program, const std::string& args);
    // A wave file made by sox: seconds of a tone of that frequency, CD format.
    std::string Tone(const std::string& name, double seconds, int hertz);
    // The adapter daemon for this test's roots.
    void StartAdapter();
    static int Ctl(const std::string& command);

    FormTest t_;
    bool adapter_ = false;
};

} // namespace halverd::test
