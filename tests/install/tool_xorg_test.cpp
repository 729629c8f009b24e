// The ostraxi tool against X.Org's server with its test input devices: one
// device listed by name or id, and the tablet's proximity and five
// valuators in list, state and watch.
#include "support/xorg.h"  // gtest before Xlib

#include <string>
#include <vector>

#include "tool_runner.h"

namespace ostraxi::test {
namespace {

constexpr int kOk = 0, kUsage = 2, kNoDevice = 5;
const std::string kTablet = XorgServer::device_name(XorgDevice::kTablet);
const std::string kKeyboard = XorgServer::device_name(XorgDevice::kKeyboard);

class ToolOnXorg : public ::testing::Test {
protected:
    void SetUp() override { OSTRAXI_NEED_XORG(server_); }

    ToolRun ok(const std::vector<std::string>& args)
    {
        ToolRun r = run_tool(server_->display_name(), args);
        EXPECT_EQ(r.status, kOk) << "ostraxi " << testing::PrintToString(args) << "\n" << r.err;
        return r;
    }
    Json json(std::vector<std::string> args)
    {
        args.push_back("--json");
        return Json::parse(ok(args).out);
    }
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
    long long id = 0;
    for (const Json& d : all.items()) {
        if (d["name"].str() == kTablet)
            id = d["id"].number();
    }
    ASSERT_NE(id, 0);

    for (const std::string& name : {kTablet, std::to_string(id), std::string("OSTRAXI Tablet")}) {
        SCOPED_TRACE(name);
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
        EXPECT_EQ(text.out, "  " + std::to_string(id) + "  extension pointer   " + kTablet + "\n");
        ToolRun long_text = ok({"list", "--long", name});
        EXPECT_EQ(long_text.out.rfind("device " + std::to_string(id) + ": " + kTablet + "\n", 0), 0u)
            << long_text.out;
        EXPECT_NE(long_text.out.find("  type: TABLET\n"), std::string::npos) << long_text.out;
        EXPECT_NE(long_text.out.find("  valuators: 5, absolute, motion buffer 256\n"), std::string::npos);
        EXPECT_NE(long_text.out.find("    axis 4: 0 to 1000, resolution 1\n"), std::string::npos);
        EXPECT_EQ(long_text.out.find("device ", 1), std::string::npos) << "more than one device";
    }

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
    tablet().proximity(true, {{0, 11111}, {1, 22222}, {4, 444}});
    tablet().button(3, true);
    tablet().sync();
    Json in = json({"state", kTablet});
    ToolRun text = ok({"state", kTablet});
    tablet().button(3, false);
    tablet().proximity(false, {{4, 0}});
    tablet().sync();
    Json out = json({"state", kTablet});
    ToolRun out_text = ok({"state", kTablet});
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
    EXPECT_NE(text.out.find("valuators (absolute, proximity in): [0] 11111 [1] 22222 "), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find(" [4] 444\n"), std::string::npos) << text.out;

    EXPECT_EQ(class_named(out, "valuator")["proximity"].str(), "out");
    EXPECT_EQ(class_named(out, "button")["down"].size(), 0u);
    EXPECT_NE(out_text.out.find("valuators (absolute, proximity out):"), std::string::npos) << out_text.out;
}

TEST_F(ToolOnXorg, WatchShowsTheTabletsProximityAndMotionWithFiveValuators)
{
    // Proximity events carry the server's count of the scroll axes 2 and
    // 3 as it stood, which the state shows.
    const Json held = class_named(json({"state", kTablet}), "valuator")["values"];
    const long long h2 = held[2].number(), h3 = held[3].number();
    BackgroundTool watch(server_->display_name(), {"watch", kTablet, "--count", "3", "--json"});
    ASSERT_TRUE(watch.wait_ready());
    BackgroundTool text_watch(server_->display_name(), {"watch", kTablet, "--count", "3"});
    ASSERT_TRUE(text_watch.wait_ready());
    tablet().proximity(false, {{0, 100}, {1, 200}, {4, 300}});
    tablet().proximity(true, {{0, 400}, {1, 500}, {4, 600}});
    tablet().motion({{0, 700}, {1, 800}, {2, 1}, {3, 2}, {4, 900}});
    tablet().sync();
    ToolRun r = watch.finish();
    ToolRun text = text_watch.finish();
    ASSERT_EQ(r.status, kOk) << r.err;
    std::vector<Json> events = Json::parse_lines(r.out);
    ASSERT_EQ(events.size(), 3u) << r.out;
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
    EXPECT_NE(text.out.find("\nproximity-in"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("valuators 0-4: 700 800 1 2 900\n"), std::string::npos) << text.out;
}

}  // namespace
}  // namespace ostraxi::test
