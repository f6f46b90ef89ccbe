#include "tablebase/tablebase_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// The first four bytes of a file, read as a little-endian number.
constexpr uint32_t WDL_MAGIC = 0x5d23e871;
constexpr uint32_t DTZ_MAGIC = 0xa50c66d7;

// Bits of the byte after the magic number.
constexpr uint8_t FLAG_SPLIT = 1;      // unequal material: a WDL file holds a table for each side to move
constexpr uint8_t FLAG_HAS_PAWNS = 2;  // one table per file of the leading pawn, a to d

// Bits of the flag byte of one table.
constexpr uint8_t TABLE_MAPPED = 2;      // DTZ: the values pass through a map stored after the tables
constexpr uint8_t TABLE_WIDE_MAP = 16;   // DTZ: that map has 16-bit entries
constexpr uint8_t TABLE_SINGLE_VALUE = 128;  // every position has one value: no blocks follow

constexpr int MAX_MEN = 7;
// More than any header needs: eight tables of 4095 symbols and their maps.
constexpr uint64_t HEADER_LIMIT = uint64_t{16} << 20;
constexpr int FILES_OF_PAWN_TABLES = 4;
constexpr int MAX_SYMBOLS = 4095;  // 12-bit symbols; 0xFFF marks a leaf
constexpr int LEAF = 0xFFF;

// Piece codes of the header: 1..6 for the pawn, knight, bishop, rook, queen
// and king of the side named first, 9..14 for the other side's.
constexpr int PAWN_CODE = 1, KING_CODE = 6, BLACK_CODES = 8;
bool valid_code(int code) { return (code & 7) >= PAWN_CODE && (code & 7) <= KING_CODE && code < 16; }
bool is_pawn_code(int code) { return (code & 7) == PAWN_CODE; }

// The positions of the leading pieces that the index tells apart once the
// board's symmetries are used: both kings (no other piece stands alone),
// or both kings with a piece that stands alone.
constexpr uint64_t TWO_KINGS_PLACEMENTS = 462;
constexpr uint64_t THREE_LEADING_PLACEMENTS = 31332;

constexpr uint64_t binomial(int n, int k) {
    if (k < 0 || k > n) return 0;
    uint64_t r = 1;
    for (int i = 1; i <= k; ++i) r = r * static_cast<uint64_t>(n - k + i) / static_cast<uint64_t>(i);
    return r;
}

// The placements of k leading pawns with the first of them on a file a..d
// (the others mirrored onto its side): the leading pawn's squares are
// numbered file by file, a2 to a7 then b2 to b7, each square with its mirror
// on the h side, and a later square leaves two fewer squares for the others.
struct lead_pawns_t {
    uint64_t size[6][FILES_OF_PAWN_TABLES] = {};
    constexpr lead_pawns_t() {
        int squares_left[64] = {};
        int available = 47;
        for (int file = 0; file < FILES_OF_PAWN_TABLES; ++file)
            for (int rank = 1; rank <= 6; ++rank) {
                squares_left[rank * 8 + file] = available--;
                squares_left[rank * 8 + 7 - file] = available--;
            }
        for (int k = 1; k <= 5; ++k)
            for (int file = 0; file < FILES_OF_PAWN_TABLES; ++file)
                for (int rank = 1; rank <= 6; ++rank) size[k][file] += binomial(squares_left[rank * 8 + file], k - 1);
    }
};
constexpr lead_pawns_t LEAD_PAWNS{};
static_assert(LEAD_PAWNS.size[1][0] == 6 && LEAD_PAWNS.size[2][0] == 47 + 45 + 43 + 41 + 39 + 37);

// The material a file name gives: piece codes, the side named first as White.
struct material_t {
    int men = 0;
    int count[16] = {};
    bool pawns = false;
    bool both_have_pawns = false;
    bool symmetric = false;
};

