// The transposition table: sizes, bucket placement over the whole table,
// the rules for overwriting and replacing entries, mate scores across plies,
// and the hashfull figure.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "frontend/options.h"
#include "position/board.h"
#include "search/search.h"
#include "search/searchinfo.h"
#include "search/tt.h"

namespace {

constexpr uint64_t MB = 1048576;

class TT : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(board_from_fen(START_FEN));
        ASSERT_EQ(tt_init(8), 1);
        si->tt_stores = 0;
    }
    void TearDown() override { tt_init(8); }

    // Stores a result as if the position had the given key.
    static void save(uint64_t key, int depth, int score, int bound, uint32_t move) {
        board->hash_key = key;
        tt_save(depth, score, bound, move);
    }
    static tt_entry_t *bucket_of(uint64_t key) { return tt_bucket(key); }
};

// Keys that share one bucket in every table: only their low 32 bits differ.
constexpr uint64_t key_in_bucket(int n) { return 0x0123456789ABCDE0ULL + uint64_t(n + 1) * 0x1010101ULL; }

TEST_F(TT, InitSizes) {
    struct Case {
        int size_mb;
        uint64_t bytes;
    };
    const Case cases[] = {
        {0, 8 * MB}, {7, 8 * MB}, {8, 8 * MB}, {100, 104857600}, {1000, 1000 * MB}, {1024, 1024 * MB}, {2000, 1024 * MB},
    };
    for (const Case &c : cases) {
        age = 9;
        save(key_in_bucket(0), 12, 34, TT_EXACT, 0x1234);
        EXPECT_EQ(tt_init(c.size_mb), 1) << c.size_mb;
        ASSERT_NE(tt, nullptr) << c.size_mb;
        EXPECT_EQ(opt->tt_bytes, c.bytes) << c.size_mb;
        EXPECT_EQ(opt->tt_buckets, c.bytes / 64) << c.size_mb;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(tt) % 64, 0u) << c.size_mb;
        EXPECT_EQ(age, 1) << c.size_mb;
        // A new table is empty, whatever the old one held.
        EXPECT_EQ(tt_probe(), nullptr) << c.size_mb;
        const tt_entry_t &last = tt[c.bytes / 16 - 1];
        EXPECT_EQ(last.key | last.move | last.depth | last.flags, 0u) << c.size_mb;
    }
}

TEST_F(TT, NewTableIsAllZero) {
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(tt);
    uint64_t nonzero = 0;
    for (uint64_t i = 0; i < opt->tt_bytes; ++i) nonzero += bytes[i] != 0;
    EXPECT_EQ(nonzero, 0u);
}

TEST_F(TT, EveryBucketIsReachable) {
    // Sizes that are not a power of two once left most buckets unused
    // (with 100 MB only 16 MB were reachable, with 1000 MB only 256 MB).
    for (int size_mb : {100, 1000, 8}) {
        ASSERT_EQ(tt_init(size_mb), 1) << size_mb;
        const uint64_t buckets = opt->tt_buckets;
        ASSERT_EQ(buckets * 64, opt->tt_bytes);
        // The bucket index rises with the high half of the key in steps of
        // at most one, from the first bucket to the last: the smallest high
        // half that reaches bucket i lands in i, and the one below it in i - 1.
        EXPECT_EQ(bucket_of(0), tt) << size_mb;
        EXPECT_EQ(bucket_of(~0ULL), tt + (buckets - 1) * 4) << size_mb;
        uint64_t wrong = 0;
        for (uint64_t i = 1; i < buckets; ++i) {
            const uint64_t high = ((i << 32) + buckets - 1) / buckets;
            wrong += bucket_of(high << 32) != tt + i * 4;
            wrong += bucket_of((high - 1) << 32 | 0xFFFFFFFFULL) != tt + (i - 1) * 4;
        }
        EXPECT_EQ(wrong, 0u) << size_mb;
    }
    // A position at the end of the table is stored and found there.
    const uint64_t key = ~0ULL - 5;
    save(key, 8, 1, TT_LOWER, 0x11);
    tt_entry_t *last = tt + (opt->tt_buckets - 1) * 4;
    EXPECT_EQ(last[0].key, key);
    board->hash_key = key;
    EXPECT_EQ(tt_probe(), &last[0]);
    EXPECT_EQ(tt_move(), 0x11u);
}

TEST_F(TT, KeysOfOneBucket) {
    // Keys that differ only in their low half share a bucket; the probe
    // tells them apart by the whole key.
    const uint64_t a = key_in_bucket(0), b = key_in_bucket(1);
    tt_entry_t *bucket = bucket_of(a);
    ASSERT_EQ(bucket_of(b), bucket);
    save(a, 8, 1, TT_LOWER, 0x11);
    save(b, 8, 2, TT_LOWER, 0x22);
    EXPECT_EQ(bucket[0].key, a);
    EXPECT_EQ(bucket[1].key, b);
    board->hash_key = a;
    EXPECT_EQ(tt_probe(), &bucket[0]);
    board->hash_key = b;
    EXPECT_EQ(tt_probe(), &bucket[1]);
    EXPECT_EQ(tt_move(), 0x22u);
    board->hash_key = a ^ (1ULL << 63);  // another bucket
    EXPECT_NE(bucket_of(board->hash_key), bucket);
    EXPECT_EQ(tt_probe(), nullptr);
    EXPECT_EQ(tt_move(), 0u);
}

