/*
 * Pins down how RVList grows, places, moves, copies and destroys its elements, with shorter checks
 * of RVBuffer, RVVector and RVMap. Order is checked on lists of named elements turned into plain
 * vectors of strings. Destruction is checked with an element type that reports its id to a vector
 * the test supplies through a static pointer. That pointer is shared state, so a test sets it
 * before it fills the list and resets it before the vector goes out of scope.
 */
#include "rvl/rvlist.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// An element that records when it is destroyed.
struct Tracked {
    static std::vector<int>* destroyed;
    int id = 0;
    ~Tracked()
    {
        // Null means that nobody is recording, so elements destroyed outside such a test are not
        // noted.
        if (destroyed)
            destroyed->push_back(id);
    }
};
std::vector<int>* Tracked::destroyed = nullptr;

struct Named {
    std::string name;
};

struct PlainRecord {
    int a;
    char b[8];
};

std::vector<std::string> Names(const RVList<Named>& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list.Item(i)->name);
    return out;
}

RVList<Named> Abc()
{
    RVList<Named> list;
    for (const char* n : {"a", "b", "c"})
        list.Add()->name = n;
    return list;
}

TEST(RVList, CapacityGrowsByExactlyOneStep)
{
    RVList<int> list(32);
    EXPECT_EQ(list.Capacity(), 32);
    for (int i = 0; i < 32; ++i)
        list.Add();
    EXPECT_EQ(list.Capacity(), 32);
    list.Add();
    // Growth adds a step of 1024 to the present capacity without rounding: 32 + 1024 = 1056.
    EXPECT_EQ(list.Capacity(), 1056);
    EXPECT_EQ(list.Count(), 33);
}

TEST(RVList, SetCapacityRoundsToSteps)
{
    RVList<int> list(32);
    // SetCapacity, unlike growth by Add, rounds up to a multiple of 1024, so 1025 gives 2048. Zero
    // and negative sizes give 0.
    struct Case { int n, capacity; } cases[] = {{1, 1024}, {1024, 1024}, {1025, 2048}, {0, 0}, {-5, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(list.SetCapacity(c.n), c.capacity) << c.n;
    RVList<int> negative(-3);
    EXPECT_EQ(negative.Capacity(), 0);
    EXPECT_NE(negative.Add(), nullptr);
    EXPECT_EQ(negative.Capacity(), 1024);
}

TEST(RVList, SetCapacityBelowTheCountDestroysTheLastFirst)
{
    std::vector<int> destroyed;
    Tracked::destroyed = &destroyed;
    {
        RVList<Tracked> list;
        for (int i = 0; i < 1030; ++i)
            list.Add()->id = i;
        EXPECT_EQ(list.Capacity(), 2048);
        // 1000 is rounded up to 1024 first, so only the six elements from 1024 on are lost, not
        // thirty. They are destroyed from the end backwards.
        EXPECT_EQ(list.SetCapacity(1000), 1024);
        EXPECT_EQ(list.Count(), 1024);
        EXPECT_EQ(destroyed, (std::vector<int>{1029, 1028, 1027, 1026, 1025, 1024}));
        EXPECT_EQ(list.Item(1023)->id, 1023);
        // Forgets the six already seen, so that the count after the block is the destructor's work
        // alone.
        destroyed.clear();
    }
    EXPECT_EQ(destroyed.size(), 1024u);   // the destructor frees the rest
    Tracked::destroyed = nullptr;
}

TEST(RVList, GetGrowsOnlyWithAutoGrow)
{
    RVList<Named> list;
    EXPECT_EQ(list.Get(5), nullptr);
    EXPECT_EQ(list.Count(), 0);
    // The false is no sign of failure: the very next Get does grow the list.
    EXPECT_FALSE(list.SetAutoGrow(true));
    // Index 5 needs six elements, so the five before it are created as well. A negative index
    // gives null even with growing on.
    Named* sixth = list.Get(5);
    ASSERT_NE(sixth, nullptr);
    EXPECT_EQ(list.Count(), 6);
    EXPECT_EQ(list.Item(5), sixth);
    EXPECT_EQ(list.Get(-1), nullptr);
    EXPECT_EQ(list.Count(), 6);
    EXPECT_EQ(list.Get(2), list.Item(2));
    EXPECT_EQ(list.Count(), 6);
}

TEST(RVList, InsertPlacesOrAppends)
{
    RVList<Named> list = Abc();
    // Positions outside the list append: -1 gives a b c neg, and 4 + 3 = 7 puts far behind it.
    // Index 0 then puts first in front, and index 2 puts mid between a and b.
    list.Insert(-1)->name = "neg";
    list.Insert(list.Count() + 3)->name = "far";
    list.Insert(0)->name = "first";
    list.Insert(2)->name = "mid";
    EXPECT_EQ(Names(list), (std::vector<std::string>{"first", "a", "mid", "b", "c", "neg", "far"}));
    Named n{"copy"};
    EXPECT_EQ(list.InsertCopy(1, n)->name, "copy");
    EXPECT_EQ(list.Item(1)->name, "copy");
}

TEST(RVList, MoveShiftsAndSwapExchanges)
{
    RVList<Named> list = Abc();
    // The target is the element's index after the move: a leaves the front, b and c close up, and
    // a lands at index 2.
    EXPECT_TRUE(list.Move(0, 2));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"b", "c", "a"}));
    RVList<Named> other = Abc();
    EXPECT_TRUE(other.Move(2, 0));
    EXPECT_EQ(Names(other), (std::vector<std::string>{"c", "a", "b"}));
    // Index 3 equals the count, so it is already out of range; a refused move leaves the order as
    // it was.
    EXPECT_FALSE(other.Move(0, 3));
    EXPECT_FALSE(other.Move(-1, 0));
    EXPECT_TRUE(other.Swap(0, 2));
    EXPECT_EQ(Names(other), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_FALSE(other.Swap(1, 3));
}

