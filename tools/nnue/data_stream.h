#pragma once
// The trainer's positions: one or more files of packed records
// (data/packed_position.h) read as one data set, filtered as they are read,
// and streamed in shuffled buffers made of blocks from all over the data, so
// that a data set larger than memory trains as well as one that fits.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/packed_position.h"

namespace nnue {

// The positions the net does not learn from: the side to move in check, the
// best move a capture or promotion (the score is not the position's own),
// and scores beyond a bound (mates, tablebase wins).
struct data_filter_t {
    int max_score = 10000;
    bool keep_in_check = false;
    bool keep_noisy = false;
};

struct filter_counts_t {
    uint64_t read = 0, kept = 0, in_check = 0, noisy = 0, beyond_score = 0, invalid = 0;
    void add(const filter_counts_t &o);
};

// Compacts records[0, n) to the ones the filter keeps; returns their number.
size_t filter_records(packed_position_t *records, size_t n, const data_filter_t &filter, filter_counts_t *counts);

// The files back to back, records numbered from 0 across them.
class data_set_t {
public:
    data_set_t() = default;
    data_set_t(const data_set_t &) = delete;
    data_set_t &operator=(const data_set_t &) = delete;
    ~data_set_t();

    bool open(const std::vector<std::string> &paths, std::string *error);
    int64_t records() const { return total_; }
    // Records [begin, begin + count) into out; false on a read error.
    bool read(int64_t begin, int64_t count, packed_position_t *out) const;

private:
    struct file_t {
        std::string path;
        int fd;
        int64_t first, count;
    };
    std::vector<file_t> files_;
    int64_t total_ = 0;
};

// Records [begin, end) of a data set, filtered, in their order (the
// validation positions); false on a read error.
bool load_filtered(const data_set_t &data, int64_t begin, int64_t end, const data_filter_t &filter,
                   std::vector<packed_position_t> *out, filter_counts_t *counts);

// An endless stream of the records [0, end) of a data set, pass after pass.
// A pass visits the blocks of the data in a shuffled order; a buffer of
// buffer_records gathers the next blocks, filters and shuffles them, and the
// next buffer is read by a thread of its own while this one is used. When
// the data fit in one buffer, every pass is one buffer of all of them.
class training_stream_t {
public:
    training_stream_t(const data_set_t &data, int64_t end, size_t buffer_records, uint64_t seed,
                      const data_filter_t &filter);
    ~training_stream_t();

    // The next count positions into out; false when the data cannot be read
    // or the filter keeps none of them.
    bool next(packed_position_t *out, size_t count);
    // What the filter did over the records read so far (once each when the
    // data fit in a buffer).
    filter_counts_t counts() const;

private:
    void load_loop();
    bool fill(std::vector<packed_position_t> *buffer);

    const data_set_t &data_;
    const int64_t end_;
    const data_filter_t filter_;
    uint64_t seed_;
    bool fits_;
    size_t blocks_per_buffer_;
    std::vector<packed_position_t> whole_;  // when the data fit: all of them, filtered
    std::vector<int64_t> pass_blocks_;  // first record of each block, in this pass's order
    size_t next_block_ = 0;
    uint64_t pass_ = 0;

    std::vector<packed_position_t> current_;
    size_t position_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<packed_position_t> ready_;
    bool ready_full_ = false, stopping_ = false, failed_ = false;
    filter_counts_t counts_;
    std::thread loader_;
};

}  // namespace nnue
