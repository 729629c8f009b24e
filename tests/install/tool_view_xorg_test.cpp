// SPDX-License-Identifier: MIT
//
// ostraxi view against X.Org's server with its test input devices, read as
// a user sees it: the pixels of its window after input from the test
// driver.
#include "support/xorg.h"  // gtest before Xlib

#include <OstraXi.h>
#include <X11/Xatom.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_x_server.h"
#include "support/xlib_errors.h"
#include "tool_runner.h"

namespace ostraxi::test {
namespace {

constexpr int kOk = 0;
const std::string kTablet = XorgServer::device_name(XorgDevice::kTablet);
const std::string kMouse = XorgServer::device_name(XorgDevice::kMouse);

// The view's colours.
constexpr uint32_t kText = 0x202020, kGone = 0xb00000, kFill = 0x3c78d8, kLit = 0xffa000, kProximityIn = 0x2ca02c, kProximityOut = 0xb4b4b4,
                   kStroke = 0x1f3f9f;

// The key codes of q, Escape and c on the server's keyboard.
constexpr int kKeyQ = 24, kKeyEscape = 9, kKeyC = 54;

class ViewOnXorg : public ::testing::Test {
protected:
    void SetUp() override
    {
        OSTRAXI_NEED_XORG(server_);
        errors_ = std::make_unique<XlibErrorRecorder>();
        dpy_.reset(server_->open_display());
        ASSERT_TRUE(dpy_);
    }

    // Starts the view and finds its window.
    Window start(BackgroundTool& view, const std::string& title)
    {
        EXPECT_TRUE(view.wait_ready());
        const Window w = window_titled(dpy(), title);
        EXPECT_NE(w, 0u) << "no window titled " << title;
        return w;
    }
    // Holds a button of the tablet, or lets it go, and waits until the
    // view shows a button lit or none: what came before it is drawn then.
    void button(Window view, int number, bool press, Picture* picture = nullptr)
    {
        tablet().button(number, press);
        tablet().sync();
        EXPECT_TRUE(wait_for_picture(dpy(), view, [&](const Picture& p) { return (p.count(kLit) > 0) == press; },
                                     picture))
            << "button " << number << (press ? " never lit" : " never unlit");
    }

    Display* dpy() { return dpy_.get(); }
    InputFeeder& tablet() { return server_->feeder(XorgDevice::kTablet); }

