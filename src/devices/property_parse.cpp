// SPDX-License-Identifier: MIT
// Parsers of the device property replies: the list of a device's
// properties and one property's value.
#include "devices/parse.h"

#include "platform/platform.h"

namespace ostraxi::devices {

Parsed<Atom> parse_property_list(unsigned count, ByteView data)
{
    if (count == 0)
        return {nullptr, ParseStatus::kEmpty};
    if (data.size() / 4 < count)
        return {nullptr, ParseStatus::kMalformed};
    SizeSum size;
    size.add(count, sizeof(Atom));
    if (!size.ok())
        return {nullptr, ParseStatus::kMalformed};
    auto* atoms = static_cast<Atom*>(platform::allocate(size.total()));
    if (!atoms)
        return {nullptr, ParseStatus::kNoMemory};
    WireReader reader(data);
    for (unsigned i = 0; i < count; ++i)
        atoms[i] = reader.u32();
    return {atoms, ParseStatus::kBuilt};
}

namespace {

// The bytes one item takes in memory, by format; 0 for a format the
// protocol does not have.
size_t item_size(int format)
{
    switch (format) {
    case 8:
        return sizeof(char);
    case 16:
        return sizeof(short);
    case 32:
        return sizeof(long);
    default:
        return 0;
    }
}

Parsed<unsigned char> failed(PropertyValue& value, ParseStatus status)
{
    value = PropertyValue();
    return {nullptr, status};
}

}  // namespace

Parsed<unsigned char> parse_property_value(ByteView head, ByteView data, Atom req_type, PropertyValue& value)
{
    value = PropertyValue();
    value.type = head.card32_at(8);
    if (value.type == None)
        return {nullptr, ParseStatus::kEmpty};
    value.format = head.byte_at(20);
    value.bytes_after = head.card32_at(12);
    const size_t each = item_size(value.format);
    if (each == 0)
        return failed(value, ParseStatus::kMalformed);
    // The server sends no item when the type does not match; the head
    // still tells the type, the format and the value's length.
    if (req_type != AnyPropertyType && value.type != req_type)
        return {nullptr, ParseStatus::kEmpty};

    const size_t nitems = head.card32_at(16);
    const size_t wire_size = static_cast<size_t>(value.format / 8);
    if (data.size() / wire_size < nitems)
        return failed(value, ParseStatus::kMalformed);
    SizeSum size;
    size.add(nitems, each).add(1);
    if (!size.ok())
        return failed(value, ParseStatus::kMalformed);
    auto* block = static_cast<unsigned char*>(platform::allocate(size.total()));
    if (!block)
        return failed(value, ParseStatus::kNoMemory);
    WireReader reader(data);
    switch (value.format) {
    case 8:
        if (nitems > 0)
            std::memcpy(block, data.data(), nitems);
        break;
    case 16:
        for (size_t i = 0; i < nitems; ++i) {
            const auto item = static_cast<short>(reader.u16());
            std::memcpy(block + i * sizeof item, &item, sizeof item);
        }
        break;
    default:
        for (size_t i = 0; i < nitems; ++i) {
            const long item = reader.s32();
            std::memcpy(block + i * sizeof item, &item, sizeof item);
        }
        break;
    }
    block[nitems * each] = 0;
    value.nitems = nitems;
    return {block, ParseStatus::kBuilt};
}

}  // namespace ostraxi::devices