material_t material_of(const std::string &name) {
    material_t m;
    const std::string stem = name.substr(0, name.find('.'));
    const std::size_t v = stem.find('v');
    static constexpr char LETTERS[] = "?PNBRQK";
    for (std::size_t i = 0; i < stem.size(); ++i) {
        if (i == v) continue;
        const char *letter = std::strchr(LETTERS + 1, stem[i]);
        if (letter == nullptr) continue;
        const int code = static_cast<int>(letter - LETTERS) + (i > v ? BLACK_CODES : 0);
        ++m.count[code];
        ++m.men;
    }
    m.pawns = m.count[PAWN_CODE] + m.count[PAWN_CODE + BLACK_CODES] > 0;
    m.both_have_pawns = m.count[PAWN_CODE] > 0 && m.count[PAWN_CODE + BLACK_CODES] > 0;
    m.symmetric = v != std::string::npos && stem.substr(0, v) == stem.substr(v + 1);
    return m;
}

// The name of a material, as the files are named: the side of codes 1..6
// first, each side's pieces from the king down.
std::string name_of(const int *count) {
    static constexpr char ORDER[] = "KQRBNP";
    static constexpr int CODE_OF[] = {6, 5, 4, 3, 2, 1};
    std::string name;
    for (int side = 0; side < 2; ++side) {
        if (side == 1) name += 'v';
        for (int i = 0; i < 6; ++i) name.append(static_cast<std::size_t>(count[CODE_OF[i] + side * BLACK_CODES]), ORDER[i]);
    }
    return name;
}

// Whether the pieces[0..men) of a table are the material of the name.
bool same_material(const int *pieces, int men, const material_t &material) {
    int count[16] = {};
    for (int i = 0; i < men; ++i) ++count[pieces[i] & 0x0F];
    return std::equal(count, count + 16, material.count);
}

// Whether the first table of a file holds the material of its name; when
// not, *held names what it holds if its pieces read as a material at all
// (each code valid, one king a side).
bool holds_named_material(const uint8_t *data, uint64_t readable, const material_t &material, std::string *held) {
    const uint64_t first = 6 + (material.both_have_pawns ? 1 : 0);
    if (readable < first + static_cast<uint64_t>(material.men)) return true;  // the short file is reported later
    int count[16] = {};
    bool valid = true;
    for (int i = 0; i < material.men; ++i) {
        const int code = data[first + static_cast<uint64_t>(i)] & 0x0F;
        valid &= valid_code(code);
        ++count[code];
    }
    if (std::equal(count, count + 16, material.count)) return true;
    valid &= count[KING_CODE] == 1 && count[KING_CODE + BLACK_CODES] == 1;
    *held = valid ? name_of(count) : "";
    return false;
}

// Little-endian reads that never pass the end of what may be read (a
// mapping of the file's start): a read beyond it gives 0 and marks the cursor
// as overrun.
class cursor_t {
public:
    cursor_t(const uint8_t *data, uint64_t size) : data_(data), size_(size) {}
    uint64_t at() const { return at_; }
    bool overrun() const { return overrun_; }
    uint8_t byte() {
        if (at_ >= size_) {
            overrun_ = true;
            return 0;
        }
        return data_[at_++];
    }
    uint16_t word() {
        const uint16_t low = byte();
        return static_cast<uint16_t>(low | byte() << 8);
    }
    uint32_t dword() {
        const uint32_t low = word();
        return low | static_cast<uint32_t>(word()) << 16;
    }
    const uint8_t *bytes(uint64_t n) {
        if (n > size_ || at_ > size_ - n) {
            overrun_ = true;
            at_ = size_;
            return nullptr;
        }
        const uint8_t *p = data_ + at_;
        at_ += n;
        return p;
    }
    // Moves on without reading; the end is checked against the file's length afterwards.
    void skip(uint64_t n) { at_ = n > UINT64_MAX - at_ ? UINT64_MAX : at_ + n; }
    void align(uint64_t to) {
        if (at_ % to != 0) skip(to - at_ % to);
    }

private:
    const uint8_t *data_;
    uint64_t size_;
    uint64_t at_ = 0;
    bool overrun_ = false;
};

