#include "position/bitboard.h"

#include <bit>
#include <cstdint>

slider_table_t rook_table[64];
slider_table_t bishop_table[64];

namespace {

// Room for every square's part: 2 to the power of its mask size each.
uint64_t rook_attack_sets[102400];
uint64_t bishop_attack_sets[5248];

// Multipliers that the search in fill() finds from its fixed seed, kept so
// that the start does not wait for the search (about a tenth of a second).
// fill() checks each one and searches again only if it no longer fits.
constexpr uint64_t rook_multipliers[64] = {
    0x1080004008801020ULL, 0x0840092002C03000ULL, 0x1900200010400900ULL, 0x0880100008000480ULL,
    0x4200100420080200ULL, 0x8100020100080400ULL, 0x0200040110886200ULL, 0x0200008040220411ULL,
    0x0404800084400220ULL, 0x0000401000402000ULL, 0x0086001081220440ULL, 0x0408800800100280ULL,
    0x000A001201040820ULL, 0x8848800200840080ULL, 0x4001000100040200ULL, 0x0442000102105084ULL,
    0x9080010020804100ULL, 0x0040404000201009ULL, 0x0000808010002009ULL, 0x2200090021D00100ULL,
    0x0008008008040080ULL, 0x0004004002010040ULL, 0x0011040008015042ULL, 0x00000A0001768104ULL,
    0x0000800080204009ULL, 0x2010004140002001ULL, 0x9800200280100080ULL, 0x1000100080080080ULL,
    0x0050500500080100ULL, 0x0000020080040080ULL, 0x0C10010400420810ULL, 0x1040008200005104ULL,
    0x01808240088004A0ULL, 0x0882804004802000ULL, 0x0880402001001100ULL, 0x2000210409001000ULL,
    0x2000480131001500ULL, 0x0000800400800200ULL, 0x000002380C001003ULL, 0x4600084882000431ULL,
    0x0080002000504000ULL, 0x0300500020004002ULL, 0x0040408200220011ULL, 0x0010040008004040ULL,
    0x0000080004008080ULL, 0x0010040002008080ULL, 0x2012004881020004ULL, 0x8300842444820011ULL,
    0x0088403882010200ULL, 0x0820400080210100ULL, 0x0110910040A00300ULL, 0x0801100280080480ULL,
    0x0242009008200600ULL, 0x1002000489500200ULL, 0x0040800200010080ULL, 0x0091800041000080ULL,
    0x0000209300488001ULL, 0x04C1002414824001ULL, 0x020020000B001041ULL, 0x7000100004200901ULL,
    0x8002002004100802ULL, 0x30010002084C0007ULL, 0x0888221800813004ULL, 0x4000002840840112ULL,
};
constexpr uint64_t bishop_multipliers[64] = {
    0x20C0090901061081ULL, 0x0024040094030104ULL, 0x8210810200290200ULL, 0x0011040484620000ULL,
    0x0081104002221000ULL, 0x0009012011001350ULL, 0x0081010802400380ULL, 0x0000420210010408ULL,
    0x0008105002280050ULL, 0x0001028484040044ULL, 0x2A00880810408804ULL, 0x7020022282000100ULL,
    0x0084040420100A50ULL, 0x000401010840E000ULL, 0x2020020210420888ULL, 0x0008084202012010ULL,
    0x2010400810018800ULL, 0x0445122008020840ULL, 0x0804100808002008ULL, 0x0008002104110100ULL,
    0x0061005820080800ULL, 0x2001000200820100ULL, 0x480C210084010800ULL, 0x3004442500480420ULL,
    0x1010102240048100ULL, 0x00182009084220A3ULL, 0x8803090A10004205ULL, 0x0208080040202020ULL,
    0x000C044084010040ULL, 0x00A1010002004106ULL, 0x6008210020640202ULL, 0x1600902112860801ULL,
    0x00042008C1220200ULL, 0x010C042002440140ULL, 0x5022080200040820ULL, 0x0402004042940100ULL,
    0x0860108400008020ULL, 0x000C080022021000ULL, 0x0264080652822100ULL, 0x4005031221010401ULL,
    0x0004502410008400ULL, 0x000500B010A20400ULL, 0x0415094050080800ULL, 0x080000201800A104ULL,
    0x4022A80304000110ULL, 0x4012140802028020ULL, 0x40200104010100A0ULL, 0x12810806008B0C41ULL,
    0x0020441008080000ULL, 0x2002120084045420ULL, 0x0704020062080002ULL, 0x0000001084040001ULL,
    0x0322200891240200ULL, 0xF040200210024800ULL, 0x0140824832008042ULL, 0x000210020A004602ULL,
    0x0083042805141020ULL, 0x002C12009A011000ULL, 0x0041A00044140400ULL, 0x00004004020A0202ULL,
    0x0000140010020210ULL, 0x2864160811012200ULL, 0x2060080841082A17ULL, 0xA010041108003100ULL,
};

constexpr uint64_t RANK_1 = 0xFFULL, RANK_8 = RANK_1 << 56;
constexpr uint64_t FILE_A = 0x0101010101010101ULL, FILE_H = FILE_A << 7;

// The squares of a line that can block: the board's edges are left out
// unless the piece stands on them, along that edge.
uint64_t blocker_mask(int s, uint64_t lines) {
    const uint64_t rank = RANK_1 << (s & ~7), file = FILE_A << (s & 7);
    const uint64_t edges = ((RANK_1 | RANK_8) & ~rank) | ((FILE_A | FILE_H) & ~file);
    return lines & ~edges;
}

// Fills one square's table: tries the kept multiplier, then multipliers from
// a fixed sequence until one maps every blocker subset of the mask to an
// index that holds its attack set alone or shares it with a set that
// attacks the same squares.
void fill(slider_table_t &t, int s, uint64_t lines, uint64_t (*rays)(int, uint64_t), uint64_t *room,
          uint64_t kept, uint64_t &seed) {
    t.mask = blocker_mask(s, lines);
    const int bits = std::popcount(t.mask);
    t.shift = 64 - bits;
    t.attacks = room;

    uint64_t subsets[4096], sets[4096];
    int n = 0;
    uint64_t sub = 0;
    do {  // every subset of the mask, by the carry-rippler step
        subsets[n] = sub;
        sets[n++] = rays(s, sub);
        sub = (sub - t.mask) & t.mask;
    } while (sub != 0);

    auto random = [&seed] {  // xorshift64*
        seed ^= seed >> 12;
        seed ^= seed << 25;
        seed ^= seed >> 27;
        return seed * 0x2545F4914F6CDD1DULL;
    };
    static int used_in[4096];
    static int attempt = 0;

    for (bool first = true;; first = false) {
        // Multipliers with few bits set work best.
        const uint64_t m = first ? kept : random() & random() & random();
        if (!first && std::popcount((t.mask * m) & 0xFF00000000000000ULL) < 6) continue;
        ++attempt;
        bool ok = true;
        for (int i = 0; i < n && ok; ++i) {
            const uint32_t index = static_cast<uint32_t>(((subsets[i] * m) >> t.shift));
            if (used_in[index] != attempt) {
                used_in[index] = attempt;
                room[index] = sets[i];
            } else if (room[index] != sets[i]) {
                ok = false;
            }
        }
        if (ok) {
            t.multiplier = m;
            return;
        }
    }
}

bool fill_tables() {
    uint64_t seed = 0x9E3779B97F4A7C15ULL;
    uint64_t *rook_room = rook_attack_sets, *bishop_room = bishop_attack_sets;
    for (int s = 0; s < 64; ++s) {
        fill(rook_table[s], s, rook_lines_bb[s], rook_rays, rook_room, rook_multipliers[s], seed);
        rook_room += std::size_t(1) << (64 - rook_table[s].shift);
        fill(bishop_table[s], s, bishop_lines_bb[s], bishop_rays, bishop_room, bishop_multipliers[s], seed);
        bishop_room += std::size_t(1) << (64 - bishop_table[s].shift);
    }
    return true;
}

const bool tables_filled = fill_tables();

}  // namespace
