/*
 * Computes the network's output for a position, works the squared error back through both layers
 * by hand, and moves the parameters with Adam. The forward pass leaves its accumulators and active
 * features in a forward_t, which the loss reads for the error alone and the gradient code reads
 * again to go backwards. Gradients pile up in a gradient_t while the model is only read;
 * apply_gradients then sums, clears and applies them row by row, so calls on separate row ranges
 * can run side by side. Checkpoints carry the parameters, both moments and the two counters,
 * without the padding.
 */
#include "nnue/model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace nnue {

namespace {

// The sums of the output layer run in this many independent lanes, which the
// compiler turns into vector registers (a float sum in one variable would
// have to stay in order).
constexpr int LANES = 16;
// The output loop of forward goes in steps of LANES with no remainder loop: 256 / 16 is 16 rounds,
// and a HIDDEN with a remainder would be read past its end.
static_assert(HIDDEN % LANES == 0, "whole lanes");
// The last row: the first layer's biases, the output weights and biases.
constexpr size_t MAX_TAIL = HIDDEN + size_t{NET_MAX_OUTPUT_BUCKETS} * (2 * HIDDEN + 1);

constexpr char CHECKPOINT_MAGIC[8] = {'Q', 'T', 'R', 'N', 'C', 'K', 'P', '1'};

// What the forward pass leaves for the backward one. The accumulators are kept before clamping,
// because the gradient must tell a value above 1 from one inside the range. Only the first active
// entries of each feature list are set.
struct forward_t {
    alignas(64) float acc[2][HIDDEN];  // side to move, other side
    uint16_t features[2][MAX_ACTIVE];
    int active = 0;
    int bucket = 0;  // the output bucket of the position's pieces
    float output = 0;
    float target = 0;
};

float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }

// A fair coin of each training thread's own (xorshift), for the mirroring.
bool mirror_coin() {
    // The address of the thread's own variable goes into the seed, so threads running together
    // draw different sequences. The draws do not follow the seed given to model_t::initialise.
    thread_local uint64_t state = 0x9E3779B97F4A7C15ULL ^ reinterpret_cast<uintptr_t>(&state);
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return (state >> 63) != 0;
}

void forward(const model_t &model, const packed_position_t &p, const target_settings_t &settings, forward_t *f) {
    const float *__restrict parameters = model.parameters.data();
    unpacked_position_t u;
    unpack_position(p, &u);  // the stream kept only records that unpack
    if (settings.mirror && u.castle == 0 && mirror_coin()) {
        // square ^ 7 mirrors the file, b1 (1) with g1 (6). Only files a to d start a swap, since
        // going over all eight would swap every pair back. This comes before the features are
        // taken, so both perspectives see the same mirrored board.
        for (int square = 0; square < 64; ++square)
            if ((square & 7) < 4) std::swap(u.board[square], u.board[square ^ 7]);
    }
    f->active = active_features(u, f->features[0], f->features[1]);
    f->bucket = net_output_bucket(f->active, model.layout.buckets);
    // The stored result is white's, so it is turned round for black to move; a draw of 0.5 stays
    // as it is. The score is used unturned, as already the side to move's.
    const float result = u.side == 0 ? u.result : 1.0f - u.result;
    // With wdl 0.25, a won game scored 0 has the target 0.25 * 1 + 0.75 * 0.5 = 0.625.
    f->target = settings.wdl * result + (1.0f - settings.wdl) * sigmoid(static_cast<float>(u.score) / settings.scale);

    float *__restrict us = f->acc[0];
    float *__restrict them = f->acc[1];
    std::memcpy(us, parameters + FT_BIASES, sizeof(float) * HIDDEN);
    std::memcpy(them, parameters + FT_BIASES, sizeof(float) * HIDDEN);
    for (int k = 0; k < f->active; ++k) {
        const float *__restrict row_us = parameters + FT_WEIGHTS + size_t{f->features[0][k]} * HIDDEN;
        const float *__restrict row_them = parameters + FT_WEIGHTS + size_t{f->features[1][k]} * HIDDEN;
        for (int i = 0; i < HIDDEN; ++i) {
            us[i] += row_us[i];
            them[i] += row_them[i];
        }
    }
    const float *__restrict w = parameters + model.layout.out_weights(f->bucket);
    float lanes[LANES] = {};
    for (int i = 0; i < HIDDEN; i += LANES) {
        for (int j = 0; j < LANES; ++j) {
            // Clamping and then squaring is the activation. The clamped value stays local, so that
            // acc keeps the raw sums for the gradient.
            const float a = std::clamp(us[i + j], 0.0f, 1.0f);
            const float b = std::clamp(them[i + j], 0.0f, 1.0f);
            lanes[j] += a * a * w[i + j] + b * b * w[HIDDEN + i + j];
        }
    }
    float sum = parameters[model.layout.out_bias(f->bucket)];
    for (float lane : lanes) sum += lane;
    f->output = sum;
}