// The number of positions one table encodes, from its piece sequence and
// group order as the header gives them; 0 when they cannot be right. The
// pieces form groups (the leading ones, then runs of equal pieces), each
// placed on the squares the groups before it left.
uint64_t encoded_positions(const int *pieces, int men, int lead_order, int pawn_order, int file, bool pawns,
                           bool both_have_pawns) {
    bool alone = false;  // some piece other than a king stands alone
    for (int i = 0; i < men; ++i) {
        if (!valid_code(pieces[i])) return 0;
        if ((pieces[i] & 7) == KING_CODE) continue;
        int same = 0;
        for (int j = 0; j < men; ++j) same += pieces[j] == pieces[i];
        alone |= same == 1;
    }
    int group_length[MAX_MEN + 1] = {1};
    int groups = 1;
    int leading = pawns ? 0 : alone ? 3 : 2;
    for (int i = 1; i < men; ++i) {
        if (--leading > 0 || pieces[i] == pieces[i - 1]) ++group_length[groups - 1];
        else group_length[groups++] = 1;
    }
    if (pawns) {
        if (!is_pawn_code(pieces[0]) || group_length[0] > 5) return 0;
        if (both_have_pawns && (groups < 2 || !is_pawn_code(pieces[group_length[0]]) ||
                                pieces[group_length[0]] == pieces[0]))
            return 0;
    }
    if (lead_order >= groups) return 0;
    if (both_have_pawns && (pawn_order >= groups || pawn_order == lead_order)) return 0;
    if (!both_have_pawns) pawn_order = -1;

    int next = both_have_pawns ? 2 : 1;
    int free_squares = 64 - group_length[0] - (both_have_pawns ? group_length[1] : 0);
    uint64_t positions = 1;
    for (int k = 0; next < groups || k == lead_order || k == pawn_order; ++k) {
        if (k == lead_order) {
            positions *= pawns ? LEAD_PAWNS.size[group_length[0]][file]
                               : alone ? THREE_LEADING_PLACEMENTS : TWO_KINGS_PLACEMENTS;
        } else if (k == pawn_order) {
            positions *= binomial(48 - group_length[0], group_length[1]);
        } else {
            positions *= binomial(free_squares, group_length[next]);
            free_squares -= group_length[next++];
        }
    }
    return positions;
}

// The bytes one table's index, block lengths and blocks take after the header.
struct table_parts_t {
    uint8_t flags = 0;
    uint64_t index_bytes = 0, length_bytes = 0, block_bytes = 0;
};

// Whether the symbol tree reaches a leaf from every symbol: each symbol is a
// leaf or a pair of two others, and no symbol may contain itself.
bool tree_is_sound(const uint8_t *tree, int symbols) {
    enum : uint8_t { unseen, open, done };
    uint8_t state[MAX_SYMBOLS] = {};
    // The open symbols are the path from the root being walked, each with at
    // most one sibling waiting above it.
    uint16_t stack[2 * MAX_SYMBOLS + 2];
    for (int root = 0; root < symbols; ++root) {
        if (state[root] == done) continue;
        int depth = 0;
        stack[depth++] = static_cast<uint16_t>(root);
        while (depth > 0) {
            const int s = stack[depth - 1];
            const uint8_t *pair = tree + 3 * s;
            const int left = pair[0] | (pair[1] & 0x0F) << 8, right = pair[1] >> 4 | pair[2] << 4;
            if (state[s] == unseen) {
                state[s] = open;
                if (right == LEAF) continue;
                if (left >= symbols || right >= symbols) return false;
                for (const int child : {left, right}) {
                    if (state[child] == open) return false;
                    if (state[child] == unseen) stack[depth++] = static_cast<uint16_t>(child);
                }
            } else {
                state[s] = done;
                --depth;
            }
        }
    }
    return true;
}

