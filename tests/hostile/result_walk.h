// Walks the results the library hands out the way a caller walks them:
// every record reached by its count and length fields, every array by its
// count, every name to its NUL. A result that promises more than its block
// holds makes AddressSanitizer or valgrind report the read; the checks
// here catch records that are merely inconsistent.
#ifndef OSTRAXI_TESTS_HOSTILE_RESULT_WALK_H
#define OSTRAXI_TESTS_HOSTILE_RESULT_WALK_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/xlib.h"

namespace ostraxi::test {

// Reads n bytes, so that the memory checkers look at each.
inline unsigned read_all(const void* p, size_t n)
{
    const auto* bytes = static_cast<const volatile uint8_t*>(p);
    unsigned sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += bytes[i];
    return sum;
}

inline bool aligned_for_xid(const void* p) { return reinterpret_cast<uintptr_t>(p) % alignof(XID) == 0; }

// A record that a caller steps over by its length: aligned, a positive
// multiple of the alignment, at least least bytes, all readable.
inline void walk_record(const void* p, long length, size_t least)
{
    EXPECT_TRUE(aligned_for_xid(p));
    ASSERT_GT(length, 0);
    EXPECT_EQ(static_cast<size_t>(length) % alignof(XID), 0u);
    EXPECT_GE(static_cast<size_t>(length), least);
    read_all(p, static_cast<size_t>(length));
}

inline void walk_device_list(const XDeviceInfo* list, int count)
{
    ASSERT_GE(count, 0);
    for (int i = 0; i < count; ++i) {
        const XDeviceInfo& d = list[i];
        read_all(d.name, std::strlen(d.name) + 1);
        ASSERT_GE(d.num_classes, 0);
        const auto* p = reinterpret_cast<const uint8_t*>(d.inputclassinfo);
        for (int k = 0; k < d.num_classes; ++k) {
            const auto* any = reinterpret_cast<const XAnyClassInfo*>(p);
            size_t least = sizeof(XAnyClassInfo);
            if (any->c_class == KeyClass)
                least = sizeof(XKeyInfo);
            else if (any->c_class == ButtonClass)
                least = sizeof(XButtonInfo);
            else if (any->c_class == ValuatorClass)
                least = sizeof(XValuatorInfo);
            else
                ADD_FAILURE() << "class record of class " << any->c_class;
            walk_record(p, any->length, least);
            if (any->c_class == ValuatorClass) {
                const auto* v = reinterpret_cast<const XValuatorInfo*>(p);
                read_all(v->axes, v->num_axes * sizeof(XAxisInfo));
            }
            p += any->length;
        }
    }
}

inline void walk_device_state(const XDeviceState* state)
{
    ASSERT_GE(state->num_classes, 0);
    const auto* p = reinterpret_cast<const uint8_t*>(state->data);
    for (int k = 0; k < state->num_classes; ++k) {
        const auto* any = reinterpret_cast<const XInputClass*>(p);
        size_t least = sizeof(XInputClass);
        if (any->c_class == KeyClass)
            least = sizeof(XKeyState);
        else if (any->c_class == ButtonClass)
            least = sizeof(XButtonState);
        else if (any->c_class == ValuatorClass)
            least = sizeof(XValuatorState);
        else
            ADD_FAILURE() << "state record of class " << int{any->c_class};
        walk_record(p, any->length, least);
        if (any->c_class == ValuatorClass) {
            const auto* v = reinterpret_cast<const XValuatorState*>(p);
            read_all(v->valuators, v->num_valuators * sizeof(int));
        }
        p += any->length;
    }
}

inline void walk_feedbacks(const XFeedbackState* list, int count)
{
    const auto* p = reinterpret_cast<const uint8_t*>(list);
    for (int i = 0; i < count; ++i) {
        const auto* f = reinterpret_cast<const XFeedbackState*>(p);
        walk_record(p, f->length, sizeof(XFeedbackState));
        if (f->c_class == StringFeedbackClass) {
            const auto* s = reinterpret_cast<const XStringFeedbackState*>(p);
            ASSERT_GE(s->num_syms_supported, 0);
            read_all(s->syms_supported, static_cast<size_t>(s->num_syms_supported) * sizeof(KeySym));
        }
        p += f->length;
    }
}

inline void walk_control(const XDeviceControl* control, int asked)
{
    EXPECT_EQ(static_cast<int>(control->control), asked);
    if (asked == DEVICE_RESOLUTION) {
        const auto* r = reinterpret_cast<const XDeviceResolutionState*>(control);
        ASSERT_GE(r->num_valuators, 0);
        const size_t n = static_cast<size_t>(r->num_valuators) * sizeof(int);
        read_all(r->resolutions, n);
        read_all(r->min_resolutions, n);
        read_all(r->max_resolutions, n);
    } else {
        // The head's fields end at 12; its padding is part of the block
        // all the same.
        ASSERT_GE(control->length, 12);
        read_all(control, std::max(sizeof(XDeviceControl), static_cast<size_t>(control->length)));
    }
}

inline void walk_history(const XDeviceTimeCoord* history, int count, int axes)
{
    ASSERT_GE(count, 0);
    ASSERT_GE(axes, 0);
    for (int i = 0; i < count; ++i)
        read_all(history[i].data, static_cast<size_t>(axes) * sizeof(int));
}

}  // namespace ostraxi::test

#endif
