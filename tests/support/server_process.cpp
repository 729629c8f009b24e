// SPDX-License-Identifier: MIT
#include "support/server_process.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

// Spawns an X server as a child, learns its display number through a pipe, and later ends and
// reaps it. start_x_server moves both pipe ends clear of the low descriptors with high_cloexec,
// holds them in Fd so that each return closes them, and turns every failure it detects into text
// in StartedServer. Its cleanup and stop_process both rely on reap, which polls so that a stuck
// child cannot block the caller forever.
extern char** environ;

namespace ostraxi::test {

namespace {

constexpr std::chrono::seconds kStopTimeout{5};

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

std::string find_program(const std::string& name)
{
    if (const char* path = std::getenv("PATH")) {
        std::string dirs = path;
        size_t start = 0;
        // The <= lets a trailing colon count as a last empty entry, which stands for the current
        // directory: "/a:" tries "/a/NAME", then "./NAME".
        while (start <= dirs.size()) {
            size_t end = dirs.find(':', start);
            if (end == std::string::npos)
                end = dirs.size();
            const std::string dir = dirs.substr(start, end - start);
            const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
            start = end + 1;
        }
    }
    return "/usr/bin/" + name;
}

int high_cloexec(int fd)
{
    if (fd < 0)
        return -1;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    // The old descriptor is closed even when the duplication fails, so the caller must use only
    // the result, which may be -1.
    close(fd);
    return moved;
}

std::string read_text(int fd)
{
    std::string text;
    char chunk[4096];
    off_t offset = 0;
    while (text.size() < 65536) {
        // pread leaves the file offset alone. A server started with this descriptor shares that
        // offset, so moving it would misplace the server's next output. A pipe cannot be read this
        // way and gives an empty text.
        const ssize_t got = pread(fd, chunk, sizeof chunk, offset);
        if (got <= 0)
            break;
        text.append(chunk, static_cast<size_t>(got));
        offset += got;
    }
    return text;
}

bool reap(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t got = waitpid(pid, &status, WNOHANG);
        // An error other than EINTR, such as ECHILD for a child already waited for, also counts as
        // done, since more waiting cannot help.
        if (got == pid || (got < 0 && errno != EINTR))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        const timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

void stop_process(pid_t pid)
{
    // kill would take 0 as the caller's whole process group and -1 as every process it may signal;
    // -1 is also the pid of a failed start.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    if (!reap(pid, kStopTimeout)) {
        kill(pid, SIGKILL);
        reap(pid, kStopTimeout);
    }
}

StartedServer start_x_server(const std::string& binary, const std::vector<std::string>& args, int output_fd,
                             std::chrono::seconds timeout)
{
    StartedServer started;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        started.failure = std::string("pipe: ") + std::strerror(errno);
        return started;
    }
    Fd read_end(high_cloexec(ends[0]));
    Fd write_end(high_cloexec(ends[1]));
    if (read_end.fd < 0 || write_end.fd < 0) {
        started.failure = "no descriptors left";
        return started;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, output_fd, 2);
    // dup2 clears close-on-exec on the copy, so descriptor 3 survives the exec. The actions run in
    // the order added: the closing from 4 up must come last, after output_fd and the pipe end have
    // been copied.
    posix_spawn_file_actions_adddup2(&actions, write_end.fd, 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);

    std::vector<std::string> all = {binary};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers reach into the strings of all, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t child = -1;
    const int spawned = posix_spawn(&child, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself and need not set errno.
    if (spawned != 0) {
        started.failure = "cannot start " + binary + ": " + std::strerror(spawned);
        return started;
    }
    // While the parent holds a write end, the pipe gives no end of file, and a server that exits
    // early would be noticed only at the deadline. The -1 keeps the destructor from closing the
    // number again.
    close(write_end.fd);
    write_end.fd = -1;

    // The server writes the display number and a newline once it listens.
    // An end of file first means it exited.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Also keeps a negative timeout from poll, which would wait without limit.
        if (left.count() <= 0) {
            started.failure = "did not report a display within " + std::to_string(timeout.count()) + " seconds";
            break;
        }
        pollfd fd{read_end.fd, POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(left.count()));
        if (ready <= 0)
            continue;
        char c;
        const ssize_t got = read(read_end.fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            started.failure = "exited before reporting a display";
            break;
        }
        if (c == '\n')
            break;
        number.push_back(c);
    }
    // Only digits pass: "12" followed by a newline gives display 12, a bare newline is malformed.
    if (started.failure.empty() && (number.empty() || number.find_first_not_of("0123456789") != std::string::npos))
        started.failure = "reported a malformed display number \"" + number + "\"";
    if (!started.failure.empty()) {
        kill(child, SIGKILL);
        reap(child, kStopTimeout);
        return started;
    }
    started.pid = child;
    started.display = std::stoi(number);
    return started;
}

std::string failure_with_exiting_program(const std::string& program, const std::function<void()>& start)
{
    char dir[] = "/tmp/ostraxi-fake-server-XXXXXX";
    if (!mkdtemp(dir))
        return "no temporary directory";
    const std::string script = std::string(dir) + "/" + program;
    {
        // The inner scope closes the stream, so the script is completely written before anything
        // runs it.
        std::ofstream out(script);
        out << "#!/bin/sh\necho \"" << program << " says: $*\" >&2\nexit 1\n";
    }
    chmod(script.c_str(), 0755);
    const char* old_path = std::getenv("PATH");
    // Copied because setenv may invalidate the pointer getenv gave.
    const std::string saved = old_path ? old_path : "";
    // PATH belongs to the whole process, so no other thread should use the environment while
    // start() runs.
    setenv("PATH", (std::string(dir) + ":" + saved).c_str(), 1);
    std::string message = "started";
    try {
        start();
    } catch (const std::exception& e) {
        message = e.what();
    }
    setenv("PATH", saved.c_str(), 1);
    unlink(script.c_str());
    rmdir(dir);
    return message;
}

}  // namespace ostraxi::test
