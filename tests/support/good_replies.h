// SPDX-License-Identifier: MIT
// Good replies of the requests with data, as an X.Org server gives them
// for its XTEST devices: the good-reply column of the function table
// (support/functions.h), and what the hostile tests start from.
#ifndef OSTRAXI_TESTS_SUPPORT_GOOD_REPLIES_H
#define OSTRAXI_TESTS_SUPPORT_GOOD_REPLIES_H

#include <cstdint>

#include "core/xlib.h"
#include "support/device_wire.h"
#include "support/wire_builder.h"

namespace ostraxi::test {

namespace good {

// Each function builds one reply and returns its bytes, keeping no state, so calls can come in any
// order. Fixed fields go in by byte offset, from 8 on, and variable data follows. The counts are
// written by hand, so they must change together with the data.
inline Bytes device_list()
{
    // All device records come first, then the classes in device order, two each, then the names.
    // Keycodes 8 to 255 make the 248 keys.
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
inline Bytes selected_events()
{
    // Two classes for this client, then three for all clients. Each is device id times 256 plus
    // event type: 0x453 is device 4, type 83, the button base in open_device().
    return reply_bytes(WireBuilder().u16(8, 2).u16(10, 3), card32s({0x453, 0x454, 0x555, 0x456, 0x557}));
}
inline Bytes dont_propagate()
{
    return reply_bytes(WireBuilder().u16(8, 3), card32s({0x453, 0x454, 0x555}));
}
inline Bytes motion_history()
{
    // Each of the 3 events is a time and 2 axis values, so 9 words.
    return reply_bytes(WireBuilder().u32(8, 3).u8(12, 2).u8(13, Absolute), card32s({100, 1, 2, 110, 3, 4, 120, 5, 6}));
}
inline Bytes feedback_list()
{
    const Bytes ptr = WireBuilder(12).u8(0, PtrFeedbackClass).u16(2, 12).u16(6, 2).u16(8, 1).u16(10, 4).build();
    // The length covers the symbols: 8 bytes of head plus 2 symbols of 4 bytes is 16.
    const Bytes str = WireBuilder(16).u8(0, StringFeedbackClass).u8(1, 1).u16(2, 16).u16(4, 8).u16(6, 2)
                          .u32(8, 0x41).u32(12, 0x42).build();
    return reply_bytes(WireBuilder().u16(8, 2), concat({ptr, str}));
}
// The length of 32 is the 4-byte head plus 7 words: the axis count, then two resolutions, two
// minima and two maxima.
inline Bytes resolution_control()
{
    // The control's head (its class and its length in bytes), then its
    // words.
    return reply_bytes(WireBuilder(), WireBuilder(0).append_u16(DEVICE_RESOLUTION).append_u16(32).append(card32s({2, 1, 2, 0, 0, 10, 20})));
}
inline Bytes status(uint8_t value = Success) { return reply_bytes(WireBuilder().u8(8, value)); }
inline Bytes key_mapping()
{
    // Two keysyms per keycode, so four words describe two keycodes.
    return reply_bytes(WireBuilder().u8(8, 2), card32s({0x61, 0x41, 0x62, 0x42}));
}
inline Bytes modifier_mapping()
{
    // Eight modifiers with 2 keycodes each need 16 bytes; 0 marks an empty slot.
    return reply_bytes(WireBuilder().u8(8, 2), Bytes{50, 62, 0, 0, 37, 105, 64, 108, 0, 0, 0, 0, 0, 0, 0, 0});
}
// Three buttons are mapped; the fourth byte only fills the word.
inline Bytes button_mapping() { return reply_bytes(WireBuilder().u8(8, 3), Bytes{3, 2, 1, 0}); }
inline Bytes device_focus()
{
    return reply_bytes(WireBuilder().u32(8, 0x200000).u32(12, 5000).u8(16, RevertToParent));
}

}  // namespace good

}  // namespace ostraxi::test

#endif
