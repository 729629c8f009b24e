// SPDX-License-Identifier: MIT
// The ostraxi tool against a real X server: every command's main path, its
// text and --json output, and its exit statuses; the property commands take
// properties of the tests' own, made through the library.
#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <signal.h>

#include <string>
#include <vector>

#include <OstraXi.h>

#include "support/fake_x_server.h"
#include "support/xvfb.h"
#include "tool_runner.h"

namespace ostraxi::test {
namespace {

// Runs the tool's commands against one shared Xvfb server and checks the status, the text and the
// JSON. Calls go from json() through ok() to run(), and each one is a separate run of the tool, so
// what a test sets is read back from the server and not from the tool's memory. All tests share
// that server's devices, and those that change a map, a feedback or a property put it back.
// ToolPropsTest adds an Xlib connection for making properties the tool can then read and change.
constexpr int kOk = 0, kUsage = 2, kNoDisplay = 3, kNoDevice = 5, kServerError = 6, kRefused = 7;
const std::string kPointer = "Virtual core XTEST pointer";
const std::string kKeyboard = "Virtual core XTEST keyboard";

// The fixture keeps no data of its own: the display name comes from shared_xvfb() on each call,
// and whatever lasts from one test to the next is in the server.
class ToolTest : public ::testing::Test {
protected:
    const std::string& display() { return shared_xvfb().display_name(); }

    // Checks nothing itself, so tests that expect a failure can look at the status and the
    // message.
    ToolRun run(const std::vector<std::string>& args) { return run_tool(display(), args); }

    // Runs the tool and expects it to succeed.
    ToolRun ok(const std::vector<std::string>& args)
    {
        ToolRun r = run(args);
        EXPECT_EQ(r.status, kOk) << "ostraxi " << testing::PrintToString(args) << "\n" << r.err;
        return r;
    }

    // A run that fails is recorded by ok(), and its output is still parsed.
    Json json(std::vector<std::string> args)
    {
        args.push_back("--json");
        ToolRun r = ok(args);
        return Json::parse(r.out);
    }

    // The device of that name in the --json list.
    Json device(const std::string& name)
    {
        // The list is fetched anew on each call, so every device() or id_of() costs a run of the
        // tool; a test that needs an id often keeps it in a variable.
        Json list = json({"list", "--long"});
        for (const Json& d : list.items()) {
            if (d["name"].str() == name)
                return d;
        }
        ADD_FAILURE() << "no device " << name << " in the list";
        return Json();
    }

