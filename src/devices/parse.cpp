// SPDX-License-Identifier: MIT
#include "devices/parse.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "platform/platform.h"

namespace ostraxi::devices {
namespace {

// Wire sizes and offsets of the ListInputDevices reply data.
constexpr size_t kWireDeviceSize = 8;
constexpr size_t kWireAxisSize = 12;
constexpr size_t kWireValuatorInfoHead = 8;
// Bytes a key or button info record must hold for the fields read.
constexpr size_t kWireKeyInfoMin = 6;
constexpr size_t kWireButtonInfoMin = 4;

// Wire sizes of the QueryDeviceState records.
constexpr size_t kWireBitsStateSize = 4 + 32;
constexpr size_t kWireValuatorStateHead = 4;

// A class or state record of the reply data: its class byte and all the
// bytes its length byte covers, head included.
struct WireRecord {
    uint8_t cls;
    ByteView bytes;
};

// Steps through records that begin with a class byte and a length byte.
// A record that does not fit the data, or whose length byte is too short
// to cover its own head (a length of 0 would never advance), ends the walk
// as malformed.
class RecordCursor {
public:
    RecordCursor(ByteView data, size_t offset) : data_(data), pos_(offset) {}

    bool next(WireRecord& record)
    {
        if (!data_.contains(pos_, 2))
            return false;
        const uint8_t* head = data_.data() + pos_;
        const size_t length = wire::get8(head + 1);
        if (length < 2 || !data_.contains(pos_, length))
            return false;
        record = {wire::get8(head), ByteView(head, length)};
        pos_ += length;
        return true;
    }

    size_t offset() const { return pos_; }

private:
    ByteView data_;
    size_t pos_;
};

// Input class records of ListInputDevices, by class, must hold every field
// the parser reads.
bool class_info_fits(const WireRecord& record)
{
    const size_t size = record.bytes.size();
    switch (record.cls) {
    case KeyClass:
        return size >= kWireKeyInfoMin;
    case ButtonClass:
        return size >= kWireButtonInfoMin;
    case ValuatorClass:
        // The axis count is read only once the head is known to be there.
        return size >= kWireValuatorInfoHead &&
               size >= kWireValuatorInfoHead + wire::get8(record.bytes.data() + 2) * kWireAxisSize;
    default:
        return true;
    }
}

bool known_class(uint8_t cls) { return cls == KeyClass || cls == ButtonClass || cls == ValuatorClass; }

// Walks a ListInputDevices reply in wire order and hands each part to the
// visitor: device(i, record) for device i's 8-byte record, then
// class_info(record) for each of its known class records, and after all
// devices name(i, bytes) for each name. Returns false, having stopped at
// once, when the data does not hold what the counts and length bytes
// promise. The sizing and the filling pass both use this walk, so they
// always agree.
template <class Visitor>
bool walk_device_list(unsigned ndevices, ByteView data, Visitor& visitor)
{
    const size_t records_size = size_t{ndevices} * kWireDeviceSize;
    if (!data.contains(0, records_size))
        return false;
    RecordCursor classes(data, records_size);
    for (unsigned i = 0; i < ndevices; ++i) {
        const uint8_t* device = data.data() + i * kWireDeviceSize;
        visitor.device(i, device);
        const unsigned num_classes = wire::get8(device + 5);
        for (unsigned k = 0; k < num_classes; ++k) {
            WireRecord record;
            if (!classes.next(record) || !class_info_fits(record))
                return false;
            if (known_class(record.cls))
                visitor.class_info(i, record);
        }
    }
    WireReader names(data.from(classes.offset()));
    for (unsigned i = 0; i < ndevices; ++i) {
        const uint8_t length = names.u8();
        const ByteView name = names.bytes(length);
        if (!names.ok())
            return false;
        visitor.name(i, name);
    }
    return true;
}

size_t class_info_room(const WireRecord& record)
{
    switch (record.cls) {
    case KeyClass:
        return kKeyInfoSize;
    case ButtonClass:
        return kButtonInfoSize;
    default:
        return valuator_info_size(wire::get8(record.bytes.data() + 2));
    }
}

// First pass over the list: the size of the result block.
struct DeviceListSizer {
    SizeSum sum;

    void device(unsigned, const uint8_t*) { sum.add(sizeof(XDeviceInfo)); }
    void class_info(unsigned, const WireRecord& record) { sum.add(class_info_room(record)); }
    void name(unsigned, ByteView name) { sum.add(name.size()).add(1); }
};

// Second pass: fills the block. The device records lie at its start, the
// class records behind them and the names last, each placed at the output
// position, which advances by what was written.
struct DeviceListFiller {
    XDeviceInfo* devices;
    uint8_t* out;

    void device(unsigned i, const uint8_t* src)
    {
        XDeviceInfo& info = devices[i];
        info = XDeviceInfo{};
        info.id = wire::get8(src + 4);
        info.type = wire::get32(src);
        info.use = wire::get8(src + 6);
        info.inputclassinfo = reinterpret_cast<XAnyClassInfo*>(out);
    }