    XorgServer* server_ = nullptr;
    // A window that goes while it is read (a view ending) is an error
    // the test does not mind.
    std::unique_ptr<XlibErrorRecorder> errors_;
    DisplayPtr dpy_;
};

TEST_F(ViewOnXorg, TheTabletsButtonsPressureProximityAndStrokeAreDrawn)
{
    tablet().proximity(false, {{0, 10000}, {1, 30000}, {4, 0}});
    tablet().sync();
    BackgroundTool tool(server_->display_name(), {"view", kTablet, "--clear", "button:3"});
    const Window view = start(tool, kTablet);
    ASSERT_NE(view, 0u);
    Picture p;

    // Proximity: the lamp's colour.
    EXPECT_TRUE(wait_for_picture(dpy(), view, [](const Picture& q) {
        return q.count(kProximityOut) > 0 && q.count(kProximityIn) == 0;
    })) << "out of proximity not shown";
    tablet().proximity(true, {{0, 10000}, {1, 30000}, {4, 0}});
    tablet().sync();
    EXPECT_TRUE(wait_for_picture(dpy(), view, [](const Picture& q) {
        return q.count(kProximityIn) > 0 && q.count(kProximityOut) == 0;
    })) << "in proximity not shown";

    // Each button has its box, lit while held, further right for a higher
    // number.
    button(view, 2, true, &p);
    const auto box2 = p.columns_of(kLit);
    button(view, 2, false);
    button(view, 5, true, &p);
    const auto box5 = p.columns_of(kLit);
    button(view, 5, false);
    EXPECT_GT(box5.first, box2.second) << "button 5's box not right of button 2's";
    EXPECT_LT(box2.second - box2.first, 40) << "more than one box lit";

    // The pressure bar fills as the pressure rises, the pen held still.
    tablet().motion({{4, 100}});
    button(view, 6, true, &p);
    const size_t low = p.count(kFill);
    tablet().motion({{4, 900}});
    button(view, 6, false, &p);
    const size_t high = p.count(kFill);
    EXPECT_GT(high, low + 100) << "the pressure bar did not fill";

    // A stroke from left to right, light then heavy, is thin then wide.
    tablet().motion({{4, 0}});  // the pen lifted, nothing more is drawn
    button(view, 3, true);      // clears the track
    button(view, 3, false, &p);
    ASSERT_EQ(p.count(kStroke), 0u);
    for (int i = 0; i <= 40; ++i)
        tablet().motion({{0, 10000 + i * 1000}, {1, 30000 + i * 300}, {4, i < 20 ? 100 : 900}});
    button(view, 6, true);
    button(view, 6, false, &p);
    const auto stroke = p.columns_of(kStroke);
    ASSERT_GE(stroke.first, 0) << "no stroke drawn";
    const int quarter = (stroke.second - stroke.first) / 4;
    const size_t thin = p.count_in_column(kStroke, stroke.first + quarter);
    const size_t wide = p.count_in_column(kStroke, stroke.second - quarter);
    EXPECT_GE(thin, 1u);
    EXPECT_GT(wide, 3 * thin) << "thin " << thin << ", wide " << wide;
    if (const char* path = std::getenv("OSTRAXI_VIEW_SCREENSHOT"))
        p.write_ppm(path);

    // The chosen button clears it.
    tablet().button(3, true);
    tablet().button(3, false);
    tablet().sync();
    EXPECT_TRUE(wait_for_picture(dpy(), view, [](const Picture& q) { return q.count(kStroke) == 0; }))
        << "the track not cleared";

    close_as_window_manager(dpy(), view);
    if (!wait_until_untitled(dpy(), kTablet)) {
        ADD_FAILURE() << "the view did not close";
        tool.signal(SIGKILL);
    }
    ToolRun r = tool.finish();
    EXPECT_EQ(r.status, kOk) << r.err;
    tablet().motion({{4, 0}});
    tablet().sync();
}

// Without --clear, the key c typed into the window clears the track.
TEST_F(ViewOnXorg, TheKeyCTypedIntoTheWindowClearsTheTrack)
{
    tablet().proximity(true, {{0, 10000}, {1, 30000}, {4, 0}});
    tablet().sync();
    BackgroundTool tool(server_->display_name(), {"view", kTablet});
    const Window view = start(tool, kTablet);
    ASSERT_NE(view, 0u);
    for (int i = 0; i <= 10; ++i)
        tablet().motion({{0, 10000 + i * 2000}, {1, 30000}, {4, 500}});
    tablet().motion({{4, 0}});
    tablet().sync();
    EXPECT_TRUE(wait_for_picture(dpy(), view, [](const Picture& p) { return p.count(kStroke) > 0; }));
    XWarpPointer(dpy(), 0, view, 0, 0, 0, 0, 20, 20);
    XSync(dpy(), False);
    InputFeeder& keyboard = server_->feeder(XorgDevice::kKeyboard);
    keyboard.key(kKeyC, true);
    keyboard.key(kKeyC, false);
    keyboard.sync();
    EXPECT_TRUE(wait_for_picture(dpy(), view, [](const Picture& p) { return p.count(kStroke) == 0; }))
        << "the track not cleared";
    tool.signal(SIGINT);
    EXPECT_EQ(tool.finish().status, kOk);
}

// A tablet sending without pause is drawn at a bounded rate, each frame
// with the latest state: the view ends up where the input did, with
// fewer drawings than events.
TEST_F(ViewOnXorg, KeepsUpWithTheTabletSendingWithoutPause)
{
    tablet().proximity(true, {{0, 10000}, {1, 30000}, {4, 0}});
    tablet().sync();
    BackgroundTool tool(server_->display_name(), {"view", kTablet});
    const Window view = start(tool, kTablet);
    ASSERT_NE(view, 0u);
    constexpr int kMotions = 20000;
    for (int i = 0; i < kMotions; ++i)
        tablet().motion({{0, 10000 + (i % 400) * 100}, {1, 30000 + (i % 200) * 100}, {4, i % 1000}});
    tablet().motion({{4, 0}});
    button(view, 7, true);
    button(view, 7, false);
    close_as_window_manager(dpy(), view);
    ASSERT_TRUE(wait_until_untitled(dpy(), kTablet));
    ToolRun r = tool.finish();
    EXPECT_EQ(r.status, kOk) << r.err;
    long events = 0, redraws = 0;
    double seconds = 0;
    const size_t at = r.err.find(": ", r.err.find("viewed"));
    ASSERT_NE(at, std::string::npos) << r.err;
    ASSERT_EQ(std::sscanf(r.err.c_str() + at, ": %ld events in %lf s (%*f a second), %ld redraws", &events, &seconds,
                          &redraws),
              3)
        << r.err;
    EXPECT_GE(events, kMotions + 3);
    EXPECT_LT(redraws, events / 10) << r.err;
    std::printf("%s", r.err.c_str());
}

// A device disabled is shown gone, and back once enabled again; the window
// stays all along.
TEST_F(ViewOnXorg, ADisabledDeviceIsShownGoneUntilEnabledAgain)
{
    int n = 0;
    XDeviceInfo* list = XListInputDevices(dpy(), &n);
    XID id = 0;
    for (int i = 0; list && i < n; ++i) {
        if (kMouse == list[i].name)
            id = list[i].id;
    }
    XFreeDeviceList(list);
    XDevice* mouse = XOpenDevice(dpy(), id);
    ASSERT_TRUE(mouse && mouse != reinterpret_cast<XDevice*>(uintptr_t{1}));
    const Atom enabled = XInternAtom(dpy(), "Device Enabled", False);
    const auto set_enabled = [&](unsigned char value) {
        XChangeDeviceProperty(dpy(), mouse, enabled, XA_INTEGER, 8, PropModeReplace, &value, 1);
        XSync(dpy(), False);
    };

    BackgroundTool tool(server_->display_name(), {"view", kMouse});
    const Window view = start(tool, kMouse);
    ASSERT_NE(view, 0u);
    EXPECT_TRUE(wait_for_picture(dpy(), view, [](const Picture& p) { return p.count(kText) > 0 && p.count(kGone) == 0; }));
    set_enabled(0);
    EXPECT_TRUE(wait_for_picture(dpy(), view, [](const Picture& p) { return p.count(kGone) > 0; }))
        << "the disabled device not shown gone";
    set_enabled(1);
    EXPECT_TRUE(wait_for_picture(dpy(), view, [](const Picture& p) { return p.count(kGone) == 0; }))
        << "the device enabled again still shown gone";
    tool.signal(SIGINT);
    EXPECT_EQ(tool.finish().status, kOk);
    XCloseDevice(dpy(), mouse);
}

// Typed into the window, q and Escape end the view; so does an interrupt.
TEST_F(ViewOnXorg, EndsOnQEscapeAndInterrupt)
{
    InputFeeder& keyboard = server_->feeder(XorgDevice::kKeyboard);
    const struct {
        const char* how;
        int keycode;  // 0: SIGINT
    } endings[] = {{"q", kKeyQ}, {"Escape", kKeyEscape}, {"SIGINT", 0}};
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.how);
        BackgroundTool tool(server_->display_name(), {"view", kTablet});
        const Window view = start(tool, kTablet);
        ASSERT_NE(view, 0u);
        if (ending.keycode) {
            // Keys go where the pointer is.
            XWarpPointer(dpy(), 0, view, 0, 0, 0, 0, 20, 20);
            XSync(dpy(), False);
            keyboard.key(ending.keycode, true);
            keyboard.key(ending.keycode, false);
            keyboard.sync();
        } else {
            tool.signal(SIGINT);
        }
        if (!wait_until_untitled(dpy(), kTablet)) {
            ADD_FAILURE() << "the view did not end";
            tool.signal(SIGKILL);
        }
        ToolRun r = tool.finish();
        EXPECT_EQ(r.status, kOk) << r.err;
        EXPECT_NE(r.err.find("events in"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace ostraxi::test
