// What every client event the library delivers must be, whatever the
// server sent: one of the events the conversion delivers, with a seven-bit
// device id, and for a state event status records that lie whole in its
// data, one per class, as many as num_classes says.
#ifndef OSTRAXI_TESTS_HOSTILE_EVENT_CHECKS_H
#define OSTRAXI_TESTS_HOSTILE_EVENT_CHECKS_H

#include <gtest/gtest.h>

#include "core/xlib.h"
#include "events/convert.h"
#include "events/records.h"

namespace ostraxi::test {

inline void expect_well_formed_event(int first_event, const XEvent& e)
{
    const int relative = e.type - first_event;
    ASSERT_GE(relative, events::kDeviceKeyPress);
    ASSERT_LE(relative, events::kChangeDeviceNotify);
    if (relative != events::kDeviceStateNotify)
        return;
    const auto r = events::load<XDeviceStateNotifyEvent>(&e);
    EXPECT_LE(r.deviceid, 0x7Fu);
    ASSERT_GE(r.num_classes, 0);
    ASSERT_LE(r.num_classes, 3);
    size_t offset = 0;
    unsigned seen = 0;
    for (int k = 0; k < r.num_classes; ++k) {
        ASSERT_LE(offset + 2, sizeof r.data);
        const auto cls = static_cast<uint8_t>(r.data[offset]);
        ASSERT_LE(cls, ValuatorClass);
        EXPECT_FALSE(seen & (1u << cls)) << "two records of class " << int{cls};
        seen |= 1u << cls;
        const size_t length = static_cast<uint8_t>(r.data[offset + 1]);
        EXPECT_EQ(length, events::status_record_size(cls));
        ASSERT_LE(offset + length, sizeof r.data);
        if (cls == ValuatorClass) {
            EXPECT_LE(events::load<XValuatorStatus>(r.data + offset).num_valuators, 6);
        }
        offset += length;
    }
}

}  // namespace ostraxi::test

#endif
