#pragma once
// The output buckets of a net: its output layer may have several sets of
// weights and bias, and the number of pieces on the board picks the one that
// scores a position. The trainer and the engine both take the bucket from
// here, so that a net is played with the heads it was trained with.

// Four piece counts a bucket: 2..5 pieces bucket 0, .., 30..32 bucket 7.
constexpr int NET_MAX_OUTPUT_BUCKETS = 8;

// The bucket of a position with pieces on the board (kings included) in a
// net of buckets output buckets; counts beyond the last bucket's take it.
constexpr int net_output_bucket(int pieces, int buckets) {
    const int bucket = pieces < 2 ? 0 : (pieces - 2) / 4;
    return bucket < buckets ? bucket : buckets - 1;
}
static_assert(net_output_bucket(2, 8) == 0 && net_output_bucket(5, 8) == 0 && net_output_bucket(6, 8) == 1);
static_assert(net_output_bucket(32, 8) == 7 && net_output_bucket(40, 8) == 7, "32 pieces: the last bucket");
static_assert(net_output_bucket(32, 1) == 0 && net_output_bucket(13, 3) == 2, "clamped to the net's buckets");
