// SPDX-License-Identifier: MIT
#include "tool_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xutil.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Runs the command-line tool as a child process, looks at the X11 windows it shows, and parses the
// JSON it prints. Both the one-shot and the background runs start through spawn_tool and end in
// collect, which drains the pipes before it reaps the process. The window helpers work by polling
// the X server: a window is found by its title, read into a Picture, and tested again until a
// condition holds or ten seconds pass. Text captured from a run can go to Json::parse or
// Json::parse_lines, which drive the recursive-descent JsonParser and throw JsonError on malformed
// text; the Json accessors also throw when the type does not fit.
extern char** environ;

namespace ostraxi::test {
namespace {

// Limit for the whole reading phase in collect, not for a single read: output that keeps trickling
// in does not extend it.
constexpr std::chrono::seconds kToolDeadline{60};

// Sets the descriptor to -1, so a second call does nothing and cannot close a number that has
// since been reused.
void close_fd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Starts the tool with its stdout and stderr on pipes (and, when ready_fd
// is not null, a third pipe passed as --ready-fd 3), and no other
// descriptor from 3 on. With stdout_path, the tool's stdout is that file
// and the out pipe gets nothing; streams may close or replace the
// standard streams. A descriptor the tool does not get is -1.
pid_t spawn_tool(const std::string& display, const std::vector<std::string>& args, int* out, int* err,
                 int* ready_fd, const char* stdout_path = nullptr, const ToolStreams& streams = {})
{
    int out_pipe[2], err_pipe[2], ready_pipe[2] = {-1, -1};
    // Close-on-exec keeps the original pipe ends out of the child. The copies that dup2 makes
    // below do not inherit the flag and survive the exec.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    if (ready_fd && pipe2(ready_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // With no reader left, a write by the tool raises SIGPIPE, or fails with EPIPE if the signal
    // is ignored. The caller gets -1 for this stream, which collect treats as already ended.
    if (streams.stdout_reader_gone)
        close_fd(out_pipe[0]);
    std::string terminal;
    if (streams.stdout_terminal) {
        // The terminal's controlling side stands in for the out pipe.
        close_fd(out_pipe[0]);
        out_pipe[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (out_pipe[0] < 0 || grantpt(out_pipe[0]) != 0 || unlockpt(out_pipe[0]) != 0 || !ptsname(out_pipe[0]))
            throw std::runtime_error("no pseudo-terminal");
        // ptsname returns a static buffer, so the name is copied. The child opens the terminal by
        // this name itself; the parent never holds that side, which lets collect see the end when
        // the tool exits.
        terminal = ptsname(out_pipe[0]);
    }
    std::vector<std::string> argv_strings;
#ifdef OSTRAXI_TOOL_EMULATOR
    // Splits the setting at each '|' into separate arguments placed before the tool's path: "a|-b"
    // gives "a" and "-b". The first word then becomes argv[0], the program that is really started.
    for (size_t from = 0;;) {
        const std::string words = OSTRAXI_TOOL_EMULATOR;
        const size_t end = words.find('|', from);
        argv_strings.push_back(words.substr(from, end - from));
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
#endif
    argv_strings.insert(argv_strings.end(), {OSTRAXI_TOOL_PATH, "--display", display});
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    if (ready_fd) {
        argv_strings.push_back("--ready-fd");
        argv_strings.push_back("3");
    }
    // These pointers lead into argv_strings, which must not grow or change from here until the
    // spawn.
    std::vector<char*> argv;
    for (auto& s : argv_strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the child in the order they are added. An empty standard input gives the
    // tool an immediate end of file instead of the terminal or input of the test run.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The order of the tests sets the precedence: closing stdout wins over a file, a file over the
    // terminal, and the pipe is the fallback.
    if (streams.close_stdout)
        posix_spawn_file_actions_addclose(&actions, 1);
    else if (stdout_path)
        posix_spawn_file_actions_addopen(&actions, 1, stdout_path, O_WRONLY, 0);
    else if (!terminal.empty())
        posix_spawn_file_actions_addopen(&actions, 1, terminal.c_str(), O_WRONLY | O_NOCTTY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    if (streams.close_stderr)
        posix_spawn_file_actions_addclose(&actions, 2);
    else
        posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    if (ready_fd)
        posix_spawn_file_actions_adddup2(&actions, ready_pipe[1], 3);
    // Nothing else reaches the tool (ctest leaves descriptors open): an fd
    // the tests did not give it is free there.
    posix_spawn_file_actions_addclosefrom_np(&actions, ready_fd ? 4 : 3);
    // The ignored SIGPIPE has to be in place at the moment of the spawn, and it applies to this
    // whole process until the old action is restored just after.
    pid_t pid = -1;
    // An ignored signal stays ignored across exec.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    if (streams.ignore_sigpipe)
        sigaction(SIGPIPE, &ignore, &previous);
    // The path search finds an emulator named without its directory.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    if (streams.ignore_sigpipe)
        sigaction(SIGPIPE, &previous, nullptr);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends. While one stays open here, reading the pipe would never
    // reach its end, even after the tool has exited.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (ready_fd)
        close(ready_pipe[1]);
    // posix_spawnp returns the error number and does not set errno, hence strerror(rc).
    if (rc != 0)
        throw std::runtime_error(std::string("cannot start the tool: ") + std::strerror(rc));
    *out = out_pipe[0];
    *err = err_pipe[0];
    if (ready_fd)
        *ready_fd = ready_pipe[0];
    return pid;
}

// Reads both pipes to their end, then reaps the process.
ToolRun collect(pid_t pid, int& out, int& err)
{
    ToolRun run;
    // poll skips entries with a negative descriptor, so a stream that is missing from the start,
    // or marked -1 below, needs no special case.
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    // Counts the streams still to be read, from 0 to 2. Reading both in one loop matters: a tool
    // that fills one pipe while the other is being waited on would block forever.
    int open_count = (out >= 0) + (err >= 0);
    const auto deadline = std::chrono::steady_clock::now() + kToolDeadline;
    while (open_count > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The remaining time is worked out anew in each round, and clamped at 0 because a negative
        // timeout would make poll wait without limit.
        const int ready = poll(fds, 2, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready == 0) {
            // The wait below still runs and reaps the killed process, which is then reported as
            // 128 + 9 = 137. Output read so far is kept.
            kill(pid, SIGKILL);  // it hangs
            break;
        }
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hangup or error also leads to a read, since data may still be buffered and only
            // the read tells when the stream is finished.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                // One chunk of at most 4096 bytes per round; the rest is picked up by the next
                // poll.
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // Errors other than EINTR count as the end too. On Linux, the controlling side of
                // a pseudo-terminal reports EIO, not a zero read, once the tool has closed its
                // side.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    close_fd(out);
    close_fd(err);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Uses the shell's convention for a death by signal: an exit code of 3 gives 3, while SIGTERM
    // (15) gives 143.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

}  // namespace

ToolRun run_tool(const std::string& display, const std::vector<std::string>& args)
{
    int out = -1, err = -1;
    const pid_t pid = spawn_tool(display, args, &out, &err, nullptr);
    return collect(pid, out, err);
}

ToolRun run_tool(const std::string& display, const std::vector<std::string>& args, const ToolStreams& streams)
{
    int out = -1, err = -1;
    const pid_t pid = spawn_tool(display, args, &out, &err, nullptr, nullptr, streams);
    return collect(pid, out, err);
}

// The file is opened for writing without being created or truncated, so it has to exist already.
// The out member of the result stays empty; stderr is captured as usual.
ToolRun run_tool(const std::string& display, const std::vector<std::string>& args, const std::string& stdout_path)
{
    int out = -1, err = -1;
    const pid_t pid = spawn_tool(display, args, &out, &err, nullptr, stdout_path.c_str());
    return collect(pid, out, err);
}

// Returns as soon as the process is started. Use wait_ready to learn that the tool is up, and
// finish to get its output and status.
BackgroundTool::BackgroundTool(const std::string& display, std::vector<std::string> args, const ToolStreams& streams)
{
    pid_ = spawn_tool(display, args, &out_, &err_, &ready_, nullptr, streams);
}

// A tool that was not finished is killed first, so that collect soon meets the end of the pipes,
// and is then reaped so no zombie remains. The collected output is dropped.
BackgroundTool::~BackgroundTool()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        collect(pid_, out_, err_);
    }
    close_fd(ready_);
}

// Blocks until the tool closes its ready descriptor or ends; there is no time limit here. The
// whole text must be exactly "ready\n", so silence or any extra output gives false. The descriptor
// is closed afterwards, so a second call also gives false.
bool BackgroundTool::wait_ready()
{
    std::string got;
    char buf[64];
    for (;;) {
        const ssize_t n = read(ready_, buf, sizeof buf);
        if (n > 0) {
            got.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;  // the tool closed it, or ended
    }
    close_fd(ready_);
    return got == "ready\n";
}

// The guard matters after finish has set pid_ to -1: kill with -1 addresses every process the user
// may signal.
void BackgroundTool::signal(int number)
{
    if (pid_ > 0)
        kill(pid_, number);
}

// Waits for the tool to end by itself or to be killed at the deadline; a tool that runs until told
// otherwise needs signal or a close request first.
ToolRun BackgroundTool::finish()
{
    ToolRun run = collect(pid_, out_, err_);
    // The process is reaped and its number may be reused, so the destructor must not kill it. The
    // ready descriptor is left for wait_ready or the destructor to close.
    pid_ = -1;
    return run;
}

// ---------------------------------------------------------------------

Window window_titled(Display* dpy, const std::string& title)
{
    Window root = 0, parent = 0, found = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    // Lists only the direct children of the root window; a window nested deeper, such as inside a
    // window manager's frame, is not found.
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n))
        return 0;
    for (unsigned int i = 0; i < n && !found; ++i) {
        char* name = nullptr;
        // Xlib allocates each name, and it must be released with XFree whether or not it matched.
        // The title has to match in full.
        if (XFetchName(dpy, children[i], &name) && name) {
            if (title == name)
                found = children[i];
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
}

// Compares the whole 32-bit value. Pixels from picture_of have a zero top byte, so the colour must
// be given as 0xRRGGBB.
size_t Picture::count(uint32_t colour) const
{
    size_t n = 0;
    for (uint32_t p : rgb)
        n += p == colour;
    return n;
}

size_t Picture::count_in_column(uint32_t colour, int x) const
{
    size_t n = 0;
    for (int y = 0; y < height; ++y)
        n += at(x, y) == colour;
    return n;
}

// Gives the first and last column that contain the colour, both inclusive. Gaps are not reported:
// hits in columns 3, 4 and 9 give {3, 9}. A colour that is absent gives {-1, -1}.
std::pair<int, int> Picture::columns_of(uint32_t colour) const
{
    std::pair<int, int> range{-1, -1};
    for (int x = 0; x < width; ++x) {
        if (count_in_column(colour, x) == 0)
            continue;
        if (range.first < 0)
            range.first = x;
        range.second = x;
    }
    return range;
}

void Picture::write_ppm(const std::string& path) const
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    for (uint32_t p : rgb) {
        // PPM wants red, green, blue in that order: 0x112233 is written as the bytes 11 22 33
        // (hex).
        const unsigned char bytes[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                        static_cast<unsigned char>(p)};
        std::fwrite(bytes, 1, 3, f);
    }
    // Buffered data may reach the disk only at close, so a full disk can first show up here.
    if (std::fclose(f) != 0)
        throw std::runtime_error("cannot write " + path);
}

Picture picture_of(Display* dpy, Window window)
{
    Picture picture;
    XWindowAttributes attributes{};
    // XGetImage on a window that is not viewable raises a BadMatch error, and Xlib's default
    // handler ends the program. Such a window gives the picture without pixels instead.
    if (!XGetWindowAttributes(dpy, window, &attributes) || attributes.map_state != IsViewable)
        return picture;
    XImage* image = XGetImage(dpy, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return picture;
    picture.width = image->width;
    picture.height = image->height;
    picture.rgb.reserve(static_cast<size_t>(image->width) * static_cast<size_t>(image->height));
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x)
            picture.rgb.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xffffff));
    }
    XDestroyImage(image);
    return picture;
}

// Reads the window at least once, and passes the condition only pictures that have a width. The
// last picture read goes to last on failure too, so a test can show or save what was there.
bool wait_for_picture(Display* dpy, Window window, const std::function<bool(const Picture&)>& what, Picture* last)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    Picture picture;
    bool held = false;
    do {
        picture = picture_of(dpy, window);
        held = picture.width > 0 && what(picture);
        if (!held) {
            // A short pause between reads: the view draws at most sixty
            // times a second.
            poll(nullptr, 0, 5);
        }
    } while (!held && std::chrono::steady_clock::now() < deadline);
    if (last)
        *last = std::move(picture);
    return held;
}

// True at once if no window has the title, so it proves a window closed only if the window was
// seen before.
bool wait_until_untitled(Display* dpy, const std::string& title)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (window_titled(dpy, title) != 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        poll(nullptr, 0, 5);
    }
    return true;
}

void close_as_window_manager(Display* dpy, Window window)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    // Format 32 means the data is passed as an array of long, also where long has 64 bits.
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window. The tool can thus close down by itself, unlike with a kill.
    XSendEvent(dpy, window, False, NoEventMask, &e);
    // Xlib buffers requests; without the flush the message could stay here while the test waits
    // for the window to go.
    XFlush(dpy);
}

