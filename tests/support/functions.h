// SPDX-License-Identifier: MIT
// The table of the library's 45 exported functions, one row each, which
// the cross-cutting tests of tests/functions run: the server without the
// extension, the version levels, allocation failure, missing arrays and
// counts. A function added to the library gets its row here, and the
// table test fails until it has one.
//
// The calls run on a fake display whose server offers the extension at
// version 1.3 unless a test says otherwise (first event 80, first error
// 150), with a device handle of id 4 built by hand.
#ifndef OSTRAXI_TESTS_SUPPORT_FUNCTIONS_H
#define OSTRAXI_TESTS_SUPPORT_FUNCTIONS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/display.h"
#include "core/request.h"
#include "core/xlib.h"
#include "support/device_wire.h"
#include "support/fake_display.h"
#include "support/good_replies.h"
#include "support/wire_builder.h"

namespace ostraxi::test {

// What a call with good arguments gave: the result the good reply should
// bring, or the function's failure result (for a call that fails for
// memory). The call releases whatever it got.
struct Outcome {
    // Both flags can be false at once: a list that comes back with the wrong contents is neither
    // the good result nor the failure result. A test that expects one of the two should check that
    // flag and not the negation of the other.
    bool succeeded = false;
    bool failed = false;
};

// What a call refused by the gate gave: its result as a number (a pointer
// as its address), and whether the caller's variables were left alone or
// set as the function must (a count beside no list is 0).
struct Refusal {
    // The rows assign the function's raw return value here, to be compared with the row's refusal:
    // 1 for a status of NoSuchExtension, 0 for a null pointer.
    long result = -1;
    // Rows whose function has no output variables set this to true, so a test can check it for
    // each refused call without knowing the signature.
    bool variables_right = false;
};

// A call with an argument the request cannot carry, and the function's
// clear result for it.
struct CarelessCall {
    // A short label such as "no_list" that tells the cases of one row apart. The pointer is not
    // owned; the table gives it string literals.
    const char* what;
    // The result is widened to long so that int statuses and pointers passed through as_number
    // share one signature.
    std::function<long(Display*, XDevice*)> call;
    // The value depends on the function's own convention: BadValue or BadLength for most requests,
    // MappingFailed for the setters of mappings, 0 for a null list or an event that was not sent.
    long expected;
};

// What a call that writes counts gave: whether a list came, and each count
// it wrote (the caller's variables start at -7).
struct Counted {
    // True for a real block only. The refusal value 1 and null both count as no list, and where a
    // function hands out two lists either one is enough.
    bool list = false;
    // One entry per count the row checks, in the order of the function's parameters. With list
    // false, a count above 0 would invite the caller to read a list that is not there.
    std::vector<int> counts;
};

// Rows are plain values, copied into the table and into test parameters, so the callables must not
// depend on where a row lives. Members that do not apply keep their defaults. An empty
// std::function throws when called, so a test has to select by kind or check the member first.
struct Function {
    // kRequest rows have call and refused. kErrorCode rows have call alone, since they are checked
    // by the number they write. kRelease rows have no callable at all, just the name.
    enum Kind { kRequest, kRelease, kErrorCode };

