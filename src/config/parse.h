// SPDX-License-Identifier: MIT
// Builders of the device configuration results from reply data: the
// feedback list of GetFeedbackControl, the control state of
// GetDeviceControl and the motion history of GetDeviceMotionEvents. Each
// is a pure function over the bytes that were read: it never looks outside
// them, sizes its block with overflow-checked sums, and gives kMalformed
// for data that does not hold what its counts claim. The result is one
// block from platform::allocate, owned by the caller and released with
// XFree.
#ifndef OSTRAXI_CONFIG_PARSE_H
#define OSTRAXI_CONFIG_PARSE_H

#include <cstddef>
#include <cstdint>

#include "core/wire.h"
#include "core/xlib.h"

namespace ostraxi::config {

// Shortest wire record of each feedback class, header included; a string
// feedback needs 4 more bytes for each of its keysyms. A record of another
// class needs only its 4-byte header.
inline constexpr size_t kFeedbackHeaderBytes = 4;
inline constexpr size_t kKbdFeedbackWireBytes = 52;
inline constexpr size_t kPtrFeedbackWireBytes = 12;
inline constexpr size_t kStringFeedbackWireBytes = 8;
inline constexpr size_t kIntegerFeedbackWireBytes = 16;
inline constexpr size_t kLedFeedbackWireBytes = 12;
inline constexpr size_t kBellFeedbackWireBytes = 12;

// Every device control record on the wire starts with a 4-byte header: the
// control's number and the record's length, 16 bits each.
inline constexpr size_t kControlHeaderBytes = 4;
// The wire records of the controls of 1.4, header included: calibration
// eight 32-bit values, area six, core a status byte (and, read, the iscore
// byte), enable one byte, each padded to a whole word.
inline constexpr size_t kAbsCalibWireBytes = 36;
inline constexpr size_t kAbsAreaWireBytes = 28;
inline constexpr size_t kCoreWireBytes = 8;
inline constexpr size_t kEnableWireBytes = 8;

// Where the fields of the client heads end. The bytes of a record of a
// class or control without a layout of its own begin there, not at the
// head's sizeof: the standard's records of such controls, {XID control;
// int length; int value;} for one, hold their first field in what is the
// head's tail padding.
inline constexpr size_t kFeedbackControlHeadBytes = offsetof(XFeedbackControl, id) + sizeof(XID);
inline constexpr size_t kDeviceControlHeadBytes = offsetof(XDeviceControl, length) + sizeof(int);

// The state records of count feedbacks, back to back in one block, each
// stepped from the previous one by its stored length (a multiple of the
// alignment of XID). A string feedback's keysyms lie behind its record,
// inside its length. A record of a class the library does not know is an
// XFeedbackState header followed by the wire record's bytes after its own
// 4-byte header, so that a caller who knows the class can still read it.
// kMalformed when a record or its keysyms run past the data or a record
// is shorter than its class's fields, kNoMemory when memory is short. A
// count of 0 gives an empty block.
Parsed<XFeedbackState> parse_feedback_list(ByteView data, size_t count);

// The state of the control that was asked for. For DEVICE_RESOLUTION an
// XDeviceResolutionState with its three arrays behind it; for the four
// controls of 1.4 their state records (kMalformed when the wire record is
// shorter than their fields); for any other
// control the XDeviceControl head's fields followed by the wire record's
// bytes after its 4-byte header (from kDeviceControlHeadBytes on), length
// being the head and those bytes.
// kMalformed when the data names another control than the one asked for
// or holds less than its counts claim, kNoMemory when memory is short.
Parsed<XDeviceControl> parse_device_control(ByteView data, int control);

// The motion history of events entries of axes values each: the entries
// first, then every entry's values, each entry's data pointing at its own.
// kEmpty when there are no events; kMalformed for more than the caller's
// int count can hold or fewer than events * (1 + axes) words in the data;
// kNoMemory when memory is short. Data behind the last event is not
// looked at.
Parsed<XDeviceTimeCoord> parse_motion_history(ByteView data, uint32_t events, unsigned axes);

}  // namespace ostraxi::config

#endif
