/*
 * Builds and takes down the surroundings of a simple-writer form test. SetUp places a language
 * file beside the pretended program path, then sets up the program wiring, the settings key, a
 * form stack and a temp folder; the forms themselves wait for Start, so a test can start the
 * adapter or add files first. TearDown deletes the forms before the form stack and stops the
 * adapter only when adapter_ says it was started. The other helpers name scratch files and run
 * outside tools through a shell.
 */
#include "lurven_fixture.h"

#include "forms/formstack2.h"
#include "forms/program_wiring.h"
#include "common/langtext.h"
#include "common/modes.h"
#include "common/rvlog2.h"
#include "common/settings.h"
#include "lurven/startup.h"
#include "rvl/rvregistry.h"
#include "support/run_capture.h"
#include "support/win_path.h"

#include <cstring>
#include <filesystem>

namespace halverd::test {

std::map<std::string, std::string> FilesBelow(const std::string& folder)
{
    std::map<std::string, std::string> files;
    // Keys are relative, so two trees in different places compare equal; folders without files
    // leave no entry.
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[std::filesystem::relative(e.path(), folder).string()] = ReadFile(e.path().string());
    return files;
}

std::string PaddedPcm(std::string pcm)
{
    // Rounds up to whole blocks: 264600 bytes are 112.5 blocks and become 113, or 265776 bytes;
    // whole blocks and empty input stay as they are.
    pcm.resize((pcm.size() + 2351) / 2352 * 2352, '\0');
    return pcm;
}

void LurvenTest::SetUp()
{
    CommonTest::SetUp();
    SetProgramPath("C:\\Suite\\bin\\lurven.EXE");
    const std::string bytes = ReadFile(BinaryDir() + "/lang/test-lurven.SOE");
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(WriteFile(HostOf("C:\\Suite\\bin\\lurven.SOE"), bytes));
    // The choices of a question are the lines of one text: those texts get as many
    // lines here, "#n.1" and on, so a test can pick each choice.
    ResetLanguage();
    ASSERT_TRUE(LoadLanguage());
    // The texts are copied out while the first load still holds them, because the file is then
    // rewritten whole from this map.
    std::map<int, std::string> texts;
    for (int n = 0; n < 4096; ++n)
        if (*LangTextRaw(n))
            texts[n] = LangTextRaw(n);
    for (const auto& [n, lines] : std::map<int, int>{{320, 4}, {323, 4}, {330, 4}, {337, 3}, {339, 3}, {341, 3},
                                                     {343, 2}}) {
        std::string text;
        // For {343, 2} this gives "#343.1" and "#343.2" on two lines, with no line break at the
        // end.
        for (int i = 1; i <= lines; ++i)
            text += (i > 1 ? "\n" : "") + ("#" + std::to_string(n) + "." + std::to_string(i));
        texts[n] = text;
    }
    WriteLang("C:\\Suite\\bin\\lurven.SOE", texts);
    ResetLanguage();
    InstallProgramWiring(RVLog2::LurvenBanner);
    SettingsKeyText = 23;
    LoadLanguage();
    CreateKey(23);
    // The key is named by a language text, so the language has to be loaded before this.
    RVSetProgramSettingsKey(LangText(23));
    RVFormStack2::SetAnnounce(false);
    TheFormStack = new RVFormStack2;
    std::filesystem::create_directories(HostOf("C:\\Temp"));
    std::strcpy(TempDirectory, "C:\\Temp");
    CustomMode = false;
    std::filesystem::create_directories(roots_.scratch());
}

void LurvenTest::TearDown()
{
    DeleteLurvenForms();
    delete TheFormStack;
    TheFormStack = nullptr;
    if (adapter_)
        Ctl("stop");
    // A global that outlives the test: without this the 23 from SetUp would carry over.
    SettingsKeyText = 21;
    RemoveProgramWiring();
    CommonTest::TearDown();
}

void LurvenTest::Start(const std::vector<std::string>& args)
{
    CreateLurvenForms(args);
}

std::vector<std::string> LurvenTest::BoxTexts() const
{
    std::vector<std::string> texts;
    for (const auto& box : t_.Boxes())
        texts.push_back(box.text);
    return texts;
}

std::string LurvenTest::Scratch(const std::string& name) const
{
    return Win(roots_.scratch() + "/" + name);
}

std::string LurvenTest::Host(const std::string& name) const
{
    return roots_.scratch() + "/" + name;
}

std::string LurvenTest::Tool(const std::string& program, const std::string& args)
{
    int code = -1;
    const std::string out = RunCapture("cd " + Quote(roots_.scratch()) + " && " + program + " " + args + " 2>&1", &code);
    EXPECT_EQ(code, 0) << program << " " << args << "\n" << out;
    return out;
}

std::string LurvenTest::Tone(const std::string& name, double seconds, int hertz)
{
    const std::string host = roots_.scratch() + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    int code = -1;
    RunCapture("sox -n -r 44100 -c 2 -b 16 " + Quote(host) + " synth " + std::to_string(seconds) + " sine " +
                   std::to_string(hertz) + " 2>&1",
               &code);
    EXPECT_EQ(code, 0);
    return Win(host);
}

void LurvenTest::StartAdapter()
{
    ASSERT_EQ(Ctl("start"), 0);
    // Reached only when the start succeeded, since the assertion returns first.
    adapter_ = true;
}

int LurvenTest::Ctl(const std::string& command)
{
    int code = -1;
    RunCapture(std::string("HALVERD_MORVID=") + MORVID_PATH + " " + VDRIVECTL_PATH + " " + command + " 2>&1", &code);
    return code;
}

} // namespace halverd::test
