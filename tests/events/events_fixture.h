// The fake-server fixture of the event tests: one display on a fake server
// that offers the extension, with the display's record already made by a
// first gated call, and helpers to read back what the library sent.
#ifndef OSTRAXI_TESTS_EVENTS_EVENTS_FIXTURE_H
#define OSTRAXI_TESTS_EVENTS_EVENTS_FIXTURE_H

#include <gtest/gtest.h>

#include <vector>

#include "core/display.h"
#include "core/wire.h"
#include "core/xlib.h"
#include "platform/platform.h"
#include "support/fake_x_server.h"
#include "support/wire_builder.h"

#include <X11/extensions/Xext.h>

namespace ostraxi::test {

class EventsTest : public ::testing::Test {
protected:
    explicit EventsTest(FakeXServer::Options options = {}) : server_(options) {}

    void SetUp() override
    {
        previous_error_ = XSetErrorHandler(count_error);
        previous_missing_ = XSetExtensionErrorHandler(count_missing);
        errors_ = 0;
        missing_ = 0;
        dpy_.reset(server_.open_display());
        ASSERT_TRUE(dpy_);
        if (server_.options().offer_extension) {
            // The first gated call makes the display's record and the
            // library's version query; the tests look at what follows.
            ASSERT_EQ(XInputCheckVersion(dpy_.get(), kLevel1_0), 0);
        }
        server_.clear_recorded();
    }
    void TearDown() override
    {
        platform::testing::fail_allocation(0);
        dpy_.reset();
        XSetErrorHandler(previous_error_);
        XSetExtensionErrorHandler(previous_missing_);
    }

    Display* dpy() const { return dpy_.get(); }
    int first_event() const { return server_.options().first_event; }

    // The extension requests of one minor opcode, after a round trip that
    // makes sure everything buffered has reached the server.
    std::vector<RecordedRequest> sent(uint8_t minor)
    {
        XSync(dpy(), False);
        return server_.extension_requests(minor);
    }

    static int count_error(Display*, XErrorEvent*)
    {
        ++errors_;
        return 0;
    }
    static int count_missing(Display*, const char*, const char*)
    {
        ++missing_;
        return 0;
    }

    FakeXServer server_;
    DisplayPtr dpy_;
    static inline int errors_ = 0;
    static inline int missing_ = 0;

private:
    XErrorHandler previous_error_ = nullptr;
    XextErrorHandler previous_missing_ = nullptr;
};

// The fixture on a server that lacks the extension.
class NoExtensionTest : public EventsTest {
protected:
    NoExtensionTest() : EventsTest(options()) {}
    static FakeXServer::Options options()
    {
        FakeXServer::Options o;
        o.offer_extension = false;
        return o;
    }
};

inline uint16_t u16_at(const Bytes& b, size_t offset) { return wire::get16(b.data() + offset); }
inline uint32_t u32_at(const Bytes& b, size_t offset) { return wire::get32(b.data() + offset); }

}  // namespace ostraxi::test

#endif
