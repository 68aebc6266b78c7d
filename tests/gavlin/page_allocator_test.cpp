// The 9x adapter's page allocator: whole pages, a table of 256 runs, reuse by size,
// and the drive objects it serves.
#include "driver/page_allocator.h"
#include "driver/state.h"
#include "driver/support.h"
#include "driver/trace.h"
#include "driver/vdrive.h"
#include "platform/pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using driver::PageAllocator;

// System pages, counted; allocation fails once `limit` runs are out.
struct CountingPages {
    std::map<void*, std::size_t> out;
    std::vector<std::size_t> freed;
    std::size_t limit = 1000;

    PageAllocator Make()
    {
        return PageAllocator(
            [this](std::size_t pages) -> void* {
                if (out.size() >= limit)
                    return nullptr;
                void* run = platform::PageAllocate(pages);
                out[run] = pages;
                return run;
            },
            [this](void* run, std::size_t pages) {
                EXPECT_EQ(out.at(run), pages);
                out.erase(run);
                freed.push_back(pages);
                platform::PageFree(run, pages);
            });
    }
};

// Every trace of a fresh driver state collects in `trace`.
class PageAllocatorTest : public ::testing::Test {
protected:
    PageAllocatorTest()
    {
        state.PrintfEnabled = 1;
        driver::SetErrorOutput([this](const char* p, std::size_t n) { trace.append(p, n); });
    }
    std::string trace;
    driver::DriverState state;
};

TEST_F(PageAllocatorTest, RunsOfWholePagesAreKeptAndReusedBySize)
{
    CountingPages pages;
    PageAllocator a = pages.Make();
    void* small = a.New(100);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(pages.out.at(small), 1u);
    std::memset(small, 0x5A, platform::PAGE_BYTES);   // the whole page is ours
    void* two = a.New(5000);
    EXPECT_EQ(pages.out.at(two), 2u);
    EXPECT_EQ(pages.out.at(a.New(0)), 1u) << "even nothing takes a page of its own";
    EXPECT_TRUE(a.Delete(small));
    EXPECT_EQ(a.InUse(), 2u);
    EXPECT_EQ(a.New(4096), small) << "a freed run serves the next request of its page count";
    EXPECT_TRUE(a.Delete(two));
    void* three = a.New(3 * 4096);
    EXPECT_NE(three, two);
    EXPECT_EQ(a.Entries(), 4u);
    EXPECT_TRUE(pages.freed.empty()) << "freed runs keep their pages";
    EXPECT_FALSE(a.Delete(nullptr));
    int local = 0;
    EXPECT_FALSE(a.Delete(&local));
    EXPECT_FALSE(a.Owns(&local));
    EXPECT_TRUE(a.Owns(three));
}

TEST_F(PageAllocatorTest, AFullTableTakesAFreeRunAnewAndOtherwiseFails)
{
    CountingPages pages;
    PageAllocator a = pages.Make();
    std::vector<void*> runs;
    for (std::size_t i = 0; i < PageAllocator::MaxEntries; ++i)
        runs.push_back(a.New(10));
    ASSERT_EQ(pages.out.size(), PageAllocator::MaxEntries);
    EXPECT_EQ(a.New(10), nullptr);
    EXPECT_EQ(trace, "     Error: operator new(10);\n");
    // One run free, of another size: its pages go back and come again at the new size.
    EXPECT_TRUE(a.Delete(runs[7]));
    void* big = a.New(3 * 4096);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(pages.freed, std::vector<std::size_t>{1});
    EXPECT_EQ(pages.out.at(big), 3u);
    EXPECT_EQ(a.Entries(), PageAllocator::MaxEntries);
    // The system out of pages: nothing at all.
    EXPECT_TRUE(a.Delete(big));
    pages.limit = 0;
    trace.clear();
    driver::ResetTrace();
    EXPECT_EQ(a.New(20000), nullptr);
    EXPECT_EQ(trace, "     Error: operator new(20000);\n");
}

TEST_F(PageAllocatorTest, DriveObjectsOfThe9xAdapterComeFromIt)
{
    for (bool nineX : {false, true}) {
        state.Win9x = nineX;
        std::size_t before = driver::DriverPages().InUse();
        std::unique_ptr<driver::VDrive> drive(new driver::VDrive(0));
        EXPECT_EQ(driver::DriverPages().Owns(drive.get()), nineX);
        EXPECT_EQ(driver::DriverPages().InUse(), before + (nineX ? 1 : 0));
        state.Win9x = false;
        // It goes back where it came from, whatever the switch says now.
        drive.reset();
        EXPECT_EQ(driver::DriverPages().InUse(), before);
    }
}

} // namespace
