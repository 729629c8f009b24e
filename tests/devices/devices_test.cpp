// SPDX-License-Identifier: MIT
// The device requests against the scripted fake server: what goes on the
// wire, what comes back, and that every failure leaves the connection in
// step with nothing leaked.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/display.h"
#include "core/request.h"
#include "support/device_wire.h"
#include "platform/platform.h"
#include "support/fake_display.h"

#include <X11/extensions/Xext.h>

namespace ostraxi::test {
namespace {

// Runs the public device calls over a connection whose server answers from a script. A test first
// scripts a reply or an error for a minor opcode, then makes the call, compares the recorded
// request with the expected bytes and checks the result. It then asks in_step() whether the reply
// was consumed whole, since bytes left behind would be taken for the start of the next reply.
// Allocation counters and a failure switch in platform::testing show how much a call allocates and
// what it does when memory runs out.
constexpr uint8_t kMajor = 131;
// Added to XI_BadDevice to form the scripted error code, which the error handler is then expected
// to report unchanged.
constexpr uint8_t kFirstError = 150;


using DevicesTest = FakeDisplayTest;

// Both device records come first, then the class records of both, then the names. Nothing but the
// class counts tells whose records are whose: device 4 has a count of 2 and takes the button and
// valuator records, device 5 has a count of 1 and takes the key record.
const Bytes kTwoDevices = concat({
    device_record(77, 4, 2, IsXExtensionPointer),
    device_record(78, 5, 1, IsXExtensionKeyboard),
    button_info(10),
    valuator_info(Relative, 10, {{1, 0, 1023}, {1, 0, 767}}),
    key_info(8, 255, 248),
    counted_name("Virtual core XTEST pointer"),
    counted_name("Virtual core XTEST keyboard"),
});

TEST_F(DevicesTest, ListInputDevicesSendsOneWordAndReturnsTheDevices)
{
    server_.script(minor::ListInputDevices, Response::reply(reply_bytes(WireBuilder().u8(8, 2), kTwoDevices)));
    // Starts at a value no reply gives, so a count the call fails to write shows up.
    int ndevices = -1;
    XDeviceInfo* list = XListInputDevices(dpy(), &ndevices);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(only_request(), request_head(kMajor, minor::ListInputDevices, 1).build());
    ASSERT_EQ(ndevices, 2);
    EXPECT_EQ(list[0].id, 4u);
    EXPECT_EQ(list[0].type, 77u);
    EXPECT_STREQ(list[0].name, "Virtual core XTEST pointer");
    EXPECT_EQ(list[0].num_classes, 2);
    EXPECT_EQ(list[1].use, IsXExtensionKeyboard);
    EXPECT_STREQ(list[1].name, "Virtual core XTEST keyboard");
    // The keyboard has a single class, so its first class record is the key record.
    auto* key = reinterpret_cast<XKeyInfo*>(list[1].inputclassinfo);
    EXPECT_EQ(key->c_class, static_cast<XID>(KeyClass));
    EXPECT_EQ(key->max_keycode, 255);
    XFreeDeviceList(list);
    XFreeDeviceList(nullptr);
    EXPECT_TRUE(in_step(dpy()));
}

TEST_F(DevicesTest, NoDevicesGivesNullAndACountOfZero)
{
    // Data behind a count of 0 is read past, not left in the connection.
    server_.script(minor::ListInputDevices, Response::reply(reply_bytes(WireBuilder().u8(8, 0), Bytes(8, 0xEE))));
    // Reset after the reply is scripted, so that the count covers the call alone.
    platform::testing::reset_allocation_count();
    int ndevices = -1;
    EXPECT_EQ(XListInputDevices(dpy(), &ndevices), nullptr);
    EXPECT_EQ(ndevices, 0);
    EXPECT_EQ(platform::testing::allocations_attempted(), 0);
    EXPECT_TRUE(in_step(dpy()));
}

TEST_F(DevicesTest, OpenDeviceSendsTheLowByteOfTheIdAndReadsTheClassTable)
{
    const struct {
        XID id;
        uint8_t num_classes;
        Bytes data;  // padded to words by the server
    } cases[] = {
        {261, 3, {KeyClass, 67, kFocusClass, 72, kOtherClass, 76}},  // length 2: 6 bytes read, 2 skipped
        {5, 2, {ButtonClass, 69, ValuatorClass, 71}},                 // length 1: nothing skipped
        {0x1FF, 0, Bytes(8, 0xAA)},                                   // no classes, data read past
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        server_.script(minor::OpenDevice, Response::reply(reply_bytes(WireBuilder().u8(8, c.num_classes), c.data)));
        XDevice* device = XOpenDevice(dpy(), c.id);
        ASSERT_NE(device, nullptr);
        // The request has one byte for the id: 261 is 0x105 and goes out as 5, 0x1FF as 0xFF.
        const uint8_t id_byte = static_cast<uint8_t>(c.id & 0xFF);
        EXPECT_EQ(only_request(), request_head(kMajor, minor::OpenDevice, 2).u8(4, id_byte).build());
        // The handle carries the byte that was sent, not the id the caller passed in.
        EXPECT_EQ(device->device_id, id_byte);
        ASSERT_EQ(device->num_classes, c.num_classes);
        // The class table lies in the handle's own block, directly behind the handle.
        EXPECT_EQ(reinterpret_cast<uint8_t*>(device->classes), reinterpret_cast<uint8_t*>(device + 1));
        // The data is pairs of class and event base: for i = 1 in the first case, bytes 2 and 3
        // hold kFocusClass and 72.
        for (unsigned i = 0; i < c.num_classes; ++i) {
            EXPECT_EQ(device->classes[i].input_class, c.data[2 * i]);
            EXPECT_EQ(device->classes[i].event_type_base, c.data[2 * i + 1]);
        }
        EXPECT_TRUE(in_step(dpy()));
        // Forgets the OpenDevice request; only_request() below is to see the CloseDevice request
        // alone.
        server_.clear_recorded();

        EXPECT_EQ(XCloseDevice(dpy(), device), Success);
        EXPECT_EQ(only_request(), request_head(kMajor, minor::CloseDevice, 2).u8(4, id_byte).build());
    }
}

TEST_F(DevicesTest, CloseDeviceTakesTheIdByteFromTheHandle)
{
    // XCloseDevice frees the handle it is given, so this one has to come from the heap, through
    // platform::allocate; a local variable would not do.
    auto* device = static_cast<XDevice*>(platform::allocate(sizeof(XDevice)));
    ASSERT_NE(device, nullptr);
    *device = XDevice{0x2307, 0, nullptr};
    EXPECT_EQ(XCloseDevice(dpy(), device), Success);
    EXPECT_EQ(only_request(), request_head(kMajor, minor::CloseDevice, 2).u8(4, 0x07).build());
}

TEST_F(DevicesTest, QueryDeviceStateKeepsTheHandlesWholeId)
{
    const Bytes data = concat({
        bits_state(KeyClass, 248, 0x10, 0),
        bits_state(ButtonClass, 10, 0x02, 0),
        valuator_state(Absolute, {-1, 300, 7}),
    });
    server_.script(minor::QueryDeviceState, Response::reply(reply_bytes(WireBuilder().u8(8, 3), data)));
    // An id wider than a byte: 0x04 goes on the wire, while the state reports 0x104, taken from
    // the handle and not from the reply.
    XDevice device{0x104, 0, nullptr};
    XDeviceState* state = XQueryDeviceState(dpy(), &device);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(only_request(), request_head(kMajor, minor::QueryDeviceState, 2).u8(4, 0x04).build());
    EXPECT_EQ(state->device_id, 0x104u);
    ASSERT_EQ(state->num_classes, 3);
    auto* key = reinterpret_cast<XKeyState*>(state->data);
    EXPECT_EQ(key->num_keys, 248);
    EXPECT_EQ(key->keys[0], 0x10);
    // Records are found by stepping over the length of the one before, so a wrong length in the
    // key record would misplace both records after it.
    auto* button = reinterpret_cast<XButtonState*>(reinterpret_cast<char*>(key) + key->length);
    EXPECT_EQ(button->num_buttons, 10);
    auto* valuator = reinterpret_cast<XValuatorState*>(reinterpret_cast<char*>(button) + button->length);
    EXPECT_EQ(valuator->c_class, ValuatorClass);
    ASSERT_EQ(valuator->num_valuators, 3);
    EXPECT_EQ(valuator->valuators[0], -1);
    EXPECT_EQ(valuator->valuators[1], 300);
    XFreeDeviceState(state);
    EXPECT_TRUE(in_step(dpy()));
}

TEST_F(DevicesTest, QueryDeviceStateWithoutDataGivesNull)
{
    server_.script(minor::QueryDeviceState, Response::reply(reply_bytes(WireBuilder().u8(8, 0), Bytes{})));
    XDevice device{4, 0, nullptr};
    EXPECT_EQ(XQueryDeviceState(dpy(), &device), nullptr);
    EXPECT_TRUE(in_step(dpy()));
}

// Calls the function that answers request and tells whether it built a
// result (released again at once); a list call stores its count in
// *ndevices.
bool call_builds(Display* dpy, DeviceReply::Request request, int* ndevices)
{
    switch (request) {
    case DeviceReply::kList: {
        XDeviceInfo* list = XListInputDevices(dpy, ndevices);
        // Called for a failed list too, as XFreeDeviceList takes null; the other two results are
        // tested first.
        XFreeDeviceList(list);
        return list != nullptr;
    }
    case DeviceReply::kOpen: {
        // The id is of no account here: the scripted answer is chosen by minor opcode.
        XDevice* opened = XOpenDevice(dpy, 4);
        if (opened)
            XCloseDevice(dpy, opened);
        return opened != nullptr;
    }
    default: {
        XDevice device{4, 0, nullptr};
        XDeviceState* state = XQueryDeviceState(dpy, &device);
        if (state)
            XFreeDeviceState(state);
        return state != nullptr;
    }
    }
}

uint8_t minor_of(DeviceReply::Request request)
{
    // Must pair each request with the same call as call_builds does; otherwise the reply would be
    // scripted for one call and another one made.
    switch (request) {
    case DeviceReply::kList:
        return minor::ListInputDevices;
    case DeviceReply::kOpen:
        return minor::OpenDevice;
    default:
        return minor::QueryDeviceState;
    }
}

TEST_F(DevicesTest, MalformedRepliesGiveTheFailureResultAndKeepTheConnectionInStep)
{
    for (const DeviceReply& c : malformed_replies()) {
        SCOPED_TRACE(c.what);
        server_.script(minor_of(c.request), Response::reply(reply_bytes(WireBuilder().u8(8, c.count), c.data)));
        int ndevices = -1;
        EXPECT_FALSE(call_builds(dpy(), c.request, &ndevices));
        if (c.request == DeviceReply::kList) {
            EXPECT_EQ(ndevices, 0) << "data that does not hold its devices describes none";
        }
        EXPECT_TRUE(in_step(dpy()));
    }
    // The server answered without an error, so bad data shows only in the return value and the
    // error handler is not called.
    EXPECT_EQ(XlibErrors::count, 0);
}

TEST_F(DevicesTest, EveryAllocationFailureGivesTheFailureResultAndKeepsTheConnectionInStep)
{
    // A call that succeeds counts the allocation sites: the scratch copy of
    // the reply data and the result block; a small device state is read on
    // the stack, so only its result block is allocated.
    const struct {
        DeviceReply reply;
        // Allocations one successful call attempts. The 58 values of the last state take 232 bytes
        // on the wire beside its key record, too much for the stack buffer, so it needs a scratch
        // copy and has 2 sites where the small state has 1.
        long sites;
    } calls[] = {
        {{"list", DeviceReply::kList, 2, kTwoDevices}, 2},
        {{"open", DeviceReply::kOpen, 2, {ButtonClass, 69, ValuatorClass, 71}}, 2},
        {{"state", DeviceReply::kState, 1, valuator_state(Relative, {1, 2})}, 1},
        {{"state of keys and 58 valuators", DeviceReply::kState, 2,
          concat({bits_state(KeyClass, 248, 1, 0), valuator_state(Relative, std::vector<int32_t>(58, 7))})},
         2},
    };
    for (const auto& call : calls) {
        const DeviceReply& c = call.reply;
        SCOPED_TRACE(c.what);
        const Response answer = Response::reply(reply_bytes(WireBuilder().u8(8, c.count), c.data));
        server_.script(minor_of(c.request), answer);
        platform::testing::reset_allocation_count();
        int ndevices = -1;
        // The undisturbed run must succeed first; a reply that fails anyway would make the
        // failures below prove nothing.
        EXPECT_TRUE(call_builds(dpy(), c.request, &ndevices));
        const long sites = platform::testing::allocations_attempted();
        EXPECT_EQ(sites, call.sites);
        // Fails one site per round, with the reply scripted afresh. For the list, n = 1 hits the
        // scratch copy and n = 2 the result block, when the data has already been read.
        for (long n = 1; n <= sites; ++n) {
            SCOPED_TRACE(n);
            server_.script(minor_of(c.request), answer);
            platform::testing::fail_allocation(n);
            ndevices = -1;
            EXPECT_FALSE(call_builds(dpy(), c.request, &ndevices));
            // Switches the failure off again, so that it cannot hit an allocation of a later
            // round.
            platform::testing::fail_allocation(0);
            if (c.request == DeviceReply::kList) {
                EXPECT_EQ(ndevices, 0) << "no list, no count, also when only memory ran short";
            }
            // Matters most when the scratch copy fails: the data then has nowhere to go, yet it
            // must still be taken off the connection.
            EXPECT_TRUE(in_step(dpy()));
        }
    }
}

TEST_F(DevicesTest, AFailedReplyGivesNullThroughXlibsErrorHandler)
{
    server_.script(minor::ListInputDevices, Response::error(kFirstError + XI_BadDevice));
    server_.script(minor::OpenDevice, Response::error(kFirstError + XI_BadDevice));
    server_.script(minor::QueryDeviceState, Response::error(kFirstError + XI_BadDevice));

    // Neither 0 nor a likely count, so the 0 below must have been written by the call.
    int ndevices = -7;
    EXPECT_EQ(XListInputDevices(dpy(), &ndevices), nullptr);
    EXPECT_EQ(ndevices, 0) << "no reply, no devices";
    EXPECT_EQ(XOpenDevice(dpy(), 9), nullptr);
    XDevice device{9, 0, nullptr};
    EXPECT_EQ(XQueryDeviceState(dpy(), &device), nullptr);
    // One error for each of the three calls; the last one recorded belongs to the state query,
    // which was made last.
    EXPECT_EQ(XlibErrors::count, 3);
    EXPECT_EQ(XlibErrors::last_code, kFirstError + XI_BadDevice);
    EXPECT_EQ(XlibErrors::last_minor, minor::QueryDeviceState);
    EXPECT_TRUE(in_step(dpy()));
}

}  // namespace
}  // namespace ostraxi::test
