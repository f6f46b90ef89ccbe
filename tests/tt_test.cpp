// The transposition table: sizes, bucket placement over the whole table,
// the rules for overwriting and replacing entries, mate scores across plies,
// the hashfull figure, and entries torn by two writers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "search/search.h"
#include "search/tt.h"

namespace {

constexpr uint64_t MB = 1048576;

class TT : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tt.resize(8)); }

    // Stores a result of the position with the key, found at the root.
    void save(uint64_t key, int depth, int score, int bound, uint32_t move) { tt.save(key, 0, depth, score, bound, move); }
    tt_slot_t *bucket_of(uint64_t key) const { return tt.bucket(key); }
    // What a slot holds: the key it belongs to and its entry.
    static uint64_t key_of(const tt_slot_t &s) { return s.check.load() ^ s.data.load(); }
    static tt_entry_t entry_of(const tt_slot_t &s) { return transposition_table_t::unpack(s.data.load()); }
    // The move the table holds for a key, 0 for none.
    uint32_t move_of(uint64_t key) const {
        tt_entry_t e;
        return tt.probe(key, &e) ? e.move : 0;
    }

    transposition_table_t tt;
};

// Keys that share one bucket in every table: only their low 32 bits differ.
constexpr uint64_t key_in_bucket(int n) { return 0x0123456789ABCDE0ULL + uint64_t(n + 1) * 0x1010101ULL; }

TEST_F(TT, InitSizes) {
    struct Case {
        int size_mb;
        uint64_t bytes;
    };
    const Case cases[] = {
        {0, 8 * MB}, {7, 8 * MB}, {8, 8 * MB}, {100, 104857600}, {1000, 1000 * MB}, {1024, 1024 * MB}, {2000, (TT_MAX_MB < 2000 ? TT_MAX_MB : 2000) * MB},
    };
    for (const Case &c : cases) {
        tt.set_age(9);
        save(key_in_bucket(0), 12, 34, TT_EXACT, 0x1234);
        EXPECT_TRUE(tt.resize(c.size_mb)) << c.size_mb;
        ASSERT_FALSE(tt.empty()) << c.size_mb;
        EXPECT_EQ(tt.bytes(), c.bytes) << c.size_mb;
        EXPECT_EQ(tt.buckets(), c.bytes / 64) << c.size_mb;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(tt.slots()) % 64, 0u) << c.size_mb;
        EXPECT_EQ(tt.age(), 1) << c.size_mb;
        // A new table is empty, whatever the old one held.
        tt_entry_t e;
        EXPECT_FALSE(tt.probe(key_in_bucket(0), &e)) << c.size_mb;
        const tt_slot_t &last = tt.slots()[c.bytes / 16 - 1];
        EXPECT_EQ(last.data.load() | last.check.load(), 0u) << c.size_mb;
    }
}

TEST_F(TT, NewTableIsAllZero) {
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(tt.slots());
    uint64_t nonzero = 0;
    for (uint64_t i = 0; i < tt.bytes(); ++i) nonzero += bytes[i] != 0;
    EXPECT_EQ(nonzero, 0u);
}

TEST_F(TT, EveryBucketIsReachable) {
    // Sizes that are not a power of two once left most buckets unused
    // (with 100 MB only 16 MB were reachable, with 1000 MB only 256 MB).
    for (int size_mb : {100, 1000, 8}) {
        ASSERT_TRUE(tt.resize(size_mb)) << size_mb;
        const uint64_t buckets = tt.buckets();
        ASSERT_EQ(buckets * 64, tt.bytes());
        tt_slot_t *const slots = tt.slots();
        // The bucket index rises with the high half of the key in steps of
        // at most one, from the first bucket to the last: the smallest high
        // half that reaches bucket i lands in i, and the one below it in i - 1.
        EXPECT_EQ(bucket_of(0), slots) << size_mb;
        EXPECT_EQ(bucket_of(~0ULL), slots + (buckets - 1) * 4) << size_mb;
        uint64_t wrong = 0;
        for (uint64_t i = 1; i < buckets; ++i) {
            const uint64_t high = ((i << 32) + buckets - 1) / buckets;
            wrong += bucket_of(high << 32) != slots + i * 4;
            wrong += bucket_of((high - 1) << 32 | 0xFFFFFFFFULL) != slots + (i - 1) * 4;
        }
        EXPECT_EQ(wrong, 0u) << size_mb;
    }
    // A position at the end of the table is stored and found there.
    const uint64_t key = ~0ULL - 5;
    save(key, 8, 1, TT_LOWER, 0x11);
    const tt_slot_t *last = tt.slots() + (tt.buckets() - 1) * 4;
    EXPECT_EQ(key_of(last[0]), key);
    EXPECT_EQ(move_of(key), 0x11u);
}