    // Borrowed, not copied: it must point to storage that outlives each copy of the row, as a
    // string literal does. It also becomes part of the gtest test name.
    const char* name = nullptr;
    Kind kind = kRequest;
    uint8_t minor = 0;  // the request it sends; 0 for the others
    // Stays -1 for release and error code rows, which send no request and so have no gate level.
    int level = -1;     // the gate level the request needs
    // Its good reply; empty for a request without one, and for the version
    // query, which the fake server answers from its options.
    Bytes reply;
    // The call with good arguments (against the good reply).
    std::function<Outcome(Display*, XDevice*)> call;
    // The blocks a successful call takes: a scratch copy of the reply data
    // (when the reply has data) and the result's own blocks.
    long allocations = 0;
    // The refusal value when the gate refuses, and the same call as call.
    long refusal = 0;
    // Kept apart from call because the caller's variables start at marker values here, and because
    // the raw return value is needed, where call condenses it to good or failed.
    std::function<Refusal(Display*, XDevice*)> refused;
    // Missing arrays beside positive counts, negative counts, requests too
    // long for the length field.
    std::vector<CarelessCall> careless;
    // For a function that writes counts: a reply whose counts promise more
    // than its data holds, and the call.
    Bytes malformed;
    // Set together with malformed: a row has both or neither.
    std::function<Counted(Display*, XDevice*)> counted;
};

namespace table {

inline constexpr Window kWindow = 0x100;
// NoSuchExtension is 1 in the X headers, the same number that the refused functions returning
// pointers give back as an address.
inline constexpr long kNoSuchExtension = NoSuchExtension;

// The refusal value 1 comes out as 1 and null as 0, so a pointer result can be compared with the
// row's refusal like a status. The pointer is not dereferenced.
inline long as_number(const void* p) { return static_cast<long>(reinterpret_cast<uintptr_t>(p)); }

// Tells a real block from the two results that are none: null, and the address 1 that stands for a
// refusal. Testing for null alone would let the address 1 through.
template <class T>
bool is_list(T* p)
{
    return p && p != reinterpret_cast<T*>(uintptr_t{1});
}

// For results that are a single block freed by XFree. Without the check a refused call would hand
// address 1, which was never allocated, to the allocator. Results with a release function of their
// own test is_list themselves.
template <class T>
void release(T* p)
{
    if (is_list(p))
        XFree(p);
}

// Arrays of good arguments, and arrays that stand beside a bad count.
inline XEventClass classes[] = {0x453, 0x454};
// An event class is the device id shifted left by 8, plus the event type. 0x453 is id 4 with type
// 0x53 = 83, which is the first event 80 plus 3. The array has four elements while the calls claim
// -1 or 0x10000, so the count has to be refused before the list is read.
inline XEventClass some_classes[4] = {0x453, 0x454, 0x455, 0x456};
// Two elements, matching the count of 2 passed with them as resolutions and as valuator values.
inline int values[] = {5, 6};
inline int some_values[8];
// The key symbols of the letters a and b: one symbol for each of two key codes.
inline KeySym syms[] = {0x61, 0x62};
// Passed beside counts of -1 and 0x4000. Eight elements are far fewer than 0x4000, so a refusal
// that came after copying would read past the end.
inline KeySym some_keysyms[8];
// As long as the count of 3 the button mapping call gives.
inline unsigned char buttons[] = {1, 2, 3};
inline unsigned char some_map[8];
// A modifier table has 8 rows of max_keypermod key codes, so 2 keys per modifier need 16 entries.
// The two given codes fill the first row, Shift; the remaining entries are 0, which means no key.
inline KeyCode modifiers[16] = {50, 62};
inline KeyCode some_keycodes[16];
// The XTEST keyboard's id on X.Org servers, for the key and focus requests.
inline XDevice keyboard{5, 0, nullptr};

// Events of the fake server's first event, 80.
inline XEvent motion_event(int first_event)
{
    // The whole union is zeroed first, because the extension's event is shorter than XEvent and
    // the rest would otherwise hold indeterminate bytes.
    XEvent e;
    std::memset(&e, 0, sizeof e);
    XDeviceMotionEvent m;
    std::memset(&m, 0, sizeof m);
    // With first event 80 this gives 85, the type that belongs to the event class 0x455 of device
    // 4.
    m.type = first_event + 5;
    m.deviceid = 4;
    // Two axes are announced while one value is set; the second is 0 from the memset.
    m.axes_count = 2;
    m.axis_data[0] = 7;
    // The event is built as its own type and copied into the union, which avoids writing through a
    // cast pointer. It relies on an extension event fitting into an XEvent.
    std::memcpy(&e, &m, sizeof m);
    return e;
}

// The event that goes with the careless XSendExtensionEvent calls. It is well formed, so the
// missing list or the negative count is the one reason to refuse. The type is tied to first event
// 80, unlike motion_event, which takes the first event as an argument.
inline XEvent device_key_event()
{
    // DeviceKeyPress is the first event plus 1.
    XEvent e;
    std::memset(&e, 0, sizeof e);
    auto* key = reinterpret_cast<XDeviceKeyEvent*>(&e);
    key->type = 80 + 1;
    key->deviceid = 4;
    return e;
}

// Builds a string feedback around the given count and pointer, so a careless case can spoil one of
// them and leave the other plausible. The record is on the stack and lent for the call; keysyms
// stays the caller's.
inline int string_feedback(Display* d, XDevice* v, int count, KeySym* keysyms)
{
    XStringFeedbackControl c{};
    c.c_class = StringFeedbackClass;
    // The count is handed over as given. At 0x4000 symbols of 4 bytes the string takes 65536
    // bytes, one more than the largest value of the 16-bit byte length a feedback has in the
    // request.
    c.num_keysyms = count;
    c.syms_to_display = keysyms;
    return XChangeFeedbackControl(d, v, DvString, reinterpret_cast<XFeedbackControl*>(&c));
}

// The good call of the XChangeFeedbackControl row. The record begins like each feedback control,
// with class and length, which is what lets it travel as an XFeedbackControl pointer.
inline int pointer_feedback(Display* d, XDevice* v)
{
    XPtrFeedbackControl c{};
    c.c_class = PtrFeedbackClass;
    c.length = sizeof c;
    c.accelNum = 2;
    // The mask names the acceleration numerator alone, so the denominator and threshold left at 0
    // are not part of the change.
    return XChangeFeedbackControl(d, v, DvAccelNum, reinterpret_cast<XFeedbackControl*>(&c));
}

// Serves the good call (count 2 with values) as well as the careless ones (2 with null, -1 with an
// array). first_valuator stays 0 from the initializer, so the resolutions start at the first axis.
inline int resolution(Display* d, XDevice* v, int count, int* resolutions)
{
    XDeviceResolutionControl c{};
    c.control = DEVICE_RESOLUTION;
    // The size of the C record, not of the request: the resolutions themselves are behind a
    // pointer and are not included.
    c.length = sizeof c;
    c.num_valuators = count;
    c.resolutions = resolutions;
    return XChangeDeviceControl(d, v, DEVICE_RESOLUTION, reinterpret_cast<XDeviceControl*>(&c));
}

// Wraps a table in a keymap record that lives for this call only. The map is borrowed, so
// XFreeModifiermap must not be used on it. A good map has 8 * keys_per_modifier entries, which is
// 16 for the value 2.
inline int modifier_mapping(Display* d, XDevice* v, int keys_per_modifier, KeyCode* map)
{
    XModifierKeymap keymap{keys_per_modifier, map};
    return XSetDeviceModifierMapping(d, v, &keymap);
}

// Sets the fields that identify a row and leaves the callables empty and the numbers at 0. The
// defaults for minor, level and reply suit functions that send no request, so their rows pass just
// a name and a kind.
inline Function row(const char* name, Function::Kind kind, uint8_t minor = 0, int level = -1, Bytes reply = {})
{
    Function f;
    f.name = name;
    f.kind = kind;
    f.minor = minor;
    f.level = level;
    f.reply = std::move(reply);
    return f;
}

// A row of a request whose result is a number, success when it is good.
inline Function status_row(const char* name, uint8_t minor, int level, Bytes reply,
                           std::function<int(Display*, XDevice*)> call, int good,
                           std::vector<CarelessCall> careless = {})
{
    // The same callable serves call and refused, each lambda holding its own copy. That works as
    // long as it returns the library function's own result; a row that condenses several outputs
    // into 0 or -1 must replace refused afterwards.
    Function f = row(name, Function::kRequest, minor, level, std::move(reply));
    f.call = [call, good](Display* d, XDevice* v) {
        // A result other than the good one counts as failed, so exactly one of the two flags is
        // set. The precise status is lost here; tests that need it take it from refused or
        // careless.
        const bool ok = call(d, v) == good;
        return Outcome{ok, !ok};
    };
    f.refusal = kNoSuchExtension;
    // There are no output variables to inspect, so they count as right.
    f.refused = [call](Display* d, XDevice* v) { return Refusal{call(d, v), true}; };
    f.careless = std::move(careless);
    return f;
}

// Builds a row for the functions that write an error code through a pointer and return nothing.
// They take no device, so that argument is ignored.
inline Function error_code_row(const char* name, void (*code_of)(Display*, int*), int offset)
{
    Function f = row(name, Function::kErrorCode);
    f.call = [code_of, offset](Display* d, XDevice*) {
        // Starts outside the expected range of 150 to 154, so a function that writes nothing shows
        // up as failed.
        int code = 0;
        code_of(d, &code);
        // The extension's first error, 150, plus the error's offset: XI_BadMode is 2, so the code
        // must be 152.
        const bool ok = code == 150 + offset;
        return Outcome{ok, !ok};
    };
    return f;
}

// Keeps a function that sends nothing in the table, so that the number of rows still matches the
// exported functions. The function itself is exercised by the rows whose results it frees.
inline Function release_row(const char* name)
{
    return row(name, Function::kRelease);
}

// Builds the table in order, grouped by area. The lambdas capture nothing from this function
// except what status_row and error_code_row copy, so the rows stay valid after it returns. It
// builds a new vector on each call; tests go through functions().
inline std::vector<Function> make()
{
    std::vector<Function> rows;

    // ------------------------------------------------------------- core
    {
        // This is the one request at kLevelPresence, a gate that asks whether the extension is
        // there and not which version it has.
        Function f = row("XGetExtensionVersion", Function::kRequest, minor::GetExtensionVersion, kLevelPresence, {});
        f.call = [](Display* d, XDevice*) {
            XExtensionVersion* v = XGetExtensionVersion(d, "XInputExtension");
            // The version 1.3 must match what the fake display offers by default. A record with
            // present false gives neither success nor failure.
            Outcome o{v && v->present && v->major_version == 1 && v->minor_version == 3, v == nullptr};
            XFree(v);
            return o;
        };
        f.allocations = 1;  // the version record
        f.refusal = 1;
        f.refused = [](Display* d, XDevice*) {
            XExtensionVersion* v = XGetExtensionVersion(d, "XInputExtension");
            release(v);
            return Refusal{as_number(v), true};
        };
        rows.push_back(f);
    }

    // ---------------------------------------------------------- devices
    {
        // The one pointer result in the table whose refusal is null, so here a refused call and
        // one that ran out of memory return the same thing.
        Function f = row("XListInputDevices", Function::kRequest, minor::ListInputDevices, kLevel1_0, good::device_list());
        f.call = [](Display* d, XDevice*) {
            int n = -1;
            XDeviceInfo* list = XListInputDevices(d, &n);
            // The order of the tests matters: the second entry is read only after the list is
            // known to exist and to hold two devices. Checking the last name shows that the names
            // were followed through to the end of the reply.
            Outcome o{list && n == 2 && std::strcmp(list[1].name, "Virtual core XTEST keyboard") == 0,
                      list == nullptr};
            XFreeDeviceList(list);
            return o;
        };
        f.allocations = 2;  // the reply data, the device list
        f.refusal = 0;      // NULL, not the value 1
        f.refused = [](Display* d, XDevice*) {
            int n = -7;
            XDeviceInfo* list = XListInputDevices(d, &n);
            if (is_list(list))
                XFreeDeviceList(list);
            // The variable started at -7, so 0 proves that the function wrote it.
            return Refusal{as_number(list), n == 0};
        };
        // Byte 8 of the reply announces 200 devices, followed by one device record and one name. A
        // parser that trusted the count would run off the end of the data.
        f.malformed = reply_bytes(WireBuilder().u8(8, 200),
                                  padded(concat({device_record(0, 4, 0, IsXExtensionPointer), counted_name("one")})));
        f.counted = [](Display* d, XDevice*) {
            int n = -7;
            XDeviceInfo* list = XListInputDevices(d, &n);
            Counted o{is_list(list), {n}};
            if (is_list(list))
                XFreeDeviceList(list);
            return o;
        };
        rows.push_back(f);
    }
    rows.push_back(release_row("XFreeDeviceList"));
    {
        // No count is written by this function, so the row has neither malformed nor counted.
        Function f = row("XOpenDevice", Function::kRequest, minor::OpenDevice, kLevel1_0, good::open_device());
        f.call = [](Display* d, XDevice*) {
            XDevice* dev = XOpenDevice(d, 4);
            // 85 is the first event 80 plus 5, the type motion_event also uses.
            Outcome o{dev && dev->num_classes == 2 && dev->classes[1].event_type_base == 85, dev == nullptr};
            // One XFree is enough because the handle and its classes are a single block, as the
            // allocation count below reflects.
            XFree(dev);
            return o;
        };
        f.allocations = 2;  // the reply data, the device handle
        f.refusal = 1;
        f.refused = [](Display* d, XDevice*) {
            XDevice* dev = XOpenDevice(d, 4);
            release(dev);
            return Refusal{as_number(dev), true};
        };
        rows.push_back(f);
    }
    {
        // The good call needs a fresh heap handle each time, since a successful close releases it;
        // the handle the test passes in is left unused so that it survives.
        Function f = row("XCloseDevice", Function::kRequest, minor::CloseDevice, kLevel1_0, {});
        f.call = [](Display* d, XDevice*) {
            // A handle of the library's own, which the call releases.
            auto* dev = static_cast<XDevice*>(Xmalloc(sizeof(XDevice)));
            *dev = XDevice{4, 0, nullptr};
            // After a successful close dev must not be touched again.
            const bool ok = XCloseDevice(d, dev) == Success;
            return Outcome{ok, !ok};
        };
        f.refusal = kNoSuchExtension;
        // The refused close keeps the handle: it lives on the stack here,
        // so releasing it would fail loudly.
        f.refused = [](Display* d, XDevice*) {
            XDevice dev{4, 0, nullptr};
            return Refusal{XCloseDevice(d, &dev), true};
        };
        rows.push_back(f);
    }
    {
        // The state is freed with XFreeDeviceState, not release(), which is why both lambdas spell
        // the cleanup out.
        Function f = row("XQueryDeviceState", Function::kRequest, minor::QueryDeviceState, kLevel1_0, good::device_state());
        f.call = [](Display* d, XDevice* dev) {
            XDeviceState* s = XQueryDeviceState(d, dev);
            Outcome o{s && s->num_classes == 3, s == nullptr};
            XFreeDeviceState(s);
            return o;
        };
        // A small state is read on the stack: only the state block. One
        // too large for that takes a scratch copy as well (devices_test).
        f.allocations = 1;
        f.refusal = 1;
        f.refused = [](Display* d, XDevice* dev) {
            XDeviceState* s = XQueryDeviceState(d, dev);
            if (is_list(s))
                XFreeDeviceState(s);
            return Refusal{as_number(s), true};
        };
        rows.push_back(f);
    }
    rows.push_back(release_row("XFreeDeviceState"));

    // ----------------------------------------------------------- events
    rows.push_back(status_row(
        "XSelectExtensionEvent", minor::SelectExtensionEvent, kLevel1_0, {},
        [](Display* d, XDevice*) { return XSelectExtensionEvent(d, kWindow, classes, 2); }, Success,
        {{"no_list", [](Display* d, XDevice*) { return long{XSelectExtensionEvent(d, kWindow, nullptr, 2)}; }, BadValue},
         {"negative", [](Display* d, XDevice*) { return long{XSelectExtensionEvent(d, kWindow, some_classes, -1)}; },
          BadValue}}));
    {
        // The only row with two lists and two counts, returned through pointers beside a status.
        // Success, failure and refusal therefore each need their own test of all four variables.
        Function f = row("XGetSelectedExtensionEvents", Function::kRequest, minor::GetSelectedExtensionEvents, kLevel1_0,
                   good::selected_events());
        f.call = [](Display* d, XDevice*) {
            // Neither a good count nor the 0 of a failure, so a count that was never written
            // satisfies neither outcome.
            int mine = -1, all = -1;
            XEventClass* mine_list = nullptr;
            XEventClass* all_list = nullptr;
            const int status = XGetSelectedExtensionEvents(d, kWindow, &mine, &mine_list, &all, &all_list);
            Outcome o;
            // The last element of each list is compared, which shows that the first list ended
            // where the second began: 2 classes, then 3, out of one run of reply data.
            o.succeeded = status == Success && mine == 2 && all == 3 && mine_list && all_list &&
                          mine_list[1] == 0x454 && all_list[2] == 0x557;
            // Without memory no list is handed out, and no count promises
            // one.
            o.failed = status == Success && !mine_list && !all_list && mine == 0 && all == 0;
            XFree(mine_list);
            XFree(all_list);
            return o;
        };
        f.allocations = 3;  // the reply data, one block per list
        f.refusal = kNoSuchExtension;
        f.refused = [](Display* d, XDevice*) {
            // No list, so no count; the list pointers are left as they were.
            XEventClass* const untouched = reinterpret_cast<XEventClass*>(uintptr_t{0x5A5A5A5A});
            // The counts must change to 0 while the pointers must not change, so the two kinds of
            // variable start from different markers. The marker address is compared, never read or
            // freed.
            int mine = -7, all = -7;
            XEventClass* mine_list = untouched;
            XEventClass* all_list = untouched;
            const int status = XGetSelectedExtensionEvents(d, kWindow, &mine, &mine_list, &all, &all_list);
            return Refusal{status, mine == 0 && all == 0 && mine_list == untouched && all_list == untouched};
        };
        // The counts of 200 and 300 sit in bytes 8 and 10, with two classes behind them. Even the
        // first list alone does not fit the data.
        f.malformed = reply_bytes(WireBuilder().u16(8, 200).u16(10, 300), card32s({0x453, 0x454}));
        f.counted = [](Display* d, XDevice*) {
            int mine = -7, all = -7;
            XEventClass* mine_list = nullptr;
            XEventClass* all_list = nullptr;
            XGetSelectedExtensionEvents(d, kWindow, &mine, &mine_list, &all, &all_list);
            // Both counts are reported, in parameter order. The status is ignored because the
            // check is about counts beside a missing list.
            Counted o{mine_list || all_list, {mine, all}};
            XFree(mine_list);
            XFree(all_list);
            return o;
        };
        rows.push_back(f);
    }
    rows.push_back(status_row(
        "XChangeDeviceDontPropagateList", minor::ChangeDeviceDontPropagateList, kLevel1_0, {},
        [](Display* d, XDevice*) { return XChangeDeviceDontPropagateList(d, kWindow, 2, classes, AddToList); },
        Success,
        {{"no_list",
          [](Display* d, XDevice*) { return long{XChangeDeviceDontPropagateList(d, kWindow, 2, nullptr, AddToList)}; },
          BadValue},
         {"negative",
          [](Display* d, XDevice*) {
              // The array is real and the count is the only thing wrong, which keeps this case
              // apart from no_list.
              return long{XChangeDeviceDontPropagateList(d, kWindow, -1, some_classes, AddToList)};
          },
          BadValue}}));
    {
        Function f = row("XGetDeviceDontPropagateList", Function::kRequest, minor::GetDeviceDontPropagateList, kLevel1_0,
                   good::dont_propagate());
        f.call = [](Display* d, XDevice*) {
            int n = -1;
            XEventClass* list = XGetDeviceDontPropagateList(d, kWindow, &n);
            // 0x555 is device 5 with type 85, the third and last class of the good reply.
            Outcome o{list && n == 3 && list[2] == 0x555, list == nullptr};
            XFree(list);
            return o;
        };
        f.allocations = 2;  // the reply data, the list
        f.refusal = 1;
        f.refused = [](Display* d, XDevice*) {
            int n = -7;
            XEventClass* list = XGetDeviceDontPropagateList(d, kWindow, &n);
            release(list);
            return Refusal{as_number(list), n == 0};
        };
        // A count of 100 with a single class behind it.
        f.malformed = reply_bytes(WireBuilder().u16(8, 100), card32s({0x453}));
        f.counted = [](Display* d, XDevice*) {
            int n = -7;
            XEventClass* list = XGetDeviceDontPropagateList(d, kWindow, &n);
            Counted o{is_list(list), {n}};
            release(list);
            return o;
        };
        rows.push_back(f);
    }
    rows.push_back(status_row(
        "XSendExtensionEvent", minor::SendExtensionEvent, kLevel1_0, {},
        [](Display* d, XDevice* dev) {
            // Type 80 + 5 = 85 for device 4, to agree with the class given next.
            XEvent e = motion_event(80);
            // 4 << 8 is 0x400, and 85 is 0x55: the class of device 4's motion event, the same
            // device and type as the event being sent.
            XEventClass motion_class = 0x455;
            // This function reports success as 1 and failure as 0, the reverse of the status
            // functions around it. That is why the row's good value is 1 and its careless calls
            // expect 0.
            return XSendExtensionEvent(d, dev, kWindow, False, 1, &motion_class, &e);
        },
        1,
        {{"no_list",
          [](Display* d, XDevice* v) {
              XEvent e = device_key_event();
              // One event with a claimed two classes and no list. The event count of 1 is right,
              // leaving the missing list as the fault.
              return long{XSendExtensionEvent(d, v, kWindow, False, 2, nullptr, &e)};
          },
          0},
         {"negative",
          [](Display* d, XDevice* v) {
              XEvent e = device_key_event();
              return long{XSendExtensionEvent(d, v, kWindow, False, -1, some_classes, &e)};
          },
          0}}));

    // ------------------------------------------------------------ grabs
    rows.push_back(status_row(
        "XGrabDevice", minor::GrabDevice, kLevel1_0, good::status(GrabSuccess),
        [](Display* d, XDevice* dev) {
            // The result is the grab status from the reply, not merely whether the request was
            // sent, so the row needs a good reply that carries GrabSuccess.
            return XGrabDevice(d, dev, kWindow, False, 2, classes, GrabModeAsync, GrabModeAsync, CurrentTime);
        },
        GrabSuccess,
        {{"no_list",
          [](Display* d, XDevice* v) {
              return long{XGrabDevice(d, v, kWindow, False, 2, nullptr, GrabModeAsync, GrabModeAsync, CurrentTime)};
          },
          BadValue},
         {"negative",
          [](Display* d, XDevice* v) {
              return long{
                  XGrabDevice(d, v, kWindow, False, -1, some_classes, GrabModeAsync, GrabModeAsync, CurrentTime)};
          },
          BadValue}}));
    // No careless cases: the request has a fixed size and takes no list.
    rows.push_back(status_row("XUngrabDevice", minor::UngrabDevice, kLevel1_0, {},
                              [](Display* d, XDevice* dev) { return XUngrabDevice(d, dev, CurrentTime); }, Success));
    rows.push_back(status_row(
        "XGrabDeviceKey", minor::GrabDeviceKey, kLevel1_0, {},
        [](Display* d, XDevice*) {
            // Uses the keyboard with id 5, because the key request needs a device with keys. The
            // null modifier device stands for the core keyboard.
            return XGrabDeviceKey(d, &keyboard, 38, AnyModifier, nullptr, kWindow, False, 2, classes, GrabModeAsync,
                                  GrabModeAsync);
        },
        Success,
        {{"no_list",
          [](Display* d, XDevice* v) {
              return long{XGrabDeviceKey(d, v, AnyKey, AnyModifier, nullptr, kWindow, False, 2, nullptr, GrabModeAsync,
                                         GrabModeAsync)};
          },
          BadValue},
         // Only a request too long for the 16-bit length field is BadLength.
         {"too_long",
          [](Display* d, XDevice* v) {
              // Each class takes one 4-byte unit, so 0x10000 = 65536 of them pass the maximum of
              // 65535 units before the request's header is added. The array holds four, so the
              // length has to be judged from the count alone.
              return long{XGrabDeviceKey(d, v, AnyKey, AnyModifier, nullptr, kWindow, False, 0x10000, some_classes,
                                         GrabModeAsync, GrabModeAsync)};
          },
          BadLength}}));
    // Names the same key, modifiers and window as the XGrabDeviceKey row.
    rows.push_back(status_row(
        "XUngrabDeviceKey", minor::UngrabDeviceKey, kLevel1_0, {},
        [](Display* d, XDevice*) { return XUngrabDeviceKey(d, &keyboard, 38, AnyModifier, nullptr, kWindow); },
        Success));
    rows.push_back(status_row(
        "XGrabDeviceButton", minor::GrabDeviceButton, kLevel1_0, {},
        [](Display* d, XDevice* dev) {
            // Passes a modifier device explicitly where the other grab rows pass null, so both
            // forms of the argument are used in the table.
            return XGrabDeviceButton(d, dev, 1, AnyModifier, &keyboard, kWindow, False, 2, classes, GrabModeAsync,
                                     GrabModeAsync);
        },
        Success,
        {{"no_list",
          [](Display* d, XDevice* v) {
              return long{XGrabDeviceButton(d, v, AnyButton, AnyModifier, nullptr, kWindow, False, 2, nullptr,
                                            GrabModeAsync, GrabModeAsync)};
          },
          BadValue}}));
    rows.push_back(status_row(
        "XUngrabDeviceButton", minor::UngrabDeviceButton, kLevel1_0, {},
        [](Display* d, XDevice* dev) { return XUngrabDeviceButton(d, dev, 1, AnyModifier, nullptr, kWindow); },
        Success));
    rows.push_back(status_row(
        "XAllowDeviceEvents", minor::AllowDeviceEvents, kLevel1_0, {},
        [](Display* d, XDevice* dev) { return XAllowDeviceEvents(d, dev, AsyncThisDevice, CurrentTime); }, Success));
    {
        // Built with status_row for its common fields, though the function has three outputs. The
        // callable folds them into 0 or -1, and refused is replaced below.
        Function f = status_row(
            "XGetDeviceFocus", minor::GetDeviceFocus, kLevel1_0, good::device_focus(),
            [](Display* d, XDevice*) {
                // None of the starting values equals its expected one, so an output that was not
                // written makes the call fail.
                Window focus = 0;
                int revert = -1;
                Time time = 0;
                const int status = XGetDeviceFocus(d, &keyboard, &focus, &revert, &time);
                // The 0 and -1 are this lambda's own verdict. Left in place as refused, it would
                // turn the refusal status 1 into -1 and the comparison with the row's refusal
                // would fail.
                return status == Success && focus == 0x200000 && revert == RevertToParent && time == 5000 ? 0 : -1;
            },
            0);
        // A refusal leaves the caller's variables alone.
        f.refused = [](Display* d, XDevice*) {
            // Three different markers, so a write to one of the variables is noticed whichever it
            // is.
            Window focus = 0x11;
            int revert = 0x22;
            Time time = 0x33;
            const int status = XGetDeviceFocus(d, &keyboard, &focus, &revert, &time);
            return Refusal{status, focus == 0x11 && revert == 0x22 && time == 0x33};
        };
        rows.push_back(f);
    }
    rows.push_back(status_row(
        "XSetDeviceFocus", minor::SetDeviceFocus, kLevel1_0, {},
        [](Display* d, XDevice*) { return XSetDeviceFocus(d, &keyboard, kWindow, RevertToParent, CurrentTime); },
        Success));

    // --------------------------------------------------------- mappings
    {
        // The good call asks for 2 key codes starting at 8.
        Function f = row("XGetDeviceKeyMapping", Function::kRequest, minor::GetDeviceKeyMapping, kLevel1_0,
                   good::key_mapping());
        f.call = [](Display* d, XDevice* dev) {
            int per_code = -1;
            KeySym* keysyms = XGetDeviceKeyMapping(d, dev, 8, 2, &per_code);
            // With 2 symbols per code, index 3 is (9 - 8) * 2 + 1: the second symbol of key code 9
            // and the last of the four. It must be 0x42, the letter B.
            Outcome o{keysyms && per_code == 2 && keysyms[3] == 0x42, keysyms == nullptr};
            XFree(keysyms);
            return o;
        };
        f.allocations = 2;  // the reply data, the key symbols
        f.refusal = 1;
        f.refused = [](Display* d, XDevice* dev) {
            int per_code = -7;
            KeySym* keysyms = XGetDeviceKeyMapping(d, dev, 8, 2, &per_code);
            release(keysyms);
            return Refusal{as_number(keysyms), per_code == 0};
        };
        f.careless = {{"negative",
                       [](Display* d, XDevice* v) {
                           int per_code = 0;
                           // Null is expected, not the refusal value 1: the extension is present
                           // and it is the argument that is bad. With a null result there is
                           // nothing to free.
                           return as_number(XGetDeviceKeyMapping(d, v, 8, -1, &per_code));
                       },
                       0}};
        // Three key symbols per key code announced, none sent.
        f.malformed = reply_bytes(WireBuilder().u8(8, 3));
        f.counted = [](Display* d, XDevice* v) {
            int per_code = -7;
            KeySym* keysyms = XGetDeviceKeyMapping(d, v, 8, 2, &per_code);
            Counted o{is_list(keysyms), {per_code}};
            release(keysyms);
            return o;
        };
        rows.push_back(f);
    }
    // The good call sets 2 key codes from 8 on with 1 symbol each, using both elements of syms.
    // The list length is the product of two arguments, so each factor is made negative in a case
    // of its own.
    rows.push_back(status_row(
        "XChangeDeviceKeyMapping", minor::ChangeDeviceKeyMapping, kLevel1_0, {},
        [](Display* d, XDevice*) { return XChangeDeviceKeyMapping(d, &keyboard, 8, 1, syms, 2); }, Success,
        {{"no_keysyms", [](Display* d, XDevice* v) { return long{XChangeDeviceKeyMapping(d, v, 8, 2, nullptr, 3)}; },
          BadValue},
         {"negative_count",
          [](Display* d, XDevice* v) { return long{XChangeDeviceKeyMapping(d, v, 8, 1, some_keysyms, -1)}; },
          BadValue},
         {"negative_syms_per_code",
          [](Display* d, XDevice* v) { return long{XChangeDeviceKeyMapping(d, v, 8, -1, some_keysyms, 1)}; },
          BadValue}}));
    {
        // The result is a record that points to a separate table, so running out of memory can
        // strike at either one. The row treats a missing record and a missing table alike as
        // failure.
        Function f = row("XGetDeviceModifierMapping", Function::kRequest, minor::GetDeviceModifierMapping, kLevel1_0,
                   good::modifier_mapping());
        f.call = [](Display* d, XDevice* dev) {
            // With 2 keys per modifier, index 5 below is row 2, second slot: the Control
            // modifier's second key.
            XModifierKeymap* map = XGetDeviceModifierMapping(d, dev);
            // Without memory for the table the record comes without one.
            Outcome o{map && map->modifiermap && map->max_keypermod == 2 && map->modifiermap[5] == 105,
                      !map || !map->modifiermap};
            // The record is released even when its table is missing; skipping that case would leak
            // it.
            if (map)
                XFreeModifiermap(map);
            return o;
        };
        // The reply data, the record and its table (XFreeModifiermap frees
        // both).
        f.allocations = 3;
        f.refusal = 1;
        f.refused = [](Display* d, XDevice* dev) {
            XModifierKeymap* map = XGetDeviceModifierMapping(d, dev);
            if (is_list(map))
                XFreeModifiermap(map);
            return Refusal{as_number(map), true};
        };
        rows.push_back(f);
    }
    // Two keys for each of the 8 modifiers use all 16 entries of the array. Errors are reported in
    // the function's own terms as MappingFailed, so the careless cases expect that and not
    // BadValue.
    rows.push_back(status_row(
        "XSetDeviceModifierMapping", minor::SetDeviceModifierMapping, kLevel1_0, good::status(MappingSuccess),
        [](Display* d, XDevice*) { return modifier_mapping(d, &keyboard, 2, modifiers); }, MappingSuccess,
        {{"no_record", [](Display* d, XDevice* v) { return long{XSetDeviceModifierMapping(d, v, nullptr)}; },
          MappingFailed},
         {"no_table", [](Display* d, XDevice* v) { return long{modifier_mapping(d, v, 2, nullptr)}; }, MappingFailed},
         {"negative", [](Display* d, XDevice* v) { return long{modifier_mapping(d, v, -1, some_keycodes)}; },
          MappingFailed}}));
    {
        // The function returns the number of buttons, 3 for the good reply, so the callable turns
        // a correct answer into 0 to suit status_row. As with XGetDeviceFocus, this requires a
        // refused of its own.
        Function f = status_row(
            "XGetDeviceButtonMapping", minor::GetDeviceButtonMapping, kLevel1_0, good::button_mapping(),
            [](Display* d, XDevice* dev) {
                unsigned char map[8] = {};
                // The first and third entries are compared, 3 and 1, so a map left at its zeros or
                // filled in the identity order 1, 2, 3 would not pass.
                return XGetDeviceButtonMapping(d, dev, map, sizeof map) == 3 && map[0] == 3 && map[2] == 1 ? 0 : -1;
            },
            0,
            {{"no_room", [](Display* d, XDevice* v) { return long{XGetDeviceButtonMapping(d, v, nullptr, 3)}; }, 0}});
        // A refusal leaves the caller's map alone.
        f.refused = [](Display* d, XDevice* dev) {
            unsigned char map[4] = {7, 7, 7, 7};
            // The raw result is kept here, so the refusal value 1 reaches the test instead of the
            // -1 the folded call would give.
            const int result = XGetDeviceButtonMapping(d, dev, map, 4);
            return Refusal{result, map[0] == 7 && map[1] == 7 && map[2] == 7 && map[3] == 7};
        };
        rows.push_back(f);
    }
    // Three buttons from a three-element array. The reply's status is the result, and a bad
    // argument yields MappingFailed without a reply being needed.
    rows.push_back(status_row(
        "XSetDeviceButtonMapping", minor::SetDeviceButtonMapping, kLevel1_0, good::status(MappingSuccess),
        [](Display* d, XDevice* dev) { return XSetDeviceButtonMapping(d, dev, buttons, 3); }, MappingSuccess,
        {{"no_map", [](Display* d, XDevice* v) { return long{XSetDeviceButtonMapping(d, v, nullptr, 3)}; },
          MappingFailed},
         {"negative", [](Display* d, XDevice* v) { return long{XSetDeviceButtonMapping(d, v, some_map, -1)}; },
          MappingFailed}}));

    // ----------------------------------------------------------- config
    {
        // Feedback states differ in size by class, so the list is walked by each record's length
        // and not by index; the check reads just the first record, at the start of the block.
        Function f = row("XGetFeedbackControl", Function::kRequest, minor::GetFeedbackControl, kLevel1_0,
                   good::feedback_list());
        f.call = [](Display* d, XDevice* dev) {
            int n = -1;
            XFeedbackState* list = XGetFeedbackControl(d, dev, &n);
            Outcome o{list && n == 2 && list->c_class == PtrFeedbackClass, list == nullptr};
            XFreeFeedbackList(list);
            return o;
        };
        f.allocations = 2;  // the reply data, the feedback list
        f.refusal = 1;
        f.refused = [](Display* d, XDevice* dev) {
            int n = -7;
            XFeedbackState* list = XGetFeedbackControl(d, dev, &n);
            if (is_list(list))
                XFreeFeedbackList(list);
            return Refusal{as_number(list), n == 0};
        };
        // The count seen beside no list before: 65535 feedbacks announced,
        // one sent.
        f.malformed = reply_bytes(WireBuilder().u16(8, 0xFFFF), WireBuilder(12)
                                                                     .u8(0, PtrFeedbackClass)
                                                                     .u16(2, 12)
                                                                     .u16(6, 2)
                                                                     .u16(8, 1)
                                                                     .u16(10, 4)
                                                                     .build());
        f.counted = [](Display* d, XDevice* v) {
            int n = -7;
            XFeedbackState* list = XGetFeedbackControl(d, v, &n);
            Counted o{is_list(list), {n}};
            if (is_list(list))
                XFreeFeedbackList(list);
            return o;
        };
        rows.push_back(f);
    }
    rows.push_back(release_row("XFreeFeedbackList"));
    // The careless cases cover a missing record, the string class with its pointer and count, and
    // a class that has nothing but its length to give its size.
    rows.push_back(status_row(
        "XChangeFeedbackControl", minor::ChangeFeedbackControl, kLevel1_0, {},
        [](Display* d, XDevice* dev) { return pointer_feedback(d, dev); }, Success,
        {{"no_record", [](Display* d, XDevice* v) { return long{XChangeFeedbackControl(d, v, 0, nullptr)}; },
          BadValue},
         {"string_no_keysyms", [](Display* d, XDevice* v) { return long{string_feedback(d, v, 2, nullptr)}; },
          BadValue},
         {"string_negative", [](Display* d, XDevice* v) { return long{string_feedback(d, v, -1, some_keysyms)}; },
          BadValue},
         {"other_class_negative_length",
          [](Display* d, XDevice* v) {
              XFeedbackControl c{};
              c.c_class = 77;
              // For a class without a layout of its own the caller's length decides how much is
              // copied. A negative one turned into an unsigned size would become huge, so it has
              // to be refused first.
              c.length = -1;
              return long{XChangeFeedbackControl(d, v, 0, &c)};
          },
          BadValue},
         {"string_too_long", [](Display* d, XDevice* v) { return long{string_feedback(d, v, 0x4000, some_keysyms)}; },
          BadLength}}));
    // The only row at level 1.1. A server at 1.0 has the extension but must be refused here.
    rows.push_back(status_row(
        "XDeviceBell", minor::DeviceBell, kLevel1_1, {},
        [](Display* d, XDevice* dev) { return XDeviceBell(d, dev, BellFeedbackClass, 0, 50); }, Success));
    {
        // One of two rows at level 1.3, the highest in the table and the version the fake display
        // offers by default.
        Function f = row("XGetDeviceControl", Function::kRequest, minor::GetDeviceControl, kLevel1_3,
                   good::resolution_control());
        f.call = [](Display* d, XDevice* dev) {
            XDeviceControl* c = XGetDeviceControl(d, dev, DEVICE_RESOLUTION);
            const auto* r = reinterpret_cast<XDeviceResolutionState*>(c);
            // The second entry of the last array is compared, which shows that the resolution,
            // minimum and maximum arrays were told apart. The cast record is tested for null
            // before it is read.
            Outcome o{r && r->num_valuators == 2 && r->max_resolutions[1] == 20, c == nullptr};
            XFreeDeviceControl(c);
            return o;
        };
        f.allocations = 2;  // the reply data, the control record
        f.refusal = 1;
        f.refused = [](Display* d, XDevice* dev) {
            XDeviceControl* c = XGetDeviceControl(d, dev, DEVICE_RESOLUTION);
            if (is_list(c))
                XFreeDeviceControl(c);
            return Refusal{as_number(c), true};
        };
        rows.push_back(f);
    }
    rows.push_back(release_row("XFreeDeviceControl"));
    // The good call sets 2 resolutions. Two careless cases spoil the pointer and the count in
    // turn, and the last one uses a control whose size is known from its length alone.
    rows.push_back(status_row(
        "XChangeDeviceControl", minor::ChangeDeviceControl, kLevel1_3, good::status(),
        [](Display* d, XDevice* dev) { return resolution(d, dev, 2, values); }, Success,
        {{"no_record",
          [](Display* d, XDevice* v) { return long{XChangeDeviceControl(d, v, DEVICE_RESOLUTION, nullptr)}; },
          BadValue},
         {"resolution_no_values", [](Display* d, XDevice* v) { return long{resolution(d, v, 2, nullptr)}; }, BadValue},
         {"resolution_negative", [](Display* d, XDevice* v) { return long{resolution(d, v, -1, some_values)}; },
          BadValue},
         {"other_control_negative_length",
          [](Display* d, XDevice* v) {
              XDeviceControl c{};
              // Matches the control argument of the call, so a mismatch of the two cannot be the
              // reason for the refusal.
              c.control = 9;
              c.length = -1;
              return long{XChangeDeviceControl(d, v, 9, &c)};
          },
          BadValue}}));
    rows.push_back(status_row("XChangeKeyboardDevice", minor::ChangeKeyboardDevice, kLevel1_0, good::status(),
                              [](Display* d, XDevice* dev) { return XChangeKeyboardDevice(d, dev); }, Success));
    // The last two arguments are the axes to use as x and y, here the first and the second.
    rows.push_back(status_row("XChangePointerDevice", minor::ChangePointerDevice, kLevel1_0, good::status(),
                              [](Display* d, XDevice* dev) { return XChangePointerDevice(d, dev, 0, 1); }, Success));
    rows.push_back(status_row("XSetDeviceMode", minor::SetDeviceMode, kLevel1_0, good::status(),
                              [](Display* d, XDevice* dev) { return XSetDeviceMode(d, dev, Absolute); }, Success));
    // The only row at level 1.2. The good call sets 2 valuators starting at 0, as many as values
    // holds.
    rows.push_back(status_row(
        "XSetDeviceValuators", minor::SetDeviceValuators, kLevel1_2, good::status(),
        [](Display* d, XDevice* dev) { return XSetDeviceValuators(d, dev, values, 0, 2); }, Success,
        {{"no_values", [](Display* d, XDevice* v) { return long{XSetDeviceValuators(d, v, nullptr, 0, 2)}; },
          BadValue},
         {"negative", [](Display* d, XDevice* v) { return long{XSetDeviceValuators(d, v, some_values, 0, -1)}; },
          BadValue}}));
    {
        // This function writes three variables, but only the event count has to be 0 beside no
        // list. The mode and axis count are passed because the signature needs them.
        Function f = row("XGetDeviceMotionEvents", Function::kRequest, minor::GetDeviceMotionEvents, kLevel1_0,
                   good::motion_history());
        f.call = [](Display* d, XDevice* dev) {
            int n = -1, mode = -1, axes = -1;
            XDeviceTimeCoord* h = XGetDeviceMotionEvents(d, dev, 0, CurrentTime, &n, &mode, &axes);
            // Success reads the last event's second axis, so both strides, per event and per axis,
            // must be right. Failure asks for n == 0 as well as a null history; a null with
            // another count is neither.
            Outcome o{h && n == 3 && axes == 2 && h[2].data[1] == 6, h == nullptr && n == 0};
            XFreeDeviceMotionEvents(h);
            return o;
        };
        f.allocations = 2;  // the reply data, the history
        f.refusal = 1;
        f.refused = [](Display* d, XDevice* dev) {
            int n = -7, mode = -7, axes = -7;
            XDeviceTimeCoord* h = XGetDeviceMotionEvents(d, dev, 0, CurrentTime, &n, &mode, &axes);
            if (is_list(h))
                XFreeDeviceMotionEvents(h);
            return Refusal{as_number(h), n == 0};
        };
        // 1000 events of 2 axes are announced. Each event is a time and two axis values, 3 words
        // in all, and the data holds exactly one: time 100 with values 1 and 2.
        f.malformed = reply_bytes(WireBuilder().u32(8, 1000).u8(12, 2).u8(13, Absolute), card32s({100, 1, 2}));
        f.counted = [](Display* d, XDevice* v) {
            int n = -7, mode = -7, axes = -7;
            XDeviceTimeCoord* history = XGetDeviceMotionEvents(d, v, 0, CurrentTime, &n, &mode, &axes);
            // Only the event count says how long the history is, so it is the one reported.
            Counted o{is_list(history), {n}};
            if (is_list(history))
                XFreeDeviceMotionEvents(history);
            return o;
        };
        rows.push_back(f);
    }
    rows.push_back(release_row("XFreeDeviceMotionEvents"));

    // ------------------------------------------------------ error codes
    rows.push_back(error_code_row("_xibaddevice", _xibaddevice, XI_BadDevice));
    // XI_BadEvent is 1, so the expected code is 151.
    rows.push_back(error_code_row("_xibadevent", _xibadevent, XI_BadEvent));
    rows.push_back(error_code_row("_xibadmode", _xibadmode, XI_BadMode));
    rows.push_back(error_code_row("_xidevicebusy", _xidevicebusy, XI_DeviceBusy));
    // XI_BadClass is 4, the highest of the five offsets, giving 154.
    rows.push_back(error_code_row("_xibadclass", _xibadclass, XI_BadClass));
    return rows;
}

}  // namespace table

// The table is built on the first call and then shared; C++ makes that initialization happen once
// even with several threads. The reference stays valid until the program's statics are destroyed,
// and tests must copy a row if they want to change it.
inline const std::vector<Function>& functions()
{
    static const std::vector<Function> rows = table::make();
    return rows;
}

// The rows of one kind, or those a predicate picks, for a test's
// parameters; a row is named by its function.
template <class Pick>
std::vector<Function> rows_where(Pick pick)
{
    // Takes copies, so the result can outlive the call and be handed to gtest. The order of the
    // table is kept, and the result is empty when the predicate picks nothing. The predicate
    // receives a const Function& and its result is used as a condition.
    std::vector<Function> out;
    for (const Function& f : functions()) {
        if (pick(f))
            out.push_back(f);
    }
    return out;
}

inline std::string row_name(const Function& f) { return f.name; }

// The fake display the rows are called on, and the fixture whose parameter
// is a row of the table.
using FunctionsTest = FakeDeviceTest;

// A test reads its row with GetParam() and calls the row's functions on the display and device of
// the base fixture.
class RowTest : public FunctionsTest, public ::testing::WithParamInterface<Function> {
protected:
    // A derived fixture passes other options to change the server for its tests, for example to
    // lower the version; without any the defaults apply.
    explicit RowTest(FakeXServer::Options options = {}) : FunctionsTest(options) {}
};

// The name generator for INSTANTIATE_TEST_SUITE_P. gtest accepts letters, digits and underscores
// and wants each name once per instantiation, which holds while a function has one row.
inline std::string row_param_name(const ::testing::TestParamInfo<Function>& param) { return param.param.name; }

// gtest prints a parameter by its function's name.
inline void PrintTo(const Function& f, std::ostream* os) { *os << f.name; }

}  // namespace ostraxi::test

#endif
