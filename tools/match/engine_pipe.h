#pragma once
// Runs a chess engine behind pipes, as a user's terminal, a GUI or a match
// manager does: for the end-to-end tests and the match tool.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

class EnginePipe {
public:
    // Starts binary (looked up in PATH when it holds no slash) with args,
    // in dir when one is given.
    EnginePipe(const std::string &binary, const std::vector<std::string> &args, const std::string &dir = "") {
        int to_child[2], from_child[2];
        // Close-on-exec, so that no other engine started later holds these
        // pipes open; dup2 clears the flag on the child's own ends.
        if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(to_child[0], STDIN_FILENO);
            dup2(from_child[1], STDOUT_FILENO);
            close(to_child[0]);
            close(to_child[1]);
            close(from_child[0]);
            close(from_child[1]);
            if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
            std::vector<char *> argv;
            std::string program = binary;
            argv.push_back(program.data());
            std::vector<std::string> copy = args;
            for (auto &a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp(program.c_str(), argv.data());
            _exit(127);
        }
        close(to_child[0]);
        close(from_child[1]);
        in_ = to_child[1];
        out_ = from_child[0];
        signal(SIGPIPE, SIG_IGN);
    }

    ~EnginePipe() {
        close_input();
        if (out_ >= 0) close(out_);
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    EnginePipe(const EnginePipe &) = delete;
    EnginePipe &operator=(const EnginePipe &) = delete;

    void send(const std::string &line) { write_all(line + "\n"); }

    void write_all(const std::string &text) {
        const char *p = text.data();
        std::size_t left = text.size();
        while (left > 0 && in_ >= 0) {
            const ssize_t n = write(in_, p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
    }

    void close_input() {
        if (in_ >= 0) close(in_);
        in_ = -1;
    }

    // The next output line without its newline; false on timeout or end of output.
    bool read_line(std::string &line, int timeout_ms = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            const auto nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return true;
            }
            if (!fill(deadline)) return false;
        }
    }

    // Reads lines until one starts with prefix; all lines read go to seen.
    bool wait_for(const std::string &prefix, std::string *found = nullptr, int timeout_ms = 10000,
                  std::vector<std::string> *seen = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        std::string line;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0 || !read_line(line, static_cast<int>(left))) return false;
            if (seen) seen->push_back(line);
            if (line.rfind(prefix, 0) == 0) {
                if (found) *found = line;
                return true;
            }
        }
    }

    // Everything the program writes until it exits; sets exit_status.
    std::string read_all(int timeout_ms = 60000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (fill(deadline)) {
        }
        std::string all = buffer_;
        buffer_.clear();
        return all;
    }

    // Waits for the program to end; its exit status, or -1 on timeout or signal.
    int wait_exit(int timeout_ms = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            const pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(2000);
        }
        return -1;
    }

    // True while the program still runs.
    bool running() {
        if (reaped_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped_ = true;
            return false;
        }
        return true;
    }

private:
    bool fill(std::chrono::steady_clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || out_ < 0) return false;
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        char chunk[4096];
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    bool reaped_ = false;
    std::string buffer_;
};
