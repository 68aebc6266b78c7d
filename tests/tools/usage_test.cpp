// Every tool answers -h and --help with its usage and refuses wrong usage and
// impossible requests in one plain line, leaving the folder it ran in as it was.
#include "tool_fixture.h"

#include "support/scoped_env.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tooltest;

namespace {

struct Program {
    const char* name;
    const char* path;
};

const Program kPrograms[] = {
    {"mkimage", MKIMAGE_PROGRAM},         {"vdisc", VDISC_PROGRAM},         {"vdrivectl", VDRIVECTL_PROGRAM},
    {"scsitool", SCSITOOL_PROGRAM},       {"vdrive-scsi", VDRIVE_SCSI_PROGRAM}, {"regtool", REGTOOL_PROGRAM},
    {"langc", LANGC_PROGRAM},             {"exchange-server", EXCHANGE_SERVER_PROGRAM},
    {"mediainfo", MEDIAINFO_PROGRAM},
};

// What a folder of the user's may hold besides files and folders: a named pipe, which
// an open waits on, and a socket. Bound here, the socket stays while the test runs.
struct OtherEntries {
    OtherEntries()
    {
        std::filesystem::create_directories(pipes);
        std::filesystem::create_directories(sockets);
        EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        EXPECT_EQ(::mkfifo((pipes + "/p").c_str(), 0600), 0);
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string socket = sockets + "/s";
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~OtherEntries() { ::close(fd); }

    // Kept out of the working folder, whose snapshot would wait on the pipes.
    const halverd::test::TempDir dir{"halverd-other"};
    const std::string pipe = dir / "pipe", pipes = dir / "pipes", sockets = dir / "sockets";
    int fd = -1;
};

// A refused invocation: its exit code and what its one line on standard error holds.
struct Refusal {
    const char* program;
    std::vector<std::string> args;
    int exitCode;
    std::string says;
};

class RefusalTest : public ToolTest {
protected:
    // Files a user may have in the folder: a note, an empty file, a tree, a bad
    // language source and a good image.
    void SetUp() override
    {
        ASSERT_TRUE(WriteFile(At("notes.txt"), "my notes\n"));
        ASSERT_TRUE(WriteFile(At("other.txt"), "other notes\n"));
        ASSERT_TRUE(WriteFile(At("empty.img"), ""));
        ASSERT_TRUE(WriteFile(At("src/a.txt"), "a\n"));
        ASSERT_TRUE(WriteFile(At("x/a.txt"), "a\n"));
        ASSERT_TRUE(WriteFile(At("y/A.TXT"), "b\n"));
        ASSERT_TRUE(WriteFile(At("bad.txt"), "40 OK\n40 again\n"));
        ProgramRun made = Run(MKIMAGE_PROGRAM, {"src", "good.iso"});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        made = Run(VDISC_PROGRAM, {"image", "Disc", "good.iso"});
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }

