// The device parsers on hand-built reply data, without a server.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devices/parse.h"
#include "platform/platform.h"

namespace ostraxi::devices {
namespace {

// Little-endian reply data, built field by field.
class Bytes {
public:
    Bytes& u8(unsigned v)
    {
        bytes_.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Bytes& u16(unsigned v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& text(const std::string& s)
    {
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& zeros(size_t n)
    {
        bytes_.insert(bytes_.end(), n, 0);
        return *this;
    }
    Bytes& append(const Bytes& other)
    {
        bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end());
        return *this;
    }
    // Pads to whole words, as the server sends reply data.
    Bytes& pad() { return zeros((4 - bytes_.size() % 4) % 4); }

    ByteView view() const { return ByteView(bytes_.data(), bytes_.size()); }
    size_t size() const { return bytes_.size(); }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Wire records of a ListInputDevices reply.
Bytes device_record(uint32_t type, unsigned id, unsigned num_classes, unsigned use)
{
    return Bytes().u32(type).u8(id).u8(num_classes).u8(use).u8(0);
}
Bytes key_info(unsigned min_keycode, unsigned max_keycode, unsigned num_keys)
{
    return Bytes().u8(KeyClass).u8(8).u8(min_keycode).u8(max_keycode).u16(num_keys).u16(0);
}
Bytes button_info(unsigned num_buttons) { return Bytes().u8(ButtonClass).u8(4).u16(num_buttons); }
struct Axis {
    int32_t resolution, min_value, max_value;
};
Bytes valuator_info(unsigned mode, uint32_t motion_buffer, const std::vector<Axis>& axes)
{
    Bytes d;
    d.u8(ValuatorClass).u8(8 + 12 * axes.size()).u8(axes.size()).u8(mode).u32(motion_buffer);
    for (const Axis& a : axes)
        d.u32(a.resolution).u32(a.min_value).u32(a.max_value);
    return d;
}
Bytes counted_name(const std::string& name) { return Bytes().u8(name.size()).text(name); }

template <class T>
bool aligned(const T* p)
{
    return reinterpret_cast<uintptr_t>(p) % alignof(T) == 0;
}

struct FreeBlock {
    void operator()(void* p) const { platform::release(p); }
};

TEST(DeviceListParser, BuildsDevicesClassesAndNamesInOneBlock)
{
    const std::string long_name(200, 'n');
    Bytes data;
    data.append(device_record(0x12345678, 255, 4, IsXExtensionPointer))
        .append(device_record(7, 3, 0, IsXKeyboard))
        .append(device_record(9, 4, 1, IsXPointer))
        .append(key_info(8, 255, 248))
        .append(Bytes().u8(FocusClass).u8(4).u16(0))  // a class the list has no record for
        .append(button_info(0xFFFF))
        .append(valuator_info(Absolute, 0x80000001, {{1, -1, 100}, {-5, 0, 0x7FFFFFFF}}))
        .append(valuator_info(Relative, 0, {}))
        .append(counted_name("Virtual core XTEST pointer"))
        .append(counted_name(""))
        .append(counted_name(long_name))
        .pad();

    platform::testing::reset_allocation_count();
    Parsed<XDeviceInfo> parsed = parse_device_list(3, data.view());
    ASSERT_EQ(parsed.status, ParseStatus::kBuilt);
    EXPECT_EQ(platform::testing::allocations_attempted(), 1);
    std::unique_ptr<XDeviceInfo, FreeBlock> owner(parsed.block);
    XDeviceInfo* list = parsed.block;
    auto* base = reinterpret_cast<uint8_t*>(list);

    EXPECT_EQ(list[0].id, 255u);
    EXPECT_EQ(list[0].type, 0x12345678u);
    EXPECT_EQ(list[0].use, IsXExtensionPointer);
    EXPECT_EQ(list[0].num_classes, 3) << "the focus record is not counted";
    EXPECT_EQ(list[1].id, 3u);
    EXPECT_EQ(list[1].num_classes, 0);
    EXPECT_EQ(list[2].use, IsXPointer);
    EXPECT_EQ(list[2].num_classes, 1);

    // Device 0's records, in wire order, right behind the device records.
    uint8_t* pos = base + 3 * sizeof(XDeviceInfo);
    ASSERT_EQ(reinterpret_cast<uint8_t*>(list[0].inputclassinfo), pos);
    auto* key = reinterpret_cast<XKeyInfo*>(pos);
    EXPECT_EQ(key->c_class, static_cast<XID>(KeyClass));
    EXPECT_EQ(key->length, static_cast<int>(kKeyInfoSize));
    EXPECT_EQ(key->min_keycode, 8);
    EXPECT_EQ(key->max_keycode, 255);
    EXPECT_EQ(key->num_keys, 248);
    pos += key->length;
    auto* button = reinterpret_cast<XButtonInfo*>(pos);
    EXPECT_EQ(button->c_class, static_cast<XID>(ButtonClass));
    EXPECT_EQ(button->length, static_cast<int>(kButtonInfoSize));
    EXPECT_EQ(button->num_buttons, -1);
    pos += button->length;
    auto* valuator = reinterpret_cast<XValuatorInfo*>(pos);
    EXPECT_EQ(valuator->c_class, static_cast<XID>(ValuatorClass));
    EXPECT_EQ(valuator->length, static_cast<int>(valuator_info_size(2)));
    EXPECT_EQ(valuator->num_axes, 2);
    EXPECT_EQ(valuator->mode, Absolute);
    EXPECT_EQ(valuator->motion_buffer, 0x80000001ul);
    ASSERT_EQ(reinterpret_cast<uint8_t*>(valuator->axes), pos + sizeof(XValuatorInfo));
    EXPECT_EQ(valuator->axes[0].resolution, 1);
    EXPECT_EQ(valuator->axes[0].min_value, -1);
    EXPECT_EQ(valuator->axes[0].max_value, 100);
    EXPECT_EQ(valuator->axes[1].resolution, -5);
    EXPECT_EQ(valuator->axes[1].max_value, 0x7FFFFFFF);
    pos += valuator->length;

    // A device without classes points where the next device's records
    // begin.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(list[1].inputclassinfo), pos);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(list[2].inputclassinfo), pos);
    auto* empty_valuator = reinterpret_cast<XValuatorInfo*>(pos);
    EXPECT_EQ(empty_valuator->num_axes, 0);
    EXPECT_EQ(empty_valuator->length, static_cast<int>(valuator_info_size(0)));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(empty_valuator->axes), pos + sizeof(XValuatorInfo));
    pos += empty_valuator->length;

    // The names follow the last class record.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(list[0].name), pos);
    EXPECT_STREQ(list[0].name, "Virtual core XTEST pointer");
    EXPECT_STREQ(list[1].name, "");
    EXPECT_EQ(list[2].name, list[1].name + 1);
    EXPECT_EQ(std::string(list[2].name), long_name);
    // The block ends where the last name's NUL does: the sizing pass left
    // no slack (valgrind and the sanitizers catch a block that is short).
    const size_t expected_size = 3 * sizeof(XDeviceInfo) + kKeyInfoSize + kButtonInfoSize + valuator_info_size(2) +
                                 valuator_info_size(0) + (26 + 1) + 1 + (200 + 1);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(list[2].name) + 201, base + expected_size);

    for (const XAnyClassInfo* any : {list[0].inputclassinfo, list[2].inputclassinfo})
        EXPECT_TRUE(aligned(reinterpret_cast<const XValuatorInfo*>(any)));
    EXPECT_TRUE(aligned(key) && aligned(button) && aligned(valuator) && aligned(empty_valuator));
}

// A reader that walks num_classes records by their length fields ends
// exactly where the next device's records begin.
TEST(DeviceListParser, NumClassesRecordsCanBeWalkedByLength)
{
    Bytes data;
    data.append(device_record(1, 2, 5, IsXExtensionDevice))
        .append(device_record(1, 3, 1, IsXExtensionDevice))
        .append(Bytes().u8(OtherClass).u8(2))
        .append(valuator_info(Relative, 0, {{1, 2, 3}}))
        .append(Bytes().u8(200).u8(12).zeros(10))
        .append(key_info(1, 2, 2))
        .append(button_info(3))
        .append(button_info(5))
        .append(counted_name("a"))
        .append(counted_name("b"))
        .pad();
    Parsed<XDeviceInfo> parsed = parse_device_list(2, data.view());
    ASSERT_EQ(parsed.status, ParseStatus::kBuilt);
    std::unique_ptr<XDeviceInfo, FreeBlock> owner(parsed.block);
    XDeviceInfo* list = parsed.block;
    ASSERT_EQ(list[0].num_classes, 3);
    std::vector<XID> classes;
    auto* any = list[0].inputclassinfo;
    for (int k = 0; k < list[0].num_classes; ++k) {
        classes.push_back(any->c_class);
        any = reinterpret_cast<XAnyClassInfo*>(reinterpret_cast<char*>(any) + any->length);
    }
    EXPECT_EQ(classes, (std::vector<XID>{ValuatorClass, KeyClass, ButtonClass}));
    EXPECT_EQ(any, list[1].inputclassinfo);
    EXPECT_EQ(reinterpret_cast<XButtonInfo*>(any)->num_buttons, 5);
}

TEST(DeviceListParser, NoDevicesIsEmpty)
{
    platform::testing::reset_allocation_count();
    EXPECT_EQ(parse_device_list(0, Bytes().zeros(8).view()).status, ParseStatus::kEmpty);
    EXPECT_EQ(platform::testing::allocations_attempted(), 0);
}

TEST(DeviceListParser, LongerRecordsAreSteppedByTheirLengthByte)
{
    // Records may carry more than the fields read; the length byte says
    // where the next one begins.
    Bytes data;
    data.append(device_record(1, 9, 2, IsXExtensionDevice))
        .append(Bytes().u8(KeyClass).u8(12).u8(10).u8(20).u16(11).zeros(6))
        .append(Bytes().u8(ButtonClass).u8(8).u16(7).zeros(4))
        .append(counted_name("dev"))
        .pad();
    Parsed<XDeviceInfo> parsed = parse_device_list(1, data.view());
    ASSERT_EQ(parsed.status, ParseStatus::kBuilt);
    std::unique_ptr<XDeviceInfo, FreeBlock> owner(parsed.block);
    auto* key = reinterpret_cast<XKeyInfo*>(parsed.block->inputclassinfo);
    EXPECT_EQ(key->max_keycode, 20);
    auto* button = reinterpret_cast<XButtonInfo*>(reinterpret_cast<char*>(key) + key->length);
    EXPECT_EQ(button->num_buttons, 7);
    EXPECT_STREQ(parsed.block->name, "dev");
}

struct MalformedList {
    const char* what;
    unsigned ndevices;
    Bytes data;
};

// Reply data that does not hold what its counts and length bytes promise.
// Each is refused before anything is allocated.
std::vector<MalformedList> malformed_lists()
{
    const Bytes one_device = device_record(1, 2, 1, IsXExtensionDevice);
    return {
        {"device records run past the data", 2, Bytes().append(device_record(1, 2, 0, 0)).append(counted_name("a"))},
        {"no data at all", 1, Bytes()},
        {"class record head past the data", 1, Bytes().append(one_device)},
        {"class record with only its class byte", 1, Bytes().append(one_device).u8(KeyClass)},
        {"class length byte runs past the data", 1, Bytes().append(one_device).u8(OtherClass).u8(40).zeros(6)},
        {"zero class length byte", 1, Bytes().append(one_device).u8(OtherClass).u8(0).append(counted_name("a"))},
        {"class length byte of 1", 1, Bytes().append(one_device).u8(OtherClass).u8(1).append(counted_name("a"))},
        {"key record too short for its fields", 1,
         Bytes().append(one_device).u8(KeyClass).u8(4).u8(8).u8(9).append(counted_name("a"))},
        {"button record too short for its fields", 1,
         Bytes().append(one_device).u8(ButtonClass).u8(3).u8(1).append(counted_name("a"))},
        {"valuator axes beyond the record's length", 1,
         Bytes().append(one_device).u8(ValuatorClass).u8(20).u8(2).u8(0).u32(0).zeros(12).append(counted_name("a"))},
        {"valuator record cut short by the end of the data", 1, [] {
             Bytes d = Bytes().append(device_record(1, 2, 1, 0)).append(valuator_info(0, 0, {{1, 2, 3}, {4, 5, 6}}));
             d.bytes().resize(d.size() - 4);
             return d;
         }()},
        {"more class records counted than sent", 1,
         Bytes().append(device_record(1, 2, 3, 0)).append(button_info(1)).append(button_info(2))},
        {"name length byte missing", 2,
         Bytes().append(device_record(1, 2, 0, 0)).append(device_record(1, 3, 0, 0)).append(counted_name("a"))},
        {"name runs past the data", 1, Bytes().append(device_record(1, 2, 0, 0)).u8(10).text("short")},
        {"255 devices announced, one sent", 255, Bytes().append(device_record(1, 2, 0, 0)).append(counted_name("a")).pad()},
    };
}

TEST(DeviceListParser, MalformedDataGivesNoList)
{
    for (const MalformedList& c : malformed_lists()) {
        SCOPED_TRACE(c.what);
        platform::testing::reset_allocation_count();
        Parsed<XDeviceInfo> parsed = parse_device_list(c.ndevices, c.data.view());
        EXPECT_EQ(parsed.status, ParseStatus::kMalformed);
        EXPECT_EQ(parsed.block, nullptr);
        EXPECT_EQ(platform::testing::allocations_attempted(), 0);
    }
}

TEST(DeviceListParser, FailedAllocationGivesNoList)
{
    Bytes data = Bytes().append(device_record(1, 2, 1, 0)).append(button_info(3)).append(counted_name("a")).pad();
    platform::testing::fail_allocation(1);
    Parsed<XDeviceInfo> parsed = parse_device_list(1, data.view());
    platform::testing::fail_allocation(0);
    EXPECT_EQ(parsed.status, ParseStatus::kNoMemory);
    EXPECT_EQ(parsed.block, nullptr);
}

TEST(OpenDeviceParser, CopiesTheClassTableBehindTheHandle)
{
    struct Case {
        unsigned num_classes;
        Bytes data;
    };
    const Case cases[] = {
        {0, Bytes()},
        {0, Bytes().zeros(4)},
        {2, Bytes().u8(KeyClass).u8(69).u8(FocusClass).u8(71)},
        {3, Bytes().u8(ButtonClass).u8(70).u8(ValuatorClass).u8(72).u8(OtherClass).u8(90).zeros(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.num_classes);
        Parsed<XDevice> parsed = parse_open_device(0x105, c.num_classes, c.data.view());
        ASSERT_EQ(parsed.status, ParseStatus::kBuilt);
        std::unique_ptr<XDevice, FreeBlock> owner(parsed.block);
        XDevice* device = parsed.block;
        EXPECT_EQ(device->device_id, 0x105u);
        EXPECT_EQ(device->num_classes, static_cast<int>(c.num_classes));
        EXPECT_EQ(reinterpret_cast<uint8_t*>(device->classes), reinterpret_cast<uint8_t*>(device + 1));
        for (unsigned i = 0; i < c.num_classes; ++i) {
            EXPECT_EQ(device->classes[i].input_class, c.data.view().data()[2 * i]);
            EXPECT_EQ(device->classes[i].event_type_base, c.data.view().data()[2 * i + 1]);
        }
    }
}

TEST(OpenDeviceParser, ShortClassListOrNoMemoryGivesNoHandle)
{
    platform::testing::reset_allocation_count();
    EXPECT_EQ(parse_open_device(4, 3, Bytes().zeros(4).view()).status, ParseStatus::kMalformed);
    EXPECT_EQ(parse_open_device(4, 255, Bytes().zeros(508).view()).status, ParseStatus::kMalformed);
    EXPECT_EQ(platform::testing::allocations_attempted(), 0);

    platform::testing::fail_allocation(1);
    Parsed<XDevice> parsed = parse_open_device(4, 1, Bytes().zeros(4).view());
    platform::testing::fail_allocation(0);
    EXPECT_EQ(parsed.status, ParseStatus::kNoMemory);
    EXPECT_EQ(parsed.block, nullptr);
}

// Wire records of a QueryDeviceState reply.
Bytes bits_state(unsigned cls, unsigned count, uint8_t first_bits)
{
    Bytes d = Bytes().u8(cls).u8(36).u8(count).u8(0).u8(first_bits).zeros(30);
    return d.u8(0x80);
}
Bytes valuator_state(unsigned mode, const std::vector<int32_t>& values)
{
    Bytes d = Bytes().u8(ValuatorClass).u8(4 + 4 * values.size()).u8(values.size()).u8(mode);
    for (int32_t v : values)
        d.u32(static_cast<uint32_t>(v));
    return d;
}

TEST(DeviceStateParser, BuildsAlignedRecordsInServerOrder)
{
    Bytes data;
    data.append(valuator_state(Absolute, {-1, 7, 0x7FFFFFFF}))
        .append(Bytes().u8(FocusClass).u8(4).u16(0))
        .append(bits_state(KeyClass, 255, 0x01))
        .append(valuator_state(Relative, {}))
        .append(bits_state(ButtonClass, 10, 0x06));

    platform::testing::reset_allocation_count();
    Parsed<XDeviceState> parsed = parse_device_state(0x1234, 5, data.view());
    ASSERT_EQ(parsed.status, ParseStatus::kBuilt);
    EXPECT_EQ(platform::testing::allocations_attempted(), 1);
    std::unique_ptr<XDeviceState, FreeBlock> owner(parsed.block);
    XDeviceState* state = parsed.block;
    EXPECT_EQ(state->device_id, 0x1234u);
    EXPECT_EQ(state->num_classes, 4) << "the focus record is not counted";
    auto* pos = reinterpret_cast<uint8_t*>(state->data);
    EXPECT_EQ(pos, reinterpret_cast<uint8_t*>(state + 1));

    auto* valuator = reinterpret_cast<XValuatorState*>(pos);
    ASSERT_TRUE(aligned(valuator));
    EXPECT_EQ(valuator->c_class, ValuatorClass);
    EXPECT_EQ(valuator->length, sizeof(XValuatorState));
    EXPECT_EQ(valuator->num_valuators, 3);
    EXPECT_EQ(valuator->mode, Absolute);
    ASSERT_EQ(reinterpret_cast<uint8_t*>(valuator->valuators), pos + valuator->length);
    EXPECT_EQ(valuator->valuators[0], -1);
    EXPECT_EQ(valuator->valuators[1], 7);
    EXPECT_EQ(valuator->valuators[2], 0x7FFFFFFF);
    // Three values leave the end four bytes short of alignment.
    pos += valuator_state_room(3);
    EXPECT_EQ(pos, reinterpret_cast<uint8_t*>(valuator->valuators + 4));

    auto* key = reinterpret_cast<XKeyState*>(pos);
    EXPECT_EQ(key->c_class, KeyClass);
    EXPECT_EQ(key->length, kKeyStateSize);
    EXPECT_EQ(key->num_keys, 255);
    EXPECT_EQ(key->keys[0], 0x01);
    EXPECT_EQ(static_cast<uint8_t>(key->keys[31]), 0x80);
    pos += key->length;

    auto* empty = reinterpret_cast<XValuatorState*>(pos);
    ASSERT_TRUE(aligned(empty));
    EXPECT_EQ(empty->num_valuators, 0);
    EXPECT_EQ(empty->length, sizeof(XValuatorState));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(empty->valuators), pos + sizeof(XValuatorState));
    pos += valuator_state_room(0);

    auto* button = reinterpret_cast<XButtonState*>(pos);
    EXPECT_EQ(button->c_class, ButtonClass);
    EXPECT_EQ(button->length, kButtonStateSize);
    EXPECT_EQ(button->num_buttons, 10);
    EXPECT_EQ(button->buttons[0], 0x06);
}

TEST(DeviceStateParser, NoDataIsEmptyAndNoClassesIsAnEmptyState)
{
    EXPECT_EQ(parse_device_state(1, 0, Bytes().view()).status, ParseStatus::kEmpty);
    EXPECT_EQ(parse_device_state(1, 3, Bytes().view()).status, ParseStatus::kEmpty);

    Parsed<XDeviceState> parsed = parse_device_state(1, 0, Bytes().zeros(4).view());
    ASSERT_EQ(parsed.status, ParseStatus::kBuilt);
    std::unique_ptr<XDeviceState, FreeBlock> owner(parsed.block);
    EXPECT_EQ(parsed.block->num_classes, 0);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(parsed.block->data), reinterpret_cast<uint8_t*>(parsed.block + 1));
}

TEST(DeviceStateParser, MalformedDataOrNoMemoryGivesNoState)
{
    struct Case {
        const char* what;
        unsigned num_classes;
        Bytes data;
    };
    const Case cases[] = {
        {"more records counted than sent", 2, bits_state(KeyClass, 8, 0)},
        {"record head past the data", 1, Bytes().u8(KeyClass)},
        {"zero length byte", 2, Bytes().u8(OtherClass).u8(0).zeros(2).append(bits_state(KeyClass, 8, 0))},
        {"length byte runs past the data", 1, Bytes().u8(OtherClass).u8(9).zeros(2)},
        {"key record too short for its bits", 1, Bytes().u8(KeyClass).u8(8).u8(8).u8(0).zeros(4)},
        {"button record too short for its bits", 1, Bytes().u8(ButtonClass).u8(35).u8(3).zeros(33)},
        {"valuator values beyond the record's length", 1,
         Bytes().u8(ValuatorClass).u8(8).u8(3).u8(0).zeros(12)},
        {"valuator values past the data", 1, Bytes().u8(ValuatorClass).u8(16).u8(3).u8(0).zeros(8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::testing::reset_allocation_count();
        Parsed<XDeviceState> parsed = parse_device_state(1, c.num_classes, c.data.view());
        EXPECT_EQ(parsed.status, ParseStatus::kMalformed);
        EXPECT_EQ(parsed.block, nullptr);
        EXPECT_EQ(platform::testing::allocations_attempted(), 0);
    }

    platform::testing::fail_allocation(1);
    Parsed<XDeviceState> parsed = parse_device_state(1, 1, bits_state(KeyClass, 8, 0).view());
    platform::testing::fail_allocation(0);
    EXPECT_EQ(parsed.status, ParseStatus::kNoMemory);
}

}  // namespace
}  // namespace ostraxi::devices
