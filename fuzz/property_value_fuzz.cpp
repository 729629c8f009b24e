// SPDX-License-Identifier: MIT
// The GetDeviceProperty reply: type, bytes after, item count and format in
// the head, the items in the data. The type asked for is the head's bytes
// 24 to 27 (padding in a real reply), so that matching and other types
// are both reached.
#include "devices/parse.h"
#include "fuzz_support.h"

using namespace ostraxi;

namespace {

size_t item_size(int format)
{
    return format == 8 ? sizeof(char) : format == 16 ? sizeof(short) : sizeof(long);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const fuzz::ReplyInput input(bytes, size);
    const Atom req_type = input.head.u32(24);
    devices::PropertyValue value;
    value.nitems = 77;
    const Parsed<unsigned char> items = devices::parse_property_value(input.head.view(), input.data, req_type, value);
    switch (items.status) {
    case ParseStatus::kMalformed:
    case ParseStatus::kNoMemory:
        fuzz::check(!items.block && value.type == None && value.format == 0 && value.nitems == 0 &&
                        value.bytes_after == 0,
                    "a failure hands out nothing");
        return 0;
    case ParseStatus::kEmpty:
        fuzz::check(!items.block && value.nitems == 0, "no items beside no block");
        fuzz::check(value.type == None || (req_type != AnyPropertyType && value.type != req_type),
                    "empty only for no property or another type");
        return 0;
    case ParseStatus::kBuilt:
        break;
    }
    fuzz::check(items.block != nullptr, "a built value has a block");
    fuzz::check(value.format == 8 || value.format == 16 || value.format == 32, "a format of the protocol");
    fuzz::check(value.nitems == input.head.u32(16), "the count is the reply's");
    const size_t wire_bytes = value.nitems * static_cast<size_t>(value.format / 8);
    fuzz::check(wire_bytes <= input.data.size(), "only items the data holds");
    const size_t each = item_size(value.format);
    fuzz::touch(items.block, value.nitems * each + 1);
    fuzz::check(items.block[value.nitems * each] == 0, "a zero byte after the items");
    const uint8_t* w = input.data.data();
    for (size_t i = 0; i < value.nitems; ++i) {
        bool same = true;
        if (value.format == 8) {
            same = items.block[i] == w[i];
        } else if (value.format == 16) {
            short s;
            std::memcpy(&s, items.block + i * sizeof s, sizeof s);
            same = static_cast<uint16_t>(s) == wire::get16(w + 2 * i);
        } else {
            long l;
            std::memcpy(&l, items.block + i * sizeof l, sizeof l);
            same = l == static_cast<long>(wire::get_s32(w + 4 * i));
        }
        fuzz::check(same, "items are the reply's");
    }
    XFree(items.block);
    return 0;
}
