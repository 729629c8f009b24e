// SPDX-License-Identifier: MIT
// Starting and stopping an X server process for the real-server fixtures
// (Xvfb, Xorg): the server picks a free display itself and reports it on
// descriptor 3 (-displayfd 3), so that two test programs never race for one
// display number.
#ifndef OSTRAXI_TESTS_SUPPORT_SERVER_PROCESS_H
#define OSTRAXI_TESTS_SUPPORT_SERVER_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace ostraxi::test {

// NAME found on PATH, or /usr/bin/NAME.
std::string find_program(const std::string& name);

struct StartedServer {
    pid_t pid = -1;     // -1 when the start failed
    int display = -1;
    std::string failure;  // why it failed: "exited before reporting a display", ...
};

// Starts binary with args (which must hold "-displayfd 3"), stdin from
// /dev/null, stdout and stderr into output_fd, no other descriptor
// inherited, and waits up to timeout for the display number. A server that
// fails is killed and reaped before this returns.
StartedServer start_x_server(const std::string& binary, const std::vector<std::string>& args, int output_fd,
                             std::chrono::seconds timeout);

// SIGTERM, then SIGKILL if it has not ended after a few seconds; always
// reaped.
void stop_process(pid_t pid);

// Waits for a child to end, up to timeout; true when it was reaped.
bool reap(pid_t pid, std::chrono::milliseconds timeout);

// The first 64 KiB of an open file, from its start.
std::string read_text(int fd);

// fd moved above the standard descriptors and made close-on-exec (the old
// one is closed), so that a child's dup2 calls cannot collide with it.
int high_cloexec(int fd);

// Runs start() with a script first on PATH, named program, that prints
// "PROGRAM says: <its arguments>" to stderr and exits 1. Gives what start()
// threw, or "started" when it threw nothing.
std::string failure_with_exiting_program(const std::string& program, const std::function<void()>& start);

}  // namespace ostraxi::test

#endif
