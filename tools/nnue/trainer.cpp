// quoll_train: trains the network, (768 -> 256) x 2 -> 1 with SCReLU, on
// packed positions (data/packed_position.h) and writes the net file the
// engine reads (net_file.h). See "Training a net" in tools/nets.md.
//
//   quoll_train --data FILE [--data FILE ...] [--out DIR] [--epochs 20]
//               [--superbatch N] [--batch 16384] [--threads N]
//               [--lr 0.001] [--lr-schedule cosine|step] [--lr-end 0.00001]
//               [--lr-step 8] [--lr-gamma 0.1] [--weight-decay 0]
//               [--wdl 0.25] [--scale 400] [--mirror] [--max-score 10000]
//               [--keep-check] [--keep-noisy] [--val-fraction 0.01 | --val FILE ...]
//               [--buffer-mb 2048] [--seed 1] [--output-buckets 1]
//               [--resume DIR/checkpoint.bin]
//   quoll_train --eval NET [FEN ...]   the net's score of each FEN (else of
//                                      each line of the standard input)
//
// Every epoch ("superbatch" of positions) prints the training and validation
// loss and writes DIR/epoch-N.nnue and DIR/checkpoint.bin (the float weights
// and Adam's state); the last epoch's net is also DIR/final.nnue.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "args.h"
#include "nnue/data_stream.h"
#include "nnue/model.h"
#include "nnue/net_file.h"
#include "nnue/worker_pool.h"

