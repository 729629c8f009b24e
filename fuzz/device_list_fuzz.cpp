// The ListInputDevices reply: the device count in byte 8 of the head, the
// device records, class records and names in the data. Every record of a
// built list is walked as a caller walks it, by num_classes and length.
#include "devices/parse.h"
#include "fuzz_support.h"

using namespace ostraxi;

namespace {

size_t least_length(const XAnyClassInfo& record)
{
    switch (record.c_class) {
    case KeyClass:
        return sizeof(XKeyInfo);
    case ButtonClass:
        return sizeof(XButtonInfo);
    case ValuatorClass: {
        const auto& v = reinterpret_cast<const XValuatorInfo&>(record);
        return sizeof(XValuatorInfo) + v.num_axes * sizeof(XAxisInfo);
    }
    default:
        fuzz::fail("a class record of a class the list does not keep");
    }
}

void walk_classes(const XDeviceInfo& device, const uint8_t* block_end)
{
    fuzz::check(device.num_classes >= 0 && device.num_classes <= 255, "num_classes fits the wire's count");
    const auto* p = reinterpret_cast<const uint8_t*>(device.inputclassinfo);
    for (int k = 0; k < device.num_classes; ++k) {
        const size_t length = fuzz::check_record<XAnyClassInfo>(p, least_length);
        const auto* any = reinterpret_cast<const XAnyClassInfo*>(p);
        if (any->c_class == ValuatorClass) {
            const auto* v = reinterpret_cast<const XValuatorInfo*>(p);
            fuzz::check(fuzz::inside(v->axes, v->num_axes * sizeof(XAxisInfo), p, length),
                        "axes lie inside their record");
            fuzz::touch(v->axes, v->num_axes * sizeof(XAxisInfo));
        }
        p += length;
        fuzz::check(p <= block_end, "records stay inside the block");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const fuzz::ReplyInput input(bytes, size);
    const unsigned count = input.head.u8(8);
    const devices::Parsed<XDeviceInfo> parsed = devices::parse_device_list(count, input.data);
    fuzz::check((parsed.block != nullptr) == (parsed.status == devices::ParseStatus::kBuilt),
                "a block exactly when built");
    if (!parsed.block)
        return 0;
    // The block's end, as far as a caller can know it: past the last name.
    const uint8_t* end = nullptr;
    for (unsigned i = 0; i < count; ++i) {
        const XDeviceInfo& device = parsed.block[i];
        fuzz::touch(&device, sizeof device);
        fuzz::check(device.id <= 255 && device.use <= 255, "id and use are the wire's bytes");
        const size_t name_length = std::strlen(device.name);
        fuzz::check(name_length <= 255, "a name is at most its length byte long");
        end = reinterpret_cast<const uint8_t*>(device.name) + name_length + 1;
    }
    for (unsigned i = 0; i < count; ++i)
        walk_classes(parsed.block[i], end);
    XFreeDeviceList(parsed.block);
    return 0;
}
