// A fake server with one display open on it, for the device configuration
// tests: an XTEST-pointer-like device handle built by hand, Xlib errors
// counted instead of ending the program, and helpers to script replies and
// read back the requests the library wrote.
#ifndef OSTRAXI_TESTS_CONFIG_CONFIG_FIXTURE_H
#define OSTRAXI_TESTS_CONFIG_CONFIG_FIXTURE_H

#include <gtest/gtest.h>

#include <vector>

#include "core/display.h"
#include "core/request.h"
#include "platform/platform.h"
#include "support/fake_x_server.h"

#include "config_wire.h"
#include "error_log.h"

namespace ostraxi::config::test {

using ostraxi::test::FakeXServer;
using ostraxi::test::RecordedRequest;
using ostraxi::test::Response;

// A reply head (32 bytes) with the given data behind it; fill sets fields
// of the head by offset.
inline ostraxi::test::Bytes reply_bytes(const Bytes& data, void (*fill)(Bytes&) = nullptr)
{
    Bytes head;
    head.u8(X_Reply).u8(0).u16(0).u32(static_cast<uint32_t>((data.size() + 3) / 4));
    for (int i = 8; i < 32; ++i)
        head.u8(0);
    if (fill)
        fill(head);
    head.append(data);
    head.resize(32 + (data.size() + 3) / 4 * 4);
    return ostraxi::test::Bytes(head.vector().begin(), head.vector().end());
}

class ConfigTest : public ::testing::Test {
protected:
    explicit ConfigTest(FakeXServer::Options options = {}) : server_(options) {}

    void SetUp() override
    {
        ErrorLog::reset();
        previous_handler_ = XSetErrorHandler(ErrorLog::handler);
        dpy_ = server_.open_display();
        ASSERT_NE(dpy_, nullptr);
        // Pass the gate once, so that the version query is behind us.
        ASSERT_EQ(XInputCheckVersion(dpy_, kLevelPresence), 0);
        XSync(dpy_, False);
        server_.clear_recorded();
    }
    void TearDown() override
    {
        platform::testing::fail_allocation(0);
        if (dpy_)
            XCloseDisplay(dpy_);
        XSetErrorHandler(previous_handler_);
    }

    // The requests the library wrote since the last call, as bytes.
    std::vector<ostraxi::test::Bytes> written()
    {
        XSync(dpy_, False);
        std::vector<ostraxi::test::Bytes> requests;
        for (const RecordedRequest& request : server_.extension_requests())
            requests.push_back(request.bytes);
        server_.clear_recorded();
        return requests;
    }

    void script_reply(uint8_t minor_opcode, const Bytes& data, void (*fill)(Bytes&) = nullptr)
    {
        server_.script(minor_opcode, Response::reply(reply_bytes(data, fill)));
    }

    FakeXServer server_;
    Display* dpy_ = nullptr;
    // The XTEST pointer's id on X.Org servers, in a handle built by hand.
    XDevice device_{4, 0, nullptr};

private:
    XErrorHandler previous_handler_ = nullptr;
};

}  // namespace ostraxi::config::test

#endif