namespace {

using namespace nnue;
using clock_type = std::chrono::steady_clock;

// The command line's settings with their defaults; parse fills and checks them, and main does not
// change them afterwards.
struct settings_t {
    std::vector<std::string> data, validation;
    std::string out = "nnue-run";
    std::string resume;
    int epochs = 20;
    int64_t superbatch = 0;  // positions an epoch; 0: as many as the training records
    int64_t batch = 16384;
    // 0 asks for one thread for each hardware thread; parse replaces it, so main sees the real
    // number.
    int threads = 0;
    // lr_end matters only to the cosine schedule, lr_gamma and lr_step only to the step schedule.
    float lr = 0.001f, lr_end = 0.00001f, lr_gamma = 0.1f;
    int lr_step = 8;
    bool cosine = true;
    float val_fraction = 0.01f;
    // A 32-bit build has too little address space for the larger default.
    int64_t buffer_mb = sizeof(void *) == 4 ? 256 : 2048;
    uint64_t seed = 1;
    int output_buckets = 1;
    // The least time between progress lines inside an epoch; 0 or less prints one after each batch
    // but the last.
    double progress_seconds = 10;
    target_settings_t target;
    adam_settings_t adam;
    data_filter_t filter;
};

// Help that was asked for goes to the standard output, a usage error to the standard error with a
// nonzero status.
[[noreturn]] void usage(int status) {
    std::fprintf(status == 0 ? stdout : stderr,
                 "usage: quoll_train --data FILE [--data FILE ...] [--out DIR] [--epochs N] [--superbatch N]\n"
                 "         [--batch N] [--threads N] [--lr X] [--lr-schedule cosine|step] [--lr-end X]\n"
                 "         [--lr-step N] [--lr-gamma X] [--weight-decay X] [--wdl X] [--scale X] [--mirror]\n"
                 "         [--max-score N] [--keep-check] [--keep-noisy] [--val-fraction X | --val FILE ...]\n"
                 "         [--buffer-mb N] [--seed N] [--output-buckets N] [--progress SECONDS]\n"
                 "         [--resume CHECKPOINT]\n"
                 "       quoll_train --eval NET [FEN ...]\n");
    std::exit(status);
}

[[noreturn]] void fail(const std::string &message) {
    std::fprintf(stderr, "quoll_train: %s\n", message.c_str());
    std::exit(1);
}

// Each share ends where the next begins, so nothing is lost or counted twice: 10 items in 4 parts
// begin at 0, 2, 5 and 7. With fewer items than parts some shares are empty.
size_t share_begin(size_t total, int part, int parts) { return total * part / parts; }

// epoch_progress counts epochs with their fraction. Cosine moves with every batch: halfway
// through, the defaults give 0.000505. The step schedule holds its rate for lr_step epochs:
// progress 8.5 with the defaults gives 0.001 * 0.1.
float learning_rate(const settings_t &s, double epoch_progress) {
    if (s.cosine) {
        const double t = std::min(1.0, epoch_progress / s.epochs);
        return static_cast<float>(s.lr_end + 0.5 * (s.lr - s.lr_end) * (1.0 + std::cos(M_PI * t)));
    }
    return static_cast<float>(s.lr * std::pow(s.lr_gamma, std::floor(epoch_progress / s.lr_step)));
}

// The mean squared error over the positions. Each thread adds up in a local variable and stores it
// once in its own slot, so no lock is needed. It uses the pool, so it must not be called while a
// training step is running.
double validation_loss(worker_pool_t &pool, const model_t &model, const std::vector<packed_position_t> &positions,
                       const target_settings_t &target) {
    // Without positions there is no mean; NAN shows that in the printed line, where 0 would look
    // like a perfect net.
    if (positions.empty()) return NAN;
    std::vector<double> sums(static_cast<size_t>(pool.size()), 0.0);
    pool.run([&](int t) {
        const size_t begin = share_begin(positions.size(), t, pool.size());
        const size_t end = share_begin(positions.size(), t + 1, pool.size());
        double sum = 0;
        for (size_t i = begin; i < end; ++i) sum += position_loss(model, positions[i], target);
        sums[static_cast<size_t>(t)] = sum;
    });
    double sum = 0;
    for (double x : sums) sum += x;
    return sum / static_cast<double>(positions.size());
}

void print_counts(const char *what, const filter_counts_t &c) {
    std::printf("%s: %llu records, %llu kept; skipped %llu in check, %llu noisy best move, %llu beyond the score "
                "bound, %llu invalid\n",
                what, static_cast<unsigned long long>(c.read), static_cast<unsigned long long>(c.kept),
                static_cast<unsigned long long>(c.in_check), static_cast<unsigned long long>(c.noisy),
                static_cast<unsigned long long>(c.beyond_score), static_cast<unsigned long long>(c.invalid));
}

// Returns the exit status: 0 when every FEN could be evaluated, 1 when one was bad. A bad FEN is
// reported and the rest still run; a net that cannot be read ends the program.
int evaluate_fens(const std::string &net_path, const std::vector<std::string> &fens) {
    quantised_net_t net;
    std::string error;
    if (!read_net_file(net_path, &net, &error)) fail(error);
    auto evaluate = [&](const std::string &fen) {
        packed_position_t p;
        unpacked_position_t u;
        // The FEN goes through the packed form and back, so the net sees a position in the same
        // form as the training records.
        if (!pack_fen(fen, 0, 0.5f, 0, &p) || !unpack_position(p, &u)) {
            std::printf("bad FEN: %s\n", fen.c_str());
            return false;
        }
        std::printf("%6d %9.2f  %s\n", evaluate_quantised(net, u), evaluate_dequantised(net, u), fen.c_str());
        const int32_t peak = accumulator_peak(net, u);
        // The scores above come from int32 sums and still look normal here, so an accumulator that
        // int16 cannot hold has to be reported on its own.
        if (peak > 32767) std::printf("       an accumulator reaches %d, beyond the engine's int16\n", peak);
        return true;
    };
    std::printf("%6s %9s  %s\n", "cp", "float cp", "FEN (scores for the side to move)");
    bool ok = true;
    if (!fens.empty()) {
        // The call stands before ok, so that an earlier bad FEN does not short-circuit the
        // remaining ones.
        for (const std::string &fen : fens) ok = evaluate(fen) && ok;
    } else {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty()) ok = evaluate(line) && ok;
        }
    }
    return ok ? 0 : 1;
}