// One Adam step in place on count parameters from first on; gradient is indexed from 0, not from
// first. The rate comes with the bias correction already in it, and a decay of 1 means no weight
// decay.
void adam_row(model_t *model, const float *gradient, size_t first, size_t count, float rate, float decay,
              float lower, float upper, const adam_settings_t &adam, float gradient_scale) {
    float *__restrict x = model->parameters.data() + first;
    float *__restrict m = model->first_moment.data() + first;
    float *__restrict v = model->second_moment.data() + first;
    const float b1 = adam.beta1, b2 = adam.beta2;
    for (size_t i = 0; i < count; ++i) {
        const float g = gradient[i] * gradient_scale;
        m[i] = b1 * m[i] + (1.0f - b1) * g;
        v[i] = b2 * v[i] + (1.0f - b2) * g * g;
        // Decay shrinks the weight itself and stays out of the moments. Where a parameter never
        // had a gradient, m and v are both 0, and epsilon keeps the quotient at 0 instead of 0 /
        // 0.
        const float updated = x[i] * decay - rate * m[i] / (std::sqrt(v[i]) + adam.epsilon);
        x[i] = std::clamp(updated, lower, upper);
    }
}

}  // namespace

model_t::model_t(layout_t shape)
    : layout(shape), parameters(shape.padded(), 0.0f), first_moment(shape.padded(), 0.0f),
      second_moment(shape.padded(), 0.0f) {}

void model_t::initialise(uint64_t seed) {
    std::mt19937_64 random(seed);
    // About half of the accumulators start within (0, 1) for a position of
    // 32 pieces; the output starts near zero.
    std::uniform_real_distribution<float> ft(-0.1f, 0.1f), out(-0.05f, 0.05f);
    for (size_t i = 0; i < size_t{INPUTS} * HIDDEN; ++i) parameters[FT_WEIGHTS + i] = ft(random);
    for (int i = 0; i < HIDDEN; ++i) parameters[FT_BIASES + i] = 0.0f;
    // Bucket after bucket: one bucket draws what the single-output net drew.
    for (size_t i = 0; i < size_t(layout.buckets) * 2 * HIDDEN; ++i) parameters[OUT_WEIGHTS + i] = out(random);
    for (int b = 0; b < layout.buckets; ++b) parameters[layout.out_bias(b)] = 0.0f;
    // The moments and the step count are cleared together, because the bias correction in
    // apply_gradients assumes moments that started from zero at step 0.
    std::fill(first_moment.begin(), first_moment.end(), 0.0f);
    std::fill(second_moment.begin(), second_moment.end(), 0.0f);
    step = 0;
    epochs_done = 0;
}

gradient_t::gradient_t(layout_t layout) : values(layout.padded(), 0.0f), touched_rows(INPUTS, 0) {}