// Reads the description of one compressed table; false when it cannot be right.
bool read_table(cursor_t &c, uint64_t positions, table_parts_t *parts, std::string *reason) {
    parts->flags = c.byte();
    if (parts->flags & TABLE_SINGLE_VALUE) {
        c.byte();
        return true;
    }
    const int block_bits = c.byte(), index_bits = c.byte(), padding = c.byte();
    const uint32_t blocks = c.dword();
    const int longest = c.byte(), shortest = c.byte();
    if (c.overrun()) return true;  // the caller reports the short file
    if (block_bits > 32 || index_bits > 63 || shortest < 1 || longest < shortest || longest > 64) {
        *reason = "its block or code sizes are out of range";
        return false;
    }
    // The first code of each length, worked out from the longest code down
    // as the prober does: each must come out at 0 or above and at least half
    // the next longer one's.
    const uint8_t *lowest = c.bytes(2 * static_cast<uint64_t>(longest - shortest + 1));
    if (lowest != nullptr) {
        int64_t base = 0;
        for (int i = longest - shortest - 1; i >= 0; --i) {
            const int64_t here = lowest[2 * i] | lowest[2 * i + 1] << 8, above = lowest[2 * i + 2] | lowest[2 * i + 3] << 8;
            const int64_t next = (base + here - above) / 2;
            if (base + here - above < 0 || next * 2 < base) {
                *reason = "its code lengths do not fit together";
                return false;
            }
            base = next;
        }
    }
    const int symbols = c.word();
    const uint8_t *tree = c.bytes(3 * static_cast<uint64_t>(symbols) + (symbols & 1));
    if (c.overrun()) return true;  // the caller reports the short file
    if (symbols == 0 || symbols > MAX_SYMBOLS || !tree_is_sound(tree, symbols)) {
        *reason = "its symbol tree is malformed";
        return false;
    }
    const uint64_t span = uint64_t{1} << index_bits;
    parts->index_bytes = 6 * (positions / span + (positions % span != 0));
    parts->length_bytes = 2 * (static_cast<uint64_t>(blocks) + static_cast<uint64_t>(padding));
    parts->block_bytes = static_cast<uint64_t>(blocks) << block_bits;
    return true;
}

tb_file_check_t damaged(std::string reason) { return {tb_file_verdict_t::damaged, std::move(reason)}; }
tb_file_check_t misnamed(std::string reason) { return {tb_file_verdict_t::misnamed, std::move(reason)}; }

// The check of a file of size bytes called name, of which the first
// readable bytes are at data.
tb_file_check_t check_table(const uint8_t *data, uint64_t readable, uint64_t size, const std::string &name) {
    const bool dtz = name.size() > 5 && name.compare(name.size() - 5, 5, ".rtbz") == 0;
    const material_t material = material_of(name);
    if (material.men < 2 || material.men > MAX_MEN) return damaged("its name holds no material");
    cursor_t c(data, readable);
    const uint32_t magic = c.dword();
    const uint8_t flags = c.byte();
    if (c.overrun()) return damaged("it is shorter than a header");
    if (magic == (dtz ? WDL_MAGIC : DTZ_MAGIC)) return misnamed(dtz ? "a win/draw/loss file" : "a DTZ file");
    if (magic != (dtz ? DTZ_MAGIC : WDL_MAGIC)) return damaged("it does not start as a table file does");
    // The pieces of the first table say which table the file holds.
    std::string held;
    if (!holds_named_material(data, readable, material, &held))
        return misnamed(held.empty() ? "its pieces are not " + name_of(material.count) : "its pieces are " + held);
    if (((flags & FLAG_HAS_PAWNS) != 0) != material.pawns) return damaged("its header disagrees about pawns");
    if (((flags & FLAG_SPLIT) == 0) != material.symmetric) return damaged("its header disagrees about the sides");

    // WDL files of unequal material hold one table per side to move; DTZ
    // files one; pawn files one (or two) per file of the leading pawn.
    const int sides = !dtz && (flags & FLAG_SPLIT) ? 2 : 1;
    const int files = material.pawns ? FILES_OF_PAWN_TABLES : 1;
    uint64_t positions[FILES_OF_PAWN_TABLES][2] = {};
    for (int f = 0; f < files; ++f) {
        const uint8_t order = c.byte();
        const uint8_t pawn_order = material.both_have_pawns ? c.byte() : 0x0F;
        int pieces[2][MAX_MEN];
        for (int i = 0; i < material.men; ++i) {
            const uint8_t b = c.byte();
            pieces[0][i] = b & 0x0F;
            pieces[1][i] = b >> 4;
        }
        for (int s = 0; s < sides; ++s) {
            if (!c.overrun() && !same_material(pieces[s], material.men, material))
                return damaged("its tables disagree about the pieces");
            const int shift = s == 0 ? 0 : 4;
            positions[f][s] = encoded_positions(pieces[s], material.men, order >> shift & 0x0F, pawn_order >> shift & 0x0F,
                                                f, material.pawns, material.both_have_pawns);
            if (positions[f][s] == 0 && !c.overrun()) return damaged("its piece groups are malformed");
        }
    }
    c.align(2);

    table_parts_t parts[FILES_OF_PAWN_TABLES][2];
    std::string reason;
    for (int f = 0; f < files; ++f)
        for (int s = 0; s < sides; ++s)
            if (!read_table(c, positions[f][s], &parts[f][s], &reason)) return damaged(reason);
    if (dtz) {
        // The maps from stored values to distances, four per table.
        for (int f = 0; f < files; ++f) {
            if (!(parts[f][0].flags & TABLE_MAPPED)) continue;
            if (parts[f][0].flags & TABLE_WIDE_MAP) {
                c.align(2);
                for (int i = 0; i < 4; ++i) c.skip(2 * static_cast<uint64_t>(c.word()));
            } else {
                for (int i = 0; i < 4; ++i) c.skip(c.byte());
            }
        }
        c.align(2);
    }
    if (c.overrun()) return damaged("it ends inside its header, at " + std::to_string(size) + " bytes");
    for (int f = 0; f < files; ++f)
        for (int s = 0; s < sides; ++s) c.skip(parts[f][s].index_bytes);
    for (int f = 0; f < files; ++f)
        for (int s = 0; s < sides; ++s) c.skip(parts[f][s].length_bytes);
    for (int f = 0; f < files; ++f)
        for (int s = 0; s < sides; ++s) {
            c.align(64);
            c.skip(parts[f][s].block_bytes);
        }
    // The blocks end on a 64-byte boundary, and 16 bytes of check sum follow.
    c.align(64);
    c.skip(16);
    if (c.at() != size)
        return damaged("it has " + std::to_string(size) + " bytes where its header needs " + std::to_string(c.at()));
    return {tb_file_verdict_t::good, ""};
}

}  // namespace

