/*
 * Turns files of packed positions into a filtered, shuffled stream for training. data_set_t lays
 * one run of record numbers over several files, filter_records thins what is read, and
 * training_stream_t does both on a loader thread that works one buffer ahead. The loader offers a
 * full buffer as ready_; next swaps it for the spent current_, whose memory serves a later fill.
 * ready_, the flags and the counts pass between the threads under mutex_, and changed_ wakes
 * whichever side is waiting.
 */
#include "nnue/data_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

namespace nnue {

namespace {

// 2 MB of records: large enough to read fast, small enough that a buffer
// draws on hundreds of places in the data.
constexpr int64_t BLOCK_RECORDS = int64_t{1} << 16;

}  // namespace

void filter_counts_t::add(const filter_counts_t &o) {
    read += o.read;
    kept += o.kept;
    in_check += o.in_check;
    noisy += o.noisy;
    beyond_score += o.beyond_score;
    invalid += o.invalid;
}

// Works in place: kept never passes i, so a write lands on a record already read, and the order is
// preserved. A dropped record is counted under the first test it fails, so by default one both in
// check and noisy counts as in_check alone. The counts are added to, not reset.
size_t filter_records(packed_position_t *records, size_t n, const data_filter_t &filter, filter_counts_t *counts) {
    size_t kept = 0;
    unpacked_position_t u;
    for (size_t i = 0; i < n; ++i) {
        const packed_position_t &p = records[i];
        if (!unpack_position(p, &u)) {
            ++counts->invalid;
        } else if (!filter.keep_in_check && (u.flags & PACKED_IN_CHECK)) {
            ++counts->in_check;
        } else if (!filter.keep_noisy && (u.flags & PACKED_NOISY_BEST)) {
            ++counts->noisy;
        } else if (std::abs(u.score) > filter.max_score) {
            ++counts->beyond_score;
        } else {
            records[kept++] = p;
        }
    }
    counts->read += n;
    counts->kept += kept;
    return kept;
}

data_set_t::~data_set_t() {
    for (const file_t &f : files_) close(f.fd);
}

bool data_set_t::open(const std::vector<std::string> &paths, std::string *error) {
    for (const std::string &path : paths) {
        const int64_t count = packed_file_records(path);
        const int fd = count < 0 ? -1 : ::open(path.c_str(), O_RDONLY);
        if (fd < 0) {
            *error = "cannot read " + path;
            return false;
        }
        files_.push_back({path, fd, total_, count});
        total_ += count;
    }
    return true;
}

// With files of 100 and 50 records, read(90, 30) takes records 90 to 99 from the first file; then
// begin is 100 and count 20, and the rest come from the start of the second. pread leaves the file
// position alone, so readers on different threads do not disturb each other.
bool data_set_t::read(int64_t begin, int64_t count, packed_position_t *out) const {
    for (const file_t &f : files_) {
        if (count == 0) break;
        if (begin >= f.first + f.count) continue;
        const int64_t take = std::min(count, f.first + f.count - begin);
        auto *bytes = reinterpret_cast<char *>(out);
        size_t wanted = static_cast<size_t>(take) * sizeof(packed_position_t);
        off_t offset = static_cast<off_t>((begin - f.first) * static_cast<int64_t>(sizeof(packed_position_t)));
        while (wanted > 0) {
            // May deliver less than asked, hence the loop; 0 means the file ends before its record
            // count says.
            const ssize_t got = pread(f.fd, bytes, wanted, offset);
            if (got <= 0) return false;
            bytes += got;
            wanted -= static_cast<size_t>(got);
            offset += got;
        }
        out += take;
        begin += take;
        count -= take;
    }
    return count == 0;
}

bool load_filtered(const data_set_t &data, int64_t begin, int64_t end, const data_filter_t &filter,
                   std::vector<packed_position_t> *out, filter_counts_t *counts) {
    out->resize(static_cast<size_t>(end - begin));
    if (!data.read(begin, end - begin, out->data())) return false;
    out->resize(filter_records(out->data(), out->size(), filter, counts));
    return true;
}

training_stream_t::training_stream_t(const data_set_t &data, int64_t end, size_t buffer_records, uint64_t seed,
                                     const data_filter_t &filter)
    : data_(data), end_(end), filter_(filter), seed_(seed) {
    fits_ = end <= static_cast<int64_t>(buffer_records);
    // 1000000 records give 15 blocks of 65536; a size below one block still gives one.
    blocks_per_buffer_ = std::max<size_t>(1, buffer_records / BLOCK_RECORDS);
    // Started last, since the loader reads fits_ and blocks_per_buffer_. It also uses data_ by
    // reference, so the data set must outlive the stream.
    loader_ = std::thread([this] { load_loop(); });
}

training_stream_t::~training_stream_t() {
    {
        // Set under the lock so that the loader cannot miss it between its test and its sleep. A
        // fill under way is finished first, as stopping_ is looked at only between fills.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    loader_.join();
}

bool training_stream_t::fill(std::vector<packed_position_t> *buffer) {
    if (fits_) {
        // The data are read and filtered once; each pass is a new order of them.
        if (pass_ == 0) {
            filter_counts_t counts;
            if (!load_filtered(data_, 0, end_, filter_, &whole_, &counts)) return false;
            std::lock_guard lock(mutex_);
            counts_.add(counts);
        }
        *buffer = whole_;
        // Each pass shuffles a fresh copy of whole_, so its order depends on seed_ and the pass
        // number, not on earlier shuffles.
        std::shuffle(buffer->begin(), buffer->end(), std::mt19937_64(seed_ * 7919 + pass_++));
        return true;
    }
    buffer->clear();
    filter_counts_t counts;
    for (size_t b = 0; b < blocks_per_buffer_; ++b) {
        if (next_block_ == pass_blocks_.size()) {
            if (b > 0) break;  // a buffer holds one pass at most, so each pass sees every block once
            pass_blocks_.clear();
            for (int64_t first = 0; first < end_; first += BLOCK_RECORDS) pass_blocks_.push_back(first);
            std::shuffle(pass_blocks_.begin(), pass_blocks_.end(), std::mt19937_64(seed_ * 1000003 + pass_));
            next_block_ = 0;
            ++pass_;
        }
        const int64_t first = pass_blocks_[next_block_++];
        // With end_ at 200000 the blocks start at 0, 65536, 131072 and 196608, and the last holds
        // 3392 records.
        const int64_t count = std::min(BLOCK_RECORDS, end_ - first);
        const size_t at = buffer->size();
        buffer->resize(at + static_cast<size_t>(count));
        if (!data_.read(first, count, buffer->data() + at)) return false;
        buffer->resize(at + filter_records(buffer->data() + at, static_cast<size_t>(count), filter_, &counts));
    }
    std::shuffle(buffer->begin(), buffer->end(), std::mt19937_64(seed_ * 7919 + pass_ * 104729 + next_block_));
    std::lock_guard lock(mutex_);
    counts_.add(counts);
    return true;
}

void training_stream_t::load_loop() {
    std::vector<packed_position_t> buffer;
    size_t empty_in_a_row = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !ready_full_; });
            if (stopping_) return;
            buffer.swap(ready_);  // the consumer's spent buffer, refilled in its memory
        }
        const bool ok = end_ > 0 && fill(&buffer);
        // Empty buffers for a whole pass mean the filter keeps nothing.
        if (ok && buffer.empty() && !fits_ && ++empty_in_a_row <= pass_blocks_.size()) continue;
        const bool failed = !ok || buffer.empty();
        {
            std::lock_guard lock(mutex_);
            if (failed) {
                failed_ = true;
            } else {
                ready_.swap(buffer);
                ready_full_ = true;
            }
        }
        changed_.notify_all();
        if (failed) return;
        empty_in_a_row = 0;
    }
}

bool training_stream_t::next(packed_position_t *out, size_t count) {
    while (count > 0) {
        if (position_ == current_.size()) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return failed_ || ready_full_; });
            // The loader starts a fill only once ready_full_ is false, so a failure shows up after
            // the last good buffer has been used, not instead of it.
            if (!ready_full_) return false;
            current_.swap(ready_);
            ready_full_ = false;
            position_ = 0;
            lock.unlock();
            changed_.notify_all();
        }
        // A request may span buffers: 100 wanted with 30 left takes 30 here and 70 from the next.
        // After a failure out may be partly filled.
        const size_t take = std::min(count, current_.size() - position_);
        std::memcpy(out, current_.data() + position_, take * sizeof(packed_position_t));
        out += take;
        count -= take;
        position_ += take;
    }
    return true;
}

filter_counts_t training_stream_t::counts() const {
    // Includes the buffer loaded ahead, so the numbers can exceed what next has handed out.
    std::lock_guard lock(mutex_);
    return counts_;
}

}  // namespace nnue
