// What the adapter's recorder holds between and after write runs, seen through cdrec
// as a user sees it: a disc just written reads at once, with its true layout, and a
// write whose program dies keeps every block it wrote in a track that can be closed,
// also after an eject or a restart of the adapter.
#include "engine_fixture.h"

#include "virtual/format/mirel_header.h"

#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace {

using namespace enginetest;

// cdrec with these arguments, its output thrown away, as the child's own process:
// killing the child kills the writer.
HALVERD_CHILD(CdrecProcess)
{
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<std::string> words{CDREC_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(CDREC_PATH, argv.data());
    return 127;
}

// The blocks of the track being written, as the disc's header file has them now.
int BlocksOfOpenTrack(const std::string& disc)
{
    std::uint8_t bytes[MIREL_HEADER_SIZE];
    FILE* f = std::fopen(GetDiscInfoPath(disc).c_str(), "rb");
    const bool whole = f && std::fread(bytes, 1, sizeof bytes, f) == sizeof bytes;
    if (f)
        std::fclose(f);
    if (!whole)
        return 0;
    MirelHeader header;
    header.Assign(bytes);
    return header.TrackCount < MIREL_MAX_TRACKS ? header.Tracks[header.TrackCount].Count : 0;
}

struct TrackLine {
    int start = 0;
    int length = 0;
};

// The track lines of cdrec info: start and length of each.
std::vector<TrackLine> TracksOf(const std::string& info)
{
    std::vector<TrackLine> tracks;
    std::istringstream in(info);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("track ", 0) != 0)
            continue;
        TrackLine t;
        t.start = std::atoi(line.substr(line.find(" start ") + 7).c_str());
        t.length = std::atoi(line.substr(line.find(" length ") + 8).c_str());
        tracks.push_back(t);
    }
    return tracks;
}

class RecorderStateTest : public EngineTest {
protected:
    void Remount()
    {
        Eject();
        Mount(disc);
    }
    std::string disc, recorder;

    // The disc's layout has the tracks' true lengths, and each audio track reads back
    // into a wave of the samples sent and two blocks of silence.
    void ExpectAudioTracks(const std::vector<std::string>& samples, const std::string& tag)
    {
        std::vector<TrackLine> tracks = TracksOf(Must("info " + recorder));
        ASSERT_EQ(tracks.size(), samples.size());
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            SCOPED_TRACE("track " + std::to_string(i + 1));
            EXPECT_EQ(static_cast<std::size_t>(tracks[i].length), samples[i].size() / 2352);
            std::string back = roots.scratch() + "/" + tag + std::to_string(i) + ".wav";
            Must("read " + recorder + " " + std::to_string(tracks[i].start) + " " + std::to_string(tracks[i].length) +
                 " " + Quote(back));
            ExpectWave(back, samples[i] + std::string(4704, '\0'));
        }
    }
};

TEST_F(RecorderStateTest, AnAudioDiscJustWrittenReadsAtOnceWithItsTrueLayout)
{
    std::string wavA, wavB, wavC;
    std::vector<std::string> samples = {ReadFile(MakeAudio("now-a", "2 sine 440", &wavA)),
                                        ReadFile(MakeAudio("now-b", "2.5 square 330", &wavB)),
                                        ReadFile(MakeAudio("now-c", "3 sine 660", &wavC))};
    for (const char* how : {"--sao", "--tao"}) {
        SCOPED_TRACE(how);
        MountBlank(std::string("Just written ") + (how + 2), disc, recorder);
        Must("write " + recorder + " " + Quote(wavA) + " " + Quote(wavB) + " " + Quote(wavC) + " " + how);
        // No eject between the write and the reads; the layout is the one the folder
        // alone gives after an eject.
        const std::string live = Must("info " + recorder);
        ExpectAudioTracks(samples, std::string("live") + (how + 2));
        Remount();
        EXPECT_EQ(Must("info " + recorder), live);
    }
}

// How the writer ends, and how the recorder is found again afterwards.
enum class Afterwards { Nothing, Eject, Restart };
struct Ending {
    int signal;
    Afterwards after;
};

TEST_F(RecorderStateTest, AnInterruptedWriteKeepsEveryBlockInATrackThatCloses)
{
    // Large enough that a killed writer is still inside its track, small enough for a loaded machine.
    std::string iso = MakeImage("KILLED", 16000000);
    const std::string image = ReadFile(iso);
    const Ending endings[] = {{SIGKILL, Afterwards::Nothing},
                              {SIGKILL, Afterwards::Eject},
                              {SIGKILL, Afterwards::Restart},
                              {SIGINT, Afterwards::Nothing}};
    int round = 0;
    for (const Ending& e : endings) {
        SCOPED_TRACE(std::to_string(e.signal) + " " + std::to_string(static_cast<int>(e.after)));
        MountBlank("Interrupted " + std::to_string(++round), disc, recorder);
        Child writer = Child::Start("CdrecProcess", {"write", recorder, iso, "--tao"});
        // Ended once it is into the track: the header already counts what it wrote.
        int seen = 0;
        for (int polls = 0; polls < 600000 && seen < 240; ++polls) {
            seen = BlocksOfOpenTrack(disc);
            if (seen < 240)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ASSERT_GE(seen, 240);
        ::kill(writer.pid(), e.signal);
        // Killed, the writer leaves its track open; stopped, it closes the track
        // there and leaves the session open.
        EXPECT_EQ(writer.Wait(), e.signal == SIGKILL ? 128 + SIGKILL : 1);
        if (e.signal == SIGINT) {
            EXPECT_EQ(TracksOf(Must("info " + recorder)).size(), 1u);
        }
        if (e.after == Afterwards::Eject) {
            Remount();
        } else if (e.after == Afterwards::Restart) {
            std::string out;
            EXPECT_EQ(Ctl("stop", &out), 0) << out;
            EXPECT_EQ(Ctl("start", &out), 0) << out;
            Mount(disc);
        }
        EXPECT_EQ(Must("close " + recorder), "closed\n");
        std::vector<TrackLine> tracks = TracksOf(Must("info " + recorder));
        ASSERT_EQ(tracks.size(), 1u);
        const int written = tracks[0].length;
        EXPECT_GE(written, seen);
        // A stop is taken between two transfers, maybe only after the last one.
        if (e.signal == SIGKILL) {
            EXPECT_LT(static_cast<std::size_t>(written), image.size() / 2048);
        }
        std::string back = roots.scratch() + "/interrupted.bin";
        Must("read " + recorder + " 0 " + std::to_string(written) + " " + Quote(back));
        EXPECT_TRUE(ReadFile(back) == image.substr(0, static_cast<std::size_t>(written) * 2048));
        Eject();
    }
}

} // namespace