// ---------------------------------------------------------------------

class JsonParser {
public:
    explicit JsonParser(const std::string& text) : s_(text) {}

    // Whitespace around the value is accepted, anything else is not: "1 2" fails at offset 2.
    Json document()
    {
        Json v = value();
        space();
        if (i_ != s_.size())
            error("text after the value");
        return v;
    }

private:
    // The offset is the current i_, which may already be one past the offending character where
    // the check consumed it.
    [[noreturn]] void error(const std::string& what) const
    {
        throw JsonError("JSON: " + what + " at offset " + std::to_string(i_) + " of: " + s_);
    }

    void space()
    {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }

    // Consumes the word only on a full match. Compare stops at the end of the text, so a shorter
    // rest simply does not match. Nothing checks what follows: in "truex" the word is taken and
    // the caller then rejects the x.
    bool take(const char* word)
    {
        const size_t n = std::strlen(word);
        if (s_.compare(i_, n, word) != 0)
            return false;
        i_ += n;
        return true;
    }

    Json value()
    {
        space();
        if (i_ >= s_.size())
            error("no value");
        Json v;
        const char c = s_[i_];
        if (c == '{') {
            ++i_;
            v.type_ = Json::Type::kObject;
            space();
            if (i_ < s_.size() && s_[i_] == '}') {
                ++i_;
                return v;
            }
            for (;;) {
                space();
                if (i_ >= s_.size() || s_[i_] != '"')
                    error("no key");
                std::string key = string();
                space();
                // Consumes the character in the same test, so i_ already stands behind the colon
                // when the value is read.
                if (i_ >= s_.size() || s_[i_++] != ':')
                    error("no ':'");
                // Duplicates are refused because a lookup returns the first match and would hide
                // the second value.
                for (const auto& m : v.members_)
                    if (m.first == key)
                        error("key " + key + " twice");
                v.members_.emplace_back(key, value());
                space();
                if (i_ < s_.size() && s_[i_] == ',') {
                    ++i_;
                    // After a comma another key is required, so {"a":1,} fails with "no key". In
                    // an array, [1,] fails likewise, since ']' does not start a value.
                    continue;
                }
                if (i_ < s_.size() && s_[i_] == '}') {
                    ++i_;
                    return v;
                }
                error("no ',' or '}'");
            }
        }
        if (c == '[') {
            ++i_;
            v.type_ = Json::Type::kArray;
            space();
            if (i_ < s_.size() && s_[i_] == ']') {
                ++i_;
                return v;
            }
            for (;;) {
                v.items_.push_back(value());
                space();
                if (i_ < s_.size() && s_[i_] == ',') {
                    ++i_;
                    continue;
                }
                if (i_ < s_.size() && s_[i_] == ']') {
                    ++i_;
                    return v;
                }
                error("no ',' or ']'");
            }
        }
        if (c == '"') {
            v.type_ = Json::Type::kString;
            v.string_ = string();
            return v;
        }
        if (take("true")) {
            v.type_ = Json::Type::kBool;
            v.bool_ = true;
            return v;
        }
        if (take("false")) {
            v.type_ = Json::Type::kBool;
            return v;
        }
        // The value is returned as constructed, so null depends on the default type of Json; the
        // false case above relies on the default of bool_ in the same way.
        if (take("null"))
            return v;
        if (c == '-' || (c >= '0' && c <= '9')) {
            size_t start = i_;
            if (s_[i_] == '-')
                ++i_;
            if (i_ >= s_.size() || s_[i_] < '0' || s_[i_] > '9')
                error("bad number");
            // i_ is already past a minus sign, so -01 is refused as well as 01, while 0 and -0
            // pass.
            if (s_[i_] == '0' && i_ + 1 < s_.size() && s_[i_ + 1] >= '0' && s_[i_ + 1] <= '9')
                error("number with a leading zero");
            while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9')
                ++i_;
            // Fractions and exponents are valid JSON but are refused here, so 1.0 and 1e3 fail
            // even though their values are whole.
            if (i_ < s_.size() && (s_[i_] == '.' || s_[i_] == 'e' || s_[i_] == 'E'))
                error("the tool prints whole numbers only");
            v.type_ = Json::Type::kNumber;
            v.number_ = std::stoll(s_.substr(start, i_ - start));
            return v;
        }
        error("unexpected character");
    }

