// SPDX-License-Identifier: MIT
#include "support/xvfb.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "support/server_process.h"

namespace ostraxi::test {
namespace {

constexpr std::chrono::seconds kStartTimeout{20};

}  // namespace

XvfbServer::XvfbServer()
{
    const std::string binary = find_program("Xvfb");

    // Its output goes to an unlinked file that is read back if it fails.
    char log_name[] = "/tmp/ostraxi-xvfb-XXXXXX";
    const int log = high_cloexec(mkostemp(log_name, O_CLOEXEC));
    if (log < 0)
        throw std::runtime_error(std::string("Xvfb: log file: ") + std::strerror(errno));
    unlink(log_name);

    const StartedServer started = start_x_server(
        binary, {"-displayfd", "3", "-noreset", "-nolisten", "tcp", "-screen", "0", "1024x768x24"}, log, kStartTimeout);
    if (started.pid < 0) {
        const std::string output = read_text(log);
        close(log);
        throw std::runtime_error("Xvfb (" + binary + ") " + started.failure + "; its output:\n" + output);
    }
    close(log);
    pid_ = started.pid;
    display_ = started.display;
    name_ = ":" + std::to_string(display_);
}

XvfbServer::~XvfbServer() { stop(); }

void XvfbServer::stop()
{
    if (pid_ <= 0)
        return;
    stop_process(pid_);
    pid_ = -1;
}

Display* XvfbServer::open_display() const { return XOpenDisplay(name_.c_str()); }

XvfbServer& shared_xvfb()
{
    // Built on first use; a failed start throws and is tried again by the
    // next caller. Destroyed, and so stopped, at exit.
    static std::mutex mutex;
    static std::unique_ptr<XvfbServer> server;
    std::lock_guard<std::mutex> lock(mutex);
    if (!server)
        server = std::make_unique<XvfbServer>();
    return *server;
}

}  // namespace ostraxi::test
