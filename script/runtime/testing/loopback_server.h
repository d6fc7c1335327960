// Test helper: one of the Python test servers of loopback_servers.py, started on a free loopback port and
// stopped (by its own process id) when the helper goes.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

// A loopback port that nothing listens on (it was free a moment ago).
inline int UnusedLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    return ntohs(a.sin_port);
}

class LoopbackServer {
public:
    // kind and its arguments as loopback_servers.py takes them. Skipped() tells whether the Python module
    // is missing; Port() is 0 when the server did not start.
    explicit LoopbackServer(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {TARVEX_PYTHON3, TARVEX_LOOPBACK_SERVERS});
        std::vector<char*> argv;
        for (std::string& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            pid_ = -1;
            ::close(out[0]);
            return;
        }
        // The first line says the port, or that the module is missing.
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        if (line.rfind("PORT ", 0) == 0) port_ = std::stoi(line.substr(5));
        if (line.rfind("SKIP ", 0) == 0) skipped_ = line.substr(5);
    }
    ~LoopbackServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return port_; }
    // The missing module's name; empty when it is there.
    const std::string& Skipped() const { return skipped_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string skipped_;
};

} // namespace testing_support

// Starts the server or skips the test when its Python module is missing.
#define TARVEX_START_SERVER(name, ...)                                                                       \
    testing_support::LoopbackServer name({__VA_ARGS__});                                                     \
    if (!name.Skipped().empty()) GTEST_SKIP() << "Python module " << name.Skipped() << " is missing";        \
    ASSERT_GT(name.Port(), 0) << "the test server did not start"
