// SPDX-License-Identifier: MIT
// Requests at the edges of their fields and of the output buffer: counts a
// one-byte field cannot hold, lengths the 16-bit field cannot hold, class
// lists that do not fit the buffer, a modifier table that must go out whole,
// requests left waiting in the buffer, and a server without the extension.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "core/display.h"
#include "core/request.h"
#include "core/wire.h"
#include "core/xlib.h"
#include "platform/platform.h"
#include "support/fake_display.h"

namespace ostraxi::test {

using GrabsFakeTest = WideDeviceTest;
namespace {

using GrabsLimits = GrabsFakeTest;

size_t room(Display* dpy) { return static_cast<size_t>(dpy->bufmax - dpy->bufptr); }

// Fills the output buffer with NoOperation requests until exactly n bytes
// are left.
void leave_room(Display* dpy, size_t n)
{
    LockDisplay(dpy);
    if (room(dpy) < n)
        _XFlush(dpy);
    while (room(dpy) > n) {
        auto* p = reinterpret_cast<uint8_t*>(dpy->bufptr);
        p[0] = X_NoOperation;
        p[1] = 0;
        wire::put16(p + 2, 1);
        dpy->bufptr += 4;
        ++dpy->request;
    }
    UnlockDisplay(dpy);
}

uint16_t length_field(const Bytes& request) { return read_u16(request.data() + 2, kHostOrder); }

// One grab function with a class list of any length.
struct GrabCall {
    const char* name;
    uint8_t minor;
    std::function<int(Display*, XDevice*, unsigned int, XEventClass*)> call;
};

const GrabCall kGrabCalls[] = {
    {"GrabDevice", minor::GrabDevice,
     [](Display* dpy, XDevice* dev, unsigned int count, XEventClass* list) {
         return XGrabDevice(dpy, dev, 1, False, static_cast<int>(count), list, GrabModeAsync, GrabModeAsync,
                            CurrentTime);
     }},
    {"GrabDeviceKey", minor::GrabDeviceKey,
     [](Display* dpy, XDevice* dev, unsigned int count, XEventClass* list) {
         return XGrabDeviceKey(dpy, dev, AnyKey, AnyModifier, nullptr, 1, False, count, list, GrabModeAsync,
                               GrabModeAsync);
     }},
    {"GrabDeviceButton", minor::GrabDeviceButton,
     [](Display* dpy, XDevice* dev, unsigned int count, XEventClass* list) {
         return XGrabDeviceButton(dpy, dev, AnyButton, AnyModifier, nullptr, 1, False, count, list, GrabModeAsync,
                                  GrabModeAsync);
     }},
};

TEST_F(GrabsLimits, ClassListsUpToTheLengthFieldGoOutWholeLongerOnesNotAtAll)
{
    // 65530 classes make the longest request the length field can say; they
    // are far more than the output buffer holds and go out behind it.
    std::vector<XEventClass> classes(65531);
    std::iota(classes.begin(), classes.end(), 0x1'0000'0000ul);
    for (const GrabCall& grab : kGrabCalls) {
        server_.clear_recorded();
        server_.script(minor::GrabDevice, Response::reply(WireBuilder().build()));
        EXPECT_EQ(grab.call(dpy(), &device_, 65530, classes.data()), Success) << grab.name;
        std::vector<RecordedRequest> requests = sent();
        ASSERT_EQ(requests.size(), 1u) << grab.name;
        const Bytes& bytes = requests[0].bytes;
        ASSERT_EQ(bytes.size(), 4u * 65535) << grab.name;
        EXPECT_EQ(length_field(bytes), 65535) << grab.name;
        for (size_t i = 0; i < 65530; i += 6553)
            EXPECT_EQ(wire::get32(bytes.data() + 20 + 4 * i), static_cast<uint32_t>(i)) << grab.name << " " << i;

        // One class more, and the request is not sent.
        server_.clear_recorded();
        EXPECT_EQ(grab.call(dpy(), &device_, 65531, classes.data()), BadLength) << grab.name;
        EXPECT_TRUE(sent().empty()) << grab.name;
        EXPECT_TRUE(in_step(dpy())) << grab.name;
    }
    // A negative count cannot be right at all: BadValue, not BadLength.
    EXPECT_EQ(XGrabDevice(dpy(), &device_, 1, False, -1, classes.data(), GrabModeAsync, GrabModeAsync, CurrentTime),
              BadValue);
    EXPECT_EQ(XGrabDeviceKey(dpy(), &device_, 1, 0, nullptr, 1, False, 0xFFFFFFFFu, classes.data(), 0, 0),
              BadLength);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(XlibErrors::count, 0);
}

TEST_F(GrabsLimits, ClassListThatDoesNotFitTheBufferIsCountedAllTheSame)
{
    std::vector<XEventClass> classes(8);
    std::iota(classes.begin(), classes.end(), 0x300ul);
    leave_room(dpy(), 24);  // the fixed part fits, the 32 bytes of classes do not
    EXPECT_EQ(XGrabDeviceButton(dpy(), &device_, 1, 0, nullptr, 1, False, 8, classes.data(), 0, 0), Success);
    const Bytes request = only_request();
    ASSERT_EQ(request.size(), 52u);
    EXPECT_EQ(length_field(request), 13);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(wire::get32(request.data() + 20 + 4 * i), 0x300 + i);
}

TEST_F(GrabsLimits, KeyMappingCountsAByteCannotHoldAreNotSent)
{
    std::vector<KeySym> keysyms(255 * 255, 0x61);
    struct Case {
        int syms_per_code;
        int count;
    };
    for (const Case& c : {Case{256, 1}, Case{1, 256}, Case{-1, 2}, Case{2, -1}, Case{0x101, 0x101}})
        EXPECT_EQ(XChangeDeviceKeyMapping(dpy(), &device_, 8, c.syms_per_code, keysyms.data(), c.count), BadValue)
            << c.syms_per_code << " x " << c.count;
    EXPECT_TRUE(sent().empty());

    // The largest change the two bytes can describe still fits the length
    // field: 2 + 255 * 255 words.
    EXPECT_EQ(XChangeDeviceKeyMapping(dpy(), &device_, 8, 255, keysyms.data(), 255), Success);
    const Bytes request = only_request();
    ASSERT_EQ(request.size(), 8u + 4u * 255 * 255);
    EXPECT_EQ(length_field(request), 2 + 255 * 255);
    EXPECT_EQ(request[6], 255);
    EXPECT_EQ(request[7], 255);
    EXPECT_TRUE(in_step(dpy()));
}

TEST_F(GrabsLimits, KeyMappingReadsOfMoreKeycodesThanAByteHoldsAreNotSent)
{
    for (int keycount : {256, 300, -1}) {
        int syms_per_code = 77;
        EXPECT_EQ(XGetDeviceKeyMapping(dpy(), &device_, 8, keycount, &syms_per_code), nullptr) << keycount;
        EXPECT_EQ(syms_per_code, 0) << keycount << ": no list, no row length";
    }
    EXPECT_TRUE(sent().empty());
}

TEST_F(GrabsLimits, ButtonMapLengthsAByteCannotHoldAreNotSent)
{
    std::vector<unsigned char> map(300, 1);
    for (int nmap : {256, 300, -1})
        EXPECT_EQ(XSetDeviceButtonMapping(dpy(), &device_, map.data(), nmap), MappingFailed) << nmap;
    EXPECT_TRUE(sent().empty());

    server_.script(minor::SetDeviceButtonMapping, Response::reply(WireBuilder().build()));
    EXPECT_EQ(XSetDeviceButtonMapping(dpy(), &device_, map.data(), 255), MappingSuccess);
    const Bytes request = only_request();
    ASSERT_EQ(request.size(), 8u + 256);
    EXPECT_EQ(length_field(request), 66);
    EXPECT_EQ(request[5], 255);
    EXPECT_EQ(request[8 + 255], 0);
}

TEST_F(GrabsLimits, ModifierTableGoesOutWholeOrNotAtAll)
{
    std::vector<KeyCode> table(8 * 256, 9);
    XModifierKeymap keymap{256, table.data()};
    EXPECT_EQ(XSetDeviceModifierMapping(dpy(), &device_, &keymap), MappingFailed);
    keymap.max_keypermod = -1;
    EXPECT_EQ(XSetDeviceModifierMapping(dpy(), &device_, &keymap), MappingFailed);
    EXPECT_TRUE(sent().empty());

    // 24 bytes with 20 left: the buffer is written out first, and the
    // request goes out whole (a write past the buffer's end would show
    // under valgrind).
    keymap.max_keypermod = 2;
    leave_room(dpy(), 20);
    server_.script(minor::SetDeviceModifierMapping, Response::reply(WireBuilder().build()));
    EXPECT_EQ(XSetDeviceModifierMapping(dpy(), &device_, &keymap), MappingSuccess);
    const Bytes request = only_request();
    ASSERT_EQ(request.size(), 24u);
    EXPECT_EQ(length_field(request), 6);
    EXPECT_EQ(Bytes(request.begin() + 8, request.end()), Bytes(16, 9));

    // With an output buffer too small for the whole request even when empty,
    // nothing is written.
    server_.clear_recorded();
    XFlush(dpy());
    char* const bufmax = dpy()->bufmax;
    dpy()->bufmax = dpy()->buffer + 1024;
    keymap.max_keypermod = 255;
    const unsigned long request_before = dpy()->request;
    EXPECT_EQ(XSetDeviceModifierMapping(dpy(), &device_, &keymap), MappingFailed);
    EXPECT_EQ(dpy()->bufptr, dpy()->buffer);
    EXPECT_EQ(dpy()->request, request_before);
    dpy()->bufmax = bufmax;
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(in_step(dpy()));
}

TEST_F(GrabsLimits, RequestsWithoutAReplyWaitInTheOutputBuffer)
{
    XFlush(dpy());
    XEventClass classes[2] = {0x101, 0x102};
    const struct {
        const char* name;
        std::function<int()> call;
        size_t size;
    } cases[] = {
        {"GrabDeviceKey",
         [&] { return XGrabDeviceKey(dpy(), &device_, 10, 0, nullptr, 1, False, 2, classes, 0, 0); }, 28},
        {"UngrabDeviceButton", [&] { return XUngrabDeviceButton(dpy(), &device_, 1, 0, nullptr, 1); }, 16},
        {"SetDeviceFocus", [&] { return XSetDeviceFocus(dpy(), &device_, 1, 0, CurrentTime); }, 16},
        {"AllowDeviceEvents", [&] { return XAllowDeviceEvents(dpy(), &device_, AsyncAll, CurrentTime); }, 12},
    };
    for (const auto& c : cases) {
        char* const before = dpy()->bufptr;
        EXPECT_EQ(c.call(), Success) << c.name;
        EXPECT_EQ(dpy()->last_req, before) << c.name;
        EXPECT_EQ(static_cast<size_t>(dpy()->bufptr - before), c.size) << c.name;
    }
    EXPECT_EQ(sent().size(), 4u);
}

}  // namespace
}  // namespace ostraxi::test
