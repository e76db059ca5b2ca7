// An X server of the test's own: Xvfb picks a free display and names it on
// its standard output once it accepts connections. -noreset keeps it from
// starting over (and refusing connections meanwhile) whenever its last
// client leaves.
#pragma once

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>

namespace xvfb {

inline bool onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

struct Server {
    pid_t pid = -1;
    std::string display;

    // Starts the server and points DISPLAY at it; false when it cannot.
    bool start() {
        if (!onPath("Xvfb")) return false;
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "2560x1600x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p = {fds[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char c[64];
            const ssize_t n = read(fds[0], c, sizeof c);
            if (n <= 0) break;
            line.append(c, static_cast<size_t>(n));
        }
        close(fds[0]);
        const size_t nl = line.find('\n');
        if (pid <= 0 || nl == std::string::npos || nl == 0) return false;
        display = ":" + line.substr(0, nl);
        Display* d = XOpenDisplay(display.c_str());
        if (!d) return false;
        XCloseDisplay(d);
        setenv("DISPLAY", display.c_str(), 1);
        return true;
    }
    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    ~Server() { stop(); }
};

}  // namespace xvfb