    void Check(const std::vector<Refusal>& cases)
    {
        for (const Refusal& c : cases) {
            const auto before = Snapshot(work.path());
            const ProgramRun run = Run(c.program, c.args);
            std::string shown = c.program;
            for (const std::string& a : c.args)
                shown += " " + a;
            EXPECT_EQ(run.exitCode, c.exitCode) << shown << "\n" << run.err;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << shown << "\n" << run.err;
            EXPECT_EQ(Lines(run.err), 1) << shown << "\n" << run.err;
            EXPECT_EQ(run.out, "") << shown;
            EXPECT_EQ(Snapshot(work.path()), before) << shown << ": the folder changed";
        }
    }
};

} // namespace

TEST_F(ToolTest, HelpPrintsTheUsageAndSucceeds)
{
    for (const Program& p : kPrograms) {
        for (const char* ask : {"-h", "--help"}) {
            const ProgramRun run = Run(p.path, {ask});
            EXPECT_EQ(run.exitCode, 0) << p.name << " " << ask << "\n" << run.err;
            EXPECT_EQ(run.out.rfind(std::string("usage: ") + p.name + " ", 0), 0u) << p.name << "\n" << run.out;
            EXPECT_EQ(run.err, "") << p.name;
        }
    }
    // Help wins over whatever else is on the line, and an output named -h is not made.
    const ProgramRun run = Run(MKIMAGE_PROGRAM, {"notes.txt", "-h"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Snapshot(work.path()).empty());
}

TEST_F(RefusalTest, Mkimage)
{
    const char* mk = MKIMAGE_PROGRAM;
    // A tree deeper than the suite's 259-byte paths: the first folder whose path
    // reaches 258 bytes can be named, but nothing in it can.
    std::string deep = "deep", named;
    for (int i = 1; i <= 32; ++i) {
        deep += (i < 10 ? "/folder0" : "/folder") + std::to_string(i);
        if (named.empty() && 2 + At(deep).size() >= 258)
            named = deep;
    }
    ASSERT_TRUE(WriteFile(At(deep + "/bottom.txt"), "bottom\n"));
    const std::string longFile = "long/" + std::string(170, 'a') + "/" + std::string(90, 'b') + ".txt";
    ASSERT_TRUE(WriteFile(At(longFile), "long\n"));
    // A name from an older Latin-1 system, not UTF-8.
    ASSERT_TRUE(WriteFile(At("latin/caf\xE9.txt"), "caf\n"));
    // Links that lead to themselves, to their folder and to nothing, in a folder of
    // their own, which the folder's snapshot would not get through.
    const halverd::test::TempDir links{"halverd-links"};
    const std::string loops = links / "loops", up = links / "up", gone = links / "gone";
    for (const std::string& folder : {loops, up, gone})
        std::filesystem::create_directories(folder);
    std::filesystem::create_symlink("self", loops + "/self");
    std::filesystem::create_symlink(".", up + "/here");
    std::filesystem::create_symlink("nothing", gone + "/link");
    const std::string badLink = "\" cannot be taken: it is a symbolic link that leads to itself, to a folder or to "
                                "nothing. Remove the link or put what it should lead to in its place.";
    const std::string tooLong = "\" cannot be taken: its full path, or the full path of something in it, is longer "
                                "than the 259 bytes a path may have. Move it to a shorter path or shorten some names.";
    Check({
        {mk, {}, 2, "mkimage: no ITEM and no OUTPUT given (mkimage --help shows the usage)"},
        {mk, {"notes.txt"}, 2, "no OUTPUT given after the ITEM notes.txt"},
        {mk, {"--fs"}, 2, "--fs needs a value"},
        {mk, {"--fs", "udf", "notes.txt", "o.iso"}, 2, "--fs takes iso, dos, joliet or romeo, not udf"},
        {mk, {"--split", "lots", "notes.txt", "o.iso"}, 2, "--split takes a number of bytes"},
        {mk, {"--bogus", "notes.txt", "o.iso"}, 2, "unknown option --bogus"},
        {mk, {"missing.txt", "o.iso"}, 1, "mkimage: missing.txt: no such file or folder"},
        {mk, {"notes.txt", "src/missing", "o.iso"}, 1, "mkimage: src/missing: no such file or folder"},
        {mk, {"--boot", "empty.img", "notes.txt", "o.iso"}, 1, "mkimage: empty.img: the boot image is empty"},
        {mk, {"--boot", "src", "notes.txt", "o.iso"}, 1, "mkimage: src: the boot image is not a file"},
        {mk, {"notes.txt", "other.txt"}, 1, "mkimage: other.txt: exists and is not a disc image (--force replaces it)"},
        {mk, {"notes.txt", "nowhere/o.iso"}, 1, "mkimage: nowhere/o.iso: the folder it would go in does not exist"},
        {mk, {"notes.txt", "src"}, 1, "mkimage: src: is a folder"},
        {mk, {"x/a.txt", "y/A.TXT", "o.iso"}, 1, "mkimage: The file \"A.TXT\" is in the root twice."},
        {mk, {"x/a.txt", "y/A.TXT", "good.iso"}, 1, "is in the root twice"},
        {mk, {"deep", "o.iso"}, 1, "mkimage: \"" + named + tooLong},
        {mk, {"notes.txt", "long", "o.iso"}, 1, "mkimage: \"" + longFile + tooLong},
        {mk, {"latin", "o.iso"}, 1, "mkimage: \"latin/caf?.txt\" cannot be taken: its name has a "
                                    "character that the system's code page cannot hold or that file names may not have."},
        {mk, {loops, "o.iso"}, 1, "mkimage: \"" + loops + "/self" + badLink},
        {mk, {up, "o.iso"}, 1, "mkimage: \"" + up + "/here" + badLink},
        {mk, {gone, "o.iso"}, 1, "mkimage: \"" + gone + "/link" + badLink},
        // What no disc can be: a boot image of another size than a 1.44 MB floppy's,
        // an image past the end of the largest disc, a drive's top folder as an item.
        {mk, {"--boot", "notes.txt", "src", "o.iso"}, 1,
         "mkimage: notes.txt: the boot image has 9 bytes; a disc boots only from a 1.44 MB floppy image of 1474560 bytes"},
        {mk, {"--start-block", "2147483500", "src", "o.iso"}, 2,
         "mkimage: --start-block 2147483500 lies past the end of any disc; an image starts at block 2147483347 at the "
         "latest"},
        {mk, {"/", "o.iso"}, 1,
         "mkimage: /: is the top folder of drive Z:, which has no name to go on a disc under; name what it holds "
         "instead (/*)"},
    });
    // What is neither a file nor a folder is refused at once, named as what it is: a
    // pipe's open would wait for a writer past every request to stop.
    const OtherEntries other;
    const std::string noFile = ", not a file or a folder; only files and folders go on a disc";
    Check({
        {mk, {other.pipe, "o.iso"}, 1, "mkimage: " + other.pipe + ": is a named pipe" + noFile},
        {mk, {"/dev/zero", "o.iso"}, 1, "mkimage: /dev/zero: is a device" + noFile},
        {mk, {"--boot", other.pipe, "notes.txt", "o.iso"}, 1, "mkimage: " + other.pipe + ": is a named pipe"},
        {mk, {other.pipes, "o.iso"}, 1,
         "mkimage: \"" + other.pipes + "/p\" cannot be taken: it is a named pipe, not a file or a folder, and only "
         "files and folders go on a disc."},
        {mk, {other.sockets, "o.iso"}, 1,
         "mkimage: \"" + other.sockets + "/s\" cannot be taken: it is a socket, not a file or a folder"},
    });
    // A link to a file reads as the file.
    std::filesystem::create_symlink("../notes.txt", At("src/linked.txt"));
    ASSERT_EQ(Run(mk, {"src", "linked.iso"}).exitCode, 0);
    EXPECT_NE(ReadFile(At("linked.iso")).find("my notes\n"), std::string::npos);
    // With --force a file that is not an image is replaced, by a whole image.
    ProgramRun run = Run(mk, {"--force", "notes.txt", "other.txt"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(At("other.txt")).substr(32769, 5), "CD001");
}

// Runs a tool in folder as a user to whom permissions apply: the superuser reads and
// writes everything, so there it runs as the user nobody.
ProgramRun RunAsUser(const char* program, std::vector<std::string> args, const std::string& folder)
{
    const bool root = ::geteuid() == 0;
    if (root)
        args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
    return RunProgram(root ? "/usr/bin/setpriv" : program, args, folder);
}

// A file the user may not read is named as such, not as missing, as no archive or as
// a disc out of reach. The tools run as a user to whom that applies, with state and
// files in folders of his own.
TEST_F(ToolTest, UnreadableInputsAreNamedAsUnreadable)
{
    const halverd::test::TempDir own{"halverd-own"};
    for (const char* folder : {"home", "machine", "run", "work/tree"})
        std::filesystem::create_directories(own / folder);
    ASSERT_TRUE(WriteFile(own / "work/tree/a.txt", "a\n"));
    for (const char* locked : {"work/tree/locked.txt", "work/locked.iso", "work/locked.qmu"})
        ASSERT_TRUE(WriteFile(own / locked, std::string(2048, 'l')));
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(own.path().c_str(), 65534, 65534), 0);
        for (const auto& e : std::filesystem::recursive_directory_iterator(own.path()))
            ASSERT_EQ(::chown(e.path().c_str(), 65534, 65534), 0);
    }
    for (const char* locked : {"work/tree/locked.txt", "work/locked.iso", "work/locked.qmu"})
        ASSERT_EQ(::chmod((own / locked).c_str(), 0), 0);
    const halverd::test::ScopedEnv home("HALVERD_HOME", own / "home");
    const halverd::test::ScopedEnv machine("HALVERD_MACHINE", own / "machine");
    const halverd::test::ScopedEnv runtime("HALVERD_RUNTIME", own / "run");
    const struct {
        const char* program;
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {MKIMAGE_PROGRAM, {"tree", "o.iso"}, "mkimage: \"tree/locked.txt\" cannot be taken: you may not read it."},
        {MKIMAGE_PROGRAM, {"tree/locked.txt", "o.iso"}, "mkimage: \"tree/locked.txt\" cannot be taken: you may not read it."},
        {VDISC_PROGRAM, {"image", "Fresh", "locked.iso"}, "vdisc: locked.iso: cannot be read: permission denied"},
        {VDISC_PROGRAM, {"import", "locked.qmu", "."}, "vdisc: locked.qmu: cannot be read: permission denied"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = RunAsUser(c.program, c.args, own / "work");
        EXPECT_EQ(run.exitCode, 1) << c.args[0] << "\n" << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(Lines(run.err), 1) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(own / "work/o.iso"));
    EXPECT_FALSE(std::filesystem::exists(own / "work/Fresh"));
}

// A registry whose folder the user may not write (a read-only disk, a folder of
// another's) is named with why, not as a store that merely failed.
TEST_F(ToolTest, ARegistryThatCannotBeKeptSaysWhy)
{
    const halverd::test::TempDir theirs{"halverd-theirs"};
    ASSERT_EQ(::chmod(theirs.path().c_str(), 0555), 0);
    const halverd::test::ScopedEnv home("HALVERD_HOME", theirs.path());
    const ProgramRun run = RunAsUser(REGTOOL_PROGRAM, {"get", "HKCU\\Software\\App"}, "/");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("regtool: HKCU\\Software\\App: the registry cannot be kept: the folder " + theirs.path() +
                           " cannot be written: permission denied"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Lines(run.err), 1) << run.err;
}

TEST_F(RefusalTest, Vdisc)
{
    const char* vd = VDISC_PROGRAM;
    Check({
        {vd, {}, 2, "vdisc: no command given"},
        {vd, {"list", "Disc"}, 2, "unknown command list"},
        {vd, {"info"}, 2, "info takes one FOLDER"},
        {vd, {"blank", "Fresh", "lots"}, 2, "BLOCKS is a number of blocks, not lots"},
        // 0 used to give the default size; no disc has fewer blocks than the shortest
        // track or more than the largest disc header takes.
        {vd, {"blank", "Fresh", "0"}, 2,
         "vdisc: a disc has at least 300 blocks, the shortest track, not 0 (without BLOCKS a disc has 358400)"},
        {vd, {"blank", "Fresh", "299"}, 2, "a disc has at least 300 blocks, the shortest track, not 299"},
        // The one size the recorder cannot write: no disc is made.
        {vd, {"blank", "Fresh", "450000"}, 2,
         "vdisc: a disc of 450000 blocks cannot be written in the virtual recorder: a CD takes at most 449999, "
         "a larger disc more than 450000"},
        {vd, {"read", "Disc", "0", "-1", "out.bin"}, 2, "COUNT is a number of blocks from 1, not -1"},
        {vd, {"--force", "blank", "Fresh"}, 2, "--force is for read, image, iso and export"},
        {vd, {"--fast", "info", "Disc"}, 2, "unknown option --fast"},
        {vd, {"info", "src"}, 1, "vdisc: src"},
        // A known failure is a sentence, with no error number after it.
        {vd, {"blank", "Disc"}, 1, "vdisc: Disc: a folder of that name already exists\n"},
        {vd, {"blank", "nowhere/Fresh"}, 1, "vdisc: nowhere/Fresh: the folder it would go in does not exist"},
        {vd, {"image", "Fresh", "missing.iso"}, 1, "vdisc: missing.iso: no such file or folder"},
        {vd, {"image", "Fresh", "notes.txt"}, 1, "vdisc: notes.txt: is not an ISO image"},
        {vd, {"image", "src", "good.iso"}, 1, "vdisc: src: holds files and is not a virtual disc"},
        {vd, {"image", "Disc", "good.iso"}, 1, "vdisc: Disc: is a virtual disc already (--force replaces it)"},
        {vd, {"read", "Disc", "0", "1", "notes.txt"}, 1, "vdisc: notes.txt: exists and is not a disc image"},
        {vd, {"read", "Disc", "0", "100000", "out.bin"}, 1, "vdisc: Disc: blocks 0 to 99999 are not all on the disc"},
        // A file named as a disc is said to be one, not a disc that cannot be reached.
        {vd, {"export", "notes.txt", "x.qmu"}, 1, "vdisc: notes.txt: is not a disc folder"},
        {vd, {"iso", "notes.txt", "x.iso"}, 1, "vdisc: notes.txt: is not a disc folder"},
        {vd, {"read", "notes.txt", "0", "1", "out.bin"}, 1, "vdisc: notes.txt: is not a disc folder"},
        {vd, {"import", "src", "."}, 1, "vdisc: src: is a folder; a disc is imported from an export archive"},
        {vd, {"import", "missing.qmu", "."}, 1, "vdisc: missing.qmu: does not exist"},
    });
    // A name the suite's Windows-form paths cannot hold is refused before anything is
    // made, saying why, instead of failing on the temporary name or in the drive.
    const std::string badCharacter = "has a character in its name that the suite's paths cannot hold";
    const std::string notCodePage = "has a name that is not text of the system's code page";
    Check({
        {vd, {"blank", "quo\"te"}, 1, "vdisc: quo\"te: " + badCharacter},
        {vd, {"blank", "co:lon"}, 1, "vdisc: co:lon: " + badCharacter},
        {vd, {"blank", "st*r"}, 1, "vdisc: st*r: " + badCharacter},
        {vd, {"blank", "back\\slash"}, 1, "vdisc: back\\slash: has a backslash in its name"},
        {vd, {"blank", "caf\xE9"}, 1, "vdisc: caf\xE9: " + notCodePage},
        {vd, {"image", "quo\"te", "good.iso"}, 1, "vdisc: quo\"te: " + badCharacter},
        {vd, {"image", "caf\xE9", "good.iso"}, 1, "vdisc: caf\xE9: " + notCodePage},
    });
    // A line break in the name: the message names it as it is, over two lines.
    ProgramRun broken = Run(vd, {"blank", "two\nlines"});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_NE(broken.err.find(badCharacter), std::string::npos) << broken.err;
    EXPECT_FALSE(std::filesystem::exists(At("two\nlines")));
    const OtherEntries other;
    Check({{vd, {"image", "Fresh", other.pipe}, 1,
            "vdisc: " + other.pipe + ": is a named pipe, not a file or a folder; a disc is made from an ISO image "
            "file"}});
    // With --force a disc folder is replaced by the whole new disc.
    ASSERT_TRUE(WriteFile(At("src/b.txt"), std::string(300000, 'b')));
    ASSERT_EQ(Run(MKIMAGE_PROGRAM, {"src", "bigger.iso"}).exitCode, 0);
    ProgramRun run = Run(vd, {"image", "--force", "Disc", "bigger.iso"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = Run(vd, {"read", "Disc", "0", std::to_string(ReadFile(At("bigger.iso")).size() / 2048), "back.iso"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(ReadFile(At("back.iso")) == ReadFile(At("bigger.iso")));
    std::vector<std::string> hidden;
    for (const auto& [name, contents] : Snapshot(work.path()))
        if (name[0] == '.')
            hidden.push_back(name);
    EXPECT_TRUE(hidden.empty()) << hidden[0];
}

TEST_F(RefusalTest, LangcRegtoolAndVdriveScsi)
{
    const char* lc = LANGC_PROGRAM;
    const char* rt = REGTOOL_PROGRAM;
    const char* vs = VDRIVE_SCSI_PROGRAM;
    ASSERT_TRUE(WriteFile(At("comments.txt"), "# only a comment\n\n"));
    ASSERT_TRUE(WriteFile(At("one.txt"), "1 One\n"));
    const ProgramRun made = Run(lc, {"one.txt", "keep.SOE"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    Check({
        {lc, {}, 2, "langc: no SOURCE and no OUTPUT given"},
        {lc, {"notes.txt"}, 2, "no OUTPUT given"},
        {lc, {"--codepage", "x", "bad.txt", "o.SOE"}, 2, "--codepage takes a code page number"},
        {lc, {"src", "o.SOE"}, 1, "langc: src: is not a file"},
        {lc, {"missing.txt", "o.SOE"}, 1, "langc: missing.txt: no such file or folder"},
        {lc, {"bad.txt", "o.SOE"}, 1, "langc: bad.txt:2: text 40 given twice"},
        {lc, {"notes.txt", "src"}, 1, "langc: src: is a folder; give the name of the file to write"},
        // A source without texts would leave the programs without words; the earlier file stays.
        {lc, {"comments.txt", "keep.SOE"}, 1, "langc: comments.txt: holds no texts"},
        {lc, {"empty.img", "keep.SOE"}, 1, "langc: empty.img: holds no texts"},
        {rt, {}, 2, "regtool: no command given"},
        {rt, {"frob", "HKCU\\Software"}, 2, "unknown command frob"},
        {rt, {"get", "HKXX\\Software"}, 2, "unknown root in HKXX\\Software"},
        {rt, {"set", "HKCU\\Software\\App", "N", "dword", "12x"}, 2, "the DATA do not fit the type dword"},
        {rt, {"get", "HKCU\\Software\\Missing"}, 1, "regtool: HKCU\\Software\\Missing: no such key"},
        {rt, {"get", "HKCU\\Software\\" + std::string(256, 'k')}, 1,
         "regtool: kkkkkkkkkkkkkkkkkkkk...: a key name has at most 255 characters, and this one has 256"},
        {vs, {}, 2, "vdrive-scsi: FOLDER and CDB-HEX are needed"},
        {vs, {"-", "zz"}, 2, "CDB-HEX is 1 to 16 bytes in hex, not zz"},
        {vs, {"-", "12", "99999999"}, 2, "TRANSFER-LENGTH is 0 to 65536 bytes"},
        {vs, {"src", "00"}, 1, "vdrive-scsi: src: is not a disc folder the drive can load"},
    });
    // A store that cannot be kept is said so, naming the file in the folder's place.
    const halverd::test::ScopedEnv home("HALVERD_HOME", At("notes.txt"));
    Check({{rt, {"get", "HKCU\\Software\\App"}, 1,
            "regtool: HKCU\\Software\\App: the registry cannot be kept: " + At("notes.txt") +
                " is a file where its folder " + At("notes.txt") + "/registry should be"}});
}

TEST_F(RefusalTest, ExchangeServer)
{
    const char* es = EXCHANGE_SERVER_PROGRAM;
    // A port another program listens on.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    ASSERT_TRUE(std::filesystem::create_directories(At("srv/data")));
    Check({
        {es, {}, 2, "exchange-server: --folder DIR is needed"},
        {es, {"--folder"}, 2, "--folder needs a value"},
        {es, {"--folder", "srv", "--port", "http"}, 2, "--port takes a port number from 0 to 65535, not http"},
        {es, {"--folder", "srv", "extra"}, 2, "unexpected extra"},
        {es, {"--folder", "nowhere/srv"}, 1, "exchange-server: nowhere/srv: the folder it would go in does not exist"},
        {es, {"--folder", "notes.txt"}, 1, "exchange-server: notes.txt: is not a folder"},
        {es, {"--folder", "srv", "--port", port}, 1,
         "exchange-server: cannot listen on port " + port + ": bind unsuccessful (another program may use the port"},
    });
    ::close(holder);
}

// Without the adapter the drive commands say that it is not running.
TEST_F(RefusalTest, DriveToolsWithoutTheAdapter)
{
    const char* vc = VDRIVECTL_PROGRAM;
    const char* st = SCSITOOL_PROGRAM;
    const std::string notRunning = "the virtual drive adapter is not running (vdrivectl start starts it)";
    Check({
        {vc, {}, 2, "vdrivectl: no command given"},
        {vc, {"frob"}, 2, "unknown command frob"},
        {vc, {"mount", "D"}, 2, "mount takes DRIVE and FOLDER"},
        {vc, {"list", "all"}, 2, "list takes no arguments"},
        {vc, {"list"}, 1, "vdrivectl: " + notRunning},
        {vc, {"mount", "D", "Disc"}, 1, "vdrivectl: " + notRunning},
        {vc, {"eject", "D"}, 1, "vdrivectl: " + notRunning},
        {vc, {"status", "D:"}, 1, "vdrivectl: " + notRunning},
        {st, {}, 2, "scsitool: no command given"},
        {st, {"eject", "Q:"}, 2, "unknown command eject"},
        {st, {"toc"}, 2, "toc takes one DRIVE"},
        {st, {"read", "Q:", "0", "1"}, 2, "read takes DRIVE, BLOCK, COUNT and OUTFILE"},
        {st, {"--force", "toc", "Q:"}, 2, "--force is for read"},
        {st, {"toc", "Q:"}, 1, "scsitool: drive Q: no such drive (" + notRunning.substr(0, 39)},
        // An empty list would read as a computer without drives.
        {st, {"list"}, 1, "scsitool: " + notRunning},
        {VDISC_PROGRAM, {"copy-from", "D:", "Copy"}, 1, "vdisc: drive D:: no such drive (" + notRunning + ")"},
    });
    // A source that is none is refused at once, by what it is, before any drive is
    // asked for: a pipe would hold the tool, /dev/zero never ends.
    const char* cr = CDREC_PROGRAM;
    const OtherEntries other;
    const std::string verifies = "a disc is verified against a disc image or a WAV file";
    const std::string writes = "a track is written from a disc image or a WAV file";
    Check({
        {cr, {"verify", "E", other.pipe, "0"}, 1, "cdrec: " + other.pipe + ": is a named pipe, not a file or a folder; " + verifies},
        {cr, {"verify", "E", "/dev/zero", "0"}, 1, "cdrec: /dev/zero: is a device, not a file or a folder; " + verifies},
        {cr, {"verify", "D", "/nonexistent.iso", "0"}, 1, "cdrec: /nonexistent.iso: does not exist"},
        {cr, {"verify", "D", "src", "0"}, 1, "cdrec: src: is a folder; " + verifies},
        {cr, {"write", "D", other.pipe}, 1, "cdrec: " + other.pipe + ": is a named pipe, not a file or a folder; " + writes},
        {cr, {"write", "D", "good.iso", "/dev/zero"}, 1, "cdrec: /dev/zero: is a device"},
    });
    const ProgramRun stop = Run(vc, {"stop"});
    EXPECT_EQ(stop.exitCode, 0);
    EXPECT_EQ(stop.out, "not running\n");
    // An adapter that cannot serve says why at once, instead of "started" and mounts
    // that fail later, or a wait for an answer that cannot come.
    Check({{"/bin/sh", {"-c", std::string("ulimit -n 64; exec ") + vc + " start"}, 1,
            "ended at its start: the adapter needs 256 open files and may have only 64 (ulimit -n)"}});
    {
        // A socket's path has room for 107 bytes; a deeper runtime folder is named with why.
        const halverd::test::TempDir deep{"halverd-deep-runtime"};
        const std::string runtimeFolder = deep / std::string(110, 'r');
        const halverd::test::ScopedEnv runtime("HALVERD_RUNTIME", runtimeFolder);
        Check({{vc, {"start"}, 1,
                "cannot serve the adapter's socket " + runtimeFolder + "/scsi-adapter: its path is longer than the "
                "107 bytes a socket's path may have; set HALVERD_RUNTIME to a shorter folder"}});
    }
    {
        // A file where the computer's folder should be would read as a computer without
        // shares or drives.
        const halverd::test::ScopedEnv machine("HALVERD_MACHINE", At("notes.txt"));
        const std::string notAFolder =
            ": the computer's folder " + At("notes.txt") + " (HALVERD_MACHINE) is not a folder and cannot be made";
        Check({
            {vc, {"start"}, 1, "vdrivectl" + notAFolder},
            {NETSHARE_PROGRAM, {"list"}, 1, "netshare" + notAFolder},
            {NETSHARE_PROGRAM, {"add", "DISCS", "src"}, 1, "netshare" + notAFolder},
        });
    }
    const halverd::test::ScopedEnv runtime("HALVERD_RUNTIME", At("notes.txt"));
    Check({{vc, {"start"}, 1, "vdrivectl: the runtime folder " + At("notes.txt") +
                                  " (HALVERD_RUNTIME) is not a folder and cannot be made"}});
}
