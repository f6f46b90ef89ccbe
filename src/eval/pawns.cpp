#include "eval/pawns.h"

#include "support/mem.h"

pawn_entry_t *pnt = nullptr;

bool pawn_table_init() {
    constexpr std::size_t bytes = sizeof(pawn_entry_t) * PAWN_TABLE_ENTRIES;
    aligned_free(pnt);
    pnt = static_cast<pawn_entry_t *>(aligned_malloc(bytes, 64));
    if (pnt == nullptr) return false;
    aligned_wipe_out(pnt, bytes, 64);
    return true;
}