double position_loss(const model_t &model, const packed_position_t &p, const target_settings_t &target) {
    forward_t f;
    forward(model, p, target, &f);
    // The factor takes the output to centipawns and then to the target's scale: at scale 200, an
    // output of 0.5 is 200 centipawns and gives sigmoid(1).
    const double error = sigmoid(f.output * (OUTPUT_SCALE / target.scale)) - f.target;
    return error * error;
}

void add_position_gradient(const model_t &model, const packed_position_t &p, const target_settings_t &target,
                           gradient_t *gradient) {
    forward_t f;
    forward(model, p, target, &f);
    const float k = OUTPUT_SCALE / target.scale;
    const float predicted = sigmoid(f.output * k);
    const float error = predicted - f.target;
    gradient->loss += static_cast<double>(error) * error;
    ++gradient->positions;
    // d(error^2) / d(output)
    const float g = 2.0f * error * predicted * (1.0f - predicted) * k;

    float *__restrict grad = gradient->values.data();
    const size_t out_weights = model.layout.out_weights(f.bucket);
    const float *__restrict w = model.parameters.data() + out_weights;
    // The derivatives at the accumulators. Each active feature is an input of exactly 1, so every
    // active row of a perspective receives this same vector, and it is worked out once.
    alignas(64) float d_us[HIDDEN], d_them[HIDDEN];
    for (int i = 0; i < HIDDEN; ++i) {
        const float x = f.acc[0][i], y = f.acc[1][i];
        const float a = std::clamp(x, 0.0f, 1.0f), b = std::clamp(y, 0.0f, 1.0f);
        grad[out_weights + i] += g * a * a;
        grad[out_weights + HIDDEN + i] += g * b * b;
        // SCReLU's slope is 2a inside (0, 1) and zero outside (a is 0 below).
        d_us[i] = x < 1.0f ? 2.0f * g * w[i] * a : 0.0f;
        d_them[i] = y < 1.0f ? 2.0f * g * w[HIDDEN + i] * b : 0.0f;
        // Both perspectives start from the same biases, so these take the sum of the two
        // derivatives.
        grad[FT_BIASES + i] += d_us[i] + d_them[i];
    }
    grad[model.layout.out_bias(f.bucket)] += g;
    for (int side = 0; side < 2; ++side) {
        const float *__restrict d = side == 0 ? d_us : d_them;
        for (int k2 = 0; k2 < f.active; ++k2) {
            const int feature = f.features[side][k2];
            // Without this mark apply_gradients would pass over the row, and its sums would stay
            // behind and leak into a later batch.
            gradient->touched_rows[feature] = 1;
            // Both perspectives add into the same weights: a white pawn on a2 seen by white and a
            // black pawn on a7 seen by black are both feature 8, whose row then gets both vectors.
            float *__restrict row = grad + FT_WEIGHTS + size_t(feature) * HIDDEN;
            for (int i = 0; i < HIDDEN; ++i) row[i] += d[i];
        }
    }
}

