// SPDX-License-Identifier: MIT
#include "support/xorg.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "support/inputtest.h"
#include "support/server_process.h"

namespace ostraxi::test {
namespace {

// Starts a private Xorg for the tests and connects to its input devices. The constructor writes a
// configuration into a fresh directory, launches the server, waits for the device sockets, checks
// that the display answers and opens one feeder per device. Once the directory exists, a failure
// passes through stop(), which also undoes a partial start. Configuration, socket paths and device
// names are all taken from the kDevices table, so they agree. The shared server at the end is one
// such object, built under a lock, with the reason of a failed start remembered.
constexpr std::chrono::seconds kStartTimeout{20};

// The name is both the Identifier in the configuration and what device_name() returns. The socket
// is relative to the private directory. The options are raw configuration lines, each ending in a
// newline because EndSection is written straight after them.
struct DeviceSection {
    XorgDevice device;
    const char* name;
    const char* socket;
    const char* options;
};

// The names appear again in the ServerLayout text of configuration(), so change both together. The
// order here need not follow the enum, since section_of() searches by value.
const DeviceSection kDevices[] = {
    {XorgDevice::kTablet, "ostraxi tablet", "tablet.socket",
     "    Option \"DeviceType\" \"PointerAbsoluteProximity\"\n"
     "    Option \"PointerButtonCount\" \"7\"\n"
     "    Option \"PointerHasPressure\" \"true\"\n"},
    {XorgDevice::kKeyboard, "ostraxi keyboard", "keyboard.socket", "    Option \"DeviceType\" \"Keyboard\"\n"},
    {XorgDevice::kMouse, "ostraxi mouse", "mouse.socket",
     "    Option \"DeviceType\" \"Pointer\"\n"
     "    Option \"PointerButtonCount\" \"7\"\n"},
};

// The fallback to the first entry is reached only for a value that has no row in the table.
const DeviceSection& section_of(XorgDevice device)
{
    for (const DeviceSection& s : kDevices) {
        if (s.device == device)
            return s;
    }
    return kDevices[0];
}

// Only the devices named here exist: nothing is added from udev, and the
// keyboard and mouse stand in the layout as the core ones, so that the
// server does not fall back to its default drivers (kbd, mouse), which may
// be missing.
std::string configuration(const std::string& dir)
{
    std::ostringstream c;
    c << "Section \"ServerFlags\"\n"
         "    Option \"AutoAddDevices\" \"false\"\n"
         "    Option \"AutoEnableDevices\" \"false\"\n"
         "EndSection\n"
         "Section \"Device\"\n"
         "    Identifier \"dummy video\"\n"
         "    Driver \"dummy\"\n"
         "    VideoRam 16384\n"
         "EndSection\n"
         "Section \"Monitor\"\n"
         "    Identifier \"dummy monitor\"\n"
         "EndSection\n"
         "Section \"Screen\"\n"
         "    Identifier \"dummy screen\"\n"
         "    Device \"dummy video\"\n"
         "    Monitor \"dummy monitor\"\n"
         "    DefaultDepth 24\n"
         "    SubSection \"Display\"\n"
         "        Depth 24\n"
         "        Virtual 1024 768\n"
         "    EndSubSection\n"
         "EndSection\n";
    // SocketPath is absolute and must equal what socket_path() builds, for example
    // /tmp/ostraxi-xorg-ab12CD/mouse.socket, because the constructor waits for that path and
    // connects to it.
    for (const DeviceSection& s : kDevices) {
        c << "Section \"InputDevice\"\n"
             "    Identifier \""
          << s.name << "\"\n    Driver \"inputtest\"\n    Option \"SocketPath\" \"" << dir << "/" << s.socket << "\"\n"
          << s.options << "EndSection\n";
    }
    c << "Section \"ServerLayout\"\n"
         "    Identifier \"ostraxi layout\"\n"
         "    Screen \"dummy screen\"\n"
         "    InputDevice \"ostraxi tablet\"\n"
         "    InputDevice \"ostraxi keyboard\" \"CoreKeyboard\"\n"
         "    InputDevice \"ostraxi mouse\" \"CorePointer\"\n"
         "EndSection\n";
    return c.str();
}

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    // Flushing brings out a write error that buffering would hide until the destructor. A failed
    // open ends here too, because the stream is already in its failed state.
    if (!out.flush())
        throw XorgUnavailable("cannot write " + path);
}

bool is_socket(const std::string& path)
{
    struct stat st;
    // The mode is looked at only after stat() succeeds; before that st holds nothing meaningful.
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The lines of the log that say what went wrong, with its end.
std::string complaints(const std::string& log)
{
    std::istringstream in(log);
    std::string line, errors;
    while (std::getline(in, line)) {
        if (line.find("(EE)") != std::string::npos)
            errors += line + "\n";
    }
    // A log of 5000 bytes gives 2000, so the last 3000 are kept; a shorter log gives 0 and is kept
    // whole. Without the test the unsigned subtraction would wrap.
    const size_t tail = log.size() > 3000 ? log.size() - 3000 : 0;
    return "its errors:\n" + errors + "the end of its log:\n" + log.substr(tail);
}

}  // namespace

const char* XorgServer::device_name(XorgDevice device) { return section_of(device).name; }

std::string XorgServer::socket_path(XorgDevice device) const { return dir_ + "/" + section_of(device).socket; }

XorgServer::XorgServer()
{
    if (!inputtest_protocol_built())
        throw XorgUnavailable(
            "the tests were built without xorg/xf86-input-inputtest-protocol.h (package xserver-xorg-dev)");
    const std::string binary = find_program("Xorg");
    if (access(binary.c_str(), X_OK) != 0)
        throw XorgUnavailable("no Xorg on PATH or at " + binary + " (package xserver-xorg-core)");

    // mkdtemp() replaces the six X in place, so this has to be a writable array and not a pointer
    // to a literal.
    char dir[] = "/tmp/ostraxi-xorg-XXXXXX";
    if (!mkdtemp(dir))
        throw XorgUnavailable(std::string("temporary directory: ") + std::strerror(errno));
    // Set before the try block, so that stop() knows which directory to remove if anything below
    // throws.
    dir_ = dir;
    try {
        const std::string config = dir_ + "/xorg.conf";
        const std::string config_dir = dir_ + "/xorg.conf.d";
        write_file(config, configuration(dir_));
        // A directory with no configuration file counts as none, and the
        // server would read the machine's own instead.
        if (mkdir(config_dir.c_str(), 0700) != 0)
            throw XorgUnavailable(std::string("configuration directory: ") + std::strerror(errno));
        // remove_directory() deletes this file by name; another file added to the directory would
        // keep it from being removed.
        write_file(config_dir + "/00-empty.conf", "");

        // Opened for reading as well as writing, because the server's output is read back through
        // the same descriptor.
        const int output = high_cloexec(open((dir_ + "/output").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600));
        if (output < 0)
            throw XorgUnavailable(std::string("output file: ") + std::strerror(errno));
        // With -displayfd the server picks a free display number and reports it on descriptor 3,
        // so several can run side by side. Because of -noreset it does not reset when its last
        // client leaves, as happens after the trial connection below.
        const StartedServer started = start_x_server(binary,
                                                     {"-displayfd", "3", "-config", config, "-configdir", config_dir,
                                                      "-noreset", "-nolisten", "tcp", "-logfile", dir_ + "/log",
                                                      "-novtswitch", "-sharevts"},
                                                     output, kStartTimeout);
        // Read and closed before the result is checked, so the failure message can quote the
        // output and neither path leaks the descriptor.
        const std::string printed = read_text(output);
        close(output);
        if (started.pid < 0)
            throw XorgUnavailable("Xorg (" + binary + ") " + started.failure + "; " + complaints(log()) +
                                  "\nits output:\n" + printed);
        // From here on stop() has a process to end; after a failed start pid_ is still -1 and it
        // skips that step.
        pid_ = started.pid;
        display_ = started.display;
        name_ = ":" + std::to_string(display_);

        // The display number comes once the server listens; the devices
        // make their sockets when they are turned on, which is earlier, but
        // nothing is assumed.
        const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
        // The sockets are checked before the clock, so ones that appear during the last pause
        // still count. This wait has its own 20 seconds, on top of those given to the start.
        for (;;) {
            bool sockets = true;
            for (const DeviceSection& s : kDevices)
                sockets = sockets && is_socket(socket_path(s.device));
            if (sockets)
                break;
            if (std::chrono::steady_clock::now() >= deadline)
                throw XorgUnavailable("the sockets of the inputtest devices did not appear; " + complaints(log()));
            // 10 * 1000 * 1000 nanoseconds, a pause of 10 ms between checks.
            const timespec pause{0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        Display* dpy = open_display();
        if (!dpy)
            throw XorgUnavailable("Xorg reported display " + name_ + " but it does not answer; " + complaints(log()));
        XCloseDisplay(dpy);
        for (const DeviceSection& s : kDevices) {
            try {
                // The enum value is the index, 0 for the tablet to 2 for the mouse, so a new
                // device also needs a larger feeders_ array.
                feeders_[static_cast<int>(s.device)] = std::make_unique<InputFeeder>(socket_path(s.device));
            } catch (const std::runtime_error& e) {
                throw XorgUnavailable(std::string(e.what()) + "; " + complaints(log()));
            }
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the cleanup is
        // done here. The messages above have already copied the log, which this deletes.
        stop();
        throw;
    }
}

XorgServer::~XorgServer() { stop(); }

// Must not be called after stop(), which leaves these pointers null.
InputFeeder& XorgServer::feeder(XorgDevice device) { return *feeders_[static_cast<int>(device)]; }

// The feeders go first, then the process, and the directory last, since the server's log and
// sockets are in it. Resetting pid_ and clearing dir_ is what makes a repeated call do nothing.
void XorgServer::stop()
{
    for (auto& f : feeders_)
        f.reset();
    if (pid_ > 0)
        stop_process(pid_);
    pid_ = -1;
    remove_directory();
}

void XorgServer::remove_directory()
{
    if (dir_.empty())
        return;
    // Only the variable's presence counts: an empty value or 0 keeps the directory too.
    if (!std::getenv("OSTRAXI_KEEP_XORG_DIR")) {
        if (DIR* d = opendir(dir_.c_str())) {
            while (const dirent* entry = readdir(d)) {
                const std::string name = entry->d_name;
                if (name == "." || name == "..")
                    continue;
                const std::string path = dir_ + "/" + name;
                // On Linux unlink() fails with EISDIR on a directory, which is how the
                // configuration directory is told from plain files.
                if (unlink(path.c_str()) != 0 && errno == EISDIR) {
                    unlink((path + "/00-empty.conf").c_str());
                    rmdir(path.c_str());
                }
            }
            closedir(d);
        }
        rmdir(dir_.c_str());
    }
    // Cleared even when the directory is kept on disk, so note directory() before stopping if it
    // is needed later.
    dir_.clear();
}

std::string XorgServer::log() const
{
    const int fd = open((dir_ + "/log").c_str(), O_RDONLY | O_CLOEXEC);
    // Text in place of an error, since this is called while failure messages are being built,
    // possibly before the server has created its log.
    if (fd < 0)
        return "(no log)";
    std::string text = read_text(fd);
    close(fd);
    return text;
}

Display* XorgServer::open_display() const { return XOpenDisplay(name_.c_str()); }

bool xorg_required()
{
    const char* value = std::getenv("OSTRAXI_REQUIRE_XORG");
    // Exactly "1" counts; "yes", "0" or an empty value leave the tests skipping.
    return value && std::strcmp(value, "1") == 0;
}

XorgServer* shared_xorg_or_null(std::string* why)
{
    // Built on first use and destroyed, so stopped, at exit. A start that
    // failed once fails the same way again: it is not worth 20 seconds a
    // test.
    static std::mutex mutex;
    static std::unique_ptr<XorgServer> server;
    static std::string failure;
    std::lock_guard<std::mutex> lock(mutex);
    // A non-empty failure is the mark of a start already tried, so the stored reason must never be
    // empty.
    if (!server && failure.empty()) {
        try {
            server = std::make_unique<XorgServer>();
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    if (!server && why)
        *why = failure;
    // The static keeps ownership. A caller must not stop this server: the pointer would stay
    // non-null and later tests would get a dead one.
    return server.get();
}

XorgServer& shared_xorg()
{
    std::string why;
    XorgServer* server = shared_xorg_or_null(&why);
    if (!server)
        throw XorgUnavailable(why);
    return *server;
}

}  // namespace ostraxi::test
