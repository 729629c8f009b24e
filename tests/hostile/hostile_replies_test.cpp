// SPDX-License-Identifier: MIT
// Every function that reads a reply, answered by a hostile server: counts
// at their maximum with no data, with data of all ones or all zeros (zero
// length records), data the counts do not mention, random heads and data,
// the good reply of every other request (a reply to the wrong request),
// the function's own good reply with junk behind it or with a few bytes
// changed and its data cut or lengthened, counts whose sizes
// wrap in 32 bits, and an error. Whatever comes, the function returns a
// failure result or a result a caller can walk in full, reads exactly the
// reply's data, and leaves the connection in step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/display.h"
#include "core/request.h"
#include "platform/platform.h"
#include "support/fake_display.h"
#include "support/good_replies.h"
#include "support/result_checks.h"
#include "support/test_checks.h"

namespace ostraxi::test {

// A server of 1.5, so that the property requests go out too.
class HostileTest : public FakeDeviceTest {
protected:
    HostileTest() : FakeDeviceTest(version_1(5)) {}
};
namespace {

// One function that reads a reply: the call, which walks and releases
// what it got.
struct ReplyCall {
    // Shown in the failure trace and, stripped of punctuation, used as the test's name. The text
    // must therefore stay unique after stripping, which is why the three XGetDeviceControl rows
    // carry a word in parentheses.
    const char* function;
    // The request the reply is scripted for, and the one whose recorded requests are counted after
    // the call. Rows may share it, as the XGetDeviceControl rows do.
    uint8_t minor;
    // Besides being extended and mutated for its own function, this reply is sent to the other
    // functions as a wrong one. Rows with equal bytes are not crossed with each other.
    Bytes good;  // its good reply
    // Runs at least 38 times on one connection, so it must not keep state between runs or leave
    // requests of its own kind behind.
    std::function<void(Display*, XDevice*)> call;
};

// Builds the table afresh on each call. Tests are picked by index into it, and the test body, the
// parameter range and the name generator each call it, so the order and number of rows must come
// out the same every time.
std::vector<ReplyCall> reply_calls()
{
    return {
        {"XGetExtensionVersion", minor::GetExtensionVersion,
         reply_bytes(WireBuilder().u16(8, 1).u16(10, 3).u8(12, 1)),
         [](Display* d, XDevice*) {
             XExtensionVersion* v = XGetExtensionVersion(d, "XInputExtension");
             if (v)
                 touch(v, sizeof *v);
             XFree(v);
         }},
        {"XListInputDevices", minor::ListInputDevices, good::device_list(),
         [](Display* d, XDevice*) {
             // A failed reply leaves the count as it was.
             int n = 0;
             XDeviceInfo* list = XListInputDevices(d, &n);
             if (list)
                 walk_device_list(kTestChecks, list, n);
             else
                 EXPECT_EQ(n, 0) << "no list, yet devices counted";
             XFreeDeviceList(list);
         }},
        {"XOpenDevice", minor::OpenDevice, good::open_device(),
         [](Display* d, XDevice*) {
             XDevice* dev = XOpenDevice(d, 4);
             if (dev) {
                 // A negative count must stop the walk here: cast to size_t it would become a huge
                 // size, and the read below would run far past the classes.
                 ASSERT_GE(dev->num_classes, 0);
                 touch(dev->classes, static_cast<size_t>(dev->num_classes) * sizeof(XInputClassInfo));
             }
             XFree(dev);
         }},
        {"XQueryDeviceState", minor::QueryDeviceState, good::device_state(),
         [](Display* d, XDevice* dev) {
             XDeviceState* s = XQueryDeviceState(d, dev);
             if (s)
                 walk_device_state(kTestChecks, s);
             XFreeDeviceState(s);
         }},
        {"XGetSelectedExtensionEvents", minor::GetSelectedExtensionEvents, good::selected_events(),
         [](Display* d, XDevice*) {
             // The two lists are independent: one may come back null while the other holds
             // classes, so each count is checked against its own list.
             int mine = 0, all = 0;
             XEventClass* mine_list = nullptr;
             XEventClass* all_list = nullptr;
             XGetSelectedExtensionEvents(d, 0x100, &mine, &mine_list, &all, &all_list);
             EXPECT_EQ(mine > 0, mine_list != nullptr) << "a count without its list";
             EXPECT_EQ(all > 0, all_list != nullptr) << "a count without its list";
             // The clamp keeps a negative count from turning into a huge size_t; the check above
             // accepts a negative count as long as the list is null.
             touch(mine_list, static_cast<size_t>(std::max(mine, 0)) * sizeof(XEventClass));
             touch(all_list, static_cast<size_t>(std::max(all, 0)) * sizeof(XEventClass));
             XFree(mine_list);
             XFree(all_list);
         }},
        {"XGetDeviceDontPropagateList", minor::GetDeviceDontPropagateList, good::dont_propagate(),
         [](Display* d, XDevice*) {
             // With a null list an untouched -1 also passes the check below, since it compares
             // only whether the count is positive.
             int n = -1;
             XEventClass* list = XGetDeviceDontPropagateList(d, 0x100, &n);
             EXPECT_EQ(n > 0, list != nullptr) << "a count without its list";
             touch(list, static_cast<size_t>(std::max(n, 0)) * sizeof(XEventClass));
             XFree(list);
         }},
        {"XGetDeviceMotionEvents", minor::GetDeviceMotionEvents, good::motion_history(),
         [](Display* d, XDevice* dev) {
             // Starting at -1 makes the check for 0 meaningful: a function that returns null
             // without writing the count fails it.
             int n = -1, mode = -1, axes = -1;
             // Times 0 to CurrentTime ask for the whole history. The number of axes comes back
             // from the reply, and the walk needs it to know how many values belong to an event.
             XDeviceTimeCoord* h = XGetDeviceMotionEvents(d, dev, 0, CurrentTime, &n, &mode, &axes);
             if (h)
                 walk_history(kTestChecks, h, n, axes);
             else
                 EXPECT_EQ(n, 0) << "no history, yet events counted";
             XFreeDeviceMotionEvents(h);
         }},
        {"XGetFeedbackControl", minor::GetFeedbackControl, good::feedback_list(),
         [](Display* d, XDevice* dev) {
             int n = -1;
             XFeedbackState* list = XGetFeedbackControl(d, dev, &n);
             if (list)
                 walk_feedbacks(kTestChecks, list, n);
             XFreeFeedbackList(list);
         }},
        {"XGetDeviceControl(resolution)", minor::GetDeviceControl, good::resolution_control(),
         [](Display* d, XDevice* dev) {
             XDeviceControl* c = XGetDeviceControl(d, dev, DEVICE_RESOLUTION);
             if (c)
                 walk_control(kTestChecks, c, DEVICE_RESOLUTION);
             XFreeDeviceControl(c);
         }},
        {"XGetDeviceControl(other)", minor::GetDeviceControl,
         reply_bytes(WireBuilder(), WireBuilder(0).append_u16(9).append_u16(12).append(card32s({7, 9}))),
         [](Display* d, XDevice* dev) {
             // Asks for the id that the good reply's record carries. That record is 12 bytes long:
             // two 16-bit fields, 4 bytes, and two 32-bit words, 8 bytes.
             XDeviceControl* c = XGetDeviceControl(d, dev, 9);
             if (c)
                 walk_control(kTestChecks, c, 9);
             XFreeDeviceControl(c);
         }},
        {"XGetDeviceControl(area)", minor::GetDeviceControl,
         reply_bytes(WireBuilder(), WireBuilder(0).append_u16(DEVICE_ABS_AREA).append_u16(28).append(card32s({0, 0, 1024, 768, 0, 0}))),
         [](Display* d, XDevice* dev) {
             // The good record gives its length as 28: 4 bytes for id and length, then six 32-bit
             // words, 24 bytes.
             XDeviceControl* c = XGetDeviceControl(d, dev, DEVICE_ABS_AREA);
             if (c)
                 walk_control(kTestChecks, c, DEVICE_ABS_AREA);
             XFreeDeviceControl(c);
         }},
        {"XListDeviceProperties", minor::ListDeviceProperties, good::property_list(),
         [](Display* d, XDevice* dev) {
             // Set to -1 so that a null list with an unwritten count is caught by the check for 0.
             int n = -1;
             Atom* atoms = XListDeviceProperties(d, dev, &n);
             if (atoms)
                 touch(atoms, static_cast<size_t>(n) * sizeof(Atom));
             else
                 EXPECT_EQ(n, 0) << "no list, yet properties counted";
             XFree(atoms);
         }},
        {"XGetDeviceProperty", minor::GetDeviceProperty, good::property_value(),
         [](Display* d, XDevice* dev) {
             Atom type = 1;
             int format = -1;
             // Nonzero at the start, so that the check for 0 items on a null value proves the
             // function wrote the count.
             unsigned long nitems = 1, after = 1;
             unsigned char* prop = nullptr;
             // Offset and length are in 32-bit units, so this asks for up to 400 bytes from the
             // start, of whatever type, without deleting the property.
             XGetDeviceProperty(d, dev, 0x100, 0, 100, False, AnyPropertyType, &type, &format, &nitems, &after, &prop);
             if (prop) {
                 // Xlib hands out 16-bit items as short and 32-bit items as long, so the size in
                 // memory is not format / 8. Where long has 8 bytes, three items of format 32 take
                 // 24 bytes.
                 const size_t each = format == 8 ? 1 : format == 16 ? sizeof(short) : sizeof(long);
                 // The block holds one byte more than its items. In the example of three 8-byte
                 // longs, 25 bytes are read and prop[24] must be zero.
                 touch(prop, nitems * each + 1);
                 EXPECT_EQ(prop[nitems * each], 0) << "the zero byte after the items";
             } else {
                 EXPECT_EQ(nitems, 0u) << "no items, yet items counted";
             }
             XFree(prop);
         }},
        {"XSetDeviceMode", minor::SetDeviceMode, good::status(),
         [](Display* d, XDevice* dev) { XSetDeviceMode(d, dev, Absolute); }},
        {"XSetDeviceValuators", minor::SetDeviceValuators, good::status(),
         [](Display* d, XDevice* dev) {
             // The status is ignored here and in the other setters: with a hostile reply it may be
             // any value. What counts is the test body's check of errors and of the connection.
             int values[] = {1, 2};
             XSetDeviceValuators(d, dev, values, 0, 2);
         }},
        {"XChangeKeyboardDevice", minor::ChangeKeyboardDevice, good::status(),
         [](Display* d, XDevice* dev) { XChangeKeyboardDevice(d, dev); }},
        {"XChangePointerDevice", minor::ChangePointerDevice, good::status(),
         [](Display* d, XDevice* dev) { XChangePointerDevice(d, dev, 0, 1); }},
        {"XChangeDeviceControl", minor::ChangeDeviceControl, good::status(),
         [](Display* d, XDevice* dev) {
             int values[] = {1, 2};
             XDeviceResolutionControl c{};
             c.control = DEVICE_RESOLUTION;
             c.length = sizeof c;
             // Must match the length of values, which the library reads through the resolutions
             // pointer.
             c.num_valuators = 2;
             c.resolutions = values;
             // Both structs begin with the control id and the length, which is how the callee can
             // tell from the general pointer what it was given.
             XChangeDeviceControl(d, dev, DEVICE_RESOLUTION, reinterpret_cast<XDeviceControl*>(&c));
         }},
        {"XGrabDevice", minor::GrabDevice, good::status(GrabSuccess),
         [](Display* d, XDevice* dev) {
             XEventClass classes[] = {0x453};
             XGrabDevice(d, dev, 0x100, False, 1, classes, GrabModeAsync, GrabModeAsync, CurrentTime);
         }},
        {"XGetDeviceFocus", minor::GetDeviceFocus, good::device_focus(),
         [](Display* d, XDevice* dev) {
             Window focus = 0;
             int revert = 0;
             Time time = 0;
             XGetDeviceFocus(d, dev, &focus, &revert, &time);
         }},
        {"XGetDeviceKeyMapping", minor::GetDeviceKeyMapping, good::key_mapping(),
         [](Display* d, XDevice* dev) {
             int per_code = 0;
             // Asks for keycodes 8 to 11. If the reply claims 2 keysyms per code, the caller may
             // read 4 * 2 = 8 keysyms, whatever number the reply really carried.
             KeySym* syms = XGetDeviceKeyMapping(d, dev, 8, 4, &per_code);
             // The caller indexes keycount rows of per_code keysyms.
             if (syms)
                 touch(syms, size_t{4} * static_cast<size_t>(per_code) * sizeof(KeySym));
             XFree(syms);
         }},
        {"XGetDeviceModifierMapping", minor::GetDeviceModifierMapping, good::modifier_mapping(),
         [](Display* d, XDevice* dev) {
             XModifierKeymap* map = XGetDeviceModifierMapping(d, dev);
             // The map may exist without a table, so both pointers are tested. The table has 8
             // modifiers with max_keypermod one-byte keycodes each.
             if (map && map->modifiermap)
                 touch(map->modifiermap, 8 * static_cast<size_t>(map->max_keypermod));
             // XFreeModifiermap releases the table along with the struct; XFree on the map would
             // leave the table behind.
             if (map)
                 XFreeModifiermap(map);
         }},
        {"XSetDeviceModifierMapping", minor::SetDeviceModifierMapping, good::status(MappingSuccess),
         [](Display* d, XDevice* dev) {
             // 8 modifiers times 2 keycodes give 16 entries. Those not listed are zero, which
             // means an unused slot.
             KeyCode table[16] = {50, 62};
             XModifierKeymap map{2, table};
             XSetDeviceModifierMapping(d, dev, &map);
         }},
        {"XGetDeviceButtonMapping", minor::GetDeviceButtonMapping, good::button_mapping(),
         [](Display* d, XDevice* dev) {
             // Twice the size the call is told about: entries 8 to 15 are a guard area, filled
             // with a pattern so that a write past the eighth entry shows.
             unsigned char map[16];
             std::memset(map, 0xA5, sizeof map);
             const int buttons = XGetDeviceButtonMapping(d, dev, map, 8);
             // No upper bound of 8 is checked, as the return value is the device's number of
             // buttons and may exceed the room the caller offered.
             EXPECT_GE(buttons, 0);
             for (size_t i = 8; i < sizeof map; ++i)
                 EXPECT_EQ(map[i], 0xA5) << "written past the caller's map";
         }},
        {"XSetDeviceButtonMapping", minor::SetDeviceButtonMapping, good::status(MappingSuccess),
         [](Display* d, XDevice* dev) {
             unsigned char map[] = {1, 2, 3};
             XSetDeviceButtonMapping(d, dev, map, 3);
         }},
    };
}

// A reply head whose bytes 8 to 31, where every count lives, are all
// fill, with data bytes of data_fill behind it.
Bytes uniform_reply(uint8_t fill, size_t data_bytes, uint8_t data_fill)
{
    WireBuilder head;
    // Starts at 8 because bytes 0 to 7 of an X reply hold its type, sequence number and length.
    // Filling those would upset Xlib's own framing before the function under test saw any count.
    for (size_t i = 8; i < 32; ++i)
        head.u8(i, fill);
    return reply_bytes(head, Bytes(data_bytes, data_fill));
}

// Everything comes from the seed, and the standard fixes the output of mt19937, so a seed named in
// a failure trace brings back the same reply.
Bytes random_reply(unsigned seed)
{
    std::mt19937 random(seed);
    WireBuilder head;
    for (size_t i = 8; i < 32; ++i)
        head.u8(i, static_cast<uint8_t>(random()));
    // 0 to 599 bytes, so the data may be missing altogether or end in the middle of a word or
    // record.
    Bytes data(random() % 600);
    for (uint8_t& b : data)
        b = static_cast<uint8_t>(random());
    return reply_bytes(head, data);
}

// The good reply with a few bytes of its head and data changed, and its
// data cut short or lengthened: the near misses a parser most easily takes
// for the real thing.
Bytes mutated_reply(const Bytes& good, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes out = good;
    // One to four changes. They may hit the same byte twice or write the value already there, so a
    // mutated reply can still be a good one, and the test has to accept a real result.
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) {
        // Spares the first 8 bytes. For a reply of 40 bytes, 8 + (0 to 31) reaches offsets 8 to
        // 39. The good reply must be longer than 8 bytes, or the modulus would be zero.
        const size_t at = 8 + random() % (out.size() - 8);
        // About a third of the changes write 0xFF, which favours counts and lengths that are far
        // too large.
        out[at] = static_cast<uint8_t>(random() % 3 == 0 ? 0xFF : random());
    }
    switch (random() % 3) {
    case 0:
        // Never cuts into the fixed 32-byte head. A reply of 40 bytes ends up with 32 + (0 to 8),
        // so it may also keep its full size. A good reply below 32 bytes would break the modulus.
        out.resize(32 + random() % (out.size() - 31));
        break;
    case 1:
        // Adds 0 to 63 bytes. The number is drawn once, before the loop, and the bytes come from
        // the same generator.
        for (unsigned n = random() % 64; n > 0; --n)
            out.push_back(static_cast<uint8_t>(random()));
        break;
    default:
        break;
    }
    return out;
}

struct HostileReply {
    std::string what;
    Response response;
    // Set for the one entry that is an X error. It decides whether the test expects one call of
    // the error handler or none.
    bool is_error = false;
};

// The replies every function gets, whatever its request.
std::vector<HostileReply> hostile_replies(const ReplyCall& own, uint8_t first_error)
{
    // Extension error codes are counted from a base the server assigns, hence the sum of
    // first_error and XI_BadDevice in the last entry.
    std::vector<HostileReply> replies = {
        {"counts at their maximum, no data", Response::reply(uniform_reply(0xFF, 0, 0))},
        {"counts at their maximum, data of all ones", Response::reply(uniform_reply(0xFF, 256, 0xFF))},
        {"counts at their maximum, zero-length records", Response::reply(uniform_reply(0xFF, 256, 0))},
        {"zero counts, data the counts do not mention", Response::reply(uniform_reply(0, 64, 0xFF))},
        {"own good reply with junk behind it", Response::reply(concat({own.good, Bytes(64, 0xEE)}))},
        {"an error instead of the reply", Response::error(first_error + XI_BadDevice, 4), true},
    };
    for (unsigned seed = 1; seed <= 8; ++seed)
        replies.push_back({"random head and data, seed " + std::to_string(seed), Response::reply(random_reply(seed))});
    for (unsigned seed = 1; seed <= 24; ++seed)
        replies.push_back({"own good reply mutated, seed " + std::to_string(seed),
                           Response::reply(mutated_reply(own.good, seed))});
    for (const ReplyCall& other : reply_calls()) {
        // Compares bytes rather than names, which drops the function's own row and also rows whose
        // reply is identical, such as the setters that share good::status(). The XGetDeviceControl
        // rows do get each other's replies: well-formed records with the wrong control id.
        if (other.good != own.good)
            replies.push_back({std::string("the reply of ") + other.function, Response::reply(other.good)});
    }
    return replies;
}

// The parameter is an index into reply_calls(), not a row.
class HostileReplyTest : public HostileTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(HostileReplyTest, AnyReplyGivesAFailureOrAWalkableResultAndKeepsTheConnectionInStep)
{
    // A copy, because the vector is a temporary that is gone after this statement; a reference to
    // the element would dangle.
    const ReplyCall c = reply_calls()[GetParam()];
    SCOPED_TRACE(c.function);
    const uint8_t first_error = server_.options().first_error;
    for (const HostileReply& hostile : hostile_replies(c, first_error)) {
        SCOPED_TRACE(hostile.what);
        // The counter outlives a single reply, so it is reset to let the check at the end of the
        // loop speak for this reply alone.
        XlibErrors::count = 0;
        // Must come before the call, which waits for its answer.
        server_.script(c.minor, hostile.response);
        c.call(dpy_, &device_);
        // A round trip makes sure that the server has handled all that was sent and that pending
        // errors have been delivered before anything is counted. False keeps queued events.
        XSync(dpy_, False);
        // One request exactly: the function must neither give up before asking nor ask again when
        // it dislikes the answer.
        EXPECT_EQ(server_.extension_requests(c.minor).size(), 1u);
        // Without this the next reply in the loop would find two recorded requests.
        server_.clear_recorded();
        EXPECT_TRUE(in_step(dpy_)) << "the connection fell out of step";
        // A malformed reply must be reported through the function's result, not through the Xlib
        // error handler; a real error arrives there once.
        EXPECT_EQ(XlibErrors::count, hostile.is_error ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Functions, HostileReplyTest, ::testing::Range<size_t>(0, reply_calls().size()),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                             // Test names may not contain punctuation, so
                             // "XGetDeviceControl(area)" becomes "XGetDeviceControlarea".
                             std::string name = reply_calls()[param.param].function;
                             name.erase(std::remove_if(name.begin(), name.end(),
                                                       [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }),
                                        name.end());
                             return name;
                         });

// A reply to a request that has none: Xlib drops it, and the request
// functions, which wait for nothing, are not disturbed by it.
TEST_F(HostileTest, RepliesToRequestsWithoutOneAreDropped)
{
    XEventClass classes[] = {0x453, 0x454};
    KeySym syms[] = {0x61};
    struct Case {
        const char* function;
        uint8_t minor;
        std::function<void()> call;
    };
    // The lambdas capture by reference, so they must run while classes and syms above are alive,
    // as they do in the loop below.
    const std::vector<Case> cases = {
        {"XSelectExtensionEvent", minor::SelectExtensionEvent, [&] { XSelectExtensionEvent(dpy_, 0x100, classes, 2); }},
        {"XChangeDeviceDontPropagateList", minor::ChangeDeviceDontPropagateList,
         [&] { XChangeDeviceDontPropagateList(dpy_, 0x100, 2, classes, AddToList); }},
        {"XUngrabDevice", minor::UngrabDevice, [&] { XUngrabDevice(dpy_, &device_, CurrentTime); }},
        {"XGrabDeviceButton", minor::GrabDeviceButton,
         [&] {
             XGrabDeviceButton(dpy_, &device_, 1, AnyModifier, nullptr, 0x100, False, 2, classes, GrabModeAsync,
                               GrabModeAsync);
         }},
        {"XAllowDeviceEvents", minor::AllowDeviceEvents,
         [&] { XAllowDeviceEvents(dpy_, &device_, AsyncThisDevice, CurrentTime); }},
        {"XSetDeviceFocus", minor::SetDeviceFocus,
         [&] { XSetDeviceFocus(dpy_, &device_, 0x100, RevertToParent, CurrentTime); }},
        {"XChangeDeviceKeyMapping", minor::ChangeDeviceKeyMapping,
         [&] { XChangeDeviceKeyMapping(dpy_, &device_, 8, 1, syms, 1); }},
        {"XDeviceBell", minor::DeviceBell, [&] { XDeviceBell(dpy_, &device_, 0, 0, 50); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        // The 16 bytes behind the status make the dropped reply carry extra data, which Xlib must
        // discard too in order to find the start of the next reply.
        server_.script(c.minor, Response::reply(concat({good::status(), Bytes(16, 0xEE)})));
        c.call();
        // The next request that waits for a reply gets its own.
        server_.script(minor::GetDeviceDontPropagateList, Response::reply(good::dont_propagate()));
        int n = 0;
        // Requests without a reply may sit in Xlib's buffer. This call waits for an answer and so
        // pushes the one before it out, which makes the stray reply arrive ahead of the wanted
        // one.
        XEventClass* list = XGetDeviceDontPropagateList(dpy_, 0x100, &n);
        // The count and the last class belong to good::dont_propagate(), so they show that the
        // stray status was not taken for this answer.
        EXPECT_EQ(n, 3);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list[2], 0x555u);
        XFree(list);
        EXPECT_TRUE(in_step(dpy_));
    }
    // Not reset inside the loop, so it covers all the cases together.
    EXPECT_EQ(XlibErrors::count, 0);
}

// Counts whose sizes wrap to small numbers in 32-bit arithmetic: a
// parser that sized its block so would allocate little and write far.
TEST_F(HostileTest, CountsWhoseSizesWrapIn32BitsAreRefused)
{
    // 0x40000000 events of 3 axes: 16 bytes each, 2^34 in all.
    server_.script(minor::GetDeviceMotionEvents,
                   Response::reply(reply_bytes(WireBuilder().u32(8, 0x40000000).u8(12, 3), Bytes(64, 1))));
    int n = -1, mode = -1, axes = -1;
    // An event takes 4 bytes of time and 3 * 4 bytes of axes. 2^34 is a multiple of 2^32, so a
    // 32-bit product would be 0, which any amount of data seems to satisfy.
    EXPECT_EQ(XGetDeviceMotionEvents(dpy_, &device_, 0, CurrentTime, &n, &mode, &axes), nullptr);
    // The count was -1 before the call, so it must have been cleared and not left at the server's
    // number.
    EXPECT_EQ(n, 0);

    // 0x40000000 valuators of three 4-byte arrays: 12 * 2^30 is 2^32 * 3.
    server_.script(minor::GetDeviceControl,
                   Response::reply(reply_bytes(WireBuilder(), WireBuilder(0).append_u16(DEVICE_RESOLUTION).append_u16(8).append_u32(0x40000000))));
    // Here too the 32-bit product is 0. The record's length of 8 covers just its two 16-bit fields
    // and the valuator count, with no room for a single resolution.
    EXPECT_EQ(XGetDeviceControl(dpy_, &device_, DEVICE_RESOLUTION), nullptr);

    // 0xFFFF string keysyms in a record whose 16-bit length cannot hold them.
    server_.script(minor::GetFeedbackControl,
                   Response::reply(reply_bytes(WireBuilder().u16(8, 1),
                                               WireBuilder(16).u8(0, StringFeedbackClass).u16(2, 16).u16(6, 0xFFFF).build())));
    int feedbacks = -1;
    // The keysyms would need 0xFFFF * 4 = 262140 bytes, while a 16-bit length ends at 65535 and
    // this record claims 16.
    EXPECT_EQ(XGetFeedbackControl(dpy_, &device_, &feedbacks), nullptr);

    // 0xFFFF + 0xFFFF selected classes against two words of data.
    server_.script(minor::GetSelectedExtensionEvents,
                   Response::reply(reply_bytes(WireBuilder().u16(8, 0xFFFF).u16(10, 0xFFFF), card32s({1, 2}))));
    int mine = -1, all = -1;
    XEventClass* mine_list = nullptr;
    XEventClass* all_list = nullptr;
    // The call still returns Success, so the refusal shows in the null lists. The claimed 131070
    // classes would take 524280 bytes, against 8 bytes sent.
    EXPECT_EQ(XGetSelectedExtensionEvents(dpy_, 0x100, &mine, &mine_list, &all, &all_list), Success);
    EXPECT_EQ(mine_list, nullptr);
    EXPECT_EQ(all_list, nullptr);

    // The four refused replies went over the same connection without a check in between, so this
    // closing round trip covers them all.
    XSync(dpy_, False);
    EXPECT_TRUE(in_step(dpy_));
    EXPECT_EQ(XlibErrors::count, 0);
}

}  // namespace
}  // namespace ostraxi::test
