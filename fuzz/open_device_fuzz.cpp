// SPDX-License-Identifier: MIT
// The OpenDevice reply: the class count in byte 8 of the head and the
// two-byte class entries in the data.
#include "devices/parse.h"
#include "fuzz_support.h"

using namespace ostraxi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const fuzz::ReplyInput input(bytes, size);
    const unsigned num_classes = input.head.u8(8);
    const XID id = input.head.u8(9);
    const Parsed<XDevice> parsed = devices::parse_open_device(id, num_classes, input.data);
    fuzz::check((parsed.block != nullptr) == (parsed.status == ParseStatus::kBuilt),
                "a block exactly when built");
    if (!parsed.block)
        return 0;
    const XDevice& device = *parsed.block;
    fuzz::check(device.device_id == id, "the handle names the device asked for");
    fuzz::check(device.num_classes == static_cast<int>(num_classes), "every counted class is there");
    fuzz::check(input.data.contains(0, num_classes * sizeof(XInputClassInfo)), "only classes the data holds");
    fuzz::touch(device.classes, num_classes * sizeof(XInputClassInfo));
    if (num_classes > 0)
        fuzz::check(std::memcmp(device.classes, input.data.data(), num_classes * sizeof(XInputClassInfo)) == 0,
                    "the class table is the reply's");
    XFree(parsed.block);
    return 0;
}
