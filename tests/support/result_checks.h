// SPDX-License-Identifier: MIT
// Walks the results the library hands out the way a caller walks them:
// every record reached by its count and length fields, every array by its
// count, every name to its NUL. A result that promises more than its block
// holds makes AddressSanitizer or valgrind report the read; the checks
// catch records that are merely inconsistent.
//
// What a failed check does is the caller's: the tests record a test
// failure and go on (support/test_checks.h), the fuzz targets end the run
// as a crash, so that libFuzzer keeps the input. A walk stops at the first
// failed check that guards a read.
//
//   walk_device_list(kTestChecks, list, count);
//   walk_device_list(fuzz::kChecks, parsed.block, count);
#ifndef OSTRAXI_TESTS_SUPPORT_RESULT_CHECKS_H
#define OSTRAXI_TESTS_SUPPORT_RESULT_CHECKS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/xlib.h"

namespace ostraxi::test {

struct Checks {
    void (*report)(const char* what);

    // True when condition holds; otherwise reports what.
    bool operator()(bool condition, const char* what) const
    {
        if (!condition)
            report(what);
        return condition;
    }
};

// Where touch() leaves its sum, so that its reads are not optimised away;
// one per thread, since the thread tests walk results at once.
inline thread_local volatile uint8_t touch_sink;

// Reads every byte of [p, p + n), so that the memory checkers look at each.
inline void touch(const void* p, size_t n)
{
    const auto* bytes = static_cast<const volatile uint8_t*>(p);
    uint8_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum = static_cast<uint8_t>(sum + bytes[i]);
    touch_sink = sum;
}

inline bool aligned(const void* p, size_t alignment) { return reinterpret_cast<uintptr_t>(p) % alignment == 0; }

// True when [inner, inner + n) lies inside [outer, outer + size).
inline bool inside(const void* inner, size_t n, const void* outer, size_t size)
{
    const auto i = reinterpret_cast<uintptr_t>(inner);
    const auto o = reinterpret_cast<uintptr_t>(outer);
    return i >= o && n <= size && i - o <= size - n;
}

// One record of a block that callers walk by the records' length fields
// (device list, device state, feedback list): aligned for XID, its Head
// readable, its length a positive multiple of that alignment and at least
// least(head) bytes, all of them readable. Gives the length to step by, 0
// when the record cannot be stepped over.
template <class Head, class Least>
size_t check_record(const Checks& c, const uint8_t* p, Least least)
{
    if (!c(aligned(p, alignof(XID)), "record aligned for XID"))
        return 0;
    touch(p, sizeof(Head));
    const auto& head = *reinterpret_cast<const Head*>(p);
    if (!c(head.length > 0 && static_cast<size_t>(head.length) % alignof(XID) == 0,
           "length steps to an aligned record"))
        return 0;
    const auto length = static_cast<size_t>(head.length);
    if (!c(length >= least(c, head), "a record holds its class's fields"))
        return 0;
    touch(p, length);
    return length;
}

// A device list: ids and uses of the wire's bytes, names of at most 255
// bytes, and class records of the classes the list keeps, each holding
// its fields (a valuator record its axes too), inside the block, which
// ends with the last name.
inline void walk_device_list(const Checks& c, const XDeviceInfo* list, int count)
{
    if (!c(count >= 0, "a device count of at least 0"))
        return;
    const uint8_t* end = nullptr;
    for (int i = 0; i < count; ++i) {
        const XDeviceInfo& device = list[i];
        touch(&device, sizeof device);
        c(device.id <= 255 && device.use <= 255, "id and use are the wire's bytes");
        const size_t name_length = std::strlen(device.name);
        c(name_length <= 255, "a name is at most its length byte long");
        end = reinterpret_cast<const uint8_t*>(device.name) + name_length + 1;
    }
    auto least = [](const Checks& checks, const XAnyClassInfo& record) -> size_t {
        switch (record.c_class) {
        case KeyClass:
            return sizeof(XKeyInfo);
        case ButtonClass:
            return sizeof(XButtonInfo);
        case ValuatorClass:
            return sizeof(XValuatorInfo) +
                   reinterpret_cast<const XValuatorInfo&>(record).num_axes * sizeof(XAxisInfo);
        default:
            checks.report("a class record of a class the list keeps");
            return sizeof(XAnyClassInfo);
        }
    };
    for (int i = 0; i < count; ++i) {
        const XDeviceInfo& device = list[i];
        if (!c(device.num_classes >= 0 && device.num_classes <= 255, "num_classes fits the wire's count"))
            return;
        const auto* p = reinterpret_cast<const uint8_t*>(device.inputclassinfo);
        for (int k = 0; k < device.num_classes; ++k) {
            const size_t length = check_record<XAnyClassInfo>(c, p, least);
            if (length == 0)
                return;
            if (reinterpret_cast<const XAnyClassInfo*>(p)->c_class == ValuatorClass) {
                const auto* v = reinterpret_cast<const XValuatorInfo*>(p);
                if (!c(inside(v->axes, v->num_axes * sizeof(XAxisInfo), p, length), "axes lie inside their record"))
                    return;
                touch(v->axes, v->num_axes * sizeof(XAxisInfo));
            }
            p += length;
            if (!c(p <= end, "records stay inside the block"))
                return;
        }
    }
}

// A device state: records of the classes the state keeps, each holding its
// fields, a valuator record its values.
inline void walk_device_state(const Checks& c, const XDeviceState* state)
{
    if (!c(state->num_classes >= 0, "a record count of at least 0"))
        return;
    auto least = [](const Checks& checks, const XInputClass& record) -> size_t {
        switch (record.c_class) {
        case KeyClass:
            return sizeof(XKeyState);
        case ButtonClass:
            return sizeof(XButtonState);
        case ValuatorClass:
            return sizeof(XValuatorState);
        default:
            checks.report("a state record of a class the state keeps");
            return sizeof(XInputClass);
        }
    };
    const auto* p = reinterpret_cast<const uint8_t*>(state->data);
    for (int k = 0; k < state->num_classes; ++k) {
        const size_t length = check_record<XInputClass>(c, p, least);
        if (length == 0)
            return;
        if (reinterpret_cast<const XInputClass*>(p)->c_class == ValuatorClass) {
            const auto* v = reinterpret_cast<const XValuatorState*>(p);
            if (!c(inside(v->valuators, v->num_valuators * sizeof(int), p, length),
                   "values lie inside their record's length"))
                return;
            touch(v->valuators, v->num_valuators * sizeof(int));
        }
        p += length;
    }
}

// A feedback list: each record holding its class's fields, a string
// feedback's key symbols inside its record.
inline void walk_feedbacks(const Checks& c, const XFeedbackState* list, int count)
{
    auto least = [](const Checks&, const XFeedbackState& record) -> size_t {
        switch (record.c_class) {
        case KbdFeedbackClass:
            return sizeof(XKbdFeedbackState);
        case PtrFeedbackClass:
            return sizeof(XPtrFeedbackState);
        case StringFeedbackClass:
            return sizeof(XStringFeedbackState);
        case IntegerFeedbackClass:
            return sizeof(XIntegerFeedbackState);
        case LedFeedbackClass:
            return sizeof(XLedFeedbackState);
        case BellFeedbackClass:
            return sizeof(XBellFeedbackState);
        default:
            return sizeof(XFeedbackState);
        }
    };
    const auto* p = reinterpret_cast<const uint8_t*>(list);
    for (int i = 0; i < count; ++i) {
        const size_t length = check_record<XFeedbackState>(c, p, least);
        if (length == 0)
            return;
        if (reinterpret_cast<const XFeedbackState*>(p)->c_class == StringFeedbackClass) {
            const auto* s = reinterpret_cast<const XStringFeedbackState*>(p);
            const size_t syms = static_cast<size_t>(s->num_syms_supported) * sizeof(KeySym);
            if (!c(s->num_syms_supported >= 0 && inside(s->syms_supported, syms, p, length),
                   "keysyms lie inside their record"))
                return;
            touch(s->syms_supported, syms);
        }
        p += length;
    }
}

// A device control state of the control asked for: a resolution state of
// its record's length with its three arrays, another control its wire
// bytes behind a head of at least 12 bytes.
inline void walk_control(const Checks& c, const XDeviceControl* control, int asked)
{
    c(static_cast<int>(control->control) == asked, "the state is of the control asked for");
    if (asked == DEVICE_RESOLUTION) {
        const auto* r = reinterpret_cast<const XDeviceResolutionState*>(control);
        touch(r, sizeof *r);
        c(r->length == sizeof(XDeviceResolutionState), "length is the record's size");
        if (!c(r->num_valuators >= 0, "a valuator count of at least 0"))
            return;
        const size_t n = static_cast<size_t>(r->num_valuators) * sizeof(int);
        touch(r->resolutions, n);
        touch(r->min_resolutions, n);
        touch(r->max_resolutions, n);
    } else {
        // The head's fields end at 12; its padding is part of the block
        // all the same.
        if (!c(control->length >= 12, "length covers the head"))
            return;
        touch(control, std::max(sizeof(XDeviceControl), static_cast<size_t>(control->length)));
    }
}

// A motion history of count entries of axes values each.
inline void walk_history(const Checks& c, const XDeviceTimeCoord* history, int count, int axes)
{
    if (!c(count >= 0 && axes >= 0, "counts of at least 0"))
        return;
    for (int i = 0; i < count; ++i) {
        touch(&history[i], sizeof history[i]);
        touch(history[i].data, static_cast<size_t>(axes) * sizeof(int));
    }
}

}  // namespace ostraxi::test

#endif