    void class_info(unsigned i, const WireRecord& record)
    {
        const uint8_t* src = record.bytes.data();
        const size_t room = class_info_room(record);
        std::memset(out, 0, room);
        switch (record.cls) {
        case KeyClass: {
            auto* key = new (out) XKeyInfo{};
            key->c_class = KeyClass;
            key->length = static_cast<int>(room);
            key->min_keycode = wire::get8(src + 2);
            key->max_keycode = wire::get8(src + 3);
            key->num_keys = wire::get16(src + 4);
            break;
        }
        case ButtonClass: {
            auto* button = new (out) XButtonInfo{};
            button->c_class = ButtonClass;
            button->length = static_cast<int>(room);
            button->num_buttons = wire::get_s16(src + 2);
            break;
        }
        case ValuatorClass: {
            const size_t num_axes = wire::get8(src + 2);
            auto* valuator = new (out) XValuatorInfo{};
            valuator->c_class = ValuatorClass;
            valuator->length = static_cast<int>(room);
            valuator->num_axes = static_cast<unsigned char>(num_axes);
            valuator->mode = wire::get8(src + 3);
            valuator->motion_buffer = wire::get32(src + 4);
            valuator->axes = reinterpret_cast<XAxisInfo*>(out + sizeof(XValuatorInfo));
            for (size_t k = 0; k < num_axes; ++k) {
                const uint8_t* axis = src + kWireValuatorInfoHead + k * kWireAxisSize;
                new (&valuator->axes[k]) XAxisInfo{wire::get_s32(axis), wire::get_s32(axis + 4), wire::get_s32(axis + 8)};
            }
            break;
        }
        }
        out += room;
        ++devices[i].num_classes;
    }

