#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace ostraxi::test {
namespace {

constexpr std::chrono::seconds kStartTimeout{20};
constexpr std::chrono::seconds kStopTimeout{5};

std::string find_xvfb()
{
    if (const char* path = std::getenv("PATH")) {
        std::string dirs = path;
        size_t start = 0;
        while (start <= dirs.size()) {
            size_t end = dirs.find(':', start);
            if (end == std::string::npos)
                end = dirs.size();
            const std::string dir = dirs.substr(start, end - start);
            const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/Xvfb";
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
            start = end + 1;
        }
    }
    return "/usr/bin/Xvfb";
}

// A descriptor of its own above the standard ones and close-on-exec, so that
// the dup2 calls in the child can neither collide with it nor leave it open.
int high_cloexec(int fd)
{
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return moved;
}

std::string read_all(int fd)
{
    std::string text;
    char chunk[4096];
    off_t offset = 0;
    while (text.size() < 65536) {
        const ssize_t got = pread(fd, chunk, sizeof chunk, offset);
        if (got <= 0)
            break;
        text.append(chunk, static_cast<size_t>(got));
        offset += got;
    }
    return text;
}

// Waits for the child to end, up to timeout; true when it was reaped.
bool reap(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid || (got < 0 && errno != EINTR))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

}  // namespace

XvfbServer::XvfbServer()
{
    const std::string binary = find_xvfb();

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("Xvfb: pipe: ") + std::strerror(errno));
    Fd read_end(high_cloexec(ends[0]));
    Fd write_end(high_cloexec(ends[1]));

    // Its output goes to an unlinked file that is read back if it fails.
    char log_name[] = "/tmp/ostraxi-xvfb-XXXXXX";
    Fd log(mkostemp(log_name, O_CLOEXEC));
    if (log.fd < 0)
        throw std::runtime_error(std::string("Xvfb: log file: ") + std::strerror(errno));
    unlink(log_name);
    log.fd = high_cloexec(log.fd);
    if (read_end.fd < 0 || write_end.fd < 0 || log.fd < 0)
        throw std::runtime_error("Xvfb: no descriptors left");

    // The display number comes back on descriptor 3; nothing above it is
    // inherited.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, log.fd, 1);
    posix_spawn_file_actions_adddup2(&actions, log.fd, 2);
    posix_spawn_file_actions_adddup2(&actions, write_end.fd, 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);

    std::vector<std::string> args = {binary,   "-displayfd", "3", "-noreset", "-nolisten",
                                     "tcp",    "-screen",    "0", "1024x768x24"};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t child = -1;
    const int spawned = posix_spawn(&child, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("Xvfb: cannot start " + binary + ": " + std::strerror(spawned));
    close(write_end.fd);
    write_end.fd = -1;

    // Xvfb writes the display number and a newline once it listens. An end
    // of file first means it exited.
    std::string number;
    std::string failure;
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            failure = "did not report a display within 20 seconds";
            break;
        }
        pollfd fd{read_end.fd, POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        char c;
        const ssize_t got = read(read_end.fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            failure = "exited before reporting a display";
            break;
        }
        if (c == '\n')
            break;
        number.push_back(c);
    }
    if (failure.empty() && (number.empty() || number.find_first_not_of("0123456789") != std::string::npos))
        failure = "reported a malformed display number \"" + number + "\"";
    if (!failure.empty()) {
        kill(child, SIGKILL);
        reap(child, kStopTimeout);
        throw std::runtime_error("Xvfb (" + binary + ") " + failure + "; its output:\n" + read_all(log.fd));
    }
    pid_ = child;
    display_ = std::stoi(number);
    name_ = ":" + number;
}

XvfbServer::~XvfbServer() { stop(); }

void XvfbServer::stop()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    if (!reap(pid_, kStopTimeout)) {
        kill(pid_, SIGKILL);
        reap(pid_, kStopTimeout);
    }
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