TEST(RVList, DeleteDestroysAndShifts)
{
    std::vector<int> destroyed;
    Tracked::destroyed = &destroyed;
    {
        RVList<Tracked> list;
        for (int i = 0; i < 3; ++i)
            list.Add()->id = i;
        EXPECT_TRUE(list.Delete(2));
        EXPECT_EQ(destroyed, std::vector<int>{2});
        EXPECT_EQ(list.Item(2), nullptr);
        EXPECT_TRUE(list.Delete(0));
        EXPECT_EQ(list.Item(0)->id, 1);
        // Two of the three elements are gone, so index 1 is now past the end.
        EXPECT_FALSE(list.Delete(1));
        EXPECT_EQ(list.Count(), 1);
        destroyed.clear();
    }
    EXPECT_EQ(destroyed, std::vector<int>{1});
    Tracked::destroyed = nullptr;
}

TEST(RVList, AssignCopiesCapacityFlagAndElements)
{
    RVList<Named> source(0);
    // The capacity is far more than two elements need, so a copy that sized itself by its count
    // would show up.
    source.SetCapacity(2048);
    source.SetAutoGrow(true);
    source.Append(Named{"x"}).Append(Named{"y"});
    RVList<Named> copy(source);
    EXPECT_EQ(copy.Capacity(), 2048);
    EXPECT_TRUE(copy.AutoGrow());
    EXPECT_EQ(Names(copy), (std::vector<std::string>{"x", "y"}));
    EXPECT_NE(copy.Item(0), source.Item(0));
    copy.Item(0)->name = "changed";
    EXPECT_EQ(source.Item(0)->name, "x");
    // Assigning a list to itself must not clear the source before it is copied.
    copy = copy;
    EXPECT_EQ(copy.Count(), 2);
}

TEST(RVList, ClearAndPlainRecordsStartZeroed)
{
    RVList<PlainRecord> list;
    // PlainRecord has no initialisers, so the zeros can only come from the list.
    PlainRecord* r = list.Add();
    EXPECT_EQ(r->a, 0);
    EXPECT_EQ(std::string(r->b, 8), std::string(8, '\0'));
    list.Clear(5000);
    EXPECT_EQ(list.Count(), 0);
    // 5000 rounds up to five steps of 1024.
    EXPECT_EQ(list.Capacity(), 5120);
}

TEST(RVList, ConcurrentAddsKeepEveryElement)
{
    RVList<int> list;
    auto adder = [&list] {
        // The value is stored after Add has returned, so the element must not move when the other
        // thread makes the list grow.
        for (int i = 0; i < 5000; ++i)
            *list.Add() = i;
    };
    std::thread a(adder), b(adder);
    a.join();
    b.join();
    EXPECT_EQ(list.Count(), 10000);
    EXPECT_EQ(list.Capacity(), 10240);
}

TEST(RVBuffer, SizesAndFill)
{
    RVBuffer<char> raw(16);
    EXPECT_EQ(raw.Count(), 16);
    EXPECT_NE(raw.Data(), nullptr);
    RVBuffer<char> none(0);
    EXPECT_EQ(none.Data(), nullptr);
    int fill = 7;
    RVBuffer<int> ints(4, fill);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ints[i], 7);
    RVBuffer<unsigned char> bytes(3, 0xAB);
    EXPECT_EQ(bytes.Data()[2], 0xAB);
    EXPECT_TRUE(bytes.Enter());
    EXPECT_TRUE(bytes.Leave());
}

TEST(RVVectorAndMap, AreTheStandardContainers)
{
    RVVector<int> v{1, 2, 3};
    EXPECT_EQ(v.size(), 3u);
    RVMap<std::string, unsigned char> m;
    // Looking up an absent key inserts it with the value 0, which is why the map ends with two
    // entries.
    EXPECT_EQ(m["new"], 0);
    m["k"] = 5;
    EXPECT_EQ(m.size(), 2u);
}

} // namespace