    void name(unsigned i, ByteView name)
    {
        devices[i].name = reinterpret_cast<char*>(out);
        if (!name.empty())
            std::memcpy(out, name.data(), name.size());
        out[name.size()] = '\0';
        out += name.size() + 1;
    }
};

// The most values a valuator state record can carry: the client record's
// one-byte length covers the record with its values.
constexpr size_t max_state_valuators()
{
    size_t n = 0;
    while (valuator_state_room(n + 1) <= kMaxStateRecordLength)
        ++n;
    return n;
}
constexpr size_t kMaxStateValuators = max_state_valuators();
constexpr size_t kDeviceStateHeadSize = wire::align_up(sizeof(XDeviceState), kRecordAlign);
static_assert(kKeyStateSize <= kMaxStateRecordLength && kButtonStateSize <= kMaxStateRecordLength);
// Every record adds at most kMaxStateRecordLength bytes to the block, so
// that no more records than this can overflow its size (a reply counts at
// most 255; the bound matters only where size_t has 32 bits). A function,
// so that no compiler calls the compare of a 32-bit count always false.
constexpr bool too_many_state_records(size_t count)
{
    return count > (SIZE_MAX - kDeviceStateHeadSize) / kMaxStateRecordLength;
}

// The size of the state block for the num_classes state records at the
// start of data, each checked to lie inside the data and to hold every
// field the fill reads (a length byte too short to cover the record's
// head would never advance); 0 when one does not. One walk that only
// reads, so that malformed data is refused before anything is allocated;
// the fill then walks the checked records without checking them again
// (the parse of a reply with a button and a valuator record: 153
// instructions, against 214 for one generic walk run twice).
size_t device_state_size(unsigned num_classes, ByteView data)
{
    if (too_many_state_records(num_classes))
        return 0;
    const uint8_t* const bytes = data.data();
    const size_t size = data.size();
    size_t pos = 0;  // never past size
    size_t total = kDeviceStateHeadSize;
    for (unsigned k = 0; k < num_classes; ++k) {
        if (size - pos < 2)
            return 0;
        const uint8_t* record = bytes + pos;
        const size_t length = wire::get8(record + 1);
        if (length < 2 || length > size - pos)
            return 0;
        switch (wire::get8(record)) {
        case KeyClass:
            if (length < kWireBitsStateSize)
                return 0;
            total += kKeyStateSize;
            break;
        case ButtonClass:
            if (length < kWireBitsStateSize)
                return 0;
            total += kButtonStateSize;
            break;
        case ValuatorClass: {
            // The count is read only once the head is known to be there.
            if (length < kWireValuatorStateHead)
                return 0;
            const size_t num_valuators = wire::get8(record + 2);
            if (num_valuators > kMaxStateValuators || length < kWireValuatorStateHead + 4 * num_valuators)
                return 0;
            total += valuator_state_room(num_valuators);
            break;
        }
        default:
            break;
        }
        pos += length;
    }
    return total;
}

// Writes the state records for the num_classes records at src, which
// device_state_size has checked, from out on; gives how many it wrote.
// Every byte of a record is written, its padding zeroed.
int fill_device_state(unsigned num_classes, const uint8_t* src, uint8_t* out)
{
    int written = 0;
    for (unsigned k = 0; k < num_classes; ++k, src += wire::get8(src + 1)) {
        switch (wire::get8(src)) {
        case KeyClass: {
            std::memset(out, 0, kKeyStateSize);
            auto* key = new (out) XKeyState{};
            key->c_class = KeyClass;
            key->length = static_cast<unsigned char>(kKeyStateSize);
            key->num_keys = wire::get8(src + 2);
            std::memcpy(key->keys, src + 4, sizeof key->keys);
            out += kKeyStateSize;
            break;
        }
        case ButtonClass: {
            std::memset(out, 0, kButtonStateSize);
            auto* button = new (out) XButtonState{};
            button->c_class = ButtonClass;
            button->length = static_cast<unsigned char>(kButtonStateSize);
            button->num_buttons = wire::get8(src + 2);
            std::memcpy(button->buttons, src + 4, sizeof button->buttons);
            out += kButtonStateSize;
            break;
        }
        case ValuatorClass: {
            const size_t num_valuators = wire::get8(src + 2);
            const size_t room = valuator_state_room(num_valuators);
            std::memset(out, 0, kValuatorStateSize);
            // The record's last int is the padding behind an odd count of
            // values where an XID has 8 bytes, and otherwise written over
            // below (a memset of the whole record would be a call).
            std::memset(out + room - sizeof(int), 0, sizeof(int));
            auto* valuator = new (out) XValuatorState{};
            valuator->c_class = ValuatorClass;
            valuator->length = static_cast<unsigned char>(room);
            valuator->num_valuators = static_cast<unsigned char>(num_valuators);
            valuator->mode = wire::get8(src + 3);
            valuator->valuators = reinterpret_cast<int*>(out + kValuatorStateSize);
            for (size_t i = 0; i < num_valuators; ++i)
                valuator->valuators[i] = wire::get_s32(src + kWireValuatorStateHead + 4 * i);
            out += room;
            break;
        }
        default:
            continue;
        }
        ++written;
    }
    return written;
}

// Runs the sizing pass, allocates a block of head_size plus what it
// counted, and runs the filling pass that make_filler sets up over the
// block. The walk was checked by the sizing pass, so the filling pass
// cannot stop early.
template <class T, class Sizer, class Walk, class MakeFiller>
Parsed<T> size_and_fill(size_t head_size, Walk walk, MakeFiller make_filler)
{
    Sizer sizer;
    sizer.sum.add(head_size);
    if (!walk(sizer) || !sizer.sum.ok())
        return {nullptr, ParseStatus::kMalformed};
    auto* block = static_cast<uint8_t*>(platform::allocate(sizer.sum.total()));
    if (!block)
        return {nullptr, ParseStatus::kNoMemory};
    auto filler = make_filler(block);
    walk(filler);
    return {reinterpret_cast<T*>(block), ParseStatus::kBuilt};
}

}  // namespace

Parsed<XDeviceInfo> parse_device_list(unsigned ndevices, ByteView data)
{
    if (ndevices == 0)
        return {nullptr, ParseStatus::kEmpty};
    return size_and_fill<XDeviceInfo, DeviceListSizer>(
        0, [&](auto& visitor) { return walk_device_list(ndevices, data, visitor); },
        [&](uint8_t* block) {
            auto* devices = reinterpret_cast<XDeviceInfo*>(block);
            return DeviceListFiller{devices, block + size_t{ndevices} * sizeof(XDeviceInfo)};
        });
}

Parsed<XDevice> parse_open_device(XID device_id, unsigned num_classes, ByteView data)
{
    const size_t table_size = size_t{num_classes} * sizeof(XInputClassInfo);
    if (!data.contains(0, table_size))
        return {nullptr, ParseStatus::kMalformed};
    auto* block = static_cast<uint8_t*>(platform::allocate(sizeof(XDevice) + table_size));
    if (!block)
        return {nullptr, ParseStatus::kNoMemory};
    auto* device = new (block) XDevice{};
    device->device_id = device_id;
    device->num_classes = static_cast<int>(num_classes);
    device->classes = reinterpret_cast<XInputClassInfo*>(block + sizeof(XDevice));
    // The wire entries, a class byte and an event base byte each, have the
    // client layout.
    static_assert(sizeof(XInputClassInfo) == 2);
    if (table_size > 0)
        std::memcpy(device->classes, data.data(), table_size);
    return {device, ParseStatus::kBuilt};
}

Parsed<XDeviceState> parse_device_state(XID device_id, unsigned num_classes, ByteView data)
{
    if (data.empty())
        return {nullptr, ParseStatus::kEmpty};
    const size_t size = device_state_size(num_classes, data);
    if (size == 0)
        return {nullptr, ParseStatus::kMalformed};
    auto* block = static_cast<uint8_t*>(platform::allocate(size));
    if (!block)
        return {nullptr, ParseStatus::kNoMemory};
    auto* head = new (block) XDeviceState{};
    head->device_id = device_id;
    head->data = reinterpret_cast<XInputClass*>(block + kDeviceStateHeadSize);
    head->num_classes = fill_device_state(num_classes, data.data(), block + kDeviceStateHeadSize);
    return {head, ParseStatus::kBuilt};
}

}  // namespace ostraxi::devices
