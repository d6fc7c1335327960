// A display server of the process's own for drawing with OpenGL where no display exists: Xvfb on a free
// display number, with Mesa drawing in software, ended with the process. Serves the OpenGL tests, the
// 3-D benchmarks and the renderings, which must run the same on a machine without any screen.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

namespace xvfb_detail {
inline pid_t& ServerPid() {
    static pid_t pid = -1;
    return pid;
}
inline void StopServer() {
    pid_t& pid = ServerPid();
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // A terminate that lands just before the server starts waiting is seen only when its wait ends, ten
    // minutes later; a server that has not gone within two seconds is killed.
    for (int waited = 0; waited < 200; ++waited) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}
} // namespace xvfb_detail

// Starts Xvfb and points DISPLAY at it; Qt's offscreen platform then makes its OpenGL contexts there.
// False with the reason when no server could be started.
inline bool StartXvfbDisplay(std::string& error) {
    if (xvfb_detail::ServerPid() > 0) return true;
    int ready[2];
    if (pipe(ready) != 0) {
        error = "no pipe for the display server";
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        error = "the display server could not be started";
        close(ready[0]);
        close(ready[1]);
        return false;
    }
    if (pid == 0) {
        // The server goes with the test, also when the test dies.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(ready[0]);
        const std::string fd = std::to_string(ready[1]);
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    std::string number;
    char c = 0;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (number.empty()) {
        waitpid(pid, nullptr, 0);
        error = "Xvfb did not start (is the xvfb package installed?)";
        return false;
    }
    xvfb_detail::ServerPid() = pid;
    std::atexit(xvfb_detail::StopServer);
    setenv("DISPLAY", (":" + number).c_str(), 1);
    // Mesa's software renderer, the same on every machine.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    unsetenv("QT_QPA_OFFSCREEN_NO_GLX");
    return true;
}

} // namespace testing_support
