#pragma once
// The check a Syzygy table file passes before the prober may open it. The
// prober trusts every byte of a file: a file cut short at a length its own
// size test accepts, or a symbol tree that refers to itself, sends it past
// the end of the mapping or into endless recursion, and the table of other
// pieces under a file's name breaks its assertions. So the header is read
// here: its magic number must be that of the file's kind and its pieces those
// of the name, the layout it describes (piece groups, index sizes, symbol
// trees, block counts) is worked out to the byte, and the file's length must
// be exactly the length that layout needs.
#include <cstdint>
#include <string>

enum class tb_file_verdict_t {
    good,
    unreadable,  // it cannot be opened or mapped
    damaged,     // cut short, or a header that cannot be right
    misnamed,    // another kind of file, or the table of other pieces
};

struct tb_file_check_t {
    tb_file_verdict_t verdict;
    std::string reason;  // why it is not good, for the message; empty when good
};

// Whether name is a Syzygy file name: K, the other pieces of one side, v, K
// and the other side's pieces (KRPvKR), seven men at most, then suffix
// (".rtbw" for win/draw/loss files, ".rtbz" for distance-to-zeroing files).
bool tb_is_table_name(const std::string &name, const char *suffix);

// Reads the file at path, a table file called name (tb_is_table_name), and
// checks it.
tb_file_check_t tb_check_table_file(const std::string &path, const std::string &name);

// The same check of the file open at fd.
tb_file_check_t tb_check_table_fd(int fd, const std::string &name);

// A copy of the file at path in memory that nobody can change any more (a
// sealed memory file): the prober reads what was checked, whatever happens
// to the file on disk. Returns the copy's descriptor, or -1 when it cannot
// be made.
int tb_sealed_copy(const std::string &path);
