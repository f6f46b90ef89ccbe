// quoll_datagen end to end: runs that append make the file of one longer
// run, the binary records are those quoll_convert makes of the text, files it
// cannot append to are left alone, and a stop signalled twice to the whole
// process group (as `timeout -s INT` does) still merges the games played.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/packed_position.h"

namespace fs = std::filesystem;

namespace {

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "quoll-datagen-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Starts program with the arguments, its standard error into log, in a
// process group of its own.
pid_t spawn(const std::string &program, const std::vector<std::string> &arguments, const std::string &log) {
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        std::FILE *err = std::freopen(log.c_str(), "w", stderr);
        if (!err) _exit(127);
        std::vector<char *> argv;
        for (std::string &a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (pid > 0) setpgid(pid, pid);
    return pid;
}

int wait_exit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs quoll_datagen to its end; its exit status.
int datagen(const std::vector<std::string> &arguments, const std::string &log) {
    return wait_exit(spawn(QUOLL_DATAGEN_BINARY, arguments, log));
}

std::string contents(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> small_run(int games, int workers, const std::string &out) {
    return {"--games", std::to_string(games), "--nodes", "600", "--workers", std::to_string(workers), "--seed", "11",
            "--random-plies", "6", "--syzygy", QUOLL_TEST_DATA "/syzygy", "--out", out};
}

std::vector<std::string> with(std::vector<std::string> arguments, const std::vector<std::string> &more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// The games of a binary file, each its records; fails the test on a record
// no writer makes or a game whose records disagree on the result.
std::vector<std::vector<unpacked_position_t>> read_games(const std::string &path) {
    std::vector<std::vector<unpacked_position_t>> games;
    const std::string bytes = contents(path);
    EXPECT_EQ(bytes.size() % sizeof(packed_position_t), 0u) << path;
    for (size_t at = 0; at + sizeof(packed_position_t) <= bytes.size(); at += sizeof(packed_position_t)) {
        packed_position_t p;
        std::memcpy(&p, bytes.data() + at, sizeof p);
        unpacked_position_t u;
        if (!unpack_position(p, &u)) {
            ADD_FAILURE() << path << ": a bad record at byte " << at;
            break;
        }
        if (u.flags & PACKED_GAME_START) games.emplace_back();
        if (games.empty()) {
            ADD_FAILURE() << path << ": the first record is not a game's first";
            break;
        }
        if (!games.back().empty()) {
            EXPECT_EQ(u.result, games.back()[0].result) << path << ": game " << games.size();
        }
        games.back().push_back(u);
    }
    return games;
}

bool part_files_left(const std::string &out) {
    for (int w = 0; w < 8; ++w)
        if (fs::exists(out + ".part" + std::to_string(w))) return true;
    return false;
}

TEST(DataGen, RunsAppendToOneDataSet) {
    TempDir dir;
    // Binary with --all: 3 + 3 games (two worker counts) are the 6 games of one run.
    ASSERT_EQ(datagen(with(small_run(6, 3, dir / "six.bin"), {"--all"}), dir / "six.log"), 0)
        << contents(dir / "six.log");
    ASSERT_EQ(datagen(with(small_run(3, 2, dir / "added.bin"), {"--all"}), dir / "a.log"), 0);
    ASSERT_EQ(datagen(with(small_run(3, 3, dir / "added.bin"), {"--all"}), dir / "b.log"), 0);
    EXPECT_NE(contents(dir / "b.log").find("holds 3 games; playing games 3 to 5"), std::string::npos)
        << contents(dir / "b.log");
    EXPECT_EQ(contents(dir / "six.log").find("holds"), std::string::npos);
    EXPECT_NE(contents(dir / "six.log").find("positions/s"), std::string::npos);
    EXPECT_TRUE(contents(dir / "six.bin") == contents(dir / "added.bin")) << "3 + 3 games differ from 6";

    const auto games = read_games(dir / "six.bin");
    ASSERT_EQ(games.size(), 6u);
    size_t checks = 0, noisy = 0;
    for (const auto &game : games) {
        EXPECT_GE(game.size(), 8u);  // --all writes every ply, and a game lasts at least the eight of a win
        for (const unpacked_position_t &u : game) {
            checks += (u.flags & PACKED_IN_CHECK) != 0;
            noisy += (u.flags & PACKED_NOISY_BEST) != 0;
        }
    }
    EXPECT_GT(checks, 0u);
    EXPECT_GT(noisy, 0u);

    // Text: the notes number the appended games on.
    ASSERT_EQ(datagen(with(small_run(3, 3, dir / "six.txt"), {"--format", "text"}), dir / "c.log"), 0);
    ASSERT_EQ(datagen(with(small_run(3, 1, dir / "six.txt"), {"--format", "text"}), dir / "d.log"), 0);
    const std::string text = contents(dir / "six.txt");
    for (int g = 0; g < 6; ++g) EXPECT_NE(text.find("# game " + std::to_string(g) + " "), std::string::npos) << g;
    EXPECT_EQ(text.find("# game 6 "), std::string::npos);

    // The binary of the quiet positions is what quoll_convert makes of the same text.
    ASSERT_EQ(datagen(small_run(6, 2, dir / "quiet.bin"), dir / "e.log"), 0);
    ASSERT_EQ(wait_exit(spawn(QUOLL_CONVERT_BINARY, {dir / "six.txt", dir / "converted.bin"}, dir / "f.log")), 0);
    EXPECT_TRUE(contents(dir / "quiet.bin") == contents(dir / "converted.bin"))
        << "the binary and the converted text differ";
    EXPECT_EQ(read_games(dir / "quiet.bin").size(), 6u);
}

TEST(DataGen, RefusesFilesItCannotAppendTo) {
    TempDir dir;
    ASSERT_EQ(datagen(small_run(1, 1, dir / "one.bin"), dir / "one.log"), 0);
    const std::string record = contents(dir / "one.bin").substr(0, sizeof(packed_position_t));
    struct case_t {
        const char *name;
        std::string bytes;
        const char *format;
        const char *part;  // a worker's file left beside it
        const char *message;
    };
    const case_t cases[] = {
        {"short record", record + "x", "binary", nullptr, "not a binary data set of whole games"},
        {"text as binary", std::string(32, 'a'), "binary", nullptr, "not a binary data set of whole games"},
        {"not a game's first", std::string(record).replace(30, 1, 1, '\0'), "binary", nullptr,
         "not a binary data set of whole games"},
        {"text without its last note", "# game 0 1-0 checkmate, 9 plies\n8/8/8/8/8/8/8/K1k5 w - - 0 1 | 0 | 1\n",
         "text", nullptr, "not a text data set of whole games"},
        {"part file left", record, "binary", ".part1", "is left from a run that failed"},
    };
    for (const case_t &c : cases) {
        const std::string out = dir / "set";
        std::ofstream(out, std::ios::binary) << c.bytes;
        if (c.part) std::ofstream(out + c.part) << "games";
        EXPECT_EQ(datagen(with(small_run(1, 2, out), {"--format", c.format}), dir / "refused.log"), 1) << c.name;
        EXPECT_NE(contents(dir / "refused.log").find(c.message), std::string::npos)
            << c.name << ": " << contents(dir / "refused.log");
        EXPECT_TRUE(contents(out) == c.bytes) << c.name << ": the file was changed";
        if (c.part) {
            EXPECT_EQ(contents(out + c.part), "games") << c.name;
        }
        std::error_code ignored;
        fs::remove(out + ".part1", ignored);
    }
}

TEST(DataGen, StopSignalledTwiceToTheGroupKeepsTheGamesPlayed) {
    TempDir dir;
    for (int trial = 0; trial < 3; ++trial) {
        const std::string out = dir / ("stopped" + std::to_string(trial) + ".bin");
        const pid_t pid = spawn(QUOLL_DATAGEN_BINARY, with(small_run(100000, 3, out), {"--all"}), dir / "run.log");
        ASSERT_GT(pid, 0);
        // Once a game is on disk, as timeout does: the process, then its group.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::error_code ignored;
        const auto game_written = [&] {
            const uintmax_t size = fs::file_size(out + ".part0", ignored);
            return !ignored && size > 0;
        };
        while (!game_written() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        kill(pid, SIGINT);
        // At once the two signals may arrive as one; apart, the second finds
        // the handler's work done.
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * trial));
        kill(-pid, SIGINT);
        ASSERT_EQ(wait_exit(pid), 0) << "trial " << trial << ": " << contents(dir / "run.log");
        EXPECT_NE(contents(dir / "run.log").find("quoll_datagen: stopped"), std::string::npos);
        EXPECT_FALSE(part_files_left(out)) << "trial " << trial;

        // The file holds whole games: those of a run of as many games.
        const size_t held = read_games(out).size();
        EXPECT_GE(held, 1u) << "trial " << trial;
        const std::string prefix = dir / "prefix.bin";
        fs::remove(prefix, ignored);
        ASSERT_EQ(datagen(with(small_run(static_cast<int>(held), 2, prefix), {"--all"}), dir / "prefix.log"), 0);
        EXPECT_TRUE(contents(out) == contents(prefix)) << "trial " << trial << ": " << held << " games";
    }
}

}  // namespace
