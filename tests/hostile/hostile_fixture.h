// The fake server set-up the cross-area tests share: one display that has
// passed the gate, Xlib errors counted instead of ending the program, good
// replies of every request with data, and a device handle built by hand.
#ifndef OSTRAXI_TESTS_HOSTILE_HOSTILE_FIXTURE_H
#define OSTRAXI_TESTS_HOSTILE_HOSTILE_FIXTURE_H

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "core/display.h"
#include "core/request.h"
#include "devices/device_wire.h"
#include "platform/platform.h"
#include "support/fake_x_server.h"
#include "support/wire_builder.h"

namespace ostraxi::test {

// Counts Xlib errors on any display, so that a scripted error does not end
// the program.
struct HostileErrors {
    static inline std::atomic<int> count{0};
    static int handler(Display*, XErrorEvent*)
    {
        ++count;
        return 0;
    }
};

// Reply bytes for Response::reply(): the head's fields as head holds them
// (the server sets type, sequence and length), then the data.
inline Bytes reply_bytes(WireBuilder head, const Bytes& data = {})
{
    head.bytes(32, data);
    return head.build();
}

// Words as the wire carries them.
inline Bytes card32s(std::initializer_list<uint32_t> values)
{
    WireBuilder b(0);
    for (uint32_t v : values)
        b.append_u32(v);
    return b.build();
}

// Good replies of the requests with data, as an X.Org server gives them
// for its XTEST devices.
namespace good {

inline Bytes device_list()
{
    return reply_bytes(WireBuilder().u8(8, 2),
                       padded(concat({device_record(0, 4, 2, IsXExtensionPointer),
                                      device_record(0, 5, 2, IsXExtensionKeyboard), button_info(10),
                                      valuator_info(Relative, 10, {{0, -1, -1}, {1, 0, 1023}}),
                                      key_info(8, 255, 248), class_record(kFocusClass, 4, 4),
                                      counted_name("Virtual core XTEST pointer"),
                                      counted_name("Virtual core XTEST keyboard")})));
}
inline Bytes open_device()
{
    return reply_bytes(WireBuilder().u8(8, 2), Bytes{ButtonClass, 83, ValuatorClass, 85});
}
inline Bytes device_state()
{
    return reply_bytes(WireBuilder().u8(8, 3),
                       concat({bits_state(KeyClass, 248, 1, 0), bits_state(ButtonClass, 10, 2, 0),
                               valuator_state(Absolute, {100, -200})}));
}
// The same classes with 50 valuators: more data than a small state.
inline Bytes large_device_state()
{
    std::vector<int32_t> values(50);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<int32_t>(i) - 25;
    return reply_bytes(WireBuilder().u8(8, 3), concat({bits_state(KeyClass, 248, 1, 0), bits_state(ButtonClass, 10, 2, 0),
                                                       valuator_state(Absolute, values)}));
}
inline Bytes selected_events()
{
    return reply_bytes(WireBuilder().u16(8, 2).u16(10, 3), card32s({0x453, 0x454, 0x555, 0x456, 0x557}));
}
inline Bytes dont_propagate()
{
    return reply_bytes(WireBuilder().u16(8, 3), card32s({0x453, 0x454, 0x555}));
}
inline Bytes motion_history()
{
    return reply_bytes(WireBuilder().u32(8, 3).u8(12, 2).u8(13, Absolute), card32s({100, 1, 2, 110, 3, 4, 120, 5, 6}));
}
inline Bytes feedback_list()
{
    const Bytes ptr = WireBuilder(12).u8(0, PtrFeedbackClass).u16(2, 12).u16(6, 2).u16(8, 1).u16(10, 4).build();
    const Bytes str = WireBuilder(16).u8(0, StringFeedbackClass).u8(1, 1).u16(2, 16).u16(4, 8).u16(6, 2)
                          .u32(8, 0x41).u32(12, 0x42).build();
    return reply_bytes(WireBuilder().u16(8, 2), concat({ptr, str}));
}
inline Bytes resolution_control()
{
    return reply_bytes(WireBuilder(), card32s({DEVICE_RESOLUTION | (32u << 16), 2, 1, 2, 0, 0, 10, 20}));
}
inline Bytes status(uint8_t value = Success) { return reply_bytes(WireBuilder().u8(8, value)); }
inline Bytes key_mapping()
{
    return reply_bytes(WireBuilder().u8(8, 2), card32s({0x61, 0x41, 0x62, 0x42}));
}
inline Bytes modifier_mapping()
{
    return reply_bytes(WireBuilder().u8(8, 2), Bytes{50, 62, 0, 0, 37, 105, 64, 108, 0, 0, 0, 0, 0, 0, 0, 0});
}
inline Bytes button_mapping() { return reply_bytes(WireBuilder().u8(8, 3), Bytes{3, 2, 1, 0}); }
inline Bytes device_focus()
{
    return reply_bytes(WireBuilder().u32(8, 0x200000).u32(12, 5000).u8(16, RevertToParent));
}

}  // namespace good

class HostileTest : public ::testing::Test {
protected:
    explicit HostileTest(FakeXServer::Options options = {}) : server_(options) {}

    void SetUp() override
    {
        HostileErrors::count = 0;
        previous_handler_ = XSetErrorHandler(HostileErrors::handler);
        dpy_ = server_.open_display();
        ASSERT_NE(dpy_, nullptr);
        // The gate's record and version query are behind every test.
        ASSERT_EQ(XInputCheckVersion(dpy_, kLevel1_3), 0);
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

    FakeXServer server_;
    Display* dpy_ = nullptr;
    // The XTEST pointer's id on X.Org servers, in a handle built by hand.
    XDevice device_{4, 0, nullptr};

private:
    XErrorHandler previous_handler_ = nullptr;
};

}  // namespace ostraxi::test

#endif
