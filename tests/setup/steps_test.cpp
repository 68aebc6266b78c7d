// The seven steps of the setup script against the stand-in computer's drive, its
// registry and the desktop's data folder.
#include "setup_fixture.h"

#include "rvl/rvshlink.h"
#include "support/scoped_9x.h"

using namespace setuptest;

namespace {

// Runs the setup steps one at a time on a worker thread and compares what they leave on the drive,
// in the registry and in the menu folder with what the script asked for. Each test writes its
// script first, then calls Run(), which requests a step, waits until the worker is idle and
// returns its success. Failure(), Count() and Total() are read after that, and Texts() drains the
// progress messages. Script() replaces the whole file, so a text must hold every section that the
// steps run after it need.
class Steps_ : public SetupTest {
protected:
    // Built before SetUp() sets the script folder and the engine values, and destroyed after
    // TearDown() but before the fixture's roots, which its steps write to.
    TThreadSetup thread;
};

TEST_F(Steps_, CopyFilesPlacesNewerFilesThatApplyAndCountsLinesWithADestination)
{
    // Two flag characters precede each file name: "anmorvid" is morvid, "a9gavlin" is gavlin. The
    // lines flagged 9 and x do not apply here. Neither gavlin nor other exists in the source, so
    // the step succeeds only if such lines are skipped before their file is looked for.
    Script("[CopyFiles]\n"
           "anmorvid|<WINDIR>\\SYSTEM32\\DRIVERS\n"
           "a9gavlin|<WINDIR>\\SYSTEM\\IOSUBSYS\n"
           "xnother|<INSTALLDIR>\n"
           "pnREADME.TXT\n"
           "pnREADME.TXT|<INSTALLDIR>\\doc\n"
           "anold|<INSTALLDIR>\n");
    Source("morvid", "driver");
    Source("README.TXT", "read me");
    Source("old", "from the source", 1'600'000'000);
    ASSERT_TRUE(WriteFile(Installed("old"), "newer in place"));
    // The installed file is 100 seconds newer than the source's, so the copy must leave it alone.
    SetTime(Installed("old"), 1'600'000'100);

    EXPECT_TRUE(Run(thread, StepCopyFiles)) << thread.Failure();
    // Total covers all six lines, while Count leaves out the README line without a destination.
    // Lines skipped for their flags or for a newer file in place still count.
    EXPECT_EQ(thread.Count(), 5);
    EXPECT_EQ(thread.Total(), 6);
    EXPECT_EQ(ReadFile(Drive("WINDOWS/SYSTEM32/DRIVERS/morvid")), "driver");
    EXPECT_FALSE(Exists(Drive("WINDOWS/SYSTEM/IOSUBSYS/gavlin")));
    EXPECT_EQ(ReadFile(Installed("doc/README.TXT")), "read me");
    EXPECT_EQ(ReadFile(Installed("old")), "newer in place");
    // The copy takes over the source's time. With the time of copying instead, it would look newer
    // than the file it came from.
    EXPECT_EQ(std::filesystem::last_write_time(Installed("doc/README.TXT")),
              std::filesystem::last_write_time(Host("source/README.TXT")));
    const std::vector<std::string> texts = Texts(thread);
    // One title and one text for each of the five counted lines.
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0], "Coping files...");
    EXPECT_EQ(texts[1], "C:\\WINDOWS\\SYSTEM32\\DRIVERS\\morvid");
}

TEST_F(Steps_, FileStepsRefuseNamesAndPlacesOutsideTheirFoldersAndReportMissingFiles)
{
    Source("x", "x");
    // Each script is paired with the start of its expected failure text. The second and third
    // destinations leave the permitted folders, one by ".." after the macro and one by naming
    // another folder outright.
    const std::pair<const char*, const char*> cases[] = {
        {"[CopyFiles]\nan..\\x|<INSTALLDIR>\n", "refused"},
        {"[CopyFiles]\nanx|<INSTALLDIR>\\..\\elsewhere\n", "refused"},
        {"[CopyFiles]\nanx|C:\\elsewhere\n", "refused"},
        {"[CopyFiles]\nanmissing|<INSTALLDIR>\n", "missing"},
        {"[MoveFiles]\nanC:\\x\n", "refused"},
        {"[MoveFiles]\nanmissing\n", "missing"},
    };
    for (const auto& [text, reason] : cases) {
        Script(text);
        // Only the [CopyFiles] texts contain "Copy", so the header itself selects the step.
        const int step = std::string(text).find("Copy") != std::string::npos ? StepCopyFiles : StepMoveFiles;
        EXPECT_FALSE(Run(thread, step)) << text;
        // rfind with position 0 matches at the start only, so this is a prefix test; the rest of
        // the message names the file.
        EXPECT_EQ(thread.Failure().rfind(reason, 0), 0u) << text << ": " << thread.Failure();
    }
    // The failing steps may leave the empty install folder behind, but no file and no "elsewhere"
    // folder.
    EXPECT_EQ(Tree(Drive("")), (std::set<std::string>{"Program Files", "Program Files/KAVRIN",
                                                      "Program Files/KAVRIN/Pirsel", "WINDOWS"}));
    EXPECT_TRUE(Exists(Host("source/x")));
}

TEST_F(Steps_, MoveFilesPlacesTheInstallerAsTheUninstallerAndKeepsTheSourceWhole)
{
    Script("[MoveFiles]\n"
           "aasetup\n"
           "a9gavlin\n"
           "anmorvid\n"
           "pamirel\n");
    for (const char* name : {"setup", "gavlin", "morvid", "mirel"})
        Source(name, name);
    ASSERT_TRUE(WriteFile(Host("source/user.txt"), "mine"));
    EXPECT_TRUE(Run(thread, StepMoveFiles)) << thread.Failure();
    // setup arrives under the name _uninst, and gavlin is left out because of its 9 flag although
    // the source has it.
    EXPECT_EQ(Tree(Installed("")), (std::set<std::string>{"_uninst", "morvid", "mirel"}));
    EXPECT_EQ(ReadFile(Installed("_uninst")), "setup");
    const std::set<std::string> source{"setup.txt", "user.txt", "setup", "gavlin", "morvid", "mirel"};
    // Despite the section's name the listed files are copied: the source keeps them, along with
    // the unlisted user.txt.
    EXPECT_EQ(Tree(Host("source")), source);
    EXPECT_EQ(ReadFile(Host("source/mirel")), "mirel");
    EXPECT_EQ(thread.Count(), 4);
    // The same source installs again.
    std::filesystem::remove_all(Installed(""));
    EXPECT_TRUE(Run(thread, StepMoveFiles)) << thread.Failure();
    EXPECT_EQ(Tree(Installed("")), (std::set<std::string>{"_uninst", "morvid", "mirel"}));
    EXPECT_EQ(Tree(Host("source")), source);
}

TEST_F(Steps_, DeleteFilesRemovesOnlyListedFilesInsideTheInstalledFolder)
{
    // The list mixes a plain name, one in a subfolder, one that climbs out of the install folder
    // and one that does not exist.
    Script("[DeleteFiles]\nmirel\nsub\\mirel.SOE\n..\\outside\nabsent\n");
    for (const char* name : {"mirel", "sub/mirel.SOE", "user.dat"})
        ASSERT_TRUE(WriteFile(Installed(name), "x"));
    ASSERT_TRUE(WriteFile(Drive("Program Files/KAVRIN/outside"), "x"));
    EXPECT_FALSE(Run(thread, StepDeleteFiles));
    EXPECT_EQ(thread.Failure(), "refused: ..\\outside");
    // The files listed before the refused name stay deleted, as a failure undoes nothing. The
    // emptied sub folder and the unlisted user.dat remain.
    EXPECT_EQ(Tree(Installed("")), (std::set<std::string>{"sub", "user.dat"}));
    EXPECT_TRUE(Exists(Drive("Program Files/KAVRIN/outside")));

    // Without an installed folder nothing is taken from anywhere else.
    EngineValues().installDirectory.clear();
    EXPECT_FALSE(Run(thread, StepDeleteFiles));
    EXPECT_EQ(thread.Failure(), "no install folder");
}

TEST_F(Steps_, SetupRegistrysWritesByConditionTypeAndKey)
{
    // The owner's value looks like a macro, so a second expansion on the way to the registry would
    // show.
    EngineValues().owner = "Owner <OWNER>";
    // A $ line opens the key for the lines after it, and an & line sets a condition in which both
    // a platform and the product must match. Early comes before any key and is dropped. Odd has an
    // unknown type and is passed over without failing the step. @ names the key's default value.
    Script("[SetupRegistrys]\n"
           "Early=str:dropped\n"
           "$HKEY_CURRENT_USER\\Software\\KAVRIN\\Halverd\n"
           "InstallDirectory=str:<INSTALLDIR>\n"
           "Owner=str:<OWNER>\n"
           "Hex=int:0x10\n"
           "Oct=int:010\n"
           "All=int:-1\n"
           "@=int:text:with=signs\n"
           "Bytes=bin:01,02,\\\n"
           "03,04,\\\n"
           "05\n"
           "Odd=word:1\n"
           "& Windows NT, Pirsel\n"
           "Nt=int:1\n"
           "& Windows 9x, Pirsel\n"
           "Nine=int:1\n"
           "& Windows 9x, Windows NT, Velmora\n"
           "Other=int:1\n"
           "& Windows 9x, Windows NT, Pirsel\n"
           "$HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.QMU\n"
           "@=str:KavrinHalverdExportFile\n");
    EXPECT_TRUE(Run(thread, StepSetupRegistrys)) << thread.Failure();
    // Every line of the section is in the total, including conditions, key lines and lines that
    // write nothing.
    EXPECT_EQ(thread.Total(), 21);
    EXPECT_EQ(thread.Count(), 19);   // the two continuation lines are part of their value
    RVRegistry key(platform::HKEY_CURRENT_USER, "\\Software\\KAVRIN\\Halverd");
    EXPECT_EQ(key.GetString("InstallDirectory").Str(), "C:\\Program Files\\KAVRIN\\Pirsel");
    EXPECT_EQ(key.GetString("Owner").Str(), "Owner <OWNER>");
    EXPECT_EQ(key.ReadInt("Hex", 0), 16);
    EXPECT_EQ(key.ReadInt("Oct", 0), 8);
    // -1 is stored as all 32 bits set; the cast lets it be compared as unsigned.
    EXPECT_EQ(static_cast<std::uint32_t>(key.ReadInt("All", 0)), 0xFFFFFFFFu);
    // The default value is written as text although the line says int, and only the first = and
    // the first colon after it separate.
    EXPECT_EQ(key.GetString("").Str(), "text:with=signs");
    char bytes[8] = {};
    // Holds the buffer's capacity going in and the number of bytes read coming out.
    int size = sizeof bytes;
    ASSERT_TRUE(key.ReadBinary("Bytes", bytes, &size));
    EXPECT_EQ(std::string(bytes, size), std::string("\x01\x02\x03\x04\x05"));
    // A size of -1 means no such value. The four are absent for different reasons: no key open,
    // unknown type, other platform, other product.
    for (const char* absent : {"Early", "Odd", "Nine", "Other"})
        EXPECT_EQ(key.GetDataSize(absent), -1) << absent;
    EXPECT_EQ(key.ReadInt("Nt", 0), 1);
    // The key written below HKEY_LOCAL_MACHINE\SOFTWARE\Classes is read back through
    // HKEY_CLASSES_ROOT, which shows the same keys.
    EXPECT_EQ(RVRegistry(platform::HKEY_CLASSES_ROOT, "\\.QMU").GetString("").Str(), "KavrinHalverdExportFile");

    // On the 9x platform the other condition holds.
    halverd::test::Scoped9x nine;
    EXPECT_TRUE(Run(thread, StepSetupRegistrys));
    EXPECT_EQ(RVRegistry(platform::HKEY_CURRENT_USER, "\\Software\\KAVRIN\\Halverd").ReadInt("Nine", 0), 1);
}

TEST_F(Steps_, AFailedRegistryWriteFailsTheStep)
{
    Script("[SetupRegistrys]\n$HKEY_NOWHERE\\Key\nName=str:x\n");
    EXPECT_FALSE(Run(thread, StepSetupRegistrys));
    EXPECT_EQ(thread.Failure(), "key not opened: $HKEY_NOWHERE\\Key");
    // The first byte is valid and the second is not; the whole value is rejected and the message
    // quotes the complete line.
    Script("[SetupRegistrys]\n$HKEY_CURRENT_USER\\Key\nName=bin:01,zz\n");
    EXPECT_FALSE(Run(thread, StepSetupRegistrys));
    EXPECT_EQ(thread.Failure(), "not written: Name=bin:01,zz");
}

TEST_F(Steps_, CleanupDeletesNamedValuesAndWholeKeys)
{
    // The first section plants what the other two remove. Value deletions use the same line form
    // and conditions as the writes, so Other, listed for 9x only, must survive. Keys are accepted
    // with or without the $, and a missing key is no failure.
    Script("[SetupRegistrys]\n"
           "$HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\n"
           "KAVRIN Virtual disc system=str:x\n"
           "Other=str:y\n"
           "$HKEY_CURRENT_USER\\Software\\KAVRIN\\Halverd\\Deep\\Er\n"
           "Value=int:1\n"
           "[DeleteRegistryValues]\n"
           "& Windows NT, Pirsel\n"
           "$HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\n"
           "KAVRIN Virtual disc system=str:x\n"
           "& Windows 9x, Pirsel\n"
           "Other=str:y\n"
           "[DeleteRegistryKeys]\n"
           "$HKEY_CURRENT_USER\\Software\\KAVRIN\\Halverd\n"
           "HKEY_CURRENT_USER\\Software\\KAVRIN\\Missing\n");
    // An assertion, because the checks for absent values below would also pass if nothing had been
    // written.
    ASSERT_TRUE(Run(thread, StepSetupRegistrys));
    EXPECT_TRUE(Run(thread, StepCleanupRegistrys));
    RVRegistry run(platform::HKEY_LOCAL_MACHINE, "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
    EXPECT_EQ(run.GetDataSize("KAVRIN Virtual disc system"), -1);
    EXPECT_EQ(run.GetString("Other").Str(), "y");
    // The key goes although it still has subkeys, Deep\Er; its parent KAVRIN stays.
    EXPECT_FALSE(RVRegistry(platform::HKEY_CURRENT_USER, "\\Software\\KAVRIN\\Halverd").HasOpenKey());
    EXPECT_TRUE(RVRegistry(platform::HKEY_CURRENT_USER, "\\Software\\KAVRIN").HasOpenKey());
    // The title is the last message, so the cleanup reports no text for its single lines.
    EXPECT_EQ(Texts(thread).back(), "Cleanup registrys...");
}

TEST_F(Steps_, IconsBecomeMenuEntriesInTheSuitesFolderAndGoAgain)
{
    ASSERT_TRUE(WriteFile(Installed("mirel"), "#!/bin/sh\n"));
    ::chmod(Installed("mirel").c_str(), 0755);
    // Broken has a second = and yields no entry, yet the step succeeds. [DeleteIcons] takes a line
    // with or without its target.
    Script("[CreateIcons]\n"
           "Pirsel=<INSTALLDIR>\\mirel\n"
           "README=<INSTALLDIR>\\README.TXT\n"
           "Broken=a=b\n"
           "[DeleteIcons]\n"
           "Pirsel=<INSTALLDIR>\\mirel\n"
           "README\n");
    EXPECT_TRUE(Run(thread, StepCreateIcons)) << thread.Failure();
    const std::string menu = roots.scratch() + "/xdg/applications/Pirsel/";
    std::set<std::string> entries = Tree(menu);
    EXPECT_EQ(entries, (std::set<std::string>{"Pirsel.desktop", "README.desktop"}));
    RVShellLinkData program, text;
    ASSERT_TRUE(RVReadShellLinkFile(vcl::WindowsPath(menu + "Pirsel.desktop").c_str(), program));
    EXPECT_EQ(program.target, "C:\\Program Files\\KAVRIN\\Pirsel\\mirel");
    EXPECT_EQ(program.description, "Pirsel");
    EXPECT_EQ(program.iconFile, program.target);
    // The Exec line needs the host path in quotes because "Program Files" contains a space.
    EXPECT_NE(ReadFile(menu + "Pirsel.desktop").find("Exec=\"" + Installed("mirel") + "\""), std::string::npos);
    ASSERT_TRUE(RVReadShellLinkFile(vcl::WindowsPath(menu + "README.desktop").c_str(), text));
    EXPECT_EQ(text.iconFile, "");

    EXPECT_TRUE(Run(thread, StepDeleteIcons));
    // The suite's menu folder itself is removed with its last entry.
    EXPECT_FALSE(Exists(menu));
    EXPECT_FALSE(Exists(roots.scratch() + "/xdg/applications/mimeinfo.cache"));
}

TEST_F(Steps_, IconStepsFailWithoutAStartMenuFolder)
{
    // A plain file stands where the Programs folder is said to be, so no menu folder can be
    // created below it.
    ASSERT_TRUE(WriteFile(Host("plain"), "a file"));
    RVRegistry shell(platform::HKEY_CURRENT_USER, "");
    RVRegistry2 folders(platform::HKEY_CURRENT_USER, "");
    ASSERT_TRUE(folders.CreateKey("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"));
    ASSERT_TRUE(folders.WriteString("Programs", Win("plain").c_str()));
    Script("[CreateIcons]\nPirsel=<INSTALLDIR>\\mirel\n");
    EXPECT_FALSE(Run(thread, StepCreateIcons));
    EXPECT_EQ(thread.Failure(), "no start menu folder");
    EXPECT_FALSE(Run(thread, StepDeleteIcons));
}

TEST_F(Steps_, ARequestWaitsForTheRunningStep)
{
    Script("[SetupRegistrys]\n$HKEY_CURRENT_USER\\A\nB=int:1\n");
    ASSERT_TRUE(thread.Request(StepSetupRegistrys));
    // A second request is turned down, not queued: the messages below are those of the first step
    // alone. Once the worker is idle the same request is accepted.
    EXPECT_FALSE(thread.Request(StepCleanupRegistrys));
    EXPECT_TRUE(thread.WaitIdle(20000));
    EXPECT_EQ(Texts(thread), (std::vector<std::string>{"Setup registrys...", "$HKEY_CURRENT_USER\\A", "B=int:1"}));
    EXPECT_TRUE(thread.Request(StepCleanupRegistrys));
    EXPECT_TRUE(thread.WaitIdle(20000));
}

} // namespace
