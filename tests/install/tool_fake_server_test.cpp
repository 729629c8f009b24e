// SPDX-License-Identifier: MIT
// The ostraxi tool against the scripted fake server: what a real server does
// not do on demand (lack the extension, fail a request, send odd names and
// numbers), and the exact requests the tool writes or holds back.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>

#include <OstraXi.h>
#include <X11/Xatom.h>

// device_wire.h takes the header's constants from OstraXi.h.
#include "support/device_wire.h"
#include "support/fake_x_server.h"
#include "support/wire_builder.h"
#include "tool_runner.h"

namespace ostraxi::test {
namespace {

constexpr int kOk = 0, kFailure = 1, kUsage = 2, kNoDisplay = 3, kNoExtension = 4, kServerError = 6;
constexpr uint8_t kListInputDevices = 2;
constexpr uint8_t kOpenDevice = 3;
constexpr uint8_t kSelectExtensionEvent = 6;
constexpr uint8_t kGetFeedbackControl = 22;
constexpr uint8_t kChangeFeedbackControl = 23;
constexpr uint8_t kGetDeviceKeyMapping = 24;
constexpr uint8_t kChangeDeviceKeyMapping = 25;
constexpr uint8_t kQueryDeviceState = 30;

// The field of width bytes (1, 2 or 4) at byte offset at of a request, in
// the connection's byte order (the host's, as the tool's Xlib announces).
uint32_t field_at(const Bytes& bytes, size_t at, size_t width = 4)
{
    if (at + width > bytes.size())
        throw std::out_of_range("field past the request");
    if (width == 1)
        return bytes[at];
    return width == 2 ? read_u16(bytes.data() + at, kHostOrder) : read_u32(bytes.data() + at, kHostOrder);
}

TEST(ToolFakeServerTest, AMissingExtensionHasItsOwnStatus)
{
    FakeXServer server(without_extension());
    for (const char* command : {"version", "list"}) {
        ToolRun r = run_tool(server.display_name(), {command});
        EXPECT_EQ(r.status, kNoExtension) << command;
        EXPECT_NE(r.err.find("has no X Input Extension"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_TRUE(server.extension_requests().empty());
}

TEST(ToolFakeServerTest, AServerErrorNamesTheRequestAndTheError)
{
    FakeXServer server;
    server.script(kListInputDevices, Response::error(server.options().first_error + 0));
    ToolRun r = run_tool(server.display_name(), {"list", "--json"});
    EXPECT_EQ(r.status, kServerError);
    EXPECT_NE(r.err.find("listing the devices"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ListInputDevices"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("BadDevice"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
}

// A ListInputDevices reply with one device, id 9, of the given name and
// class records.
Bytes device_list_reply(const std::string& name, const std::vector<Bytes>& classes = {})
{
    WireBuilder reply;
    reply.u8(8, 1);  // one device
    reply.append(device_record(0, 9, static_cast<uint8_t>(classes.size()), IsXExtensionDevice));
    for (const Bytes& record : classes)
        reply.append(record);
    reply.append(counted_name(name));
    return reply.build();
}

// An input class of an open device and the first of its event types, as
// an offset from the server's first event.
struct OpenedClass {
    uint8_t input_class;
    uint8_t first_type;
};

// Makes the server's one device "pad" (id 9), listed with the classes
// given; it opens with the classes opened, by default a key and a button
// class.
void serve_pad(FakeXServer& server, const std::vector<Bytes>& classes = {},
               const std::vector<OpenedClass>& opened = {{KeyClass, 1}, {ButtonClass, 3}})
{
    server.script_every(kListInputDevices,
                        [classes](const RecordedRequest&) { return Response::reply(device_list_reply("pad", classes)); });
    Bytes pairs;
    for (const OpenedClass& c : opened) {
        pairs.push_back(c.input_class);
        pairs.push_back(static_cast<uint8_t>(server.options().first_event + c.first_type));
    }
    const auto count = static_cast<uint8_t>(opened.size());
    server.script_every(kOpenDevice, [pairs, count](const RecordedRequest&) {
        return Response::reply(reply_bytes(WireBuilder().u8(8, count), pairs));
    });
}

// Button 1 of pad goes down as soon as its events are selected.
void press_after_select(FakeXServer& server)
{
    const Bytes press = WireBuilder().u8(0, static_cast<uint8_t>(server.options().first_event + 3)).u8(1, 1)
                            .u8(30, 1).u8(31, 9).build();
    server.script_every(kSelectExtensionEvent,
                        [press](const RecordedRequest&) { return Response::none().with_events_after({press}); });
}

TEST(ToolFakeServerTest, NamesFromTheServerAreEscapedForTerminalsAndJson)
{
    // An escape sequence, a byte that is not UTF-8, a quote, a backslash,
    // and a well-formed accented letter.
    const std::string name = std::string("evil\x1b[31m\xff\"\\ caf\xc3\xa9");
    FakeXServer server;
    server.script_every(kListInputDevices, [&](const RecordedRequest&) { return Response::reply(device_list_reply(name)); });

    ToolRun text = run_tool(server.display_name(), {"list"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos) << "a raw escape reached the terminal";
    EXPECT_NE(text.out.find("evil\\x1b[31m\\xff\"\\ caf\xc3\xa9"), std::string::npos) << text.out;

    ToolRun json = run_tool(server.display_name(), {"list", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    Json list = Json::parse(json.out);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"].number(), 9);
    EXPECT_EQ(list[0]["use"].str(), "extension device");
    EXPECT_TRUE(list[0]["type"].is_null());
    // The byte that is not UTF-8 becomes U+FFFD; everything else survives.
    EXPECT_EQ(list[0]["name"].str(), "evil\x1b[31m\xef\xbf\xbd\"\\ caf\xc3\xa9");
}

// C1 control characters as UTF-8 (CSI, OSC, ST, NEL) reach a UTF-8
// terminal as controls: each is shown as the \xNN of its bytes, and in
// JSON as an escape.
TEST(ToolFakeServerTest, C1ControlsInNamesNeverReachTheTerminalRaw)
{
    const char* const controls[] = {"\xc2\x9b", "\xc2\x9d", "\xc2\x9c", "\xc2\x85"};
    for (const char* control : controls) {
        const std::string name = std::string("pad") + control + "2J";
        FakeXServer server;
        server.script_every(kListInputDevices,
                            [&](const RecordedRequest&) { return Response::reply(device_list_reply(name)); });
        for (const std::vector<std::string>& args : {std::vector<std::string>{"list"}, {"list", "--long"}}) {
            ToolStreams terminal;
            terminal.stdout_terminal = true;
            ToolRun r = run_tool(server.display_name(), args, terminal);
            ASSERT_EQ(r.status, kOk) << r.err;
            EXPECT_EQ(r.out.find(control), std::string::npos) << testing::PrintToString(args) << ": " << r.out;
            char shown[16];
            std::snprintf(shown, sizeof shown, "pad\\x%02x\\x%02x2J", static_cast<unsigned char>(control[0]),
                          static_cast<unsigned char>(control[1]));
            EXPECT_NE(r.out.find(shown), std::string::npos) << testing::PrintToString(args) << ": " << r.out;
        }
        ToolStreams terminal;
        terminal.stdout_terminal = true;
        ToolRun json = run_tool(server.display_name(), {"--json", "list"}, terminal);
        ASSERT_EQ(json.status, kOk) << json.err;
        EXPECT_EQ(json.out.find(control), std::string::npos) << json.out;
        EXPECT_EQ(Json::parse(json.out)[0]["name"].str(), name);
    }
}

// A closed standard stream is where Xlib's socket would land: the tool's
// output must never reach the connection (the server would read it as
// requests and wait for their length, and the tool hang). Output to a
// closed stdout is a failure to write, as on any other stream that cannot
// be written.
TEST(ToolFakeServerTest, ClosedStandardStreamsNeverBecomeTheConnection)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        ToolStreams streams;
        int status;
    } cases[] = {
        {"list without stdout", {"--json", "list"}, {true, false, false, false, false}, kFailure},
        {"version without stdout", {"version"}, {true, false, false, false, false}, kFailure},
        {"watch without stderr", {"watch", "pad", "--count", "1", "--json"}, {false, true, false, false, false}, kOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeXServer server;
        serve_pad(server);
        press_after_select(server);
        ToolRun r = run_tool(server.display_name(), c.args, c.streams);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == kFailure) {
            EXPECT_NE(r.err.find("cannot write the output"), std::string::npos) << r.err;
        } else {
            std::vector<Json> events = Json::parse_lines(r.out);
            ASSERT_EQ(events.size(), 1u) << r.out;
            EXPECT_EQ(events[0]["event"].str(), "button-press");
        }
    }
}

// With SIGPIPE ignored (inherited from the parent), a reader that has gone
// shows only as a failed write: watch ends there.
TEST(ToolFakeServerTest, AWatchWhoseReaderHasGoneEndsAtTheFirstFailedWrite)
{
    FakeXServer server;
    serve_pad(server);
    press_after_select(server);
    ToolStreams streams;
    streams.stdout_reader_gone = true;
    streams.ignore_sigpipe = true;
    ToolRun r = run_tool(server.display_name(), {"watch", "pad"}, streams);
    EXPECT_EQ(r.status, kFailure) << r.err;
    EXPECT_NE(r.err.find("cannot write the output"), std::string::npos) << r.err;
}

// Once watch's loop has ended, an interrupt or a termination ends the tool
// again, even while it closes the display of a server that no longer
// answers.
TEST(ToolFakeServerTest, SignalsEndTheToolAfterTheWatchLoop)
{
    constexpr uint8_t kGetInputFocus = 43;
    for (int second : {SIGINT, SIGTERM}) {
        FakeXServer server;
        serve_pad(server);
        BackgroundTool watch(server.display_name(), {"watch", "pad"});
        ASSERT_TRUE(watch.wait_ready());
        server.stop_answering();
        server.clear_recorded();
        watch.signal(SIGINT);
        // The round trip of the display's close: the loop is over.
        ASSERT_TRUE(server.wait_for_core_request(kGetInputFocus, std::chrono::seconds(30)));
        watch.signal(second);
        ToolRun r = watch.finish();
        EXPECT_EQ(r.status, 128 + second) << r.err;
    }
}

TEST(ToolFakeServerTest, ALostConnectionEndsAWatchWithItsOwnStatus)
{
    auto server = std::make_unique<FakeXServer>();
    serve_pad(*server, {button_info(3)});
    const std::string display = server->display_name();
    BackgroundTool watch(display, {"watch", "pad"});
    ASSERT_TRUE(watch.wait_ready());
    server.reset();  // closes every connection
    ToolRun r = watch.finish();
    EXPECT_EQ(r.status, kNoDisplay) << r.err;
    EXPECT_NE(r.err.find("connection to display " + display + " was lost"), std::string::npos) << r.err;
}

// A view asks a quiet device once a second whether it is still there; one
// the server no longer knows is drawn as gone (in the banner's colour,
// asked of the server only then) and the window stays.
TEST(ToolFakeServerTest, AViewShowsADeviceTheServerNoLongerKnowsAsGoneAndStays)
{
    FakeXServer server;
    serve_pad(server, {button_info(3)});
    server.script(kQueryDeviceState,
                  Response::reply(reply_bytes(WireBuilder().u8(8, 1), bits_state(ButtonClass, 3, 2, 0))));
    server.script(kQueryDeviceState, Response::error(server.options().first_error + 0));  // BadDevice
    BackgroundTool view(server.display_name(), {"view", "pad"});
    ASSERT_TRUE(view.wait_ready());

    constexpr uint8_t kAllocColor = 84;
    const auto banner_drawn = [&] {
        for (const RecordedRequest& r : server.core_requests()) {
            // The gone colour, 0xb00000, in 16-bit channels.
            if (r.major == kAllocColor && r.bytes.size() >= 14 && r.bytes[8] == 0xb0 && r.bytes[9] == 0xb0 &&
                r.bytes[10] == 0 && r.bytes[11] == 0 && r.bytes[12] == 0 && r.bytes[13] == 0)
                return true;
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!banner_drawn() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(banner_drawn()) << "the device was never shown as gone";
    EXPECT_EQ(server.extension_requests(kQueryDeviceState).size(), 2u);

    view.signal(SIGINT);
    ToolRun r = view.finish();
    EXPECT_EQ(r.status, kOk) << r.err;
    EXPECT_NE(r.err.find("viewed device 9 (pad)"), std::string::npos) << r.err;
}

// Where the server has device properties, each valuator's caption names
// its axis from the "Axis Labels" property; an axis labelled None keeps
// its number alone.
TEST(ToolFakeServerTest, AViewNamesTheAxesFromTheirLabels)
{
    constexpr uint8_t kGetDeviceProperty = 39, kPolyText8 = 74;
    FakeXServer server(version_1(5));
    serve_pad(server, {valuator_info(Absolute, 0, {{1, 0, 100}, {1, 0, 100}, {1, 0, 100}})});
    server.script_every(kQueryDeviceState,
                        [](const RecordedRequest&) { return Response::reply(reply_bytes(WireBuilder(), Bytes{})); });
    DisplayPtr dpy(server.open_display());
    ASSERT_TRUE(dpy);
    const Atom labels = XInternAtom(dpy.get(), "Axis Labels", False);
    const Atom x = XInternAtom(dpy.get(), "Abs X", False), pressure = XInternAtom(dpy.get(), "Abs Pressure", False);
    server.script_every(kGetDeviceProperty, [&](const RecordedRequest&) {
        WireBuilder reply;
        reply.u32(8, XA_ATOM).u32(16, 3).u8(20, 32).u8(21, 9);
        reply.append_u32(static_cast<uint32_t>(x)).append_u32(0).append_u32(static_cast<uint32_t>(pressure));
        return Response::reply(reply.build());
    });
    BackgroundTool view(server.display_name(), {"view", "pad"});
    if (!view.wait_ready()) { ToolRun r = view.finish(); FAIL() << r.status << r.err; }
    const auto drawn = [&](const std::string& text) {
        for (const RecordedRequest& r : server.core_requests()) {
            if (r.major == kPolyText8 && std::string(r.bytes.begin(), r.bytes.end()).find(text) != std::string::npos)
                return true;
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!drawn("2 Abs Pressure  0..100") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(drawn("2 Abs Pressure  0..100"));
    EXPECT_TRUE(drawn("0 Abs X  0..100"));
    EXPECT_TRUE(drawn("1  0..100"));
    const std::vector<RecordedRequest> asked = server.extension_requests(kGetDeviceProperty);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(field_at(asked[0].bytes, 4), labels);
    view.signal(SIGINT);
    EXPECT_EQ(view.finish().status, kOk);
}

// view selects the input events of a device's classes, watch all its
// events; both the presence events of every device where the server sends
// them, which alone are not enough.
TEST(ToolFakeServerTest, ViewAndWatchSelectTheEventsOfTheDevicesClasses)
{
    constexpr int kKey = 1, kButton = 3, kValuator = 5, kProximity = 7, kFocus = 9, kOther = 11;
    const std::vector<OpenedClass> every = {{KeyClass, kKey},     {ButtonClass, kButton}, {ValuatorClass, kValuator},
                                            {ProximityClass, kProximity}, {FocusClass, kFocus}, {OtherClass, kOther}};
    const std::vector<int> input = {kKey, kKey + 1, kButton, kButton + 1, kValuator, kProximity, kProximity + 1};
    std::vector<int> all = input;
    // Focus in and out; state, mapping, change and property events.
    all.insert(all.end(), {kFocus, kFocus + 1, kOther, kOther + 1, kOther + 2, kOther + 6});
    const struct {
        const char* command;
        std::vector<OpenedClass> opened;
        std::vector<int> selected;  // event types past the first; none: the device sends no events
    } cases[] = {
        {"view", every, input},
        {"watch", every, all},
        {"view", {{FeedbackClass, 13}}, {}},
        {"watch", {{FeedbackClass, 13}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + (c.selected.empty() ? " of a device without events" : ""));
        FakeXServer server(version_1(5));
        serve_pad(server, {}, c.opened);
        server.script_every(kQueryDeviceState,
                            [](const RecordedRequest&) { return Response::reply(reply_bytes(WireBuilder(), Bytes{})); });
        BackgroundTool tool(server.display_name(), {c.command, "pad"});
        const bool ready = tool.wait_ready();
        const std::vector<RecordedRequest> selections = server.extension_requests(kSelectExtensionEvent);
        if (ready)
            tool.signal(SIGINT);
        const ToolRun r = tool.finish();
        if (c.selected.empty()) {
            EXPECT_EQ(r.status, kFailure) << r.err;
            EXPECT_NE(r.err.find("device 9 (pad) sends no events"), std::string::npos) << r.err;
            EXPECT_TRUE(selections.empty());
            continue;
        }
        ASSERT_TRUE(ready) << r.status << r.err;
        EXPECT_EQ(r.status, kOk) << r.err;
        ASSERT_EQ(selections.size(), 1u);
        const Bytes& request = selections[0].bytes;
        const uint32_t first = server.options().first_event;
        std::vector<uint32_t> expected;
        for (int type : c.selected)
            expected.push_back(9u << 8 | (first + static_cast<uint32_t>(type)));
        expected.push_back(0x10000);  // presence
        ASSERT_EQ(field_at(request, 8, 2), expected.size());
        std::vector<uint32_t> classes;
        for (size_t i = 0; i < expected.size(); ++i)
            classes.push_back(field_at(request, 12 + 4 * i));
        EXPECT_EQ(classes, expected);
        DisplayPtr dpy(server.open_display());
        ASSERT_TRUE(dpy);
        EXPECT_EQ(field_at(request, 4), DefaultRootWindow(dpy.get())) << "selected on the root window";
    }
}

TEST(ToolWatchReadyFdTest, OnStdoutTheEventsFollowTheReadyLine)
{
    FakeXServer server;
    serve_pad(server);
    press_after_select(server);
    ToolRun r = run_tool(server.display_name(), {"watch", "pad", "--count", "1", "--json", "--ready-fd", "1"});
    ASSERT_EQ(r.status, kOk) << r.err;
    ASSERT_EQ(r.out.rfind("ready\n", 0), 0u) << r.out;
    std::vector<Json> events = Json::parse_lines(r.out.substr(6));
    ASSERT_EQ(events.size(), 1u) << r.out;
    EXPECT_EQ(events[0]["event"].str(), "button-press");
    EXPECT_EQ(events[0]["device"].number(), 9);
}

TEST(ToolWatchReadyFdTest, ADescriptorNotOpenIsRefusedBeforeTheDisplayIsOpened)
{
    // The runner leaves fd 3 free in the tool: where Xlib puts its socket.
    FakeXServer server;
    serve_pad(server);
    press_after_select(server);
    for (const char* fd : {"3", "200"}) {
        ToolRun r = run_tool(server.display_name(), {"watch", "pad", "--count", "1", "--ready-fd", fd});
        EXPECT_EQ(r.status, kUsage) << fd << ": " << r.err;
        EXPECT_NE(r.err.find("--ready-fd"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_EQ(server.connection_count(), 0);
}

TEST(ToolFakeServerTest, OutputThatCannotBeWrittenIsAFailure)
{
    struct Case {
        std::vector<std::string> args;
        bool ready_on_stderr;
    };
    const Case cases[] = {
        {{"version"}, false},
        // watch flushes each event as it comes.
        {{"watch", "pad", "--count", "1"}, false},
        // The ready line leaves stderr open for the message.
        {{"watch", "pad", "--count", "1", "--ready-fd", "2"}, true},
    };
    for (const Case& c : cases) {
        FakeXServer server;
        serve_pad(server);
        press_after_select(server);
        ToolRun r = run_tool(server.display_name(), c.args, "/dev/full");
        EXPECT_EQ(r.status, kFailure) << testing::PrintToString(c.args) << ": " << r.err;
        EXPECT_NE(r.err.find("cannot write the output"), std::string::npos) << r.err;
        if (c.ready_on_stderr) {
            EXPECT_NE(r.err.find("ready\n"), std::string::npos) << r.err;
        }
    }
}

TEST(ToolFakeServerTest, ArgumentsNoRequestCanCarryAreAUsageErrorWithNothingSent)
{
    FakeXServer server;
    serve_pad(server);
    const auto symbols = [](size_t n) {
        std::string text = "symbols=a";
        for (size_t i = 1; i < n; ++i)
            text += ",a";
        return text;
    };
    // A string record's 16-bit length covers its 8 bytes of head and at
    // most 16381 symbols.
    ToolRun too_long = run_tool(server.display_name(), {"set-feedback", "pad", "string", "0", symbols(16382)});
    EXPECT_EQ(too_long.status, kUsage) << too_long.err;
    EXPECT_NE(too_long.err.find("cannot carry"), std::string::npos) << too_long.err;
    EXPECT_TRUE(server.extension_requests(kChangeFeedbackControl).empty());

    ToolRun longest = run_tool(server.display_name(), {"set-feedback", "pad", "string", "0", symbols(16381)});
    EXPECT_EQ(longest.status, kOk) << longest.err;
    const std::vector<RecordedRequest> sent = server.extension_requests(kChangeFeedbackControl);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes.size(), 12u + 8u + 4u * 16381u);
}

TEST(ToolFakeServerTest, HexadecimalKeySymbolsAreCheckedAgainstTheKeySymbolRange)
{
    FakeXServer server;
    serve_pad(server);
    struct Case {
        const char* text;
        int status;
        uint32_t sent;
    };
    // Xlib's own parse takes any 0x text, and 32 bits of it used to reach
    // the wire (0x100000062 became b).
    const Case cases[] = {
        {"0x100000062", kUsage, 0},
        {"0x20000000", kUsage, 0},
        {"0x1fffffff", kOk, 0x1fffffff},
        {"0x62", kOk, 0x62},
    };
    // The key mapping's symbols follow its 8-byte request head; a string
    // feedback's follow the request's 12 bytes and the record's 8.
    struct Command {
        std::vector<std::string> args;
        uint8_t minor;
        size_t offset;
    };
    const Command commands[] = {
        {{"set-key-map", "pad", "38"}, kChangeDeviceKeyMapping, 8},
        {{"set-feedback", "pad", "string", "0"}, kChangeFeedbackControl, 20},
    };
    for (const Command& command : commands) {
        for (const Case& c : cases) {
            SCOPED_TRACE(command.args[0] + " " + c.text);
            server.clear_recorded();
            std::vector<std::string> args = command.args;
            args.push_back(command.minor == kChangeFeedbackControl ? std::string("symbols=") + c.text : c.text);
            ToolRun r = run_tool(server.display_name(), args);
            EXPECT_EQ(r.status, c.status) << r.err;
            const std::vector<RecordedRequest> sent = server.extension_requests(command.minor);
            if (c.status != kOk) {
                EXPECT_TRUE(sent.empty());
                continue;
            }
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(field_at(sent[0].bytes, command.offset), c.sent);
        }
    }
}

TEST(ToolFakeServerTest, LedMasksAreShownAsUnsigned32BitValues)
{
    FakeXServer server;
    serve_pad(server);
    const Bytes kbd = WireBuilder(52).u8(0, KbdFeedbackClass).u16(2, 52).u32(8, 0x80000001).build();
    const Bytes led =
        WireBuilder(12).u8(0, LedFeedbackClass).u8(1, 1).u16(2, 12).u32(4, 0xffffffff).u32(8, 0x80000000).build();
    // The records by value: the server's thread answers while the test's
    // locals may already be gone.
    server.script_every(kGetFeedbackControl, [kbd, led](const RecordedRequest&) {
        return Response::reply(reply_bytes(WireBuilder().u16(8, 2), concat({kbd, led})));
    });
    ToolRun text = run_tool(server.display_name(), {"feedbacks", "pad"});
    ASSERT_EQ(text.status, kOk) << text.err;
    EXPECT_NE(text.out.find("leds 0x80000001,"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("values 0x80000000, mask 0xffffffff"), std::string::npos) << text.out;

    ToolRun json = run_tool(server.display_name(), {"feedbacks", "pad", "--json"});
    ASSERT_EQ(json.status, kOk) << json.err;
    const Json feedbacks = Json::parse(json.out)["feedbacks"];
    ASSERT_EQ(feedbacks.size(), 2u) << json.out;
    EXPECT_EQ(feedbacks[0]["led_mask"].number(), 0x80000001LL);
    EXPECT_EQ(feedbacks[1]["led_mask"].number(), 0xffffffffLL);
    EXPECT_EQ(feedbacks[1]["led_values"].number(), 0x80000000LL);
}

// set-feedback's values as ChangeFeedbackControl carries them, and those
// their wire fields cannot hold, refused with nothing sent.
TEST(ToolFakeServerTest, SetFeedbackValuesFitTheirWireFields)
{
    FakeXServer server;
    serve_pad(server);
    struct Case {
        std::vector<std::string> args;  // CLASS ID FIELD=VALUE
        size_t at;                      // the field's offset in the request; 0: refused
        size_t width;                   // its bytes
        uint32_t sent;
    };
    const Case cases[] = {
        // LED masks are 32 bits of LEDs.
        {{"keyboard", "0", "led-mask=0xffffffff"}, 24, 4, 0xffffffff},
        {{"keyboard", "0", "led-values=0x80000000"}, 28, 4, 0x80000000},
        {{"led", "1", "mask=0x80000000"}, 16, 4, 0x80000000},
        {{"led", "1", "values=4294967295"}, 20, 4, 0xffffffff},
        {{"keyboard", "0", "led-mask=0x100000000"}, 0, 0, 0},
        {{"led", "1", "values=-1"}, 0, 0, 0},
        // Bell pitches and durations are signed 16-bit, -1 the default.
        {{"keyboard", "0", "pitch=32767"}, 20, 2, 32767},
        {{"keyboard", "0", "duration=-1"}, 22, 2, 0xffff},
        {{"bell", "0", "pitch=-1"}, 20, 2, 0xffff},
        {{"bell", "0", "duration=32767"}, 22, 2, 32767},
        {{"keyboard", "0", "pitch=32768"}, 0, 0, 0},
        {{"keyboard", "0", "duration=40000"}, 0, 0, 0},
        {{"bell", "0", "pitch=40000"}, 0, 0, 0},
        {{"bell", "0", "duration=65535"}, 0, 0, 0},
        {{"bell", "0", "duration=-2"}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        server.clear_recorded();
        std::vector<std::string> args = {"set-feedback", "pad"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolRun r = run_tool(server.display_name(), args);
        const std::vector<RecordedRequest> sent = server.extension_requests(kChangeFeedbackControl);
        if (c.at == 0) {
            EXPECT_EQ(r.status, kUsage) << testing::PrintToString(c.args) << ": " << r.err;
            EXPECT_TRUE(sent.empty()) << testing::PrintToString(c.args);
            continue;
        }
        EXPECT_EQ(r.status, kOk) << testing::PrintToString(c.args) << ": " << r.err;
        ASSERT_EQ(sent.size(), 1u) << testing::PrintToString(c.args);
        EXPECT_EQ(field_at(sent[0].bytes, c.at, c.width), c.sent) << testing::PrintToString(c.args);
    }
}

TEST(ToolFakeServerTest, VersionNumbersAreShownUnsigned)
{
    struct Case {
        uint16_t major, minor;
    };
    for (const Case c : {Case{1, 40000}, Case{32768, 65535}}) {
        FakeXServer::Options options;
        options.version_major = c.major;
        options.version_minor = c.minor;
        FakeXServer server(options);
        const std::string version = std::to_string(c.major) + "." + std::to_string(c.minor);
        ToolRun text = run_tool(server.display_name(), {"version"});
        EXPECT_EQ(text.status, kOk) << version << ": " << text.err;
        EXPECT_EQ(text.out.rfind("XInputExtension " + version + "\n", 0), 0u) << text.out;
        ToolRun json = run_tool(server.display_name(), {"version", "--json"});
        ASSERT_EQ(json.status, kOk) << version << ": " << json.err;
        const Json v = Json::parse(json.out);
        EXPECT_EQ(v["major"].number(), c.major) << json.out;
        EXPECT_EQ(v["minor"].number(), c.minor) << json.out;
    }
}

TEST(ToolFakeServerTest, KeyMapAsksForAtMost255KeyCodesOfAFullKeyRange)
{
    // Key codes 0 to 255: one more than a request can ask for.
    FakeXServer server;
    serve_pad(server, {key_info(0, 255, 256)});
    server.script_every(kGetDeviceKeyMapping, [](const RecordedRequest& request) {
        const uint8_t count = request.bytes.at(6);
        WireBuilder syms(0);
        for (uint8_t k = 0; k < count; ++k)
            syms.append_u32(0x61);
        return Response::reply(reply_bytes(WireBuilder().u8(1, 1), syms));
    });
    struct Case {
        std::vector<std::string> range;  // [FIRST [COUNT]]
        uint8_t first;
        size_t count;  // 0: refused
    };
    const Case cases[] = {
        {{}, 0, 255},
        {{"0", "255"}, 0, 255},
        {{"1"}, 1, 255},
        {{"0", "256"}, 0, 0},
    };
    for (const Case& c : cases) {
        server.clear_recorded();
        std::vector<std::string> args = {"key-map", "pad", "--json"};
        args.insert(args.end(), c.range.begin(), c.range.end());
        ToolRun r = run_tool(server.display_name(), args);
        const std::vector<RecordedRequest> asked = server.extension_requests(kGetDeviceKeyMapping);
        if (c.count == 0) {
            EXPECT_EQ(r.status, kUsage) << testing::PrintToString(c.range) << ": " << r.err;
            EXPECT_TRUE(asked.empty());
            continue;
        }
        ASSERT_EQ(r.status, kOk) << testing::PrintToString(c.range) << ": " << r.err;
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].bytes.at(5), c.first);
        EXPECT_EQ(asked[0].bytes.at(6), c.count);
        const Json map = Json::parse(r.out);
        EXPECT_EQ(map["first_keycode"].number(), c.first);
        EXPECT_EQ(map["keys"].size(), c.count);
    }
}

}  // namespace
}  // namespace ostraxi::test
