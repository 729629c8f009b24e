// SPDX-License-Identifier: MIT
// Parsers of the device replies: pure functions from a reply's count and
// data to the caller's result block. They do no I/O, read nothing outside
// the data they are given and allocate only the block they return, so
// that tests and fuzz targets can call them without a server.
//
// Every record of a result block starts at an address aligned for its
// type: records with a trailing array are rounded up to a multiple of
// kRecordAlign, and the rounded size is what a record's length field
// stores.
#ifndef OSTRAXI_DEVICES_PARSE_H
#define OSTRAXI_DEVICES_PARSE_H

#include <cstddef>

#include "core/wire.h"
#include "core/xlib.h"

namespace ostraxi::devices {

// Sizes of the client records inside a device list block.
inline constexpr size_t kKeyInfoSize = wire::align_up(sizeof(XKeyInfo), kRecordAlign);
inline constexpr size_t kButtonInfoSize = wire::align_up(sizeof(XButtonInfo), kRecordAlign);
constexpr size_t valuator_info_size(size_t num_axes)
{
    return wire::align_up(sizeof(XValuatorInfo) + num_axes * sizeof(XAxisInfo), kRecordAlign);
}

// Sizes of the client records inside a device state block. Every record's
// length is its size with what trails it, rounded up so that the next
// record starts aligned: a reader steps from record to record by length. A
// valuator record's values follow it directly.
inline constexpr size_t kKeyStateSize = wire::align_up(sizeof(XKeyState), kRecordAlign);
inline constexpr size_t kButtonStateSize = wire::align_up(sizeof(XButtonState), kRecordAlign);
inline constexpr size_t kValuatorStateSize = wire::align_up(sizeof(XValuatorState), kRecordAlign);
// The largest record a state block can hold: its length field is one byte.
inline constexpr size_t kMaxStateRecordLength = 255;
constexpr size_t valuator_state_room(size_t num_valuators)
{
    return wire::align_up(kValuatorStateSize + num_valuators * sizeof(int), kRecordAlign);
}

// The device list from a ListInputDevices reply: ndevices device records,
// then every device's class records, then the devices' counted names.
// Class records of classes other than key, button and valuator are stepped
// over; they produce no record and are not counted in num_classes, so that
// num_classes records can be walked by their length fields.
Parsed<XDeviceInfo> parse_device_list(unsigned ndevices, ByteView data);

// The handle of an open device from an OpenDevice reply: its device id
// and the num_classes two-byte class entries at the start of the data.
Parsed<XDevice> parse_open_device(XID device_id, unsigned num_classes, ByteView data);

// The state block from a QueryDeviceState reply: num_classes state
// records. Records of classes other than key, button and valuator are
// stepped over and not counted in num_classes.
Parsed<XDeviceState> parse_device_state(XID device_id, unsigned num_classes, ByteView data);

// The atoms of a ListDeviceProperties reply: count (the head's 16-bit
// count) 32-bit atoms, each widened to an Atom, in a new block. kEmpty for
// a count of 0, kMalformed when the data holds fewer atoms than counted.
Parsed<Atom> parse_property_list(unsigned count, ByteView data);

// What a GetDeviceProperty reply's head says of the property.
struct PropertyValue {
    Atom type = None;
    int format = 0;
    unsigned long nitems = 0;
    unsigned long bytes_after = 0;
};

// A GetDeviceProperty reply: its head into value, and its items in a new
// block as char, short or long by format (format 32 sign-extended, as Xlib
// reads it) with one zero byte after them. kEmpty, with no block and 0
// items, when the device has no such property (type None) or its type is
// not req_type (AnyPropertyType matches any). kMalformed, with value
// cleared, when the head's format is none of 8, 16, 32, or its item count
// promises more bytes than the data holds; kNoMemory with value cleared.
Parsed<unsigned char> parse_property_value(ByteView head, ByteView data, Atom req_type, PropertyValue& value);

}  // namespace ostraxi::devices

#endif
