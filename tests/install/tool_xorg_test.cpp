// SPDX-License-Identifier: MIT
// The ostraxi tool against X.Org's server with its test input devices: one
// device listed by name or id, and the tablet's proximity and five
// valuators in list, state and watch.
#include "support/xorg.h"  // gtest before Xlib

#include <OstraXi.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/fake_x_server.h"
#include "tool_runner.h"

// The class macros of the public header cast their device argument the C
// way.
#pragma GCC diagnostic ignored "-Wold-style-cast"

namespace ostraxi::test {
namespace {

// Feeds the test tablet and keyboard of an X.Org server and checks what the tool prints about
// them. A ToolOnXorg test sends input through an InputFeeder, calls sync() and then runs a command
// through ok() or json(); the watch tests turn this round and have the tool waiting before any
// event is made. The last test sends its events over an Xlib connection of its own. Held buttons
// and keys live in the server and outlast a tool run, so the state tests release them before they
// check what was printed.
constexpr int kOk = 0, kUsage = 2, kNoDevice = 5;
const std::string kTablet = XorgServer::device_name(XorgDevice::kTablet);
const std::string kKeyboard = XorgServer::device_name(XorgDevice::kKeyboard);

// The helpers all work on server_, which the class neither creates nor deletes. Text output goes
// through ok(), and json() builds on ok(), so a failed run is reported the same way for both
// forms.
class ToolOnXorg : public ::testing::Test {
protected:
    // The macro has to fill in server_: nothing else in the class assigns it, and ok() and
    // tablet() use it without a null check.
    void SetUp() override { OSTRAXI_NEED_XORG(server_); }

    // A wrong status is a non-fatal failure, so the caller still gets the run and goes on; the
    // message carries the arguments and the tool's stderr.
    ToolRun ok(const std::vector<std::string>& args)
    {
        ToolRun r = run_tool(server_->display_name(), args);
        EXPECT_EQ(r.status, kOk) << "ostraxi " << testing::PrintToString(args) << "\n" << r.err;
        return r;
    }
    // The arguments are taken by value so that the option can be appended without touching the
    // caller's list. The output is parsed as one document; watch output with several events needs
    // parse_lines() instead.
    Json json(std::vector<std::string> args)
    {
        args.push_back("--json");
        return Json::parse(ok(args).out);
    }
    // Gives the first class of that name. Without one it records a failure and returns an empty
    // Json, so the caller's next checks run against that and not against another class.
    static Json class_named(const Json& device, const std::string& name)
    {
        for (const Json& c : device["classes"].items()) {
            if (c["class"].str() == name)
                return c;
        }
        ADD_FAILURE() << "no " << name << " class";
        return Json();
    }
    InputFeeder& tablet() { return server_->feeder(XorgDevice::kTablet); }