TEST_F(TT, KeysOfOneBucket) {
    // Keys that differ only in their low half share a bucket; the probe
    // tells them apart by the whole key.
    const uint64_t a = key_in_bucket(0), b = key_in_bucket(1);
    tt_slot_t *bucket = bucket_of(a);
    ASSERT_EQ(bucket_of(b), bucket);
    save(a, 8, 1, TT_LOWER, 0x11);
    save(b, 8, 2, TT_LOWER, 0x22);
    EXPECT_EQ(key_of(bucket[0]), a);
    EXPECT_EQ(key_of(bucket[1]), b);
    EXPECT_EQ(move_of(a), 0x11u);
    EXPECT_EQ(move_of(b), 0x22u);
    const uint64_t other = a ^ (1ULL << 63);  // another bucket
    EXPECT_NE(bucket_of(other), bucket);
    tt_entry_t e;
    EXPECT_FALSE(tt.probe(other, &e));
    EXPECT_EQ(move_of(other), 0u);
}

TEST_F(TT, StoreWritesTheEntry) {
    tt.set_age(15);
    save(key_in_bucket(0), 37, -9990, TT_EXACT, 0xA1B2C3D4);
    tt_entry_t e;
    ASSERT_TRUE(tt.probe(key_in_bucket(0), &e));
    EXPECT_EQ(e.depth, 37);
    EXPECT_EQ(e.flags, 0xF2);
    EXPECT_EQ(e.score, -9990);
    EXPECT_EQ(e.move, 0xA1B2C3D4u);
}

TEST_F(TT, SameKeyIsOverwrittenEvenWhenDeeper) {
    const uint64_t key = key_in_bucket(1);
    save(key_in_bucket(0), 4, 0, TT_UPPER, 1);
    save(key, 40, 10, TT_LOWER, 0x1111);
    tt.set_age(2);
    save(key, 8, -5, TT_UPPER, 0x2222);
    tt_slot_t *bucket = bucket_of(key);
    EXPECT_EQ(key_of(bucket[1]), key);
    const tt_entry_t e = entry_of(bucket[1]);
    EXPECT_EQ(e.depth, 8);
    EXPECT_EQ(e.score, -5);
    EXPECT_EQ(e.flags, 2 * 16 + TT_UPPER);
    EXPECT_EQ(e.move, 0x2222u);
    EXPECT_EQ(key_of(bucket[2]), 0u);  // no second entry for the same position
}

TEST_F(TT, StoreWithoutMoveKeepsTheOldMove) {
    const uint64_t key = key_in_bucket(0);
    save(key, 12, 50, TT_LOWER, 0xBEEF);
    save(key, 16, 60, TT_EXACT, 0);
    tt_entry_t e;
    ASSERT_TRUE(tt.probe(key, &e));
    EXPECT_EQ(e.move, 0xBEEFu);
    EXPECT_EQ(e.depth, 16);
    EXPECT_EQ(e.score, 60);
    EXPECT_EQ(e.flags & 15, TT_EXACT);
}

TEST_F(TT, ShallowestOfTheCurrentSearchIsReplaced) {
    tt_slot_t *bucket = bucket_of(key_in_bucket(0));
    const int depths[4] = {20, 8, 12, 8};
    for (int i = 0; i < 4; ++i) save(key_in_bucket(i), depths[i], i, TT_EXACT, 0x100 + i);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(key_of(bucket[i]), key_in_bucket(i));

    // The first of the two shallowest goes; a store without a move does not
    // inherit the replaced position's move.
    save(key_in_bucket(4), 24, 99, TT_LOWER, 0);
    EXPECT_EQ(key_of(bucket[1]), key_in_bucket(4));
    EXPECT_EQ(entry_of(bucket[1]).depth, 24);
    EXPECT_EQ(entry_of(bucket[1]).move, 0u);
    EXPECT_EQ(move_of(key_in_bucket(4)), 0u);
    // Now entry 3 is the shallowest.
    save(key_in_bucket(5), 4, 0, TT_UPPER, 0x555);
    EXPECT_EQ(key_of(bucket[3]), key_in_bucket(5));
    EXPECT_EQ(entry_of(bucket[3]).move, 0x555u);
    EXPECT_EQ(key_of(bucket[0]), key_in_bucket(0));
    EXPECT_EQ(key_of(bucket[2]), key_in_bucket(2));
}