void apply_gradients(model_t *model, std::vector<gradient_t> &gradients, int first_row, int last_row,
                     size_t batch_size, float learning_rate, const adam_settings_t &adam) {
    // The step must be at least 1, or both corrections below become 0 and divide 0 by 0. At step 1
    // with the default betas the rate is sqrt(0.001) / 0.1, about 0.316 of the learning rate.
    const double t = static_cast<double>(model->step);
    // Adam's bias correction folded into the step size.
    const float rate = static_cast<float>(learning_rate * std::sqrt(1.0 - std::pow(adam.beta2, t)) /
                                          (1.0 - std::pow(adam.beta1, t)));
    const float decay = 1.0f - learning_rate * adam.weight_decay;
    const float scale = 1.0f / static_cast<float>(batch_size);
    const layout_t &layout = model->layout;
    alignas(64) float sum[MAX_TAIL];

    for (int row = first_row; row < last_row; ++row) {
        const bool tail = row == INPUTS;
        const size_t first = tail ? FT_BIASES : FT_WEIGHTS + size_t(row) * HIDDEN;
        // The tail stops at the last output bias and leaves out the padding; with one bucket it is
        // 256 + 512 + 1 = 769 values.
        const size_t count = tail ? layout.parameters() - FT_BIASES : HIDDEN;
        std::fill(sum, sum + count, 0.0f);
        for (gradient_t &g : gradients) {
            if (!tail) {
                if (!g.touched_rows[row]) continue;
                g.touched_rows[row] = 0;
            }
            float *__restrict values = g.values.data() + first;
            for (size_t i = 0; i < count; ++i) sum[i] += values[i];
            std::fill(values, values + count, 0.0f);
        }
        if (tail) {
            // The three parts of the tail need separate calls because their limits differ, and
            // only the output weights decay. The offsets into sum follow the order of layout_t.
            adam_row(model, sum, FT_BIASES, HIDDEN, rate, 1.0f, -FT_LIMIT, FT_LIMIT, adam, scale);
            const size_t out_weights = size_t(layout.buckets) * 2 * HIDDEN;
            adam_row(model, sum + HIDDEN, OUT_WEIGHTS, out_weights, rate, decay, -OUT_WEIGHT_LIMIT, OUT_WEIGHT_LIMIT,
                     adam, scale);
            adam_row(model, sum + HIDDEN + out_weights, layout.out_bias(0), size_t(layout.buckets), rate, 1.0f,
                     -OUT_BIAS_LIMIT, OUT_BIAS_LIMIT, adam, scale);
        } else {
            // A row no position touched still takes its step with a zero sum: its moments fade,
            // and what is left of its momentum goes on moving the weights.
            adam_row(model, sum, first, count, rate, decay, -FT_LIMIT, FT_LIMIT, adam, scale);
        }
    }
}

bool save_checkpoint(const std::string &path, const model_t &model) {
    const std::string temporary = path + ".tmp";
    FILE *f = std::fopen(temporary.c_str(), "wb");
    if (!f) return false;
    const size_t count = model.layout.parameters();
    const uint64_t header[3] = {static_cast<uint64_t>(count), model.step, model.epochs_done};
    bool ok = std::fwrite(CHECKPOINT_MAGIC, 1, 8, f) == 8 && std::fwrite(header, sizeof header, 1, f) == 1;
    for (const std::vector<float> *array : {&model.parameters, &model.first_moment, &model.second_moment})
        ok = ok && std::fwrite(array->data(), sizeof(float), count, f) == count;
    // Closing writes out what is still buffered and can fail, so it counts towards ok, and it
    // stands first so that the file is closed after a failed write too.
    ok = std::fclose(f) == 0 && ok;
    std::error_code error;
    if (ok) std::filesystem::rename(temporary, path, error);
    if (!ok || error) std::filesystem::remove(temporary, error);
    return ok && !error;
}

// The arrays are read straight into the model, so after a failure it may hold part of the file and
// must not be used. The counters change only on success.
bool load_checkpoint(const std::string &path, model_t *model, std::string *error) {
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = "cannot read " + path;
        return false;
    }
    char magic[8];
    uint64_t header[3];
    // The parameter count tells the output buckets apart too.
    const size_t count = model->layout.parameters();
    // The tests run in order, so the header is looked at only once it has been read in full, and
    // the arrays below are read only when the count matches.
    bool ok = std::fread(magic, 1, 8, f) == 8 && std::fread(header, sizeof header, 1, f) == 1 &&
              std::memcmp(magic, CHECKPOINT_MAGIC, 8) == 0 && header[0] == count;
    for (std::vector<float> *array : {&model->parameters, &model->first_moment, &model->second_moment})
        ok = ok && std::fread(array->data(), sizeof(float), count, f) == count;
    ok = ok && std::fgetc(f) == EOF;
    std::fclose(f);
    if (!ok) {
        *error = path + " is not a checkpoint of this trainer's net with " + std::to_string(model->layout.buckets) +
                 " output bucket(s)";
        return false;
    }
    model->step = header[1];
    model->epochs_done = static_cast<uint32_t>(header[2]);
    return true;
}

}  // namespace nnue
