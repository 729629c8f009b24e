// What every function does when it is called carelessly: arguments it
// cannot send (a missing array beside a positive count, a negative count)
// are refused with the function's clear result before anything is
// written, and a count written beside no list is 0, whatever kept the list
// from coming: a refusal, a failed reply, a malformed reply or memory.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hostile_fixture.h"

namespace ostraxi::test {
namespace {

// ------------------------------------------------------ refused arguments

struct RefusedCall {
    // Becomes the last part of the test's name, so it has to be unique within the suite and made
    // of letters, digits and underscores, as GoogleTest requires of parameter names.
    const char* name;
    // Calls the function with the bad argument and gives its result.
    std::function<long(Display*, XDevice*)> call;
    // A long, so that one field holds an X error code, a Status of 0, MappingFailed or a pointer
    // turned into a number by pointer_result.
    long expected;
    // GoogleTest finds this by argument-dependent lookup and shows the name in its messages;
    // without it the record would be printed as raw bytes.
    friend void PrintTo(const RefusedCall& c, std::ostream* os) { *os << c.name; }
};

Window kWindow = 0x200001;
// Four entries, far fewer than the 0x10000 that XGrabDeviceKey_too_long announces with this array.
// That row relies on the length being refused before the list is read.
XEventClass some_classes[4] = {0x453, 0x454, 0x455, 0x456};

// A well-formed event for the XSendExtensionEvent rows, so that their result of 0 comes from the
// class list and not from the event. The whole union is zeroed because the typed record fills just
// part of it.
XEvent device_key_event()
{
    XEvent e;
    std::memset(&e, 0, sizeof e);
    auto* key = reinterpret_cast<XDeviceKeyEvent*>(&e);
    key->type = 80 + 1;  // DeviceKeyPress on the fake server's first event
    key->deviceid = 4;
    return e;
}

// Wraps a count and a pointer in a string feedback record, so a row can spoil either one alone.
// The cast works because the string record begins with the same class, length and id members as
// XFeedbackControl. The length member stays 0 here; the size under test comes from num_keysyms.
int string_feedback(Display* d, XDevice* v, int count, KeySym* syms)
{
    XStringFeedbackControl c{};
    c.c_class = StringFeedbackClass;
    c.num_keysyms = count;
    c.syms_to_display = syms;
    return XChangeFeedbackControl(d, v, DvString, reinterpret_cast<XFeedbackControl*>(&c));
}

// The device control counterpart of string_feedback: the record starts with the control and length
// members of XDeviceControl, which makes the cast valid. first_valuator stays 0, so the count and
// the pointer are what the rows vary.
int resolution(Display* d, XDevice* v, int count, int* values)
{
    XDeviceResolutionControl c{};
    c.control = DEVICE_RESOLUTION;
    c.num_valuators = count;
    c.resolutions = values;
    return XChangeDeviceControl(d, v, DEVICE_RESOLUTION, reinterpret_cast<XDeviceControl*>(&c));
}

// A modifier table has eight modifiers times keys_per_modifier entries. With 2 keys that is 16 key
// codes, the size of some_keycodes; a count of -1 would make the product -8.
int modifier_mapping(Display* d, XDevice* v, int keys_per_modifier, KeyCode* table)
{
    XModifierKeymap map{keys_per_modifier, table};
    return XSetDeviceModifierMapping(d, v, &map);
}

// Lets a function that returns a pointer share the table: null becomes 0, while any small non-null
// marker such as 1 stays different from 0 and fails the comparison.
long pointer_result(const void* p) { return static_cast<long>(reinterpret_cast<uintptr_t>(p)); }

// Valid storage for the rows whose fault is the count, so a refusal there cannot be put down to a
// null pointer. The string_too_long row announces 0x4000 symbols with these eight: at four bytes
// each that is 65536 bytes, one more than 16 bits can express, and the refusal has to come before
// the symbols are read.
KeySym some_keysyms[8];
int some_values[8];
unsigned char some_map[8];
KeyCode some_keycodes[16];

// Builds the rows of the RefusedArguments suite. A row pairs its bad argument with otherwise
// usable ones and names the result that function uses for failure. The braces in long{...} permit
// the widening from int but would reject a narrowing conversion at compile time.
std::vector<RefusedCall> refused_calls()
{
    return {
        // A missing array beside a positive count.
        {"XSelectExtensionEvent_no_list",
         [](Display* d, XDevice*) { return long{XSelectExtensionEvent(d, kWindow, nullptr, 2)}; }, BadValue},
        {"XChangeDeviceDontPropagateList_no_list",
         [](Display* d, XDevice*) { return long{XChangeDeviceDontPropagateList(d, kWindow, 2, nullptr, AddToList)}; },
         BadValue},
        {"XSendExtensionEvent_no_list",
         [](Display* d, XDevice* v) {
             // The event is good and the list is missing, so the count of 2 has nothing behind it.
             // This function returns a Status, which is why the expected value is 0 and not an X
             // error code.
             XEvent e = device_key_event();
             return long{XSendExtensionEvent(d, v, kWindow, False, 2, nullptr, &e)};
         },
         0},
        {"XGrabDevice_no_list",
         [](Display* d, XDevice* v) {
             // BadValue and GrabInvalidTime are both 2, so the returned number alone cannot tell a
             // local refusal from a grab the server turned down. The request and buffer checks in
             // the test body make that distinction.
             return long{XGrabDevice(d, v, kWindow, False, 2, nullptr, GrabModeAsync, GrabModeAsync, CurrentTime)};
         },
         BadValue},
        {"XGrabDeviceKey_no_list",
         [](Display* d, XDevice* v) {
             // The null after AnyModifier is the modifier device and is legal: it selects the core
             // keyboard's modifiers. The null under test is the event list that follows the count
             // of 2.
             return long{XGrabDeviceKey(d, v, AnyKey, AnyModifier, nullptr, kWindow, False, 2, nullptr,
                                        GrabModeAsync, GrabModeAsync)};
         },
         BadValue},
        {"XGrabDeviceButton_no_list",
         [](Display* d, XDevice* v) {
             return long{XGrabDeviceButton(d, v, AnyButton, AnyModifier, nullptr, kWindow, False, 2, nullptr,
                                           GrabModeAsync, GrabModeAsync)};
         },
         BadValue},
        {"XChangeDeviceKeyMapping_no_keysyms",
         [](Display* d, XDevice* v) { return long{XChangeDeviceKeyMapping(d, v, 8, 2, nullptr, 3)}; }, BadValue},
        {"XSetDeviceButtonMapping_no_map",
         [](Display* d, XDevice* v) { return long{XSetDeviceButtonMapping(d, v, nullptr, 3)}; }, MappingFailed},
        {"XGetDeviceButtonMapping_no_room",
         [](Display* d, XDevice* v) { return long{XGetDeviceButtonMapping(d, v, nullptr, 3)}; }, 0},
        {"XSetDeviceModifierMapping_no_record",
         [](Display* d, XDevice* v) { return long{XSetDeviceModifierMapping(d, v, nullptr)}; }, MappingFailed},
        {"XSetDeviceModifierMapping_no_table",
         [](Display* d, XDevice* v) { return long{modifier_mapping(d, v, 2, nullptr)}; }, MappingFailed},
        {"XSetDeviceValuators_no_values",
         [](Display* d, XDevice* v) { return long{XSetDeviceValuators(d, v, nullptr, 0, 2)}; }, BadValue},
        {"XChangeFeedbackControl_no_record",
         [](Display* d, XDevice* v) { return long{XChangeFeedbackControl(d, v, 0, nullptr)}; }, BadValue},
        {"XChangeFeedbackControl_string_no_keysyms",
         [](Display* d, XDevice* v) { return long{string_feedback(d, v, 2, nullptr)}; }, BadValue},
        {"XChangeDeviceControl_no_record",
         [](Display* d, XDevice* v) { return long{XChangeDeviceControl(d, v, DEVICE_RESOLUTION, nullptr)}; },
         BadValue},
        {"XChangeDeviceControl_resolution_no_values",
         [](Display* d, XDevice* v) { return long{resolution(d, v, 2, nullptr)}; }, BadValue},

        // A negative count: BadValue in every family (the mapping
        // functions give MappingFailed, the send and the key mapping read
        // their own failure results).
        {"XSelectExtensionEvent_negative",
         [](Display* d, XDevice*) { return long{XSelectExtensionEvent(d, kWindow, some_classes, -1)}; }, BadValue},
        {"XChangeDeviceDontPropagateList_negative",
         [](Display* d, XDevice*) {
             // The argument order differs from XSelectExtensionEvent: here the count comes before
             // the list, there the list comes first.
             return long{XChangeDeviceDontPropagateList(d, kWindow, -1, some_classes, AddToList)};
         },
         BadValue},
        {"XSendExtensionEvent_negative",
         [](Display* d, XDevice* v) {
             XEvent e = device_key_event();
             return long{XSendExtensionEvent(d, v, kWindow, False, -1, some_classes, &e)};
         },
         0},
        {"XGrabDevice_negative",
         [](Display* d, XDevice* v) {
             return long{
                 XGrabDevice(d, v, kWindow, False, -1, some_classes, GrabModeAsync, GrabModeAsync, CurrentTime)};
         },
         BadValue},
        {"XChangeDeviceKeyMapping_negative_count",
         [](Display* d, XDevice* v) { return long{XChangeDeviceKeyMapping(d, v, 8, 1, some_keysyms, -1)}; },
         BadValue},
        {"XChangeDeviceKeyMapping_negative_syms_per_code",
         [](Display* d, XDevice* v) { return long{XChangeDeviceKeyMapping(d, v, 8, -1, some_keysyms, 1)}; },
         BadValue},
        {"XGetDeviceKeyMapping_negative",
         [](Display* d, XDevice* v) {
             // The result must be exactly null. is_list further down also accepts the value 1 as
             // "no list", but pointer_result would turn that into 1 and fail this row.
             int syms_per_code = 0;
             return pointer_result(XGetDeviceKeyMapping(d, v, 8, -1, &syms_per_code));
         },
         0},
        {"XSetDeviceButtonMapping_negative",
         [](Display* d, XDevice* v) { return long{XSetDeviceButtonMapping(d, v, some_map, -1)}; }, MappingFailed},
        {"XSetDeviceModifierMapping_negative",
         [](Display* d, XDevice* v) { return long{modifier_mapping(d, v, -1, some_keycodes)}; }, MappingFailed},
        {"XSetDeviceValuators_negative",
         [](Display* d, XDevice* v) { return long{XSetDeviceValuators(d, v, some_values, 0, -1)}; }, BadValue},
        {"XChangeFeedbackControl_string_negative",
         [](Display* d, XDevice* v) { return long{string_feedback(d, v, -1, some_keysyms)}; }, BadValue},
        {"XChangeFeedbackControl_other_class_negative_length",
         [](Display* d, XDevice* v) {
             // 77 matches none of the feedback classes, so no typed record supplies a size and the
             // caller's own length member is what gets tested. A length of -1 stored unchecked in
             // a 16-bit field would read as 65535.
             XFeedbackControl c{};
             c.c_class = 77;
             c.length = -1;
             return long{XChangeFeedbackControl(d, v, 0, &c)};
         },
         BadValue},
        {"XChangeDeviceControl_resolution_negative",
         [](Display* d, XDevice* v) { return long{resolution(d, v, -1, some_values)}; }, BadValue},
        {"XChangeDeviceControl_other_control_negative_length",
         [](Display* d, XDevice* v) {
             // The same idea for device controls: 9 is passed both in the record and as the
             // argument, so the two agree and the negative length is left as the reason for the
             // refusal.
             XDeviceControl c{};
             c.control = 9;
             c.length = -1;
             return long{XChangeDeviceControl(d, v, 9, &c)};
         },
         BadValue},

        // Only a request too long for the 16-bit length field is BadLength.
        {"XGrabDeviceKey_too_long",
         [](Display* d, XDevice* v) {
             // Each event class takes one four-byte unit on the wire, and request lengths are
             // counted in those units. 0x10000 classes make 65536 units before the header is
             // added, while a 16-bit field ends at 65535.
             return long{XGrabDeviceKey(d, v, AnyKey, AnyModifier, nullptr, kWindow, False, 0x10000, some_classes,
                                        GrabModeAsync, GrabModeAsync)};
         },
         BadLength},
        {"XChangeFeedbackControl_string_too_long",
         [](Display* d, XDevice* v) { return long{string_feedback(d, v, 0x4000, some_keysyms)}; }, BadLength},
    };
}

// WithParamInterface is used instead of TestWithParam because HostileTest already brings in the
// GoogleTest base class, and a second copy of it would make the fixture ambiguous.
class RefusedArguments : public HostileTest, public ::testing::WithParamInterface<RefusedCall> {};

TEST_P(RefusedArguments, GiveTheClearResultWithNothingWritten)
{
    // Two marks in Xlib's own state: request is the number of the last request begun, and bufptr
    // is the next free byte of the output buffer. Comparing both catches a request that was
    // started as well as stray bytes added to one.
    const unsigned long request_before = dpy_->request;
    const char* bufptr_before = dpy_->bufptr;
    EXPECT_EQ(GetParam().call(dpy_, &device_), GetParam().expected);
    // These comparisons have to stay ahead of XSync, which issues a request of its own and so
    // moves both marks.
    EXPECT_EQ(dpy_->request, request_before);
    EXPECT_EQ(dpy_->bufptr, bufptr_before);
    // The round trip pushes out anything still buffered and waits for the server to handle it.
    // Without it the server's log could be empty merely because the bytes had not been sent yet.
    XSync(dpy_, False);
    EXPECT_TRUE(server_.extension_requests().empty());
    // A refusal is reported through the return value alone; the X error handler must not have been
    // called for it.
    EXPECT_EQ(XlibErrors::count, 0);
    EXPECT_TRUE(in_step(dpy_));
}

// The prefix "Functions" is used again for the second suite below. That is allowed because the
// fixture name is part of the full test name and differs.
INSTANTIATE_TEST_SUITE_P(Functions, RefusedArguments, ::testing::ValuesIn(refused_calls()),
                         [](const ::testing::TestParamInfo<RefusedCall>& param) {
                             return std::string(param.param.name);
                         });

// --------------------------------------------------- no list, no count

// What a call that writes counts gave: whether a list came, and each count
// it wrote (the caller's variables start at -7).
struct CountedOutcome {
    bool list = false;
    // One entry for most functions, two for XGetSelectedExtensionEvents, which reports this
    // client's classes and all clients' classes separately.
    std::vector<int> counts;
};

struct CountingCall {
    const char* name;
    // Has to be the request that call sends, because the test scripts the server's answer under
    // this opcode.
    uint8_t minor;
    // A reply whose counts promise more than its data holds.
    Bytes malformed;
    // Makes the call, records the outcome and releases what was returned, so the test body needs
    // no knowledge of the list's type or of its matching free function.
    std::function<CountedOutcome(Display*, XDevice*)> call;
    friend void PrintTo(const CountingCall& c, std::ostream* os) { *os << c.name; }
};

// The value 1 is NoSuchExtension cast to a pointer. It is not null yet points at nothing, so a
// plain null test would report a list and then hand address 1 to a free function.
template <class T>
bool is_list(T* p)
{
    return p && p != reinterpret_cast<T*>(uintptr_t{1});
}

std::vector<CountingCall> counting_calls()
{
    return {
        {"XListInputDevices", minor::ListInputDevices,
         reply_bytes(WireBuilder().u8(8, 200), padded(concat({device_record(0, 4, 0, IsXExtensionPointer),
                                                              counted_name("one")}))),
         [](Display* d, XDevice*) {
             // Starting from -7 separates a count that was set to 0 from one that was never
             // written. The reply announces 200 devices and carries a record for one.
             int n = -7;
             XDeviceInfo* list = XListInputDevices(d, &n);
             // The outcome is stored before the list is freed, so nothing has to look at the
             // pointer afterwards.
             CountedOutcome o{is_list(list), {n}};
             if (is_list(list))
                 XFreeDeviceList(list);
             return o;
         }},
        // The count seen beside no list before: 65535 feedbacks announced,
        // one sent.
        {"XGetFeedbackControl", minor::GetFeedbackControl,
         reply_bytes(WireBuilder().u16(8, 0xFFFF),
                     WireBuilder(12).u8(0, PtrFeedbackClass).u16(2, 12).u16(6, 2).u16(8, 1).u16(10, 4).build()),
         [](Display* d, XDevice* v) {
             int n = -7;
             XFeedbackState* list = XGetFeedbackControl(d, v, &n);
             CountedOutcome o{is_list(list), {n}};
             if (is_list(list))
                 XFreeFeedbackList(list);
             return o;
         }},
        {"XGetDeviceMotionEvents", minor::GetDeviceMotionEvents,
         reply_bytes(WireBuilder().u32(8, 1000).u8(12, 2).u8(13, Absolute), card32s({100, 1, 2})),
         [](Display* d, XDevice* v) {
             // The reply claims 1000 events with 2 axes. An event is a time plus one value per
             // axis, three words here, so 3000 words are promised and the three sent make a single
             // event. Only n goes into the outcome; mode and axes are passed because the function
             // takes their addresses.
             int n = -7, mode = -7, axes = -7;
             XDeviceTimeCoord* history = XGetDeviceMotionEvents(d, v, 0, CurrentTime, &n, &mode, &axes);
             CountedOutcome o{is_list(history), {n}};
             if (is_list(history))
                 XFreeDeviceMotionEvents(history);
             return o;
         }},
        {"XGetSelectedExtensionEvents", minor::GetSelectedExtensionEvents,
         reply_bytes(WireBuilder().u16(8, 200).u16(10, 300), card32s({0x453, 0x454})),
         [](Display* d, XDevice*) {
             int mine = -7, all = -7;
             // Both lists start as null because the function may return without writing them, and
             // they are then freed without a test; XFree does nothing for null.
             XEventClass* mine_list = nullptr;
             XEventClass* all_list = nullptr;
             XGetSelectedExtensionEvents(d, kWindow, &mine, &mine_list, &all, &all_list);
             // Either pointer being set counts as a list. The reply announces 200 and 300 classes,
             // 500 in all, and sends two, so both pointers should stay null and both counts become
             // 0.
             CountedOutcome o{mine_list || all_list, {mine, all}};
             XFree(mine_list);
             XFree(all_list);
             return o;
         }},
        {"XGetDeviceDontPropagateList", minor::GetDeviceDontPropagateList,
         reply_bytes(WireBuilder().u16(8, 100), card32s({0x453})),
         [](Display* d, XDevice*) {
             // One class is sent where 100 are announced; returning that one with a count of 100
             // would let a caller read past the end.
             int n = -7;
             XEventClass* list = XGetDeviceDontPropagateList(d, kWindow, &n);
             CountedOutcome o{is_list(list), {n}};
             if (is_list(list))
                 XFree(list);
             return o;
         }},
        // Three key symbols per key code announced, none sent.
        {"XGetDeviceKeyMapping", minor::GetDeviceKeyMapping, reply_bytes(WireBuilder().u8(8, 3)),
         [](Display* d, XDevice* v) {
             // The count at stake is the number of symbols per key code. Two key codes at three
             // symbols each need six symbols, and the reply has no data at all.
             int syms_per_code = -7;
             KeySym* keysyms = XGetDeviceKeyMapping(d, v, 8, 2, &syms_per_code);
             CountedOutcome o{is_list(keysyms), {syms_per_code}};
             if (is_list(keysyms))
                 XFree(keysyms);
             return o;
         }},
    };
}

class NoListNoCount : public HostileTest, public ::testing::WithParamInterface<CountingCall> {
protected:
    // Runs the row's call against whatever the test has just scripted. The cause is put in the
    // trace because one test comes through here five times and the messages would otherwise look
    // alike. The checks do not stop the test, so a failure under one cause still lets the others
    // run.
    void expect_no_list_and_zero_counts(const char* cause)
    {
        SCOPED_TRACE(cause);
        const CountedOutcome outcome = GetParam().call(dpy_, &device_);
        EXPECT_FALSE(outcome.list);
        for (int count : outcome.counts)
            EXPECT_EQ(count, 0);
        EXPECT_TRUE(in_step(dpy_));
    }
};

TEST_P(NoListNoCount, AFailedReplyAMalformedOneOrNoMemoryGiveCountsOfZero)
{
    const CountingCall& c = GetParam();
    // An X error in place of a reply. It goes through the Xlib error handler, which is where the
    // count of exactly 1 checked below comes from.
    server_.script(c.minor, Response::error(BadImplementation));
    expect_no_list_and_zero_counts("failed reply");
    EXPECT_EQ(XlibErrors::count, 1);

    server_.script(c.minor, Response::reply(c.malformed));
    expect_no_list_and_zero_counts("malformed reply");

    // The first allocation holds the reply's data, the later ones the
    // result.
    for (long failing = 1; failing <= 3; ++failing) {
        // The malformed reply is used again, so the expected outcome stays "no list" even for a
        // function that makes fewer than three allocations and never reaches the one set to fail.
        server_.script(c.minor, Response::reply(c.malformed));
        platform::testing::fail_allocation(failing);
        expect_no_list_and_zero_counts(("allocation " + std::to_string(failing) + " fails").c_str());
        // Disarms the failure. If the call made fewer allocations than the number set, the pending
        // failure would otherwise strike some later, unrelated allocation.
        platform::testing::fail_allocation(0);
    }
}

TEST_P(NoListNoCount, AServerWithoutTheExtensionGivesCountsOfZero)
{
    // Uses a server of its own, set up before its display is opened, because the fixture's
    // connection is made with the extension offered.
    FakeXServer::Options options;
    options.offer_extension = false;
    FakeXServer server(options);
    Display* dpy = server.open_display();
    ASSERT_NE(dpy, nullptr);
    // Xlib's default handler prints a message about the missing extension, so a silent one takes
    // its place. The handler is global to the process; it is restored right after the call, before
    // any check, so that later tests get the previous one back.
    XextErrorHandler previous = XSetExtensionErrorHandler([](Display*, const char*, const char*) { return 0; });
    // The device comes from the fixture, not from this display. That does not matter here, since
    // the call is expected to end before any extension request is sent.
    const CountedOutcome outcome = GetParam().call(dpy, &device_);
    XSetExtensionErrorHandler(previous);
    EXPECT_FALSE(outcome.list);
    for (int count : outcome.counts)
        EXPECT_EQ(count, 0);
    XSync(dpy, False);
    EXPECT_TRUE(server.extension_requests().empty());
    // Closed by hand while the local server still exists; the server is destroyed when the
    // function returns.
    XCloseDisplay(dpy);
}

INSTANTIATE_TEST_SUITE_P(Functions, NoListNoCount, ::testing::ValuesIn(counting_calls()),
                         [](const ::testing::TestParamInfo<CountingCall>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace ostraxi::test
