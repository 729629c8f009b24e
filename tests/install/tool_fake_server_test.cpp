// The ostraxi tool against the scripted fake server: what a real server does
// not do on demand (lack the extension, fail a request, send odd names).
#include <gtest/gtest.h>

#include <memory>

#include "support/fake_x_server.h"
#include "support/wire_builder.h"
#include "tool_runner.h"

#include <OstraXi.h>

namespace ostraxi::test {
namespace {

constexpr int kNoDisplay = 3, kNoExtension = 4, kServerError = 6;
constexpr uint8_t kListInputDevices = 2;
constexpr uint8_t kOpenDevice = 3;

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

// A ListInputDevices reply with one device, id 9, of the given name; with
// buttons, it has a button class of 3 buttons.
Bytes device_list_reply(const std::string& name, bool buttons = false)
{
    WireBuilder reply;
    reply.u8(8, 1);  // one device
    Bytes device = WireBuilder(8).u32(0, 0).u8(4, 9).u8(5, buttons ? 1 : 0).u8(6, IsXExtensionDevice).build();
    reply.append(device);
    if (buttons)
        reply.append(WireBuilder(4).u8(0, ButtonClass).u8(1, 4).u16(2, 3).build());
    reply.append_u8(static_cast<uint8_t>(name.size()));
    reply.append(Bytes(name.begin(), name.end()));
    return reply.build();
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

TEST(ToolFakeServerTest, ALostConnectionEndsAWatchWithItsOwnStatus)
{
    auto server = std::make_unique<FakeXServer>();
    server->script_every(kListInputDevices,
                         [](const RecordedRequest&) { return Response::reply(device_list_reply("pad", true)); });
    // The device opens with a button class whose events start at 90.
    server->script_every(kOpenDevice, [](const RecordedRequest&) {
        return Response::reply(WireBuilder(32).u8(8, 1).append_u8(ButtonClass).append_u8(90).append_u16(0).build());
    });
    const std::string display = server->display_name();
    BackgroundTool watch(display, {"watch", "pad"});
    ASSERT_TRUE(watch.wait_ready());
    server.reset();  // closes every connection
    ToolRun r = watch.finish();
    EXPECT_EQ(r.status, kNoDisplay) << r.err;
    EXPECT_NE(r.err.find("connection to display " + display + " was lost"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace ostraxi::test