    // Encodes one code point in one to four bytes, six bits per continuation byte: 0xE9 becomes C3
    // A9, and 0x20AC becomes E2 82 AC.
    static void put_utf8(std::string& out, unsigned long c)
    {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    unsigned long hex4()
    {
        if (i_ + 4 > s_.size())
            error("short \\u escape");
        unsigned long c = std::stoul(s_.substr(i_, 4), nullptr, 16);
        i_ += 4;
        return c;
    }

    // Expects i_ on the opening quote and leaves it behind the closing one. Used for keys and
    // values alike. Bytes from 0x80 up are copied without checking that they form valid UTF-8.
    std::string string()
    {
        ++i_;  // the opening quote
        std::string out;
        for (;;) {
            if (i_ >= s_.size())
                error("unterminated string");
            // Unsigned, because with a signed char the bytes from 0x80 up would be negative and
            // fail the control character test.
            const auto c = static_cast<unsigned char>(s_[i_++]);
            if (c == '"')
                return out;
            if (c < 0x20)
                error("control character in a string");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (i_ >= s_.size())
                error("unterminated escape");
            const char e = s_[i_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned long code = hex4();
                if (code >= 0xD800 && code < 0xDC00) {
                    if (!take("\\u"))
                        error("lone surrogate");
                    const unsigned long low = hex4();
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                put_utf8(out, code);
                break;
            }
            default: error("bad escape");
            }
        }
    }

    // A reference, not a copy: the text must outlive the parser, which Json::parse ensures by
    // using a temporary parser within one expression.
    const std::string& s_;
    // Index of the next unread byte; it may equal the size of the text, so reads of s_[i_] are
    // preceded by a bounds check.
    size_t i_ = 0;
};

Json Json::parse(const std::string& text) { return JsonParser(text).document(); }

// Parses one value per line, so a value may not span lines. Empty lines are skipped, but a line of
// blanks fails with "no value". One bad line throws and no values are returned; the offset in the
// message counts from the start of that line.
std::vector<Json> Json::parse_lines(const std::string& text)
{
    std::vector<Json> values;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        if (!line.empty())
            values.push_back(parse(line));
        // If the last line has no newline, end is the text's size and start moves past it, which
        // ends the loop.
        start = end + 1;
    }
    return values;
}