settings_t parse(int argc, char **argv) {
    settings_t s;
    constexpr float ANY = std::numeric_limits<float>::max();
    bool help = false;
    args_t args("quoll_train");
    args.flag("-h", &help);
    args.flag("--help", &help);
    args.texts("--data", &s.data);
    args.texts("--val", &s.validation);
    args.text("--out", &s.out);
    args.text("--resume", &s.resume);
    args.number("--epochs", &s.epochs, 1, INT_MAX);
    args.number("--superbatch", &s.superbatch, int64_t{0}, INT64_MAX);
    args.number("--batch", &s.batch, int64_t{1}, INT64_MAX);
    args.number("--threads", &s.threads, 0, INT_MAX);
    args.number("--lr", &s.lr, -ANY, ANY);
    args.number("--lr-end", &s.lr_end, -ANY, ANY);
    args.number("--lr-step", &s.lr_step, 1, INT_MAX);
    args.number("--lr-gamma", &s.lr_gamma, -ANY, ANY);
    // The assignment alone would take any misspelt word for step; the returned value tells whether
    // it was one of the two.
    args.custom("--lr-schedule", "cosine or step", [&s](const std::string &v) {
        s.cosine = v == "cosine";
        return v == "cosine" || v == "step";
    });
    args.number("--weight-decay", &s.adam.weight_decay, -ANY, ANY);
    args.flag("--mirror", &s.target.mirror);
    args.number("--wdl", &s.target.wdl, -ANY, ANY);
    args.number("--scale", &s.target.scale, -ANY, ANY);
    args.number("--max-score", &s.filter.max_score, INT_MIN, INT_MAX);
    args.flag("--keep-check", &s.filter.keep_in_check);
    args.flag("--keep-noisy", &s.filter.keep_noisy);
    args.number("--val-fraction", &s.val_fraction, -ANY, ANY);
    args.number("--buffer-mb", &s.buffer_mb, int64_t{1}, INT64_MAX);
    args.number("--seed", &s.seed, uint64_t{0}, UINT64_MAX);
    args.number("--output-buckets", &s.output_buckets, 1, NET_MAX_OUTPUT_BUCKETS);
    args.number("--progress", &s.progress_seconds, std::numeric_limits<double>::lowest(),
                std::numeric_limits<double>::max());
    if (!args.parse(argc, argv)) {
        std::fprintf(stderr, "%s\n", args.error().c_str());
        std::exit(1);
    }
    // Help is answered before the test for data files, so that --help works alone.
    if (help) usage(0);
    if (s.data.empty()) usage(2);
    // The tests are written as negated conditions because a NaN fails every comparison: !(x > 0)
    // catches it, x <= 0 would not.
    if (!(s.target.wdl >= 0 && s.target.wdl <= 1) || !(s.target.scale > 0) || !(s.val_fraction >= 0) ||
        !(s.val_fraction < 1) || !(s.lr > 0))
        fail("--wdl is within [0, 1], --scale and --lr above 0, --val-fraction within [0, 1)");
    // hardware_concurrency may return 0 when the number is unknown, and one thread is then used.
    if (s.threads == 0) s.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    // Handled before parse, because what follows the net is plain FENs and not options. With none
    // given the list is empty and evaluate_fens reads the standard input.
    if (argc >= 3 && !std::strcmp(argv[1], "--eval")) return evaluate_fens(argv[2], {argv + 3, argv + argc});
    const settings_t s = parse(argc, argv);

    std::string error;
    data_set_t data, validation_data;
    if (!data.open(s.data, &error)) fail(error);
    if (!s.validation.empty() && !validation_data.open(s.validation, &error)) fail(error);
    // The validation split is the data's last records: later games than the
    // training ones, so that no game is on both sides.
    const int64_t held_out =
        s.validation.empty() ? static_cast<int64_t>(std::ceil(static_cast<double>(data.records()) * s.val_fraction)) : 0;
    // Training takes the records before this index and a held-out split those from it on. The
    // split is rounded up, so a single record with any fraction above 0 leaves nothing to train on
    // and stops below.
    const int64_t training_records = data.records() - held_out;
    if (training_records <= 0) fail("no training records");

    std::vector<packed_position_t> validation;
    filter_counts_t validation_counts;
    const bool validation_read =
        s.validation.empty()
            ? load_filtered(data, training_records, data.records(), s.filter, &validation, &validation_counts)
            : load_filtered(validation_data, 0, validation_data.records(), s.filter, &validation, &validation_counts);
    if (!validation_read) fail("cannot read the validation records");

    const layout_t layout{s.output_buckets};
    model_t model(layout);
    model.initialise(s.seed);
    // Loading comes after initialise and replaces all it set. The checkpoint must have been made
    // with the same number of output buckets.
    if (!s.resume.empty() && !load_checkpoint(s.resume, &model, &error)) fail(error);
    std::error_code dir_error;
    // Done before training, so that an unusable path stops the run now and not after a whole
    // epoch.
    std::filesystem::create_directories(s.out, dir_error);
    if (dir_error) fail("cannot make " + s.out);

    const int64_t superbatch = s.superbatch > 0 ? s.superbatch : training_records;
    // Only whole batches count: 100000 positions in batches of 16384 make 6 batches, or 98304
    // positions. An epoch smaller than one batch still trains on one.
    const int64_t batches = std::max<int64_t>(1, superbatch / s.batch);
    const size_t buffer_records = static_cast<size_t>(s.buffer_mb) * (1 << 20) / sizeof(packed_position_t);
    std::printf("training on %lld records of %zu file(s), validation %zu positions; %lld batches of %lld an epoch, "
                "%d threads%s\n",
                static_cast<long long>(training_records), s.data.size(), validation.size(),
                static_cast<long long>(batches), static_cast<long long>(s.batch), s.threads,
                layout.buckets > 1 ? (", " + std::to_string(layout.buckets) + " output buckets").c_str() : "");
    print_counts("validation", validation_counts);
    if (model.epochs_done > 0) std::printf("resumed after epoch %u (%llu steps)\n", model.epochs_done,
                                           static_cast<unsigned long long>(model.step));
    std::fflush(stdout);

    // Each run of a seed resumes on data it has not seen in that order.
    training_stream_t stream(data, training_records, buffer_records, s.seed + 7777 * model.epochs_done, s.filter);
    worker_pool_t pool(s.threads);
    std::vector<gradient_t> gradients(static_cast<size_t>(s.threads), gradient_t(layout));
    // Two batches: the threads train on one while the next is read.
    std::vector<packed_position_t> batches_in_turn[2] = {std::vector<packed_position_t>(static_cast<size_t>(s.batch)),
                                                         std::vector<packed_position_t>(static_cast<size_t>(s.batch))};
    const std::vector<packed_position_t> *batch = &batches_in_turn[0];
    // Sized for all the pool's threads, since each of them passes it once in every step.
    spin_barrier_t gradients_done(s.threads);
    // Work is handed out in small pieces, so that a thread the system holds
    // back delays a step by one piece rather than by its whole share.
    constexpr size_t POSITIONS_A_PIECE = 256;
    // The 769 parameter rows make 49 pieces: 48 of 16 feature rows, and the last row, with the
    // biases and the output layer, by itself.
    constexpr int ROWS_A_PIECE = 16;
    std::atomic<size_t> next_position{0};
    std::atomic<int> next_row{0};
    float rate = 0;
    // One training step as each thread runs it, in two phases. First the model is only read and
    // each thread writes its own gradient; after the barrier the threads write the model, each on
    // the rows it has drawn, summing those rows over all the gradients.
    const std::function<void(int)> train_step = [&](int t) {
        gradient_t &gradient = gradients[static_cast<size_t>(t)];
        const size_t size = batch->size();
        // fetch_add gives each piece to one thread only. The counter runs past the end as the
        // threads find no more work, which is why it is reset before every step.
        for (size_t begin; (begin = next_position.fetch_add(POSITIONS_A_PIECE)) < size;) {
            const size_t end = std::min(size, begin + POSITIONS_A_PIECE);
            for (size_t i = begin; i < end; ++i)
                add_position_gradient(model, (*batch)[i], s.target, &gradient);
        }
        // Without this wait a thread could change rows that another still reads in its forward
        // pass, or sum gradients that are not finished.
        gradients_done.arrive_and_wait();
        for (int first; (first = next_row.fetch_add(ROWS_A_PIECE)) < PARAMETER_ROWS;)
            apply_gradients(&model, gradients, first, std::min(PARAMETER_ROWS, first + ROWS_A_PIECE), size, rate,
                            s.adam);
    };
    auto read_batch = [&](std::vector<packed_position_t> *into) {
        if (!stream.next(into->data(), into->size())) fail("the training data cannot be read, or the filter keeps none");
    };
    int turn = 0;
    // The loop below expects the batch of the current turn to be filled already, so the first one
    // is read ahead of it.
    read_batch(&batches_in_turn[turn]);

    // The loss before any step, as a baseline; a resumed run has trained weights and skips it.
    if (model.epochs_done == 0) std::printf("epoch 0 val %.6f\n", validation_loss(pool, model, validation, s.target));
    std::fflush(stdout);
    const auto run_start = clock_type::now();
    bool counts_printed = false;
    for (int epoch = static_cast<int>(model.epochs_done) + 1; epoch <= s.epochs; ++epoch) {
        const auto epoch_start = clock_type::now();
        auto last_report = epoch_start;
        double loss = 0;
        uint64_t positions = 0;
        for (int64_t b = 0; b < batches; ++b) {
            // Epochs count from 1 and progress from 0, so the middle of epoch 3 is 2.5.
            rate = learning_rate(s, epoch - 1 + static_cast<double>(b) / static_cast<double>(batches));
            // Raised before the threads start, because apply_gradients takes its bias correction
            // from this count and cannot work with 0.
            ++model.step;
            // The batch, the counters, the rate and the step are all set while the pool is idle;
            // the workers read them without a lock.
            batch = &batches_in_turn[turn];
            next_position = 0;
            next_row = 0;
            pool.start(train_step);
            turn ^= 1;
            // Fills the buffer the workers are not using. The last batch of an epoch reads the
            // first of the next, so a run ends with one batch read and not trained on.
            read_batch(&batches_in_turn[turn]);
            // From here the workers are done, and the gradients, the model and the finished buffer
            // may be touched again.
            pool.wait();
            // Takes over only the loss and the count; apply_gradients has already cleared the
            // gradient values. Each loss was measured before its batch's step, so the epoch's mean
            // spans weights that were still changing.
            for (gradient_t &g : gradients) {
                loss += g.loss;
                positions += g.positions;
                g.loss = 0;
                g.positions = 0;
            }
            const auto now = clock_type::now();
            if (std::chrono::duration<double>(now - last_report).count() >= s.progress_seconds && b + 1 < batches) {
                last_report = now;
                const double seconds = std::chrono::duration<double>(now - epoch_start).count();
                std::printf("  epoch %d batch %lld/%lld loss %.6f, %.0f positions/s\n", epoch,
                            static_cast<long long>(b + 1), static_cast<long long>(batches),
                            loss / static_cast<double>(positions), static_cast<double>(positions) / seconds);
                std::fflush(stdout);
            }
        }
        // Taken before validation, so the printed speed covers training alone.
        const double seconds = std::chrono::duration<double>(clock_type::now() - epoch_start).count();
        const double val = validation_loss(pool, model, validation, s.target);
        // Set before the checkpoint is saved, so that a resumed run starts with the following
        // epoch.
        model.epochs_done = static_cast<uint32_t>(epoch);
        const std::string net_path = s.out + "/epoch-" + std::to_string(epoch) + ".nnue";
        // Rounding goes into a separate net; training goes on from the unrounded floats.
        const quantised_net_t net = quantise(model.parameters.data(), layout);
        if (!write_net_file(net_path, net)) fail("cannot write " + net_path);
        if (!save_checkpoint(s.out + "/checkpoint.bin", model)) fail("cannot write " + s.out + "/checkpoint.bin");
        std::printf("epoch %d train %.6f val %.6f lr %.7f positions %llu, %.0f positions/s, %.1f s\n", epoch,
                    loss / static_cast<double>(positions), val, rate, static_cast<unsigned long long>(positions),
                    static_cast<double>(positions) / seconds, seconds);
        if (!counts_printed) print_counts("training data so far", stream.counts());
        counts_printed = true;
        std::fflush(stdout);
        if (epoch == s.epochs && !write_net_file(s.out + "/final.nnue", net)) fail("cannot write " + s.out + "/final.nnue");
    }
    print_counts("training data read", stream.counts());
    std::printf("done in %.1f s; net %s/final.nnue\n",
                std::chrono::duration<double>(clock_type::now() - run_start).count(), s.out.c_str());
    return 0;
}