TEST_F(TT, EarlierSearchIsReplacedFirst) {
    tt_slot_t *bucket = bucket_of(key_in_bucket(0));
    const int depths[4] = {30, 60, 40, 40};
    for (int i = 0; i < 4; ++i) save(key_in_bucket(i), depths[i], 0, TT_EXACT, 0);
    tt.set_age(2);
    save(key_in_bucket(0), 2, 0, TT_EXACT, 0);  // entry 0 now belongs to this search

    struct Step {
        int key;
        int replaced;
    };
    // Of the older entries the shallowest goes first (the earlier of equals),
    // although entry 0 of this search is shallower than all of them.
    const Step steps[] = {{4, 2}, {5, 3}, {6, 1}, {7, 0}};
    for (const Step &s : steps) {
        save(key_in_bucket(s.key), 50, 0, TT_EXACT, 0);
        EXPECT_EQ(key_of(bucket[s.replaced]), key_in_bucket(s.key)) << "key " << s.key;
        EXPECT_EQ(entry_of(bucket[s.replaced]).flags >> 4, 2) << "key " << s.key;
    }
}

TEST_F(TT, EmptyEntriesFillInOrder) {
    tt_slot_t *bucket = bucket_of(key_in_bucket(0));
    for (int i = 0; i < 4; ++i) {
        save(key_in_bucket(i), 0, 0, TT_UPPER, 0);
        EXPECT_EQ(key_of(bucket[i]), key_in_bucket(i)) << i;
    }
}

TEST_F(TT, ProbeIgnoresAgeAndDepth) {
    save(key_in_bucket(2), 0, 7, TT_UPPER, 0x77);
    tt.set_age(5);
    tt_entry_t e;
    ASSERT_TRUE(tt.probe(key_in_bucket(2), &e));
    EXPECT_EQ(e.score, 7);
    EXPECT_EQ(move_of(key_in_bucket(2)), 0x77u);
}

TEST_F(TT, ATornEntryMatchesNoKey) {
    // Two threads writing one slot at once can leave the data of one store
    // with the check of the other: such a slot answers neither position.
    const uint64_t a = key_in_bucket(0), b = a ^ 0x5A5A5A5AULL;
    ASSERT_EQ(bucket_of(b), bucket_of(a));
    save(a, 12, 40, TT_EXACT, 0xAAAA);
    tt_slot_t &slot = bucket_of(a)[0];
    const uint64_t check_a = slot.check.load();
    tt.clear();
    save(b, 20, -70, TT_LOWER, 0xBBBB);
    ASSERT_EQ(key_of(slot), b);
    slot.check.store(check_a);  // b's data, a's check
    tt_entry_t e;
    EXPECT_FALSE(tt.probe(a, &e));
    EXPECT_FALSE(tt.probe(b, &e));
}

TEST_F(TT, MateScoresCountFromTheStoringPosition) {
    // A mate found 3 plies below a node at ply 5 scores MATE_SCORE - 8 from
    // the root; read back at ply 11 it is still 3 plies away.
    struct Case {
        int stored_at, score, read_at, expected;
    };
    const Case cases[] = {
        {5, MATE_SCORE - 8, 11, MATE_SCORE - 14},
        {5, MATE_SCORE - 8, 1, MATE_SCORE - 4},
        {6, 8 - MATE_SCORE, 2, 4 - MATE_SCORE},  // the side to move is mated
        {4, 250, 9, 250},                        // other scores stay as they are
        {4, -MATE_BOUND, 9, -MATE_BOUND},
    };
    for (const Case &c : cases) {
        tt.save(key_in_bucket(0), c.stored_at, 12, c.score, TT_EXACT, 0);
        tt_entry_t e;
        ASSERT_TRUE(tt.probe(key_in_bucket(0), &e));
        EXPECT_EQ(tt_score(e, c.read_at), c.expected) << c.score << " stored at ply " << c.stored_at;
    }
}

TEST_F(TT, HashfullSamplesTheCurrentSearch) {
    // Stores of any number, even of one position over and over, are not
    // the figure: the first 1000 entries holding this search's results are.
    for (int i = 0; i < 5000; ++i) save(key_in_bucket(0), 4, 0, TT_EXACT, 0);
    EXPECT_LE(tt.hashfull(), 1.0);
    tt.set_age(3);
    tt_slot_t *const slots = tt.slots();
    const auto fill = [&](int i, int age, int bound) {
        tt_entry_t e{4, static_cast<uint8_t>(age * 16 + bound), 0, 0};
        const uint64_t data = transposition_table_t::pack(e);
        slots[i].data.store(data);
        slots[i].check.store(static_cast<uint64_t>(1000 + i) ^ data);
    };
    for (int i = 0; i < 1000; ++i) fill(i, i < 400 ? 3 : 2, TT_LOWER);
    EXPECT_DOUBLE_EQ(tt.hashfull(), 400.0);
    for (int i = 0; i < 1000; ++i) fill(i, 3, TT_UPPER);
    EXPECT_DOUBLE_EQ(tt.hashfull(), 1000.0);
    tt.clear();
    EXPECT_DOUBLE_EQ(tt.hashfull(), 0.0);
}

}  // namespace