    XorgServer* server_ = nullptr;
};

TEST_F(ToolOnXorg, ListNamesOneDeviceByNameOrIdInEveryForm)
{
    Json all = json({"list"});
    ASSERT_EQ(all.size(), 7u);
    // Zero stands for "not found" here; the ASSERT after the loop keeps it from being used as an
    // id below.
    long long id = 0;
    for (const Json& d : all.items()) {
        if (d["name"].str() == kTablet)
            id = d["id"].number();
    }
    ASSERT_NE(id, 0);

    // All three forms have to lead to the same id and to the server's own name for the device,
    // whichever way it was asked for.
    for (const std::string& name : {kTablet, std::to_string(id), std::string("OSTRAXI Tablet")}) {
        SCOPED_TRACE(name);
        // With a device argument the JSON is the device object itself, where the plain list above
        // is a collection of seven.
        Json one = json({"list", name});
        EXPECT_EQ(one.type(), Json::Type::kObject);
        EXPECT_EQ(one["id"].number(), id);
        EXPECT_EQ(one["name"].str(), kTablet);
        EXPECT_EQ(one["type"].str(), "TABLET");
        const Json valuators = class_named(one, "valuator");
        ASSERT_EQ(valuators["axes"].size(), 5u);
        EXPECT_EQ(valuators["mode"].str(), "absolute");
        EXPECT_EQ(valuators["axes"][0]["max"].number(), 65535);
        EXPECT_EQ(valuators["axes"][4]["max"].number(), 1000);
        EXPECT_EQ(valuators["axes"][4]["resolution"].number(), 1);
        EXPECT_EQ(class_named(one, "button")["num_buttons"].number(), 7);

        ToolRun text = ok({"list", name});
        // Compared whole, so that a second device or a heading in the short form would fail the
        // test.
        EXPECT_EQ(text.out, "  " + std::to_string(id) + "  extension pointer   " + kTablet + "\n");
        ToolRun long_text = ok({"list", "--long", name});
        // rfind() with position 0 can match only at the very start, which makes this a "starts
        // with" test that does not search the rest of the text.
        EXPECT_EQ(long_text.out.rfind("device " + std::to_string(id) + ": " + kTablet + "\n", 0), 0u)
            << long_text.out;
        EXPECT_NE(long_text.out.find("  type: TABLET\n"), std::string::npos) << long_text.out;
        EXPECT_NE(long_text.out.find("  valuators: 5, absolute, motion buffer 256\n"), std::string::npos);
        EXPECT_NE(long_text.out.find("    axis 4: 0 to 1000, resolution 1\n"), std::string::npos);
        // The search starts at index 1 to step over the heading found at index 0; any further
        // "device " would belong to another entry.
        EXPECT_EQ(long_text.out.find("device ", 1), std::string::npos) << "more than one device";
    }

    // A name has to match whole: "ostraxi" is only the first word of a name accepted above,
    // ignoring case, and is refused. 250 is tried as an id and has no device.
    for (const std::string& unknown : {std::string("ostraxi"), std::string("250")}) {
        ToolRun r = run_tool(server_->display_name(), {"list", "--long", unknown});
        EXPECT_EQ(r.status, kNoDevice) << unknown;
        EXPECT_NE(r.err.find(unknown), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_EQ(run_tool(server_->display_name(), {"list", kTablet, kKeyboard}).status, kUsage);
}

TEST_F(ToolOnXorg, StateShowsTheTabletsProximityButtonsAndFiveValuators)
{
    // Each pair is an axis and its value. Axes 2 and 3 are left out, and so the checks below say
    // nothing of their values.
    tablet().proximity(true, {{0, 11111}, {1, 22222}, {4, 444}});
    tablet().button(3, true);
    tablet().sync();
    Json in = json({"state", kTablet});
    ToolRun text = ok({"state", kTablet});
    // The held state has been captured in both forms, so the button is released before the first
    // check. An ASSERT that failed while it was down would return and leave it held for later
    // tests on this server.
    tablet().button(3, false);
    tablet().proximity(false, {{4, 0}});
    tablet().sync();
    Json out = json({"state", kTablet});
    ToolRun out_text = ok({"state", kTablet});
    // Leaves the tablet in proximity, which is where the watch test starts when it first takes the
    // tablet out.
    tablet().proximity(true, {{4, 0}});
    tablet().sync();

    const Json valuators = class_named(in, "valuator");
    EXPECT_EQ(valuators["mode"].str(), "absolute");
    EXPECT_EQ(valuators["proximity"].str(), "in");
    ASSERT_EQ(valuators["values"].size(), 5u);
    EXPECT_EQ(valuators["values"][0].number(), 11111);
    EXPECT_EQ(valuators["values"][1].number(), 22222);
    EXPECT_EQ(valuators["values"][4].number(), 444);
    const Json buttons = class_named(in, "button");
    ASSERT_EQ(buttons["down"].size(), 1u);
    EXPECT_EQ(buttons["down"][0].number(), 3);
    EXPECT_NE(text.out.find("buttons down (of 7): 3\n"), std::string::npos) << text.out;
    // The expected text stops after axis 1 and is taken up again at axis 4 by the next check,
    // passing over the two axes that were not fed.
    EXPECT_NE(text.out.find("valuators (absolute, proximity in): [0] 11111 [1] 22222 "), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find(" [4] 444\n"), std::string::npos) << text.out;

    EXPECT_EQ(class_named(out, "valuator")["proximity"].str(), "out");
    EXPECT_EQ(class_named(out, "button")["down"].size(), 0u);
    EXPECT_NE(out_text.out.find("valuators (absolute, proximity out):"), std::string::npos) << out_text.out;
}

// The key state's bits are indexed by key code; the server counts 248 keys
// (codes 8 to 255), and the codes above 247 are shown as well.
TEST_F(ToolOnXorg, StateShowsTheKeyboardsKeysUpToTheLastKeyCode)
{
    InputFeeder& keyboard = server_->feeder(XorgDevice::kKeyboard);
    // The codes lie at the edges of the bit array: 8 is bit 0 of byte 1, and 248 and 255 are the
    // first and last bits of byte 31 (31 * 8 = 248). A scan that stopped at the count of 248 would
    // end at code 247 and miss the last two.
    for (int keycode : {8, 38, 248, 255})
        keyboard.key(keycode, true);
    keyboard.sync();
    Json held = json({"state", kKeyboard});
    ToolRun text = ok({"state", kKeyboard});
    for (int keycode : {8, 38, 248, 255})
        keyboard.key(keycode, false);
    keyboard.sync();

    const Json keys = class_named(held, "key");
    EXPECT_EQ(keys["num_keys"].number(), 248);
    // Collected into a vector so that one comparison covers the order, missing codes and extra
    // ones.
    std::vector<long long> down;
    for (const Json& k : keys["down"].items())
        down.push_back(k.number());
    EXPECT_EQ(down, (std::vector<long long>{8, 38, 248, 255}));
    EXPECT_NE(text.out.find("keys down (of 248): 8 38 248 255\n"), std::string::npos) << text.out;
    EXPECT_EQ(class_named(json({"state", kKeyboard}), "key")["down"].size(), 0u);
}

TEST_F(ToolOnXorg, WatchShowsTheTabletsProximityAndMotionWithFiveValuators)
{
    // Proximity events carry the server's count of the scroll axes 2 and
    // 3 as it stood, which the state shows.
    const Json held = class_named(json({"state", kTablet}), "valuator")["values"];
    // Read before any input is fed, because the motion event below gives axes 2 and 3 new values.
    const long long h2 = held[2].number(), h3 = held[3].number();
    BackgroundTool watch(server_->display_name(), {"watch", kTablet, "--count", "3", "--json"});
    // Input may be fed only once both watches are ready; an event made earlier would not reach
    // them, and --count 3 would then wait for one that does not come.
    ASSERT_TRUE(watch.wait_ready());
    BackgroundTool text_watch(server_->display_name(), {"watch", kTablet, "--count", "3"});
    ASSERT_TRUE(text_watch.wait_ready());
    // Each call makes one event, which gives the three that --count waits for. The values differ
    // from call to call, so an event reported with another's axes shows up.
    tablet().proximity(false, {{0, 100}, {1, 200}, {4, 300}});
    tablet().proximity(true, {{0, 400}, {1, 500}, {4, 600}});
    tablet().motion({{0, 700}, {1, 800}, {2, 1}, {3, 2}, {4, 900}});
    tablet().sync();
    ToolRun r = watch.finish();
    ToolRun text = text_watch.finish();
    ASSERT_EQ(r.status, kOk) << r.err;
    std::vector<Json> events = Json::parse_lines(r.out);
    ASSERT_EQ(events.size(), 3u) << r.out;
    // The rows follow the order of the feeder calls. The motion row expects 1 and 2 for axes 2 and
    // 3 as they were fed, not added to h2 and h3.
    const struct {
        const char* event;
        std::vector<long long> axes;
    } expected[] = {
        {"proximity-out", {100, 200, h2, h3, 300}},
        {"proximity-in", {400, 500, h2, h3, 600}},
        {"motion", {700, 800, 1, 2, 900}},
    };
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(expected[i].event);
        EXPECT_EQ(events[i]["event"].str(), expected[i].event);
        EXPECT_EQ(events[i]["first_axis"].number(), 0);
        EXPECT_EQ(events[i]["axes_count"].number(), 5);
        std::vector<long long> axes;
        for (const Json& a : events[i]["axes"].items())
            axes.push_back(a.number());
        EXPECT_EQ(axes, expected[i].axes);
    }
    ASSERT_EQ(text.status, kOk) << text.err;
    EXPECT_EQ(text.out.rfind("proximity-out", 0), 0u) << text.out;
    EXPECT_NE(text.out.find("valuators 0-4: 100 200 " + std::to_string(h2) + " " + std::to_string(h3) + " 300\n"),
              std::string::npos)
        << text.out;
    // The leading newline demands that the event starts a line of its own.
    EXPECT_NE(text.out.find("\nproximity-in"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("valuators 0-4: 700 800 1 2 900\n"), std::string::npos) << text.out;
}

// This server sends no state event of its own (see the events tests); one
// sent by a client reaches a watch all the same, as the library writes it:
// the tablet's with five valuators (a continuation carries the last two)
// and its buttons, the keyboard's with key codes above 247.
TEST_F(ToolOnXorg, WatchShowsASentStateEventWithFiveValuatorsAndTheLastKeyCodes)
{
    DisplayPtr dpy(server_->open_display());
    ASSERT_TRUE(dpy);
    // Looks the device up on this connection and copies its id out before the list is freed. The
    // loop condition also covers a null list, which then gives 0.
    const auto id = [&](const std::string& name) {
        int n = 0;
        XDeviceInfo* list = XListInputDevices(dpy.get(), &n);
        XID found = 0;
        for (int i = 0; list && i < n; ++i) {
            if (name == list[i].name)
                found = list[i].id;
        }
        XFreeDeviceList(list);
        return found;
    };
    XDevice* tablet_device = XOpenDevice(dpy.get(), id(kTablet));
    XDevice* keyboard_device = XOpenDevice(dpy.get(), id(kKeyboard));
    ASSERT_TRUE(tablet_device && keyboard_device);

    // Packs the records back to back into the event's data, which holds 64 bytes. A valuator
    // record takes 28 and a button record 36, so the pair sent below fills it exactly and no third
    // record would fit.
    const auto send_state = [&](XDevice* device, const std::vector<std::vector<char>>& records) {
        int type = 0;
        XEventClass cls = 0;
        // The macro takes the event type and class from the opened device, since the server
        // assigns extension event numbers at run time.
        DeviceStateNotify(device, type, cls);
        XDeviceStateNotifyEvent e{};
        e.type = type;
        e.display = dpy.get();
        e.window = DefaultRootWindow(dpy.get());
        e.deviceid = device->device_id;
        size_t at = 0;
        for (const auto& r : records) {
            std::memcpy(e.data + at, r.data(), r.size());
            at += r.size();
        }
        e.num_classes = int(records.size());
        // A return of 0 means that the event could not be converted to its wire form. The XSync()
        // after it makes sure that the server has handled the request before the test goes on.
        EXPECT_NE(XSendExtensionEvent(dpy.get(), device, e.window, False, 1, &cls, reinterpret_cast<XEvent*>(&e)), 0);
        XSync(dpy.get(), False);
    };
    const auto bytes = [](const auto& record) {
        const char* p = reinterpret_cast<const char*>(&record);
        return std::vector<char>(p, p + sizeof record);
    };

    BackgroundTool tablet_watch(server_->display_name(), {"watch", kTablet, "--count", "1", "--json"});
    BackgroundTool keyboard_watch(server_->display_name(), {"watch", kKeyboard, "--count", "1", "--json"});
    ASSERT_TRUE(tablet_watch.wait_ready() && keyboard_watch.wait_ready());

    XValuatorStatus valuators{};
    valuators.c_class = ValuatorClass;
    valuators.length = sizeof valuators;
    valuators.num_valuators = 5;
    valuators.mode = Absolute;
    // Five of the record's six places are used and the last stays zero. 65535 would not survive a
    // signed 16-bit field, and -1 checks that the sign is kept.
    const int values[] = {65535, 1, -1, 7, 1000};
    std::memcpy(valuators.valuators, values, sizeof values);
    XButtonStatus buttons{};
    buttons.c_class = ButtonClass;
    buttons.length = sizeof buttons;
    buttons.num_buttons = 7;
    // Bit n stands for button n, so bits 1 and 7 give 0x82 and bit 0 goes unused.
    buttons.buttons[0] = char((1 << 1) | (1 << 7));
    send_state(tablet_device, {bytes(valuators), bytes(buttons)});

    XKeyStatus keys{};
    keys.c_class = KeyClass;
    keys.length = sizeof keys;
    keys.num_keys = 248;
    keys.keys[1] = 1;                   // key code 8
    keys.keys[31] = char(0x80 | 0x01);  // key codes 248 and 255
    send_state(keyboard_device, {bytes(keys)});

    ToolRun t = tablet_watch.finish();
    ToolRun k = keyboard_watch.finish();
    ASSERT_EQ(t.status, kOk) << t.err;
    ASSERT_EQ(k.status, kOk) << k.err;
    const Json tablet_state = Json::parse(t.out);
    EXPECT_EQ(tablet_state["event"].str(), "state-notify");
    // The server marks events that a client sent, which sets this one apart from its own.
    EXPECT_TRUE(tablet_state["send_event"].boolean());
    // The mode of a sent valuator record does not travel: the wire event's
    // bits for it are left clear by the sender.
    const Json v = class_named(tablet_state, "valuator");
    EXPECT_EQ(v["mode"].str(), "relative");
    std::vector<long long> got;
    for (const Json& x : v["values"].items())
        got.push_back(x.number());
    EXPECT_EQ(got, (std::vector<long long>{65535, 1, -1, 7, 1000}));
    const Json b = class_named(tablet_state, "button");
    ASSERT_EQ(b["down"].size(), 2u);
    EXPECT_EQ(b["down"][0].number(), 1);
    EXPECT_EQ(b["down"][1].number(), 7);

    const Json keyboard_state = Json::parse(k.out);
    // A key continuation makes the record's count 256.
    const Json key_record = class_named(keyboard_state, "key");
    EXPECT_EQ(key_record["num_keys"].number(), 256);
    std::vector<long long> down;
    for (const Json& x : key_record["down"].items())
        down.push_back(x.number());
    EXPECT_EQ(down, (std::vector<long long>{8, 248, 255}));
    XCloseDevice(dpy.get(), tablet_device);
    XCloseDevice(dpy.get(), keyboard_device);
}

}  // namespace
}  // namespace ostraxi::test
