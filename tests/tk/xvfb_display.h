#pragma once
// Gives the tests an X display: the one in DISPLAY when set, otherwise a
// private Xvfb started on a free display number (Xvfb picks it and reports
// it once it accepts connections) and stopped when the test program ends.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

extern char** environ;

namespace kestrova::testing {

class XvfbDisplay {
public:
    static const std::string& ensure() {
        static XvfbDisplay display;
        return display.name_;
    }

    ~XvfbDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

private:
    XvfbDisplay() {
        if (const char* existing = std::getenv("DISPLAY"); existing && *existing) {
            name_ = existing;
            return;
        }
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
        const std::string fd_text = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",    "-displayfd", fd_text.c_str(), "-nolisten", "tcp",
                              "-screen", "0",          "1920x1080x24",  "-nocursor", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int failed = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (failed != 0) {
            ::close(fds[0]);
            throw std::runtime_error("cannot start Xvfb");
        }
        // Xvfb writes the display number once it is ready for clients.
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) throw std::runtime_error("Xvfb did not report a display");
        name_ = ":" + number;
        ::setenv("DISPLAY", name_.c_str(), 1);
    }

    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace kestrova::testing
