// SPDX-License-Identifier: MIT
// Runs the ostraxi program for the tool's tests, and reads its --json output
// back.
//
//   ToolRun r = run_tool(":5", {"list", "--json"});
//   EXPECT_EQ(r.status, 0);
//   Json list = Json::parse(r.out);     // throws JsonError on bad JSON
//   EXPECT_EQ(list[0]["name"].str(), "Virtual core pointer");
//
//   BackgroundTool watch(":5", {"watch", "4", "--count", "2", "--json"});
//   watch.wait_ready();                 // events are selected from here on
//   ... make input ...
//   ToolRun done = watch.finish();
#ifndef OSTRAXI_TESTS_INSTALL_TOOL_RUNNER_H
#define OSTRAXI_TESTS_INSTALL_TOOL_RUNNER_H

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ostraxi::test {

struct ToolRun {
    int status = -1;  // the exit status; 128 + N when killed by signal N
    std::string out;
    std::string err;
};

// Runs the tool with --display DISPLAY and the arguments, and waits for it.
ToolRun run_tool(const std::string& display, const std::vector<std::string>& args);
// The same with the tool's stdout opened on that file (/dev/full: output
// that cannot be written); out stays empty.
ToolRun run_tool(const std::string& display, const std::vector<std::string>& args, const std::string& stdout_path);

// How a user's shell may have left the tool's standard streams and
// signals.
struct ToolStreams {
    bool close_stdout = false;        // stdout closed (>&-): out stays empty
    bool close_stderr = false;        // stderr closed (2>&-): err stays empty
    bool stdout_terminal = false;     // stdout a terminal; out holds what reached it
    bool stdout_reader_gone = false;  // stdout a pipe nobody reads any more
    bool ignore_sigpipe = false;      // SIGPIPE ignored, as inherited from a parent
};
ToolRun run_tool(const std::string& display, const std::vector<std::string>& args, const ToolStreams& streams);

// Every run ends: a tool still running after a generous while is killed
// (status 128 + SIGKILL), so that a hang fails its test instead of the
// whole suite.

// A tool started in the background with --ready-fd, for watch.
class BackgroundTool {
public:
    BackgroundTool(const std::string& display, std::vector<std::string> args, const ToolStreams& streams = {});
    ~BackgroundTool();  // kills the tool when it still runs
    BackgroundTool(const BackgroundTool&) = delete;
    BackgroundTool& operator=(const BackgroundTool&) = delete;

    // Waits for the tool's ready line; false when it ended without one.
    bool wait_ready();
    // Sends a signal to the tool.
    void signal(int number);
    // Waits for the tool to end and gives what it printed.
    ToolRun finish();

private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1, ready_ = -1;
};

// ---------------------------------------------------------------------
// The window of ostraxi view, read from a connection of the test's own.

// The top-level window whose WM_NAME is title; None when there is none.
Window window_titled(Display* dpy, const std::string& title);

// A window's pixels as 0xRRGGBB, read with XGetImage (a TrueColor screen).
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;

    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
    // The pixels of that colour, in all or in column x.
    size_t count(uint32_t colour) const;
    size_t count_in_column(uint32_t colour, int x) const;
    // The first and last columns holding that colour; {-1, -1} when none.
    std::pair<int, int> columns_of(uint32_t colour) const;
    // As a binary PPM file.
    void write_ppm(const std::string& path) const;
};

Picture picture_of(Display* dpy, Window window);

// Reads the window until what holds of its picture (the view draws a
// moment after the input), for at most ten seconds; the last picture read
// is left in *last. False when it never held.
bool wait_for_picture(Display* dpy, Window window, const std::function<bool(const Picture&)>& what,
                      Picture* last = nullptr);

// Waits (at most ten seconds) until no top-level window has that title.
bool wait_until_untitled(Display* dpy, const std::string& title);

// Asks the window to close as a window manager does: a WM_PROTOCOLS
// message with WM_DELETE_WINDOW.
void close_as_window_manager(Display* dpy, Window window);

struct JsonError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A parsed JSON value. Numbers are whole numbers (the tool prints no
// others); strings are UTF-8.
class Json {
public:
    enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };

    static Json parse(const std::string& text);  // the whole text, one value
    // One value per non-empty line.
    static std::vector<Json> parse_lines(const std::string& text);

    Type type() const { return type_; }
    bool is_null() const { return type_ == Type::kNull; }
    bool boolean() const;
    long long number() const;
    const std::string& str() const;
    size_t size() const;  // of an array or object
    const Json& operator[](size_t i) const;
    const Json& operator[](const std::string& key) const;  // JsonError when absent
    bool has(const std::string& key) const;
    const std::vector<Json>& items() const;

private:
    friend class JsonParser;
    Type type_ = Type::kNull;
    bool bool_ = false;
    long long number_ = 0;
    std::string string_;
    std::vector<Json> items_;
    std::vector<std::pair<std::string, Json>> members_;
};

}  // namespace ostraxi::test

#endif
