// The driver's local pool of 32 pieces: pieces taken in order and given back for the
// next request, the system's memory past them with its traces, and the reads of the
// drive core, which take their scratch blocks from it and give every one back.
#include "firm_fixture.h"

#include "driver/local_pool.h"
#include "driver/state.h"
#include "driver/trace.h"

#include <set>

using namespace driver;
using namespace drivetest;

namespace {

class LocalPoolTest : public ::testing::Test {
protected:
    LocalPoolTest()
    {
        state.PrintfEnabled = 1;
        SetErrorOutput([this](const char* p, std::size_t n) { trace.append(p, n); });
    }
    // A pointer as the trace writes it: upper-case hex, at least eight digits.
    static std::string Pointer(const void* p)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
        return text;
    }
    std::size_t Count(const std::string& text) const
    {
        std::size_t n = 0;
        for (std::size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1))
            ++n;
        return n;
    }

    std::string trace;
    DriverState state;
    LocalPool pool;
};

TEST_F(LocalPoolTest, PiecesAreTakenInOrderGivenBackAndTakenAgain)
{
    std::vector<void*> taken;
    std::set<void*> distinct;
    for (std::size_t i = 0; i < LocalPool::Slots; ++i) {
        // Any size up to a piece takes one; the pieces lie 4 KiB apart in one block.
        void* p = pool.New(i % 2 ? LocalPool::SlotBytes : i + 1);
        ASSERT_TRUE(pool.Owns(p)) << i;
        if (i > 0) {
            EXPECT_EQ(static_cast<std::uint8_t*>(p) - static_cast<std::uint8_t*>(taken[0]),
                      static_cast<std::ptrdiff_t>(i * LocalPool::SlotBytes));
        }
        // Every byte of a piece is the caller's.
        std::memset(p, 0xA5, i % 2 ? LocalPool::SlotBytes : i + 1);
        taken.push_back(p);
        distinct.insert(p);
    }
    EXPECT_EQ(distinct.size(), LocalPool::Slots);
    EXPECT_EQ(pool.InUse(), LocalPool::Slots);
    EXPECT_EQ(trace, "") << "the pool's own pieces trace nothing";

    // The first free piece is the one given back, whichever it is.
    pool.Delete(taken[20]);
    pool.Delete(taken[7]);
    EXPECT_EQ(pool.InUse(), LocalPool::Slots - 2);
    EXPECT_EQ(pool.New(10), taken[7]);
    EXPECT_EQ(pool.New(LocalPool::SlotBytes), taken[20]);
    pool.Delete(nullptr);
    for (void* p : taken)
        pool.Delete(p);
    EXPECT_EQ(pool.InUse(), 0u);
}

TEST_F(LocalPoolTest, PastTheLastPieceAndPastAPieceTheSystemGivesAndTakesBack)
{
    std::vector<void*> taken;
    for (std::size_t i = 0; i < LocalPool::Slots; ++i)
        taken.push_back(pool.New(64));
    struct Case {
        std::size_t size;
        bool full;   // the pool is full, or the request is larger than a piece
    } cases[] = {{1, true}, {LocalPool::SlotBytes, true}, {LocalPool::SlotBytes + 1, false}, {100000, false}};
    for (const Case& c : cases) {
        trace.clear();
        ResetTrace();
        void* p = pool.New(c.size);
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(pool.Owns(p));
        std::memset(p, 0x5A, c.size);
        EXPECT_EQ(Count("Fullup LocalPool!\n"), c.full ? 1u : 0u) << c.size << "\n" << trace;
        char line[64];
        std::snprintf(line, sizeof line, "Allocate memory %s size %zu\n", Pointer(p).c_str(), c.size);
        EXPECT_EQ(Count(line), 1u) << trace;
        pool.Delete(p);
        std::snprintf(line, sizeof line, "Free memory %s\n", Pointer(p).c_str());
        EXPECT_EQ(Count(line), 1u) << trace;
        EXPECT_EQ(pool.InUse(), LocalPool::Slots);
    }

    // A full pool is an error: its trace is written with only error traces on, and
    // not at all with the traces off.
    for (int enabled : {0, -1}) {
        state.PrintfEnabled = enabled;
        trace.clear();
        ResetTrace();
        void* p = pool.New(16);
        EXPECT_EQ(Count("Fullup LocalPool!\n"), enabled == 0 ? 1u : 0u) << enabled;
        EXPECT_EQ(Count("Allocate memory"), 0u);
        pool.Delete(p);
    }
    for (void* p : taken)
        pool.Delete(p);
    EXPECT_EQ(pool.InUse(), 0u);
}

class PoolReadTest : public FirmTest {
protected:
    // READ CD of whole raw blocks from a disc that keeps 2048 bytes a block: the core
    // builds each block through a scratch block.
    driver::ScsiRequest ReadRaw(std::int32_t block, std::uint8_t count)
    {
        return Run({0xBE, 2 << 2, 0, 0, 0, static_cast<std::uint8_t>(block), 0, 0, count, 0xF8, 0, 0},
                   count * 2352u);
    }
};

TEST_F(PoolReadTest, ReadsGiveEveryPieceBackAndStillAnswerFromAFullPool)
{
    ASSERT_TRUE(port.LoadDisc(MakeDataDisc(dir + "/Alpha")));
    // The loaded drive keeps what it holds; reads come and go.
    const std::size_t held = DriverPool().InUse();
    driver::ScsiRequest first = ReadRaw(3, 4);
    ASSERT_EQ(first.SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(std::vector<std::uint8_t>(first.Data.begin() + 16, first.Data.begin() + 16 + 2048), BlockData(3, 2048));
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(ReadRaw(static_cast<std::int32_t>(i % 16), 2).SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(DriverPool().InUse(), held);

    std::vector<void*> rest;
    while (DriverPool().InUse() < LocalPool::Slots)
        rest.push_back(DriverPool().New(1));
    state.PrintfEnabled = 0;
    CaptureTrace();
    driver::ScsiRequest full = ReadRaw(3, 4);
    ASSERT_EQ(full.SrbStatus, SRB_STATUS_SUCCESS);
    EXPECT_EQ(full.Data, first.Data);
    EXPECT_NE(trace.find("Fullup LocalPool!\n"), std::string::npos) << trace;
    for (void* p : rest)
        DriverPool().Delete(p);
    EXPECT_EQ(DriverPool().InUse(), held);
}

} // namespace