TEST_F(TT, StoreWritesTheEntry) {
    age = 15;
    save(key_in_bucket(0), 37, -9990, TT_EXACT, 0xA1B2C3D4);
    board->hash_key = key_in_bucket(0);
    const tt_entry_t *e = tt_probe();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->depth, 37);
    EXPECT_EQ(e->flags, 0xF2);
    EXPECT_EQ(e->score, -9990);
    EXPECT_EQ(e->move, 0xA1B2C3D4u);
    EXPECT_EQ(si->tt_stores, 1u);
}

TEST_F(TT, SameKeyIsOverwrittenEvenWhenDeeper) {
    const uint64_t key = key_in_bucket(1);
    save(key_in_bucket(0), 4, 0, TT_UPPER, 1);
    save(key, 40, 10, TT_LOWER, 0x1111);
    age = 2;
    save(key, 8, -5, TT_UPPER, 0x2222);
    tt_entry_t *bucket = bucket_of(key);
    EXPECT_EQ(bucket[1].key, key);
    EXPECT_EQ(bucket[1].depth, 8);
    EXPECT_EQ(bucket[1].score, -5);
    EXPECT_EQ(bucket[1].flags, 2 * 16 + TT_UPPER);
    EXPECT_EQ(bucket[1].move, 0x2222u);
    EXPECT_EQ(bucket[2].key, 0u);  // no second entry for the same position
    EXPECT_EQ(si->tt_stores, 3u);
}

TEST_F(TT, StoreWithoutMoveKeepsTheOldMove) {
    const uint64_t key = key_in_bucket(0);
    save(key, 12, 50, TT_LOWER, 0xBEEF);
    save(key, 16, 60, TT_EXACT, 0);
    board->hash_key = key;
    const tt_entry_t *e = tt_probe();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->move, 0xBEEFu);
    EXPECT_EQ(e->depth, 16);
    EXPECT_EQ(e->score, 60);
    EXPECT_EQ(e->flags & 15, TT_EXACT);
}

TEST_F(TT, ShallowestOfTheCurrentSearchIsReplaced) {
    tt_entry_t *bucket = bucket_of(key_in_bucket(0));
    const int depths[4] = {20, 8, 12, 8};
    for (int i = 0; i < 4; ++i) save(key_in_bucket(i), depths[i], i, TT_EXACT, 0x100 + i);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(bucket[i].key, key_in_bucket(i));

    // The first of the two shallowest goes; a store without a move leaves
    // the replaced entry's move word behind.
    save(key_in_bucket(4), 24, 99, TT_LOWER, 0);
    EXPECT_EQ(bucket[1].key, key_in_bucket(4));
    EXPECT_EQ(bucket[1].depth, 24);
    EXPECT_EQ(bucket[1].move, 0x101u);
    // Now entry 3 is the shallowest.
    save(key_in_bucket(5), 4, 0, TT_UPPER, 0x555);
    EXPECT_EQ(bucket[3].key, key_in_bucket(5));
    EXPECT_EQ(bucket[3].move, 0x555u);
    EXPECT_EQ(bucket[0].key, key_in_bucket(0));
    EXPECT_EQ(bucket[2].key, key_in_bucket(2));
}

TEST_F(TT, EarlierSearchIsReplacedFirst) {
    tt_entry_t *bucket = bucket_of(key_in_bucket(0));
    const int depths[4] = {30, 60, 40, 40};
    for (int i = 0; i < 4; ++i) save(key_in_bucket(i), depths[i], 0, TT_EXACT, 0);
    age = 2;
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
        EXPECT_EQ(bucket[s.replaced].key, key_in_bucket(s.key)) << "key " << s.key;
        EXPECT_EQ(bucket[s.replaced].flags >> 4, 2) << "key " << s.key;
    }
}

TEST_F(TT, EmptyEntriesFillInOrder) {
    tt_entry_t *bucket = bucket_of(key_in_bucket(0));
    for (int i = 0; i < 4; ++i) {
        save(key_in_bucket(i), 0, 0, TT_UPPER, 0);
        EXPECT_EQ(bucket[i].key, key_in_bucket(i)) << i;
    }
}

TEST_F(TT, ProbeIgnoresAgeAndDepth) {
    save(key_in_bucket(2), 0, 7, TT_UPPER, 0x77);
    age = 5;
    board->hash_key = key_in_bucket(2);
    const tt_entry_t *e = tt_probe();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->score, 7);
    EXPECT_EQ(tt_move(), 0x77u);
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
        board->ply = c.stored_at;
        save(key_in_bucket(0), 12, c.score, TT_EXACT, 0);
        board->ply = c.read_at;
        const tt_entry_t *e = tt_probe();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(tt_score(*e), c.expected) << c.score << " stored at ply " << c.stored_at;
    }
    board->ply = 0;
}

TEST_F(TT, HashfullSamplesTheCurrentSearch) {
    // Stores of any number, even of one position over and over, are not
    // the figure: the first 1000 entries holding this search's results are.
    for (int i = 0; i < 5000; ++i) save(key_in_bucket(0), 4, 0, TT_EXACT, 0);
    EXPECT_EQ(si->tt_stores, 5000u);
    EXPECT_LE(tt_hashfull(), 1.0);
    age = 3;
    for (int i = 0; i < 1000; ++i) {
        tt[i].key = 1000 + i;
        tt[i].flags = static_cast<uint8_t>((i < 400 ? 3 : 2) * 16 + TT_LOWER);
    }
    EXPECT_DOUBLE_EQ(tt_hashfull(), 400.0);
    for (int i = 0; i < 1000; ++i) tt[i].flags = 3 * 16 + TT_UPPER;
    EXPECT_DOUBLE_EQ(tt_hashfull(), 1000.0);
    tt_clear();
    EXPECT_DOUBLE_EQ(tt_hashfull(), 0.0);
}

}  // namespace
