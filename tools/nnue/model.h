#pragma once
// The trainer's float network and what changes it: the forward pass and
// gradient of one position, the reduction of the threads' gradients with an
// Adam step on a share of the parameters, and the checkpoint that lets a run
// resume where it stopped.
#include <cstdint>
#include <string>
#include <vector>

#include "data/packed_position.h"
#include "nnue/network.h"

namespace nnue {

// The training target: wdl * the game's result + (1 - wdl) *
// sigmoid(score / scale), from the side to move; the net's prediction is
// sigmoid(output * OUTPUT_SCALE / scale), so that output * OUTPUT_SCALE is
// in the score's centipawns.
struct target_settings_t {
    float wdl = 0.25f;
    float scale = 400.0f;
    // Mirror the files of half the positions without castling rights, at
    // random: the game is the same seen in a mirror, so the net learns that
    // from twice the positions.
    bool mirror = false;
};

struct adam_settings_t {
    float beta1 = 0.9f;
    float beta2 = 0.999f;
    float epsilon = 1e-8f;
    float weight_decay = 0.0f;  // decoupled (AdamW), on the weights of both layers
};

struct model_t {
    layout_t layout;
    std::vector<float> parameters, first_moment, second_moment;  // layout.padded() each
    uint64_t step = 0;       // Adam steps taken
    uint32_t epochs_done = 0;

    explicit model_t(layout_t shape = {});
    void initialise(uint64_t seed);
};

// One thread's sums over its share of a batch.
struct gradient_t {
    std::vector<float> values;           // layout.padded(), zero between batches
    std::vector<uint8_t> touched_rows;   // INPUTS: the feature rows this batch wrote
    double loss = 0;
    uint64_t positions = 0;

    explicit gradient_t(layout_t layout = {});
};

// The squared error of one position (forward pass only).
double position_loss(const model_t &model, const packed_position_t &p, const target_settings_t &target);

// Adds one position's gradient and squared error to *gradient; only the
// rows of the position's active features are written in the first layer,
// and only the output bucket of its piece count in the output layer.
void add_position_gradient(const model_t &model, const packed_position_t &p, const target_settings_t &target,
                           gradient_t *gradient);

// The parameters fall in rows: the first layer's 768 feature rows, then one
// row of the rest (biases and the output layer, all its buckets).
constexpr int PARAMETER_ROWS = INPUTS + 1;

// Sums the threads' gradients over rows [first_row, last_row), clears them,
// and takes an Adam step on those parameters with the mean gradient of a
// batch of batch_size; the weights are kept within the file's bounds.
// model.step must already count this step.
void apply_gradients(model_t *model, std::vector<gradient_t> &gradients, int first_row, int last_row,
                     size_t batch_size, float learning_rate, const adam_settings_t &adam);

bool save_checkpoint(const std::string &path, const model_t &model);
bool load_checkpoint(const std::string &path, model_t *model, std::string *error);

}  // namespace nnue
