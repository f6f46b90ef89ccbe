#include "nnue/net.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

// Written by the build (cmake/embed_net.cmake) from the net file it was given.
extern const unsigned char quoll_embedded_net[];
extern const std::size_t quoll_embedded_net_size;
extern const char quoll_embedded_net_name[];

namespace {

uint32_t read_u32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

int16_t read_i16(const uint8_t *p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

void read_i16s(const uint8_t *&p, int16_t *out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, p += 2) out[i] = read_i16(p);
}

// The header fields after the magic and the version, in file order, with
// the values this engine reads.
struct header_field_t {
    const char *name;
    uint32_t expected;
};
constexpr header_field_t HEADER_FIELDS[] = {
    {"inputs", NET_INPUTS}, {"hidden", NET_HIDDEN}, {"QA", NET_QA}, {"QB", NET_QB},
};
constexpr std::size_t VERSION_OFFSET = 4, FIELDS_OFFSET = 8, SCALE_OFFSET = 24, BUCKETS_OFFSET = 28;
constexpr std::size_t LARGEST_NET_BYTES = net_file_bytes(NET_MAX_OUTPUT_BUCKETS);

template <class... Args>
std::string text_of(const char *format, Args... args) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// The built-in net, read once at first use, and the one loaded last.
struct active_nets_t {
    net_t built_in;
    std::unique_ptr<net_t> loaded;
    const net_t *active = nullptr;
    uint32_t generation = 1;

    active_nets_t() {
        std::string message;
        if (!net_parse(net_built_in_bytes(), net_built_in_size(), built_in, message)) {
            // The build checks the file's size; this is a file of the right
            // size that says something else.
            std::fprintf(stderr, "the built-in net %s is not usable: %s\n", net_built_in_name(), message.c_str());
            std::abort();
        }
        active = &built_in;
    }
};

active_nets_t &nets() {
    static active_nets_t *const instance = new active_nets_t;  // lives to the end, for threads still evaluating
    return *instance;
}

}  // namespace

bool net_parse(const uint8_t *bytes, std::size_t size, net_t &out, std::string &message) {
    // The size a file must have follows from its header; what is not a
    // version 2 header is held to version 1's size.
    const bool header = size >= NET_HEADER_BYTES && std::memcmp(bytes, "QNN1", 4) == 0;
    const uint32_t version = header ? read_u32(bytes + VERSION_OFFSET) : NET_VERSION;
    int buckets = 1;
    if (version == NET_BUCKETS_VERSION) {
        const uint32_t count = read_u32(bytes + BUCKETS_OFFSET);
        if (count < 1 || count > NET_MAX_OUTPUT_BUCKETS) {
            message = text_of("version 2 with %lu output buckets where this engine reads 1 to %d",
                              static_cast<unsigned long>(count), NET_MAX_OUTPUT_BUCKETS);
            return false;
        }
        buckets = static_cast<int>(count);
    }
    const std::size_t expected = net_file_bytes(buckets);
    if (size != expected) {
        message = version == NET_BUCKETS_VERSION
                      ? text_of("%zu bytes where a net of %d output buckets has %zu", size, buckets, expected)
                      : text_of("%zu bytes where a net has %zu", size, expected);
        return false;
    }
    if (!header) {
        message = "no net header (the file does not begin with QNN1)";
        return false;
    }
    if (version != NET_VERSION && version != NET_BUCKETS_VERSION) {
        message = text_of("another architecture: version %lu where this engine reads 1 or 2",
                          static_cast<unsigned long>(version));
        return false;
    }
    for (std::size_t i = 0; i < std::size(HEADER_FIELDS); ++i) {
        const uint32_t value = read_u32(bytes + FIELDS_OFFSET + 4 * i);
        if (value != HEADER_FIELDS[i].expected) {
            message = std::string("another architecture: ") + HEADER_FIELDS[i].name +
                      text_of(" %lu where this engine reads %lu", static_cast<unsigned long>(value),
                                                     static_cast<unsigned long>(HEADER_FIELDS[i].expected));
            return false;
        }
    }
    const uint32_t scale = read_u32(bytes + SCALE_OFFSET);
    if (scale == 0 || scale > 100000) {
        message = text_of("an output scale of %lu centipawns", static_cast<unsigned long>(scale));
        return false;
    }
    // Read into a scratch net first: a refused file leaves out whole. The
    // buckets the file does not have stay zero.
    auto net = std::make_unique<net_t>();
    const uint8_t *p = bytes + NET_HEADER_BYTES;
    read_i16s(p, &net->feature_weights[0][0], NET_INPUTS * NET_HIDDEN);
    read_i16s(p, net->feature_biases, NET_HIDDEN);
    read_i16s(p, &net->output_weights[0][0], static_cast<std::size_t>(buckets) * 2 * NET_HIDDEN);
    read_i16s(p, net->output_biases, static_cast<std::size_t>(buckets));
    net->output_buckets = buckets;
    net->scale = static_cast<int32_t>(scale);
    // The output layer multiplies a clamped activation (up to QA) by a weight
    // in 16 bits: a weight beyond 127 would overflow it.
    for (const auto &bucket : net->output_weights)
        for (const int16_t w : bucket)
            if (w > 127 || w < -127) {
                message = text_of("an output weight of %d, beyond the 127 the output layer takes", w);
                return false;
            }
    std::memcpy(&out, net.get(), sizeof(net_t));
    return true;
}

bool net_read_file(const char *path, net_t &out, std::string &message) {
    std::FILE *f = std::fopen(path, "rb");
    if (f == nullptr) {
        message = std::string("cannot open the net file ") + path;
        return false;
    }
    // One byte more than the largest net, to tell a long file from a net.
    std::vector<uint8_t> bytes(LARGEST_NET_BYTES + 1);
    const std::size_t size = std::fread(bytes.data(), 1, bytes.size(), f);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        message = std::string("cannot read the net file ") + path;
        return false;
    }
    std::string why;
    if (!net_parse(bytes.data(), size, out, why)) {
        message = std::string("the net file ") + path + " is refused: " + why;
        return false;
    }
    return true;
}

const net_t &net_active() { return *nets().active; }

uint32_t net_generation() { return nets().generation; }

bool net_use_file(const std::string &path, std::string &message) {
    active_nets_t &n = nets();
    if (path.empty() || path == NET_BUILT_IN) {
        n.active = &n.built_in;
        ++n.generation;
        message = std::string("evaluating with the built-in net ") + net_built_in_name();
        return true;
    }
    auto net = std::make_unique<net_t>();
    if (!net_read_file(path.c_str(), *net, message)) {
        const bool built_in = n.active == &n.built_in;
        message += std::string("; the net stays ") +
                   (built_in ? std::string("the built-in ") + net_built_in_name() : "the one loaded before");
        return false;
    }
    n.loaded = std::move(net);
    n.active = n.loaded.get();
    ++n.generation;
    message = "evaluating with the net " + path;
    return true;
}

const char *net_built_in_name() { return quoll_embedded_net_name; }
const uint8_t *net_built_in_bytes() { return quoll_embedded_net; }
std::size_t net_built_in_size() { return quoll_embedded_net_size; }
