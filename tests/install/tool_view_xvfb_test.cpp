// SPDX-License-Identifier: MIT
//
// ostraxi view against Xvfb: the XTEST devices' views open, follow the
// input made as them and close; the failures of the other commands end it
// the same way, before any window is made.
#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "support/fake_x_server.h"
#include "support/xlib_errors.h"
#include "support/xvfb.h"
#include "tool_runner.h"

namespace ostraxi::test {
namespace {

constexpr int kOk = 0, kUsage = 2, kNoDisplay = 3, kNoDevice = 5, kServerError = 6;
const std::string kPointer = "Virtual core XTEST pointer";
const std::string kKeyboard = "Virtual core XTEST keyboard";

// The view's colours.
constexpr uint32_t kLit = 0xffa000, kText = 0x202020, kFrame = 0x808080;

class ViewOnXvfb : public ::testing::Test {
protected:
    void SetUp() override
    {
        errors_ = std::make_unique<XlibErrorRecorder>();
        dpy_.reset(shared_xvfb().open_display());
        ASSERT_TRUE(dpy_);
    }
    const std::string& display() { return shared_xvfb().display_name(); }
    Display* dpy() { return dpy_.get(); }
    // Waits for the view's window and its first drawing; None (and a
    // failure) when either does not come.
    Window start(BackgroundTool& tool, const std::string& title, Picture* drawn = nullptr)
    {
        if (!tool.wait_ready()) {
            ADD_FAILURE() << "the view of " << title << " never got ready";
            return 0;
        }
        const Window view = window_titled(dpy(), title);
        EXPECT_NE(view, 0u) << "no window titled " << title;
        if (view && !wait_for_picture(dpy(), view, [](const Picture& p) { return p.count(kText) > 0; }, drawn)) {
            ADD_FAILURE() << "the view of " << title << " never drew";
            return 0;
        }
        return view;
    }
    void fake(const std::vector<std::string>& args)
    {
        ToolRun r = run_tool(display(), args);
        EXPECT_EQ(r.status, kOk) << r.err;
    }

    // A window that goes while it is read (a view ending) is an error
    // the test does not mind.
    std::unique_ptr<XlibErrorRecorder> errors_;
    DisplayPtr dpy_;
};

TEST_F(ViewOnXvfb, TheXtestPointersViewLightsItsButtonsAndCloses)
{
    BackgroundTool tool(display(), {"view", kPointer});
    Picture drawn;
    const Window view = start(tool, kPointer, &drawn);
    ASSERT_NE(view, 0u);
    EXPECT_EQ(drawn.count(kLit), 0u);

    fake({"fake", kPointer, "button-press", "3"});
    EXPECT_TRUE(wait_for_picture(dpy(), view, [](const Picture& p) { return p.count(kLit) > 0; }));
    fake({"fake", kPointer, "button-release", "3"});
    EXPECT_TRUE(wait_for_picture(dpy(), view, [](const Picture& p) { return p.count(kLit) == 0; }));

    close_as_window_manager(dpy(), view);
    if (!wait_until_untitled(dpy(), kPointer)) {
        ADD_FAILURE() << "the view did not close";
        tool.signal(SIGKILL);
    }
    ToolRun r = tool.finish();
    EXPECT_EQ(r.status, kOk) << r.err;
}

// What another client paints over the window goes with the next Expose,
// and a resize is drawn to the new size (the bars reaching its edge).
TEST_F(ViewOnXvfb, RedrawsWhatIsExposedAndFollowsAResize)
{
    BackgroundTool tool(display(), {"view", kPointer});
    Picture drawn;
    const Window view = start(tool, kPointer, &drawn);
    ASSERT_NE(view, 0u);
    ASSERT_EQ(drawn.count(0x000000), 0u) << "the view draws no black";

    GC gc = XCreateGC(dpy(), view, 0, nullptr);
    XSetForeground(dpy(), gc, 0x000000);
    XFillRectangle(dpy(), view, gc, 0, 0, static_cast<unsigned>(drawn.width), static_cast<unsigned>(drawn.height));
    XFreeGC(dpy(), gc);
    XSync(dpy(), False);
    ASSERT_GT(picture_of(dpy(), view).count(0x000000), 0u);
    XClearArea(dpy(), view, 0, 0, 0, 0, True);
    EXPECT_TRUE(wait_for_picture(dpy(), view, [](const Picture& p) {
        return p.count(0x000000) == 0 && p.count(kText) > 0;
    })) << "the exposed window was not redrawn";

    const int wider = drawn.width + 240, taller = drawn.height + 100;
    XResizeWindow(dpy(), view, static_cast<unsigned>(wider), static_cast<unsigned>(taller));
    XSync(dpy(), False);
    Picture resized;
    EXPECT_TRUE(wait_for_picture(dpy(), view, [&](const Picture& p) {
        return p.width == wider && p.height == taller && p.count(0x000000) == 0 &&
               p.columns_of(kFrame).second > drawn.width + 200;
    }, &resized)) << "not drawn at " << wider << "x" << taller << ": " << resized.width << "x" << resized.height;

    tool.signal(SIGINT);
    EXPECT_EQ(tool.finish().status, kOk);
}

TEST_F(ViewOnXvfb, TheXtestKeyboardsViewNamesTheKeysAndEndsOnAnInterrupt)
{
    BackgroundTool tool(display(), {"view", kKeyboard});
    Picture before;
    const Window view = start(tool, kKeyboard, &before);
    ASSERT_NE(view, 0u);
    // The key's name joins the line of keys.
    fake({"fake", kKeyboard, "key", "38"});
    EXPECT_TRUE(wait_for_picture(dpy(), view,
                                 [&](const Picture& p) { return p.count(kText) > before.count(kText); }));
    tool.signal(SIGINT);
    ToolRun r = tool.finish();
    EXPECT_EQ(r.status, kOk) << r.err;
    EXPECT_NE(r.err.find(": 2 events in"), std::string::npos) << r.err;  // the press and the release
}

// The view fails as state does, with the same message and status, and
// leaves no window.
TEST_F(ViewOnXvfb, FailsAsTheOtherCommandsDoWithoutAWindow)
{
    const struct {
        const char* device;
        int status;
    } failures[] = {
        {"no such device", kNoDevice},
        {"250", kNoDevice},
        {"Virtual core pointer", kServerError},  // Xvfb will not open the master
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.device);
        ToolRun view = run_tool(display(), {"view", f.device});
        ToolRun state = run_tool(display(), {"state", f.device});
        EXPECT_EQ(view.status, f.status) << view.err;
        EXPECT_EQ(view.err, state.err);
        EXPECT_EQ(window_titled(dpy(), f.device), 0u);
    }
    ToolRun none = run_tool(":4093", {"view", kPointer});
    EXPECT_EQ(none.status, kNoDisplay);
    EXPECT_EQ(none.err, run_tool(":4093", {"state", kPointer}).err);

    const std::vector<std::vector<std::string>> mistakes = {
        {"view"},
        {"view", kPointer, kKeyboard},
        {"view", kPointer, "--clear", "button:0"},
        {"view", kPointer, "--clear", "key:NoSuchKeySym"},
        {"view", kPointer, "--clear", "wheel"},
        {"view", kPointer, "--count", "3"},
        {"list", "--clear", "button:1"},
    };
    for (const auto& args : mistakes) {
        ToolRun r = run_tool(display(), args);
        EXPECT_EQ(r.status, kUsage) << testing::PrintToString(args) << ": " << r.err;
        EXPECT_FALSE(r.err.empty());
    }
}

}  // namespace
}  // namespace ostraxi::test
