// Every exported function that allocates, run against a good scripted
// reply while the n-th allocation of the call fails, for n = 1, 2, ...
// until the call succeeds: each failure must give the function's failure
// result and leave the connection in step, and nothing the call allocated
// may be left behind, which the leak checkers of tools/run-sanitizers and
// tools/run-valgrind see (the heap's own count cannot tell: the fake server
// and Xlib allocate beside the call). A successful call's allocations are
// counted: its result's blocks and one scratch copy of the reply data. The
// functions that do not allocate must not notice a failing allocator, and
// receiving events allocates nothing.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hostile_fixture.h"
// After the fixture, whose test framework headers must come before Xlib's.
#include "events/convert.h"

namespace ostraxi::test {
namespace {

using platform::testing::allocations_attempted;
using platform::testing::fail_allocation;
using platform::testing::reset_allocation_count;

// What one call gave: the success the good reply should bring, or the
// function's failure result. The call releases whatever it got.
struct Outcome {
    bool succeeded = false;
    bool failed = false;
};

struct AllocatingCall {
    const char* function;
    uint8_t minor;    // the request it sends
    // The allocations a successful call makes: a scratch copy of the reply
    // data (when the reply has data) and the result's own blocks.
    long allocations;
    Bytes reply;      // the good reply; empty for a request without one
    std::function<Outcome(Display*, XDevice*)> call;
};

XEvent motion_event(int first_event)
{
    XEvent e;
    std::memset(&e, 0, sizeof e);
    XDeviceMotionEvent m;
    std::memset(&m, 0, sizeof m);
    m.type = first_event + 5;
    m.deviceid = 4;
    m.axes_count = 2;
    m.axis_data[0] = 7;
    std::memcpy(&e, &m, sizeof m);
    return e;
}

std::vector<AllocatingCall> allocating_calls()
{
    return {
        {"XGetExtensionVersion", minor::GetExtensionVersion, 1 /* the version record */, {},
         [](Display* d, XDevice*) {
             XExtensionVersion* v = XGetExtensionVersion(d, "XInputExtension");
             Outcome o{v && v->present && v->major_version == 1 && v->minor_version == 3, v == nullptr};
             XFree(v);
             return o;
         }},
        {"XListInputDevices", minor::ListInputDevices, 2 /* the reply data, the device list */, good::device_list(),
         [](Display* d, XDevice*) {
             int n = -1;
             XDeviceInfo* list = XListInputDevices(d, &n);
             Outcome o{list && n == 2 && std::strcmp(list[1].name, "Virtual core XTEST keyboard") == 0,
                       list == nullptr};
             XFreeDeviceList(list);
             return o;
         }},
        {"XOpenDevice", minor::OpenDevice, 2 /* the reply data, the device handle */, good::open_device(),
         [](Display* d, XDevice*) {
             XDevice* dev = XOpenDevice(d, 4);
             Outcome o{dev && dev->num_classes == 2 && dev->classes[1].event_type_base == 85, dev == nullptr};
             XFree(dev);
             return o;
         }},
        // A small state is read on the stack; one too large for it takes a
        // scratch copy.
        {"XQueryDeviceState", minor::QueryDeviceState, 1 /* the state block */, good::device_state(),
         [](Display* d, XDevice* dev) {
             XDeviceState* s = XQueryDeviceState(d, dev);
             Outcome o{s && s->num_classes == 3, s == nullptr};
             XFreeDeviceState(s);
             return o;
         }},
        {"XQueryDeviceState_50Valuators", minor::QueryDeviceState, 2 /* the reply data, the state block */,
         good::large_device_state(),
         [](Display* d, XDevice* dev) {
             XDeviceState* s = XQueryDeviceState(d, dev);
             Outcome o{s && s->num_classes == 3, s == nullptr};
             XFreeDeviceState(s);
             return o;
         }},
        {"XGetSelectedExtensionEvents", minor::GetSelectedExtensionEvents, 3 /* the reply data, one block per list */, good::selected_events(),
         [](Display* d, XDevice*) {
             int mine = -1, all = -1;
             XEventClass* mine_list = nullptr;
             XEventClass* all_list = nullptr;
             const int status = XGetSelectedExtensionEvents(d, 0x100, &mine, &mine_list, &all, &all_list);
             Outcome o;
             o.succeeded = status == Success && mine == 2 && all == 3 && mine_list && all_list &&
                           mine_list[1] == 0x454 && all_list[2] == 0x557;
             // Without memory no list is handed out, and no count promises
             // one.
             o.failed = status == Success && !mine_list && !all_list && mine == 0 && all == 0;
             XFree(mine_list);
             XFree(all_list);
             return o;
         }},
        {"XGetDeviceDontPropagateList", minor::GetDeviceDontPropagateList, 2 /* the reply data, the list */, good::dont_propagate(),
         [](Display* d, XDevice*) {
             int n = -1;
             XEventClass* list = XGetDeviceDontPropagateList(d, 0x100, &n);
             Outcome o{list && n == 3 && list[2] == 0x555, list == nullptr};
             XFree(list);
             return o;
         }},
        {"XGetDeviceMotionEvents", minor::GetDeviceMotionEvents, 2 /* the reply data, the history */, good::motion_history(),
         [](Display* d, XDevice* dev) {
             int n = -1, mode = -1, axes = -1;
             XDeviceTimeCoord* h = XGetDeviceMotionEvents(d, dev, 0, CurrentTime, &n, &mode, &axes);
             Outcome o{h && n == 3 && axes == 2 && h[2].data[1] == 6, h == nullptr && n == 0};
             XFreeDeviceMotionEvents(h);
             return o;
         }},
        {"XGetFeedbackControl", minor::GetFeedbackControl, 2 /* the reply data, the feedback list */, good::feedback_list(),
         [](Display* d, XDevice* dev) {
             int n = -1;
             XFeedbackState* list = XGetFeedbackControl(d, dev, &n);
             Outcome o{list && n == 2 && list->c_class == PtrFeedbackClass, list == nullptr};
             XFreeFeedbackList(list);
             return o;
         }},
        {"XGetDeviceControl", minor::GetDeviceControl, 2 /* the reply data, the control record */, good::resolution_control(),
         [](Display* d, XDevice* dev) {
             XDeviceControl* c = XGetDeviceControl(d, dev, DEVICE_RESOLUTION);
             const auto* r = reinterpret_cast<XDeviceResolutionState*>(c);
             Outcome o{r && r->num_valuators == 2 && r->max_resolutions[1] == 20, c == nullptr};
             XFreeDeviceControl(c);
             return o;
         }},
        {"XGetDeviceKeyMapping", minor::GetDeviceKeyMapping, 2 /* the reply data, the key symbols */, good::key_mapping(),
         [](Display* d, XDevice* dev) {
             int per_code = -1;
             KeySym* syms = XGetDeviceKeyMapping(d, dev, 8, 2, &per_code);
             Outcome o{syms && per_code == 2 && syms[3] == 0x42, syms == nullptr};
             XFree(syms);
             return o;
         }},
        {"XGetDeviceModifierMapping", minor::GetDeviceModifierMapping, 3 /* the reply data, the record and its table (XFreeModifiermap frees both) */, good::modifier_mapping(),
         [](Display* d, XDevice* dev) {
             XModifierKeymap* map = XGetDeviceModifierMapping(d, dev);
             // Without memory for the table the record comes without one.
             Outcome o{map && map->modifiermap && map->max_keypermod == 2 && map->modifiermap[5] == 105,
                       !map || !map->modifiermap};
             if (map)
                 XFreeModifiermap(map);
             return o;
         }},
    };
}

class AllocationFailureTest : public HostileTest,
                              public ::testing::WithParamInterface<size_t> {};

TEST_P(AllocationFailureTest, EveryFailedAllocationGivesTheFailureResultAndLeavesNothingBehind)
{
    const AllocatingCall c = allocating_calls()[GetParam()];
    SCOPED_TRACE(c.function);
    if (!c.reply.empty())
        server_.script_every(c.minor, [reply = c.reply](const RecordedRequest&) { return Response::reply(reply); });

    bool succeeded = false;
    for (long n = 1; n <= 32 && !succeeded; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        reset_allocation_count();
        fail_allocation(n);
        const Outcome outcome = c.call(dpy_, &device_);
        const bool injected = allocations_attempted() >= n;
        fail_allocation(0);
        if (injected) {
            EXPECT_TRUE(outcome.failed) << "not the function's failure result";
            EXPECT_FALSE(outcome.succeeded);
        } else {
            // Every allocation of the call went through: the good reply's
            // result, and the loop ends.
            EXPECT_TRUE(outcome.succeeded);
            EXPECT_GT(n, 1) << "the function did not allocate at all";
            succeeded = true;
        }
        XSync(dpy_, False);
        EXPECT_EQ(server_.extension_requests(c.minor).size(), 1u) << "one request per call";
        server_.clear_recorded();
        EXPECT_TRUE(in_step(dpy_));
    }
    EXPECT_TRUE(succeeded) << "the call never succeeded";
    EXPECT_EQ(HostileErrors::count, 0);
}

INSTANTIATE_TEST_SUITE_P(Allocating, AllocationFailureTest, ::testing::Range<size_t>(0, allocating_calls().size()),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                             return std::string(allocating_calls()[param.param].function);
                         });

// A successful call takes the result's blocks and at most one scratch copy
// of the reply data, nothing more.
TEST_P(AllocationFailureTest, ASuccessfulCallTakesItsResultAndOneScratchCopy)
{
    const AllocatingCall c = allocating_calls()[GetParam()];
    SCOPED_TRACE(c.function);
    if (!c.reply.empty())
        server_.script(c.minor, Response::reply(c.reply));
    reset_allocation_count();
    const Outcome outcome = c.call(dpy_, &device_);
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(allocations_attempted(), c.allocations);
    EXPECT_TRUE(in_step(dpy_));
}

// The first gated call on a display makes its record and the version query
// before the request itself: a failure in either refuses the call, and a
// record that could not be made is tried again by the next call.
TEST_F(HostileTest, FirstCallOnADisplayFailsCleanlyAtEveryAllocation)
{
    server_.script_every(minor::ListInputDevices,
                         [](const RecordedRequest&) { return Response::reply(good::device_list()); });
    bool succeeded = false;
    for (long n = 1; n <= 8 && !succeeded; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        DisplayPtr fresh(server_.open_display());
        ASSERT_TRUE(fresh);
        reset_allocation_count();
        fail_allocation(n);
        int count = -1;
        XDeviceInfo* list = XListInputDevices(fresh.get(), &count);
        const bool injected = allocations_attempted() >= n;
        fail_allocation(0);
        if (injected) {
            EXPECT_EQ(list, nullptr);
        } else {
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(count, 2);
            succeeded = true;
        }
        XFreeDeviceList(list);
        EXPECT_TRUE(in_step(fresh.get()));
        if (n == 1) {
            // The record could not be made: the next call makes it.
            list = XListInputDevices(fresh.get(), &count);
            EXPECT_NE(list, nullptr);
            XFreeDeviceList(list);
        }
    }
    EXPECT_TRUE(succeeded);
}

// Events of every kind, with their continuations, read with XNextEvent:
// the conversion takes no memory at all, so a failing allocator changes
// nothing either.
TEST_F(HostileTest, ReceivingEventsAllocatesNothing)
{
    const int first = XInputFindDisplay(dpy_)->codes->first_event;
    auto wire = [first](int rel, uint8_t id_byte) {
        return WireBuilder().u8(0, static_cast<uint8_t>(first + rel)).u8(1, 1).u8(31, id_byte);
    };
    auto valuators = [first](uint8_t id) {
        return WireBuilder().u8(0, static_cast<uint8_t>(first)).u8(1, id).u8(6, 2).s32(8, 10).s32(12, -10).build();
    };
    const std::vector<Bytes> sent = {
        wire(events::kDeviceKeyPress, 4).build(),
        wire(events::kDeviceButtonPress, 0x84).build(), valuators(4),
        wire(events::kDeviceMotionNotify, 0x84).build(), valuators(4),
        wire(events::kProximityIn, 4).build(),
        WireBuilder().u8(0, static_cast<uint8_t>(first + events::kDeviceFocusIn)).u8(13, 4).build(),
        WireBuilder().u8(0, static_cast<uint8_t>(first + events::kDeviceStateNotify)).u8(1, 0x84).u8(9, 40)
            .u8(11, 0x02).build(),
        WireBuilder().u8(0, static_cast<uint8_t>(first + events::kDeviceButtonstateNotify)).u8(1, 4).build(),
        WireBuilder().u8(0, static_cast<uint8_t>(first + events::kDeviceMappingNotify)).u8(1, 4).build(),
        WireBuilder().u8(0, static_cast<uint8_t>(first + events::kChangeDeviceNotify)).u8(1, 4).build(),
    };
    constexpr int kClientEvents = 8;
    for (long failing : {0L, 1L}) {
        SCOPED_TRACE(failing ? "failing allocator" : "plain allocator");
        ASSERT_TRUE(server_.send_events(sent));
        XSync(dpy_, False);
        reset_allocation_count();
        fail_allocation(failing);
        int received = 0;
        while (XPending(dpy_)) {
            XEvent e;
            XNextEvent(dpy_, &e);
            received += e.type >= first && e.type < first + 15;
        }
        EXPECT_EQ(allocations_attempted(), 0);
        fail_allocation(0);
        EXPECT_EQ(received, kClientEvents);
    }
    EXPECT_TRUE(in_step(dpy_));
}

// The functions that take no memory: a failing allocator must change
// nothing they do.
struct PlainCall {
    const char* function;
    uint8_t minor;  // 0: the function sends no request
    Bytes reply;    // empty: the request has no reply
    std::function<bool(Display*, XDevice*)> call;  // true when the result is the good one
};

std::vector<PlainCall> plain_calls()
{
    static XEventClass classes[] = {0x453, 0x454};
    static int values[] = {5, 6};
    static KeySym syms[] = {0x61, 0x62};
    static unsigned char buttons[] = {1, 2, 3};
    static KeyCode modifiers[16] = {50, 62};
    static XDevice keyboard{5, 0, nullptr};
    return {
        {"XSendExtensionEvent", minor::SendExtensionEvent, {},
         [](Display* d, XDevice* dev) {
             XEvent e = motion_event(XInputFindDisplay(d)->codes->first_event);
             XEventClass motion_class = 0x455;
             return XSendExtensionEvent(d, dev, 0x100, False, 1, &motion_class, &e) == 1;
         }},
        {"XSelectExtensionEvent", minor::SelectExtensionEvent, {},
         [](Display* d, XDevice*) { return XSelectExtensionEvent(d, 0x100, classes, 2) == Success; }},
        {"XChangeDeviceDontPropagateList", minor::ChangeDeviceDontPropagateList, {},
         [](Display* d, XDevice*) { return XChangeDeviceDontPropagateList(d, 0x100, 2, classes, AddToList) == Success; }},
        {"XDeviceBell", minor::DeviceBell, {},
         [](Display* d, XDevice* dev) { return XDeviceBell(d, dev, BellFeedbackClass, 0, 50) == Success; }},
        {"XChangeFeedbackControl", minor::ChangeFeedbackControl, {},
         [](Display* d, XDevice* dev) {
             XPtrFeedbackControl c{};
             c.c_class = PtrFeedbackClass;
             c.length = sizeof c;
             c.accelNum = 2;
             return XChangeFeedbackControl(d, dev, DvAccelNum, reinterpret_cast<XFeedbackControl*>(&c)) == Success;
         }},
        {"XChangeDeviceControl", minor::ChangeDeviceControl, good::status(),
         [](Display* d, XDevice* dev) {
             XDeviceResolutionControl c{};
             c.control = DEVICE_RESOLUTION;
             c.length = sizeof c;
             c.num_valuators = 2;
             c.resolutions = values;
             return XChangeDeviceControl(d, dev, DEVICE_RESOLUTION, reinterpret_cast<XDeviceControl*>(&c)) ==
                    Success;
         }},
        {"XSetDeviceMode", minor::SetDeviceMode, good::status(),
         [](Display* d, XDevice* dev) { return XSetDeviceMode(d, dev, Absolute) == Success; }},
        {"XSetDeviceValuators", minor::SetDeviceValuators, good::status(),
         [](Display* d, XDevice* dev) { return XSetDeviceValuators(d, dev, values, 0, 2) == Success; }},
        {"XChangeKeyboardDevice", minor::ChangeKeyboardDevice, good::status(),
         [](Display* d, XDevice* dev) { return XChangeKeyboardDevice(d, dev) == Success; }},
        {"XChangePointerDevice", minor::ChangePointerDevice, good::status(),
         [](Display* d, XDevice* dev) { return XChangePointerDevice(d, dev, 0, 1) == Success; }},
        {"XCloseDevice", minor::CloseDevice, {},
         [](Display* d, XDevice*) {
             // A handle of the library's own, which the call releases.
             auto* dev = static_cast<XDevice*>(Xmalloc(sizeof(XDevice)));
             *dev = XDevice{4, 0, nullptr};
             return XCloseDevice(d, dev) == Success;
         }},
        {"XGrabDevice", minor::GrabDevice, good::status(GrabSuccess),
         [](Display* d, XDevice* dev) {
             return XGrabDevice(d, dev, 0x100, False, 2, classes, GrabModeAsync, GrabModeAsync, CurrentTime) ==
                    GrabSuccess;
         }},
        {"XUngrabDevice", minor::UngrabDevice, {},
         [](Display* d, XDevice* dev) { return XUngrabDevice(d, dev, CurrentTime) == Success; }},
        {"XGrabDeviceKey", minor::GrabDeviceKey, {},
         [](Display* d, XDevice*) {
             return XGrabDeviceKey(d, &keyboard, 38, AnyModifier, nullptr, 0x100, False, 2, classes, GrabModeAsync,
                                   GrabModeAsync) == Success;
         }},
        {"XUngrabDeviceKey", minor::UngrabDeviceKey, {},
         [](Display* d, XDevice*) {
             return XUngrabDeviceKey(d, &keyboard, 38, AnyModifier, nullptr, 0x100) == Success;
         }},
        {"XGrabDeviceButton", minor::GrabDeviceButton, {},
         [](Display* d, XDevice* dev) {
             return XGrabDeviceButton(d, dev, 1, AnyModifier, &keyboard, 0x100, False, 2, classes, GrabModeAsync,
                                      GrabModeAsync) == Success;
         }},
        {"XUngrabDeviceButton", minor::UngrabDeviceButton, {},
         [](Display* d, XDevice* dev) {
             return XUngrabDeviceButton(d, dev, 1, AnyModifier, nullptr, 0x100) == Success;
         }},
        {"XAllowDeviceEvents", minor::AllowDeviceEvents, {},
         [](Display* d, XDevice* dev) { return XAllowDeviceEvents(d, dev, AsyncThisDevice, CurrentTime) == Success; }},
        {"XGetDeviceFocus", minor::GetDeviceFocus, good::device_focus(),
         [](Display* d, XDevice*) {
             Window focus = 0;
             int revert = -1;
             Time time = 0;
             return XGetDeviceFocus(d, &keyboard, &focus, &revert, &time) == Success && focus == 0x200000 &&
                    revert == RevertToParent && time == 5000;
         }},
        {"XSetDeviceFocus", minor::SetDeviceFocus, {},
         [](Display* d, XDevice*) {
             return XSetDeviceFocus(d, &keyboard, 0x100, RevertToParent, CurrentTime) == Success;
         }},
        {"XChangeDeviceKeyMapping", minor::ChangeDeviceKeyMapping, {},
         [](Display* d, XDevice*) { return XChangeDeviceKeyMapping(d, &keyboard, 8, 1, syms, 2) == Success; }},
        {"XSetDeviceModifierMapping", minor::SetDeviceModifierMapping, good::status(MappingSuccess),
         [](Display* d, XDevice*) {
             XModifierKeymap map{2, modifiers};
             return XSetDeviceModifierMapping(d, &keyboard, &map) == MappingSuccess;
         }},
        {"XGetDeviceButtonMapping", minor::GetDeviceButtonMapping, good::button_mapping(),
         [](Display* d, XDevice* dev) {
             unsigned char map[8] = {};
             return XGetDeviceButtonMapping(d, dev, map, sizeof map) == 3 && map[0] == 3 && map[2] == 1;
         }},
        {"XSetDeviceButtonMapping", minor::SetDeviceButtonMapping, good::status(MappingSuccess),
         [](Display* d, XDevice* dev) { return XSetDeviceButtonMapping(d, dev, buttons, 3) == MappingSuccess; }},
        {"_xibaddevice and the other error codes", 0, {},
         [](Display* d, XDevice*) {
             int codes[5] = {};
             _xibaddevice(d, &codes[0]);
             _xibadevent(d, &codes[1]);
             _xibadmode(d, &codes[2]);
             _xidevicebusy(d, &codes[3]);
             _xibadclass(d, &codes[4]);
             return codes[0] == 150 && codes[4] == 154;
         }},
    };
}

class PlainCallTest : public HostileTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(PlainCallTest, AFailingAllocatorChangesNothing)
{
    const PlainCall c = plain_calls()[GetParam()];
    SCOPED_TRACE(c.function);
    if (!c.reply.empty())
        server_.script(c.minor, Response::reply(c.reply));
    reset_allocation_count();
    fail_allocation(1);
    EXPECT_TRUE(c.call(dpy_, &device_));
    EXPECT_EQ(allocations_attempted(), 0) << "the function allocates: it belongs in the allocating table";
    fail_allocation(0);
    XSync(dpy_, False);
    EXPECT_EQ(server_.extension_requests().size(), c.minor == 0 ? 0u : 1u);
    if (c.minor != 0) {
        EXPECT_EQ(server_.extension_requests(c.minor).size(), 1u);
    }
    EXPECT_TRUE(in_step(dpy_));
    EXPECT_EQ(HostileErrors::count, 0);
}

INSTANTIATE_TEST_SUITE_P(NotAllocating, PlainCallTest, ::testing::Range<size_t>(0, plain_calls().size()),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                             std::string name = plain_calls()[param.param].function;
                             return name.substr(0, name.find(' '));
                         });

}  // namespace
}  // namespace ostraxi::test