bool Json::boolean() const
{
    if (type_ != Type::kBool)
        throw JsonError("not a boolean");
    return bool_;
}

long long Json::number() const
{
    if (type_ != Type::kNumber)
        throw JsonError("not a number");
    return number_;
}

// The reference points into this Json and is valid only as long as it lives, as with items and
// both index operators.
const std::string& Json::str() const
{
    if (type_ != Type::kString)
        throw JsonError("not a string");
    return string_;
}

size_t Json::size() const
{
    if (type_ == Type::kArray)
        return items_.size();
    if (type_ == Type::kObject)
        return members_.size();
    throw JsonError("neither array nor object");
}

const Json& Json::operator[](size_t i) const
{
    if (type_ != Type::kArray || i >= items_.size())
        throw JsonError("no item " + std::to_string(i));
    return items_[i];
}

// Throws the same error for a missing key and for a value that is not an object; use has first for
// optional keys.
const Json& Json::operator[](const std::string& key) const
{
    if (type_ == Type::kObject) {
        for (const auto& m : members_)
            if (m.first == key)
                return m.second;
    }
    throw JsonError("no key " + key);
}

// Does not throw on other types: the parser fills members_ for objects alone, so the answer is
// then false.
bool Json::has(const std::string& key) const
{
    for (const auto& m : members_)
        if (m.first == key)
            return true;
    return false;
}

const std::vector<Json>& Json::items() const
{
    if (type_ != Type::kArray)
        throw JsonError("not an array");
    return items_;
}

}  // namespace ostraxi::test