    std::string id_of(const std::string& name) { return std::to_string(device(name)["id"].number()); }
};

TEST_F(ToolTest, VersionInTextAndJson)
{
    ToolRun text = ok({"version"});
    EXPECT_EQ(text.out.rfind("XInputExtension ", 0), 0u) << text.out;
    Json v = json({"version"});
    EXPECT_TRUE(v["present"].boolean());
    EXPECT_GE(v["major"].number(), 1);
    // Ties the text to the JSON: the version, such as "2.3", has to be found at index 16, the
    // length of "XInputExtension ", which is directly behind the prefix.
    EXPECT_EQ(text.out.find(std::to_string(v["major"].number()) + "." + std::to_string(v["minor"].number())),
              std::string("XInputExtension ").size());
}

TEST_F(ToolTest, ListShortAndLongFormsAgreeWithJson)
{
    Json list = json({"list"});
    // A lower bound, for the two master devices and their two XTEST devices. Xvfb has more, such
    // as the mouse of the property tests.
    ASSERT_GE(list.size(), 4u);
    ToolRun text = ok({"list"});
    ToolRun long_text = ok({"list", "--long"});
    for (const Json& d : list.items()) {
        const std::string id = std::to_string(d["id"].number());
        // The id and the use are searched for as one string with its two spaces, so both have to
        // stand in the same entry.
        EXPECT_NE(text.out.find(id + "  " + d["use"].str()), std::string::npos) << text.out;
        EXPECT_NE(text.out.find(d["name"].str()), std::string::npos);
        EXPECT_NE(long_text.out.find("device " + id + ": " + d["name"].str()), std::string::npos) << long_text.out;
    }

    // The XTEST pointer: 10 buttons and 2 valuators; the XTEST keyboard:
    // key codes 8 to 255.
    Json pointer = device(kPointer);
    EXPECT_EQ(pointer["use"].str(), "extension pointer");
    // The flags catch a class that is missing altogether; the checks inside the loop would simply
    // not run for it.
    bool buttons = false, valuators = false;
    for (const Json& c : pointer["classes"].items()) {
        if (c["class"].str() == "button") {
            buttons = true;
            EXPECT_EQ(c["num_buttons"].number(), 10);
        } else if (c["class"].str() == "valuator") {
            valuators = true;
            EXPECT_EQ(c["axes"].size(), 2u);
            EXPECT_TRUE(c["axes"][0].has("min") && c["axes"][0].has("max") && c["axes"][0].has("resolution"));
        }
    }
    EXPECT_TRUE(buttons && valuators);
    Json keyboard = device(kKeyboard);
    // Exactly one class is asserted first because the checks below index it directly.
    ASSERT_EQ(keyboard["classes"].size(), 1u);
    EXPECT_EQ(keyboard["classes"][0]["class"].str(), "key");
    EXPECT_EQ(keyboard["classes"][0]["min_keycode"].number(), 8);
    EXPECT_EQ(keyboard["classes"][0]["max_keycode"].number(), 255);
    EXPECT_NE(long_text.out.find("key codes 8 to 255"), std::string::npos);
}

TEST_F(ToolTest, DevicesAreNamedByIdOrNameAndUnknownOnesFail)
{
    const std::string id = id_of(kPointer);
    Json by_id = json({"state", id});
    Json by_name = json({"state", kPointer});
    // Differs from kPointer in letter case alone, so names have to be matched without regard to
    // case.
    Json by_case = json({"state", "virtual CORE xtest POINTER"});
    EXPECT_EQ(by_id["device"].number(), std::stoll(id));
    EXPECT_EQ(by_name["device"].number(), std::stoll(id));
    EXPECT_EQ(by_case["device"].number(), std::stoll(id));

    EXPECT_EQ(json({"list", kPointer})["id"].number(), std::stoll(id));

    for (const char* command : {"state", "list"}) {
        // One argument can only be a name, the other reads as an id; both have to end in the same
        // status and be quoted in the message, with nothing on stdout.
        for (const std::string& unknown : {std::string("No such device"), std::string("250")}) {
            ToolRun r = run({command, unknown});
            EXPECT_EQ(r.status, kNoDevice) << command << " " << unknown;
            EXPECT_NE(r.err.find(unknown), std::string::npos) << r.err;
            EXPECT_TRUE(r.out.empty());
        }
    }
}

TEST_F(ToolTest, StateShowsHeldButtonsAndValuators)
{
    ok({"fake", kPointer, "motion", "123", "321"});
    // A press on its own stays in effect after this run of the tool has ended, which is what lets
    // the next two commands see it.
    ok({"fake", kPointer, "button-press", "2"});
    Json held = json({"state", kPointer});
    ToolRun text = ok({"state", kPointer});
    // Released before any check, since a failed ASSERT would return with button 2 still down, and
    // a held button makes later tests on the shared server fail, the button map test among them.
    ok({"fake", kPointer, "button-release", "2"});
    Json released = json({"state", kPointer});

    const auto cls = [](const Json& state, const std::string& name) -> Json {
        for (const Json& c : state["classes"].items())
            if (c["class"].str() == name)
                return c;
        ADD_FAILURE() << "no " << name << " class";
        return Json();
    };
    ASSERT_EQ(cls(held, "button")["down"].size(), 1u);
    EXPECT_EQ(cls(held, "button")["down"][0].number(), 2);
    EXPECT_EQ(cls(released, "button")["down"].size(), 0u);
    EXPECT_EQ(cls(held, "valuator")["values"][0].number(), 123);
    EXPECT_EQ(cls(held, "valuator")["values"][1].number(), 321);
    EXPECT_NE(text.out.find("buttons down (of 10): 2"), std::string::npos) << text.out;
    // The values are those given to the motion command, in axis order.
    EXPECT_NE(text.out.find("[0] 123 [1] 321"), std::string::npos) << text.out;
}

TEST_F(ToolTest, WatchPrintsTheEventsItIsSent)
{
    BackgroundTool watch(display(), {"watch", kPointer, "--count", "3", "--json"});
    // The events are made by other runs of the tool, so the watch has to be ready before the first
    // of them starts.
    ASSERT_TRUE(watch.wait_ready());
    ok({"fake", kPointer, "motion", "40", "50"});
    // "button" is a press and a release in one command. With the motion before it that makes the
    // three events --count asks for.
    ok({"fake", kPointer, "button", "3"});
    ToolRun r = watch.finish();
    ASSERT_EQ(r.status, kOk) << r.err;
    std::vector<Json> events = Json::parse_lines(r.out);
    ASSERT_EQ(events.size(), 3u) << r.out;
    const long long id = std::stoll(id_of(kPointer));
    EXPECT_EQ(events[0]["event"].str(), "motion");
    EXPECT_EQ(events[0]["first_axis"].number(), 0);
    EXPECT_EQ(events[0]["axes_count"].number(), 2);
    EXPECT_EQ(events[0]["axes"][0].number(), 40);
    EXPECT_EQ(events[0]["axes"][1].number(), 50);
    EXPECT_EQ(events[1]["event"].str(), "button-press");
    EXPECT_EQ(events[1]["button"].number(), 3);
    EXPECT_EQ(events[2]["event"].str(), "button-release");
    for (const Json& e : events) {
        EXPECT_EQ(e["device"].number(), id);
        // False because the events come from the server's own device and were not sent by a
        // client, as the state events of the X.Org test are.
        EXPECT_FALSE(e["send_event"].boolean());
        EXPECT_TRUE(e.has("time") && e.has("x") && e.has("y") && e.has("x_root") && e.has("y_root"));
    }
}

TEST_F(ToolTest, WatchInTextFormAndItsEndings)
{
    BackgroundTool keys(display(), {"watch", kKeyboard, "--count", "2"});
    ASSERT_TRUE(keys.wait_ready());
    // One "key" gives a press and a release, which uses up the count of 2 and ends the watch.
    ok({"fake", kKeyboard, "key", "38"});
    ToolRun text = keys.finish();
    ASSERT_EQ(text.status, kOk) << text.err;
    EXPECT_EQ(text.out.rfind("key-press", 0), 0u) << text.out;
    EXPECT_NE(text.out.find("keycode 38"), std::string::npos);
    EXPECT_NE(text.out.find("\nkey-release"), std::string::npos);
    // The notice goes to stderr, so that stdout holds the events alone and can be parsed or
    // compared from its first character.
    EXPECT_NE(text.err.find("watching device"), std::string::npos);

    // A time limit ends a watch that sees nothing; an interrupt ends one
    // without limits. Both are normal ends.
    ToolRun quiet = ok({"watch", kPointer, "--time", "0.1"});
    EXPECT_TRUE(quiet.out.empty());
    BackgroundTool endless(display(), {"watch", kPointer});
    ASSERT_TRUE(endless.wait_ready());
    // Sent only after wait_ready(), because a SIGINT that arrives before a program handles it
    // kills the process and there would be no normal exit status to check.
    endless.signal(SIGINT);
    EXPECT_EQ(endless.finish().status, kOk);
}

TEST_F(ToolTest, FakeMotionTakesAtMost255Values)
{
    // Builds the command with the given number of values, each of them "1"; it uses run() because
    // every call here is expected to fail.
    const auto motion = [&](size_t values) {
        std::vector<std::string> args = {"fake", kPointer, "motion"};
        args.insert(args.end(), values, "1");
        return run(args);
    };
    // 256 would wrap the byte that numbers each event's first valuator,
    // 49146 the request's 16-bit length as well.
    for (size_t values : {256u, 49146u}) {
        // At six valuators to an event, 49146 values need 8191 of them. With the motion event that
        // is 8192 events of 32 bytes, or 65536 four-byte units, one more than a 16-bit length can
        // hold.
        ToolRun r = motion(values);
        EXPECT_EQ(r.status, kUsage) << values << " values: " << r.err;
        EXPECT_NE(r.err.find("255"), std::string::npos) << r.err;
    }
    // 255 reach the server whole, which refuses the valuators the pointer
    // lacks.
    ToolRun most = motion(255);
    // The status tells the two refusals apart: kUsage above comes from the tool's own limit,
    // kServerError from the server, so 255 values passed the tool's check.
    EXPECT_EQ(most.status, kServerError) << most.err;
    EXPECT_NE(most.err.find("BadValue"), std::string::npos) << most.err;
}

TEST_F(ToolTest, FeedbacksAreShownAndChanged)
{
    Json before = json({"feedbacks", kPointer});
    ASSERT_GE(before["feedbacks"].size(), 1u);
    // Refers into before, which is left unchanged so that the old values can be written back after
    // the test's own have been seen.
    const Json& ptr = before["feedbacks"][0];
    ASSERT_EQ(ptr["class"].str(), "pointer");
    const std::string id = std::to_string(ptr["id"].number());

    ok({"set-feedback", kPointer, "pointer", id, "accel-num=7", "accel-denom=3", "threshold=5"});
    Json after = json({"feedbacks", kPointer});
    EXPECT_EQ(after["feedbacks"][0]["accel_num"].number(), 7);
    EXPECT_EQ(after["feedbacks"][0]["accel_denom"].number(), 3);
    EXPECT_EQ(after["feedbacks"][0]["threshold"].number(), 5);
    EXPECT_NE(ok({"feedbacks", kPointer}).out.find("acceleration 7/3, threshold 5"), std::string::npos);
    // Restores the acceleration and uses the short class name "ptr" on the way, so both spellings
    // are covered. The keyboard part does the same with "kbd".
    ok({"set-feedback", kPointer, "ptr", id, "accel-num=" + std::to_string(ptr["accel_num"].number()),
        "accel-denom=" + std::to_string(ptr["accel_denom"].number()),
        "threshold=" + std::to_string(ptr["threshold"].number())});

    Json kbd = json({"feedbacks", kKeyboard});
    ASSERT_GE(kbd["feedbacks"].size(), 1u);
    ASSERT_EQ(kbd["feedbacks"][0]["class"].str(), "keyboard");
    const long long percent = kbd["feedbacks"][0]["percent"].number();
    // Picks a value that differs from the present one: 30 becomes 40, and anything else becomes
    // 30. Writing the value already set would prove nothing.
    ok({"set-feedback", kKeyboard, "keyboard", "0", "percent=" + std::to_string(percent == 30 ? 40 : 30)});
    EXPECT_EQ(json({"feedbacks", kKeyboard})["feedbacks"][0]["percent"].number(), percent == 30 ? 40 : 30);
    ok({"set-feedback", kKeyboard, "kbd", "0", "percent=" + std::to_string(percent)});

    // Bad fields and classes are usage errors and change nothing.
    EXPECT_EQ(run({"set-feedback", kPointer, "pointer", id, "speed=3"}).status, kUsage);
    EXPECT_EQ(run({"set-feedback", kPointer, "mouse", id, "threshold=3"}).status, kUsage);
    EXPECT_EQ(run({"set-feedback", kPointer, "pointer", id, "threshold=x"}).status, kUsage);
}

TEST_F(ToolTest, ButtonMapIsShownSetAndRefusedWhileAButtonIsHeld)
{
    Json before = json({"button-map", kPointer});
    // Ten buttons, as many as the list test expects of this device; a new map has to give a value
    // for each of them.
    ASSERT_EQ(before["map"].size(), 10u);
    std::vector<std::string> original = {"set-button-map", kPointer};
    std::vector<std::string> swapped = {"set-button-map", kPointer};
    for (size_t i = 0; i < before["map"].size(); ++i) {
        original.push_back(std::to_string(before["map"][i].number()));
        // Exchanges the first and third entries and leaves the rest in place, giving 3 2 1 4 and
        // so on up to 10. No number occurs twice, which the server would not accept.
        swapped.push_back(std::to_string(i == 0 ? 3 : i == 2 ? 1 : i + 1));
    }
    ok(swapped);
    Json after = json({"button-map", kPointer});
    EXPECT_EQ(after["map"][0].number(), 3);
    EXPECT_EQ(after["map"][2].number(), 1);
    EXPECT_NE(ok({"button-map", kPointer}).out.find("button map: 3 2 1 4"), std::string::npos);

    ok({"fake", kPointer, "button-press", "1"});
    // The result is kept and the button released before anything is checked. The old map would
    // change button 1 from 3 back to 1, and the server refuses to alter a button that is down.
    ToolRun busy = run(original);
    ok({"fake", kPointer, "button-release", "1"});
    EXPECT_EQ(busy.status, kRefused) << busy.err;
    EXPECT_NE(busy.err.find("held down"), std::string::npos) << busy.err;

    // The same command that was refused now has to succeed, and it puts the map back for the other
    // tests.
    ok(original);
    EXPECT_EQ(json({"button-map", kPointer})["map"][0].number(), before["map"][0].number());
}

TEST_F(ToolTest, KeyMapIsShownAndSet)
{
    // The two numbers are the first key code and how many to show, so the answer holds a single
    // entry.
    Json before = json({"key-map", kKeyboard, "38", "1"});
    ASSERT_EQ(before["keys"].size(), 1u);
    const Json& key = before["keys"][0];
    EXPECT_EQ(key["keycode"].number(), 38);
    // Each key is listed with the full width of the map, whether or not all its places hold a
    // symbol.
    EXPECT_EQ(key["keysyms"].size(), static_cast<size_t>(before["keysyms_per_keycode"].number()));

    ok({"set-key-map", kKeyboard, "38", "b", "B"});
    Json after = json({"key-map", kKeyboard, "38", "1"});
    EXPECT_EQ(after["keys"][0]["names"][0].str(), "b");
    EXPECT_EQ(after["keys"][0]["names"][1].str(), "B");
    EXPECT_NE(ok({"key-map", kKeyboard, "38", "1"}).out.find(" 38: b B"), std::string::npos);

    // The old symbols go back by the names the tool itself printed, so this also checks that
    // set-key-map accepts what key-map shows.
    std::vector<std::string> restore = {"set-key-map", kKeyboard, "38"};
    for (const Json& name : key["names"].items())
        restore.push_back(name.str());
    ok(restore);
    EXPECT_EQ(json({"key-map", kKeyboard, "38", "1"})["keys"][0]["names"][0].str(), key["names"][0].str());

    // The whole map by default; key codes outside the device's are refused.
    Json all = json({"key-map", kKeyboard});
    EXPECT_EQ(all["first_keycode"].number(), 8);
    // Codes 8 to 255 inclusive: 255 - 8 + 1 = 248.
    EXPECT_EQ(all["keys"].size(), 248u);
    // 7 is the code just below the device's first.
    EXPECT_EQ(run({"key-map", kKeyboard, "7"}).status, kUsage);
    EXPECT_EQ(run({"set-key-map", kKeyboard, "38", "NotAKeySymbol"}).status, kUsage);
}

TEST_F(ToolTest, ModifierMapIsShownAndSet)
{
    Json before = json({"modifier-map", kKeyboard});
    const Json& mods = before["modifiers"];
    ASSERT_EQ(mods.size(), 8u);
    // The old keys are read here and turned back into an argument at the end of the test.
    const Json& mod3 = mods["mod3"];
    ok({"set-modifier-map", kKeyboard, "mod3=100,101"});
    Json after = json({"modifier-map", kKeyboard});
    ASSERT_EQ(after["modifiers"]["mod3"].size(), 2u);
    EXPECT_EQ(after["modifiers"]["mod3"][0].number(), 100);
    EXPECT_EQ(after["modifiers"]["mod3"][1].number(), 101);
    // The modifiers not named keep their keys.
    EXPECT_EQ(after["modifiers"]["shift"].size(), mods["shift"].size());
    EXPECT_NE(ok({"modifier-map", kKeyboard}).out.find("mod3     100 101"), std::string::npos);

    // Joins the old codes with commas, as in "100,101". If the modifier had no keys, the argument
    // is just "mod3=", which has to clear it again; the size check after it covers that case too.
    std::string keys;
    for (const Json& k : mod3.items())
        keys += (keys.empty() ? "" : ",") + std::to_string(k.number());
    ok({"set-modifier-map", kKeyboard, "mod3=" + keys});
    EXPECT_EQ(json({"modifier-map", kKeyboard})["modifiers"]["mod3"].size(), mod3.size());
    EXPECT_EQ(run({"set-modifier-map", kKeyboard, "hyper=100"}).status, kUsage);
}

TEST_F(ToolTest, ServerErrorsGiveAMessageAndTheirOwnStatus)
{
    // Xvfb answers SetDeviceMode with BadMatch, and refuses to open the
    // master pointer.
    ToolRun mode = run({"set-mode", kPointer, "absolute"});
    EXPECT_EQ(mode.status, kServerError) << mode.err;
    EXPECT_NE(mode.err.find("SetDeviceMode"), std::string::npos) << mode.err;
    EXPECT_NE(mode.err.find("BadMatch"), std::string::npos) << mode.err;

    // The device is found by its name but cannot be opened, hence kServerError and not kNoDevice.
    ToolRun open = run({"state", "Virtual core pointer"});
    EXPECT_EQ(open.status, kServerError) << open.err;
    EXPECT_NE(open.err.find("OpenDevice"), std::string::npos) << open.err;
    EXPECT_NE(open.err.find("BadDevice"), std::string::npos) << open.err;
}

TEST_F(ToolTest, CommandLineMistakesAreUsageErrors)
{
    // Covers a missing or unknown command, too few or too many arguments, an option that belongs
    // to another command (--count with list), numbers that are malformed or negative, and unknown
    // words and options.
    const std::vector<std::vector<std::string>> mistakes = {
        {},
        {"frobnicate"},
        {"state"},
        {"state", "4", "5"},
        {"list", "--count", "3"},
        {"list", "4", "5"},
        {"watch", "4", "--count", "zero"},
        {"watch", "4", "--time", "-1"},
        {"set-mode", "4", "sideways"},
        {"list", "--no-such-option"},
        {"fake", "4", "jump"},
    };
    for (const auto& args : mistakes) {
        ToolRun r = run(args);
        EXPECT_EQ(r.status, kUsage) << testing::PrintToString(args) << ": " << r.err;
        // Every mistake has to be explained; a bare status is not enough.
        EXPECT_FALSE(r.err.empty());
    }
    // Asking for help is no mistake: the text goes to stdout and the status is kOk, whereas an
    // empty command line above is a usage error.
    ToolRun help = run({"--help"});
    EXPECT_EQ(help.status, kOk);
    for (const char* command : {"list", "state", "watch", "feedbacks", "set-feedback", "button-map", "key-map",
                                "modifier-map", "set-mode", "version", "fake"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
}

const std::string kMouse = "Xvfb mouse";
const std::string kMatrix = "Coordinate Transformation Matrix";

// The property commands, on Xvfb's mouse.
class ToolPropsTest : public ToolTest {
protected:
    // A fatal failure or a skip here keeps the test body from running, so the tests can use dpy_
    // without checking it.
    void SetUp() override
    {
        dpy_.reset(shared_xvfb().open_display());
        ASSERT_TRUE(dpy_);
        if (byte_order_differs(dpy_.get()))
            GTEST_SKIP() << "the server garbles device properties changed in another byte order";
    }
    // The line of props' text that shows the property.
    std::string line_of(const std::string& device, const std::string& property)
    {
        const std::string out = ok({"props", device}).out;
        // The " (" that follows a name in the output is part of the search, so a longer name that
        // merely begins with this one is not taken for it. An absent property gives an empty
        // string, which the tests also use to see that a deletion worked.
        const size_t at = out.find(property + " (");
        if (at == std::string::npos)
            return "";
        // Should the last line lack its newline, find() gives npos and substr() simply runs to the
        // end of the text.
        return out.substr(at, out.find('\n', at) - at);
    }
    // The property of that name in props' JSON.
    Json property(const std::string& device, const std::string& name)
    {
        const Json props = Json::parse(ok({"props", device, "--json"}).out);
        for (const Json& p : props["properties"].items()) {
            if (p["name"].str() == name)
                return p;
        }
        ADD_FAILURE() << "no property " << name;
        return Json();
    }
    // A property of the test's own on the mouse, made through the library.
    void make_property(const char* name, Atom type, int format, const void* items, int count)
    {
        // Filled in by hand and not opened: the property requests name a device by its id, so only
        // that member is set.
        XDevice mouse{mouse_id(), 0, nullptr};
        // The count is in items, not bytes. Xlib takes format 32 data as an array of long, even
        // where long has 64 bits, format 16 as short and format 8 as char, and the callers' arrays
        // have to match. The atom is created if it does not exist yet.
        XChangeDeviceProperty(dpy_.get(), &mouse, XInternAtom(dpy_.get(), name, False), type, format,
                              PropModeReplace, static_cast<const unsigned char*>(items), count);
        // The tool reads the property over another connection, so the server must have handled
        // this request before the tool is run.
        XSync(dpy_.get(), False);
    }
    // Runs the tool on each call. A missing mouse is recorded as a failure and gives 0.
    XID mouse_id()
    {
        const Json list = Json::parse(ok({"list", "--json"}).out);
        for (const Json& d : list.items()) {
            if (d["name"].str() == kMouse)
                return static_cast<XID>(d["id"].number());
        }
        ADD_FAILURE() << "no " << kMouse;
        return 0;
    }

    DisplayPtr dpy_;
};

TEST_F(ToolPropsTest, PropsShowsEachValueAsAPersonReadsIt)
{
    // The nine values are the identity matrix; whole floats are printed without a decimal point.
    EXPECT_EQ(line_of(kMouse, kMatrix), kMatrix + " (FLOAT, 32): 1, 0, 0, 0, 1, 0, 0, 0, 1");
    EXPECT_EQ(line_of(kMouse, "Device Enabled"), "Device Enabled (INTEGER, 8): 1");
    EXPECT_EQ(line_of(kMouse, "Device Accel Velocity Scaling"), "Device Accel Velocity Scaling (FLOAT, 32): 10");
    // The masters, which cannot be opened, have properties too.
    EXPECT_EQ(line_of("Virtual core pointer", "Device Enabled"), "Device Enabled (INTEGER, 8): 1");

    // None is the atom 0, which has no name in the server, so the tool has to write it out itself.
    const long atoms[] = {static_cast<long>(XInternAtom(dpy_.get(), "MOUSE", False)), None};
    make_property("OSTRAXI TOOL ATOMS", XA_ATOM, 32, atoms, 2);
    const char text[] = "one\0two";
    // Seven bytes are "one", a null and "two"; the literal's own terminator is left out. The null
    // splits the value into two strings.
    make_property("OSTRAXI TOOL TEXT", XA_STRING, 8, text, 7);
    const short shorts[] = {-3, 7};
    make_property("OSTRAXI TOOL SHORTS", XA_INTEGER, 16, shorts, 2);
    EXPECT_EQ(line_of(kMouse, "OSTRAXI TOOL ATOMS"), "OSTRAXI TOOL ATOMS (ATOM, 32): MOUSE, None");
    EXPECT_EQ(line_of(kMouse, "OSTRAXI TOOL TEXT"), "OSTRAXI TOOL TEXT (STRING, 8): \"one\", \"two\"");
    EXPECT_EQ(line_of(kMouse, "OSTRAXI TOOL SHORTS"), "OSTRAXI TOOL SHORTS (INTEGER, 16): -3, 7");

    const Json matrix = property(kMouse, kMatrix);
    EXPECT_EQ(matrix["type"].str(), "FLOAT");
    EXPECT_EQ(matrix["format"].number(), 32);
    ASSERT_EQ(matrix["values"].size(), 9u);
    // In JSON a float is a number and an atom its name, so the values need no parsing out of the
    // text form.
    EXPECT_EQ(matrix["values"][0].decimal(), 1.0);
    const Json named = property(kMouse, "OSTRAXI TOOL ATOMS");
    EXPECT_EQ(named["values"][0].str(), "MOUSE");
    EXPECT_EQ(property(kMouse, "OSTRAXI TOOL TEXT")["values"][1].str(), "two");

    // Deleted so that the mouse does not keep them for later tests; the empty line_of() below
    // confirms it.
    for (const char* name : {"OSTRAXI TOOL ATOMS", "OSTRAXI TOOL TEXT", "OSTRAXI TOOL SHORTS"})
        ok({"delete-prop", kMouse, name});
    EXPECT_EQ(line_of(kMouse, "OSTRAXI TOOL ATOMS"), "");
}

TEST_F(ToolPropsTest, SetPropTakesTheTypeAndFormatOfTheProperty)
{
    // The halves and quarters are exact in binary, so they come back from a 32-bit float unchanged
    // and can be compared as they stand.
    ok({"set-prop", kMouse, kMatrix, "0.5", "0", "-0.25", "0", "0.5", "0", "0", "0", "1"});
    EXPECT_EQ(line_of(kMouse, kMatrix), kMatrix + " (FLOAT, 32): 0.5, 0, -0.25, 0, 0.5, 0, 0, 0, 1");
    EXPECT_EQ(property(kMouse, kMatrix)["values"][2].decimal(), -0.25);
    // Puts the identity matrix back, since the other property test expects to find it.
    ok({"set-prop", kMouse, kMatrix, "1", "0", "0", "0", "1", "0", "0", "0", "1"});

    // The property only has to exist so that set-prop can take its type and format. It starts with
    // one item and ends with two: the length follows the arguments and not the old value.
    const long atoms[] = {None};
    make_property("OSTRAXI TOOL ATOMS", XA_ATOM, 32, atoms, 1);
    ok({"set-prop", kMouse, "OSTRAXI TOOL ATOMS", "KEYBOARD", "TABLET"});
    EXPECT_EQ(line_of(kMouse, "OSTRAXI TOOL ATOMS"), "OSTRAXI TOOL ATOMS (ATOM, 32): KEYBOARD, TABLET");
    make_property("OSTRAXI TOOL TEXT", XA_STRING, 8, "x", 1);
    ok({"set-prop", kMouse, "OSTRAXI TOOL TEXT", "left", "right"});
    EXPECT_EQ(line_of(kMouse, "OSTRAXI TOOL TEXT"), "OSTRAXI TOOL TEXT (STRING, 8): \"left\", \"right\"");
    const long cardinal[] = {0};
    make_property("OSTRAXI TOOL CARDINAL", XA_CARDINAL, 32, cardinal, 1);
    // The largest 32-bit unsigned value, 2^32 - 1. Read back as a signed number it would show as
    // -1.
    ok({"set-prop", kMouse, "OSTRAXI TOOL CARDINAL", "4294967295"});
    EXPECT_EQ(line_of(kMouse, "OSTRAXI TOOL CARDINAL"), "OSTRAXI TOOL CARDINAL (CARDINAL, 32): 4294967295");

    // Values the property's type and format cannot hold, and properties
    // the device does not have.
    const std::vector<std::vector<std::string>> mistakes = {
        {"set-prop", kMouse, "Device Enabled", "128"},
        {"set-prop", kMouse, "Device Enabled", "-129"},
        {"set-prop", kMouse, "Device Accel Profile", "2147483648"},
        {"set-prop", kMouse, "OSTRAXI TOOL CARDINAL", "-1"},
        {"set-prop", kMouse, kMatrix, "half", "0", "0", "0", "1", "0", "0", "0", "1"},
        {"set-prop", kMouse, kMatrix, "1e39"},
        {"set-prop", kMouse, "No Such Property Of Anyone", "1"},
        {"set-prop", kMouse, "Device Enabled"},
        {"delete-prop", kMouse, "No Such Property Of Anyone"},
        {"delete-prop", kMouse},
    };
    for (const auto& args : mistakes) {
        // The numbers lie just outside their ranges: 128 and -129 for 8 signed bits, 2147483648
        // (2^31) for 32 signed bits and -1 for an unsigned type. 1e39 is beyond the largest 32-bit
        // float, about 3.4e38.
        ToolRun r = run(args);
        EXPECT_EQ(r.status, kUsage) << testing::PrintToString(args) << ": " << r.err;
        EXPECT_FALSE(r.err.empty());
    }
    // The refused values must not have reached the server, so the property still has its old
    // value.
    EXPECT_EQ(line_of(kMouse, "Device Enabled"), "Device Enabled (INTEGER, 8): 1");
    for (const char* name : {"OSTRAXI TOOL ATOMS", "OSTRAXI TOOL TEXT", "OSTRAXI TOOL CARDINAL"})
        ok({"delete-prop", kMouse, name});
}

TEST_F(ToolPropsTest, WatchShowsThePropertyEvents)
{
    const long value[] = {1};
    // Made before the watch begins, or its creation would be counted as the first of the two
    // events.
    make_property("OSTRAXI TOOL WATCHED", XA_INTEGER, 32, value, 1);
    BackgroundTool watch(display(), {"watch", kMouse, "--count", "2", "--json"});
    ASSERT_TRUE(watch.wait_ready());
    // The change and the deletion are one event each, in this order, which is how the two state
    // checks at the end tell them apart.
    ok({"set-prop", kMouse, "OSTRAXI TOOL WATCHED", "2"});
    ok({"delete-prop", kMouse, "OSTRAXI TOOL WATCHED"});
    ToolRun r = watch.finish();
    ASSERT_EQ(r.status, kOk) << r.err;
    const std::vector<Json> events = Json::parse_lines(r.out);
    ASSERT_EQ(events.size(), 2u) << r.out;
    for (const Json& e : events) {
        EXPECT_EQ(e["event"].str(), "property-notify");
        EXPECT_EQ(e["property"].str(), "OSTRAXI TOOL WATCHED");
        EXPECT_EQ(static_cast<XID>(e["device"].number()), mouse_id());
    }
    EXPECT_EQ(events[0]["state"].str(), "new-value");
    EXPECT_EQ(events[1]["state"].str(), "deleted");
}

// Uses no fixture, because the point is a display that has no server. The status has to differ
// from that of a missing device, and the message has to name the display.
TEST(ToolDisplayTest, AMissingDisplayHasItsOwnStatus)
{
    ToolRun r = run_tool(":4093", {"list"});
    EXPECT_EQ(r.status, kNoDisplay);
    EXPECT_NE(r.err.find("cannot open display :4093"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace ostraxi::test