bool tb_is_table_name(const std::string &name, const char *suffix) {
    const std::size_t n = std::strlen(suffix);
    if (name.size() <= n || name.compare(name.size() - n, n, suffix) != 0) return false;
    const std::string material = name.substr(0, name.size() - n);
    const std::size_t v = material.find('v');
    if (v == std::string::npos || material.size() > 8 || material[0] != 'K' || v + 1 >= material.size() ||
        material[v + 1] != 'K')
        return false;
    for (std::size_t i = 0; i < material.size(); ++i)
        if (i != v && std::strchr("KQRBNP", material[i]) == nullptr) return false;
    return material.find('K', 1) == v + 1 && material.find('v', v + 1) == std::string::npos;
}

tb_file_check_t tb_check_table_file(const std::string &path, const std::string &name) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {tb_file_verdict_t::unreadable, std::strerror(errno)};
    tb_file_check_t check = tb_check_table_fd(fd, name);
    close(fd);
    return check;
}

tb_file_check_t tb_check_table_fd(int fd, const std::string &name) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return damaged("it is not a plain file");
    if (st.st_size == 0) return damaged("it is empty");
    // The header lies at the start; only that much is mapped, so that the
    // largest files fit a 32-bit address space too.
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    const std::size_t readable = static_cast<std::size_t>(size < HEADER_LIMIT ? size : HEADER_LIMIT);
    void *mapped = mmap(nullptr, readable, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) return {tb_file_verdict_t::unreadable, std::strerror(errno)};
    tb_file_check_t check = check_table(static_cast<const uint8_t *>(mapped), readable, size, name);
    munmap(mapped, readable);
    return check;
}

int tb_sealed_copy(const std::string &path) {
    const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return -1;
    const int copy = memfd_create("quoll-syzygy", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    bool ok = copy >= 0;
    char buffer[1 << 16];
    while (ok) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t put = write(copy, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            ok = put > 0;
            done += put;
        }
    }
    ok = ok && fcntl(copy, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
    close(in);
    if (!ok && copy >= 0) close(copy);
    return ok ? copy : -1;
}
