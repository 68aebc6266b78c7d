// mkimage, run as a user runs it.
#include "formatter_fixture.h"

using namespace formatter_test;

#ifdef MKIMAGE_PROGRAM

TEST_F(FormatterTest, MkimageMakesAnImageFromHostPaths)
{
    // mkimage is a separate process: it sees the files this puts on disk, but none of the
    // fixture's items, so the paths are passed as arguments.
    WorkedExample();
    Put("boot.img", Pattern(1474560, 3));
    // Starts at a value that cannot pass for success if the command never sets it.
    int code = -1;
    const std::string image = out + "/tool.iso";
    // Redirecting stderr puts the program's messages into the returned text, which the assertion
    // below prints on failure.
    const std::string err = Shell(std::string(MKIMAGE_PROGRAM) + " --volume 'My Disc' --boot " + Quote(src + "/boot.img") +
                                  " --exclude-ext bak " + Quote(src + "/a.txt") + " " + Quote(src + "/DOCS") + " " +
                                  Quote(image) + " 2>&1", &code);
    ASSERT_EQ(code, 0) << err;
    const std::string info = Shell("isoinfo -d -i " + Quote(image));
    // The label is stored in upper case, its space turned into an underscore.
    EXPECT_NE(info.find("Volume id: MY_DISC"), std::string::npos) << info;
    EXPECT_NE(info.find("El Torito"), std::string::npos) << info;
    EXPECT_EQ(Shell("xorriso -joliet on -indev " + Quote(image) + " -find / -type f"), "'/DOCS/b.txt'\n'/a.txt'\n");
}

TEST_F(FormatterTest, MkimageFailsWithTheFormattersMessage)
{
    WorkedExample();
    int code = 0;
    const std::string err = Shell(std::string(MKIMAGE_PROGRAM) + " --boot " + Quote(src + "/missing.img") + " " +
                                  Quote(src + "/a.txt") + " " + Quote(out + "/x.iso") + " 2>&1", &code);
    EXPECT_EQ(code, 1);
    // The host path must come back exactly as given on the command line.
    EXPECT_EQ(err, "mkimage: " + src + "/missing.img: no such file or folder\n");
    // Numbered texts come from the language file beside the program.
    Put("x/a.txt", "a");
    Put("y/A.TXT", "b");
    const std::string dup = Shell(std::string(MKIMAGE_PROGRAM) + " " + Quote(src + "/x/a.txt") + " " +
                                  Quote(src + "/y/A.TXT") + " " + Quote(out + "/d.iso") + " 2>&1", &code);
    EXPECT_EQ(code, 1);
    // The failure table sees the same clash as a message starting with "#321 "; here the sentence
    // itself must appear.
    EXPECT_EQ(dup, "mkimage: The file \"A.TXT\" is in the root twice.\n") << dup;
    // A wrong option value exits with 2, apart from the 1 of a failed run.
    Shell(std::string(MKIMAGE_PROGRAM) + " --fs nonsense a b", &code);
    EXPECT_EQ(code, 2);
}

#endif
