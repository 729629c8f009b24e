// SPDX-License-Identifier: MIT
// The device parsers on hand-built reply data, without a server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/parse.h"
#include "support/device_wire.h"
#include "platform/platform.h"

namespace ostraxi::devices {
namespace {

using test::bits_state;
using test::button_info;
using test::Bytes;
using test::class_record;
using test::concat;
using test::counted_name;
using test::device_record;
using test::key_info;
using test::kFocusClass;
using test::kOtherClass;
using test::valuator_info;
using test::valuator_state;

// Calls the three parsers directly on bytes put together by hand. The tests of good data walk the
// returned block and compare the address, length and fields of its records; the tests of bad data
// and failed allocations go through parse(), which boils a run down to its status. A built block
// belongs to the caller and is handed back with platform::release, by FreeBlock or inside parse().
// A view only borrows its bytes, but the results hold copies, so a temporary will do as the source
// of a single call.
ByteView view(const Bytes& data) { return ByteView(data.data(), data.size()); }

// Tells whether p is a multiple of its type's alignment. Where that is 8, a record at address 36
// fails and one at 40 passes; wire data alone would not guarantee it.
template <class T>
bool aligned(const T* p)
{
    return reinterpret_cast<uintptr_t>(p) % alignof(T) == 0;
}

// Turns addresses into byte pointers, so that positions in a block can be compared and moved by a
// length in bytes instead of whole elements.
template <class T>
uint8_t* bytes_of(T* p)
{
    return reinterpret_cast<uint8_t*>(p);
}

// The blocks do not come from new, so the default deleter of unique_ptr would not fit. One release
// is enough, because classes and names lie in the same block.
struct FreeBlock {
    void operator()(void* p) const { platform::release(p); }
};

TEST(DeviceListParser, BuildsDevicesClassesAndNamesInOneBlock)
{
    // Longer than 127, so a length byte read as a signed char would come out negative.
    const std::string long_name(200, 'n');
    const Bytes data = concat({
        device_record(0x12345678, 255, 4, IsXExtensionPointer),
        device_record(7, 3, 0, IsXKeyboard),
        device_record(9, 4, 1, IsXPointer),
        key_info(8, 255, 248),
        class_record(kFocusClass, 4, 4),  // a class the list keeps no record for
        button_info(0xFFFF),
        valuator_info(Absolute, 0x80000001, {{1, -1, 100}, {-5, 0, 0x7FFFFFFF}}),
        valuator_info(Relative, 0, {}),
        counted_name("Virtual core XTEST pointer"),
        counted_name(""),
        counted_name(long_name),
    });

    platform::testing::reset_allocation_count();
    // The padded copy is gone after this statement; the checks below would read freed memory if
    // the result still pointed into it.
    Parsed<XDeviceInfo> parsed = parse_device_list(3, view(test::padded(data)));
    ASSERT_EQ(parsed.status, ParseStatus::kBuilt);
    // Sizes are added up beforehand, so device records, class records and names share a single
    // allocation.
    EXPECT_EQ(platform::testing::allocations_attempted(), 1);
    std::unique_ptr<XDeviceInfo, FreeBlock> owner(parsed.block);
    XDeviceInfo* list = parsed.block;

    EXPECT_EQ(list[0].id, 255u);
    EXPECT_EQ(list[0].type, 0x12345678u);
    EXPECT_EQ(list[0].use, IsXExtensionPointer);
    // Four records were announced and one is dropped; a count of 4 would send a caller past the
    // device's last record.
    EXPECT_EQ(list[0].num_classes, 3) << "the focus record is not counted";
    EXPECT_EQ(list[1].id, 3u);
    EXPECT_EQ(list[1].num_classes, 0);
    EXPECT_EQ(list[2].use, IsXPointer);
    EXPECT_EQ(list[2].num_classes, 1);

    // Device 0's records, in wire order, right behind the device records.
    uint8_t* pos = bytes_of(list + 3);
    // The walk starts here: pos moves on by the length of each record, and each next record is
    // expected exactly at pos.
    ASSERT_EQ(bytes_of(list[0].inputclassinfo), pos);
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
    // The wire count 0xFFFF goes into a signed short and comes out as -1.
    EXPECT_EQ(button->num_buttons, -1);
    pos += button->length;
    auto* valuator = reinterpret_cast<XValuatorInfo*>(pos);
    EXPECT_EQ(valuator->c_class, static_cast<XID>(ValuatorClass));
    EXPECT_EQ(valuator->length, static_cast<int>(valuator_info_size(2)));
    EXPECT_EQ(valuator->num_axes, 2);
    EXPECT_EQ(valuator->mode, Absolute);
    // The top bit is set on purpose: a detour through a signed 32-bit int would change the value
    // where long has 64 bits.
    EXPECT_EQ(valuator->motion_buffer, 0x80000001ul);
    ASSERT_EQ(bytes_of(valuator->axes), pos + sizeof(XValuatorInfo));
    // The axis takes resolution, minimum and maximum in the order in which they were built: 1, -1,
    // 100.
    EXPECT_EQ(valuator->axes[0].resolution, 1);
    EXPECT_EQ(valuator->axes[0].min_value, -1);
    EXPECT_EQ(valuator->axes[0].max_value, 100);
    EXPECT_EQ(valuator->axes[1].resolution, -5);
    EXPECT_EQ(valuator->axes[1].max_value, 0x7FFFFFFF);
    pos += valuator->length;

    // A device without classes points where the next device's records
    // begin.
    EXPECT_EQ(bytes_of(list[1].inputclassinfo), pos);
    EXPECT_EQ(bytes_of(list[2].inputclassinfo), pos);
    auto* empty_valuator = reinterpret_cast<XValuatorInfo*>(pos);
    EXPECT_EQ(empty_valuator->num_axes, 0);
    // A valuator record without axes still has a full header, and its length steps over just that.
    EXPECT_EQ(empty_valuator->length, static_cast<int>(valuator_info_size(0)));
    EXPECT_EQ(bytes_of(empty_valuator->axes), pos + sizeof(XValuatorInfo));
    pos += empty_valuator->length;
    EXPECT_TRUE(aligned(key) && aligned(button) && aligned(valuator) && aligned(empty_valuator));

    // The names follow the last class record.
    EXPECT_EQ(bytes_of(list[0].name), pos);
    EXPECT_STREQ(list[0].name, "Virtual core XTEST pointer");
    EXPECT_STREQ(list[1].name, "");
    // The empty name between them takes up one byte, its NUL.
    EXPECT_EQ(list[2].name, list[1].name + 1);
    EXPECT_EQ(std::string(list[2].name), long_name);
    // The block ends where the last name's NUL does: the sizing pass left
    // no slack (valgrind and the sanitizers catch a block that is short).
    const size_t expected_size = 3 * sizeof(XDeviceInfo) + kKeyInfoSize + kButtonInfoSize + valuator_info_size(2) +
                                 valuator_info_size(0) + (26 + 1) + 1 + (200 + 1);
    // The last name is 200 characters and a NUL, hence 201. In the expected size, 26 is the length
    // of the first name and the single 1 is the NUL of the empty one.
    EXPECT_EQ(bytes_of(list[2].name) + 201, bytes_of(list) + expected_size);
}

// A reader that walks num_classes records by their length fields ends
// exactly where the next device's records begin, whatever the server sent
// between them.
TEST(DeviceListParser, NumClassesRecordsCanBeWalkedByLength)
{
    // The first device announces five records, two of them of classes the list does not keep: one
    // of only two bytes, one of twelve. Three remain, and they must close up without gaps.
    const Bytes data = concat({
        device_record(1, 2, 5, IsXExtensionDevice),
        device_record(1, 3, 1, IsXExtensionDevice),
        class_record(kOtherClass, 2, 2),
        valuator_info(Relative, 0, {{1, 2, 3}}),
        class_record(200, 12, 12),
        key_info(1, 2, 2),
        button_info(3),
        button_info(5),
        counted_name("a"),
        counted_name("b"),
    });
    Parsed<XDeviceInfo> parsed = parse_device_list(2, view(data));
    ASSERT_EQ(parsed.status, ParseStatus::kBuilt);
    std::unique_ptr<XDeviceInfo, FreeBlock> owner(parsed.block);
    XDeviceInfo* list = parsed.block;
    ASSERT_EQ(list[0].num_classes, 3);
    std::vector<XID> classes;
    XAnyClassInfo* any = list[0].inputclassinfo;
    // Goes by num_classes and length alone, as a caller of the library has to.
    for (int k = 0; k < list[0].num_classes; ++k) {
        classes.push_back(any->c_class);
        any = reinterpret_cast<XAnyClassInfo*>(bytes_of(any) + any->length);
    }
    EXPECT_EQ(classes, (std::vector<XID>{ValuatorClass, KeyClass, ButtonClass}));
    // Three steps from the first record lead to the second device; a gap left for a dropped record
    // would break this.
    EXPECT_EQ(any, list[1].inputclassinfo);
    // 5 is the second device's button count, 3 the first one's, so the record found is not a
    // leftover of the first device.
    EXPECT_EQ(reinterpret_cast<XButtonInfo*>(any)->num_buttons, 5);
}

// Records may carry more than the fields read; the length byte says where
// the next one begins.
TEST(DeviceListParser, LongerRecordsAreSteppedByTheirLengthByte)
{
    // The key record has 12 bytes of which 6 are read, the button record 8 of which 4 are read. A
    // parser that moved on by the size of the fields would look for the button record in the
    // middle of the key record.
    const Bytes data = concat({
        device_record(1, 9, 2, IsXExtensionDevice),
        test::WireBuilder(12).u8(0, KeyClass).u8(1, 12).u8(2, 10).u8(3, 20).u16(4, 11).build(),
        test::WireBuilder(8).u8(0, ButtonClass).u8(1, 8).u16(2, 7).build(),
        counted_name("dev"),
    });
    Parsed<XDeviceInfo> parsed = parse_device_list(1, view(data));
    ASSERT_EQ(parsed.status, ParseStatus::kBuilt);
    std::unique_ptr<XDeviceInfo, FreeBlock> owner(parsed.block);
    auto* key = reinterpret_cast<XKeyInfo*>(parsed.block->inputclassinfo);
    EXPECT_EQ(key->max_keycode, 20);
    // The step in the result is the library's own record length, not the 12 of the wire.
    auto* button = reinterpret_cast<XButtonInfo*>(bytes_of(key) + key->length);
    EXPECT_EQ(button->num_buttons, 7);
    EXPECT_STREQ(parsed.block->name, "dev");
}

TEST(DeviceListParser, NoDevicesIsEmpty)
{
    platform::testing::reset_allocation_count();
    // The count decides: eight bytes of data with no devices are not malformed.
    EXPECT_EQ(parse_device_list(0, view(Bytes(8, 0))).status, ParseStatus::kEmpty);
    EXPECT_EQ(platform::testing::allocations_attempted(), 0);
}

TEST(OpenDeviceParser, CopiesTheClassTableBehindTheHandle)
{
    struct Case {
        unsigned num_classes;
        Bytes data;
    };
    // No classes is still a valid open, with or without data behind it. The last case needs 6
    // bytes for its three pairs and has 2 of padding, which must not be read as a fourth.
    const Case cases[] = {
        {0, {}},
        {0, Bytes(4, 0)},
        {2, {KeyClass, 69, kFocusClass, 71}},
        {3, {ButtonClass, 70, ValuatorClass, 72, kOtherClass, 90, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.num_classes);
        // The parser keeps the id as it is given, 0x105; it does not cut it to a byte.
        Parsed<XDevice> parsed = parse_open_device(0x105, c.num_classes, view(c.data));
        ASSERT_EQ(parsed.status, ParseStatus::kBuilt);
        std::unique_ptr<XDevice, FreeBlock> owner(parsed.block);
        XDevice* device = parsed.block;
        EXPECT_EQ(device->device_id, 0x105u);
        EXPECT_EQ(device->num_classes, static_cast<int>(c.num_classes));
        // Holds for an empty table as well: classes is then not null but points just behind the
        // handle.
        EXPECT_EQ(bytes_of(device->classes), bytes_of(device + 1));
        for (unsigned i = 0; i < c.num_classes; ++i) {
            EXPECT_EQ(device->classes[i].input_class, c.data[2 * i]);
            EXPECT_EQ(device->classes[i].event_type_base, c.data[2 * i + 1]);
        }
    }
}

TEST(DeviceStateParser, BuildsAlignedRecordsInServerOrder)
{
    // A valuator record with an odd number of values comes first, so that the records after it are
    // aligned only if its length has been rounded up. An empty valuator record in the middle tests
    // a length without values.
    const Bytes data = concat({
        valuator_state(Absolute, {-1, 7, 0x7FFFFFFF}),
        class_record(kFocusClass, 4, 4),
        bits_state(KeyClass, 255, 0x01, 0x80),
        valuator_state(Relative, {}),
        bits_state(ButtonClass, 10, 0x06, 0),
    });

    platform::testing::reset_allocation_count();
    Parsed<XDeviceState> parsed = parse_device_state(0x1234, 5, view(data));
    ASSERT_EQ(parsed.status, ParseStatus::kBuilt);
    EXPECT_EQ(platform::testing::allocations_attempted(), 1);
    std::unique_ptr<XDeviceState, FreeBlock> owner(parsed.block);
    XDeviceState* state = parsed.block;
    EXPECT_EQ(state->device_id, 0x1234u);
    // Five records were announced, four are kept.
    EXPECT_EQ(state->num_classes, 4) << "the focus record is not counted";
    uint8_t* pos = bytes_of(state->data);
    EXPECT_EQ(pos, bytes_of(state + 1));

    auto* valuator = reinterpret_cast<XValuatorState*>(pos);
    ASSERT_TRUE(aligned(valuator));
    EXPECT_EQ(valuator->c_class, ValuatorClass);
    // The length takes in the values and the padding behind them, so a caller needs no arithmetic
    // of its own to reach the next record.
    EXPECT_EQ(valuator->length, valuator_state_room(3));
    EXPECT_EQ(valuator->num_valuators, 3);
    EXPECT_EQ(valuator->mode, Absolute);
    ASSERT_EQ(bytes_of(valuator->valuators), pos + sizeof(XValuatorState));
    EXPECT_EQ(valuator->valuators[0], -1);
    EXPECT_EQ(valuator->valuators[1], 7);
    EXPECT_EQ(valuator->valuators[2], 0x7FFFFFFF);
    // The next record starts at the first address aligned for an XID past
    // the three values (four bytes past them where an XID has 8), where
    // length leads.
    pos += valuator->length;
    EXPECT_EQ(pos, bytes_of(valuator) + wire::align_up(sizeof(XValuatorState) + 3 * sizeof(int), alignof(XID)));

    auto* key = reinterpret_cast<XKeyState*>(pos);
    EXPECT_EQ(key->c_class, KeyClass);
    EXPECT_EQ(key->length, kKeyStateSize);
    EXPECT_EQ(key->num_keys, 255);
    EXPECT_EQ(key->keys[0], 0x01);
    // The key map is made of char, which may be signed; without the cast 0x80 could compare as
    // -128.
    EXPECT_EQ(static_cast<uint8_t>(key->keys[31]), 0x80);
    pos += key->length;

    auto* empty = reinterpret_cast<XValuatorState*>(pos);
    ASSERT_TRUE(aligned(empty));
    EXPECT_EQ(empty->num_valuators, 0);
    EXPECT_EQ(empty->length, sizeof(XValuatorState));
    EXPECT_EQ(bytes_of(empty->valuators), pos + sizeof(XValuatorState));
    pos += empty->length;

    // Reached through the lengths of three records and past the dropped one, so an error in any of
    // them shows here.
    auto* button = reinterpret_cast<XButtonState*>(pos);
    EXPECT_EQ(button->c_class, ButtonClass);
    EXPECT_EQ(button->length, kButtonStateSize);
    EXPECT_EQ(button->num_buttons, 10);
    EXPECT_EQ(button->buttons[0], 0x06);
}

TEST(DeviceStateParser, NoDataIsEmptyAndNoClassesIsAnEmptyState)
{
    EXPECT_EQ(parse_device_state(1, 0, view({})).status, ParseStatus::kEmpty);
    // Without data the announced count of 3 does not matter: the result is empty, not malformed.
    EXPECT_EQ(parse_device_state(1, 3, view({})).status, ParseStatus::kEmpty);

    // Four bytes of data make the difference: with a count of 0 a state is built, only without
    // records.
    Parsed<XDeviceState> parsed = parse_device_state(1, 0, view(Bytes(4, 0)));
    ASSERT_EQ(parsed.status, ParseStatus::kBuilt);
    std::unique_ptr<XDeviceState, FreeBlock> owner(parsed.block);
    EXPECT_EQ(parsed.block->num_classes, 0);
    EXPECT_EQ(bytes_of(parsed.block->data), bytes_of(parsed.block + 1));
}

// Runs a reply's data through its parser.
ParseStatus parse(test::DeviceReply::Request request, uint8_t count, ByteView data)
{
    // Releases the block before it returns, whatever the outcome, so that the tests deal with the
    // status alone.
    switch (request) {
    case test::DeviceReply::kList: {
        Parsed<XDeviceInfo> parsed = parse_device_list(count, data);
        platform::release(parsed.block);
        return parsed.status;
    }
    case test::DeviceReply::kOpen: {
        Parsed<XDevice> parsed = parse_open_device(1, count, data);
        platform::release(parsed.block);
        return parsed.status;
    }
    // Stands for the state request, the one kind left.
    default: {
        Parsed<XDeviceState> parsed = parse_device_state(1, count, data);
        platform::release(parsed.block);
        return parsed.status;
    }
    }
}

// Malformed data is refused before anything is allocated, as it is and
// padded to whole words as the server sends it. The data lies in a block
// of exactly its size, so that valgrind and the sanitizers see any read
// past its end.
TEST(DeviceParsers, MalformedDataBuildsNothing)
{
    // The same table of replies is run through the public calls elsewhere; here the parser's own
    // verdict is seen.
    for (const test::DeviceReply& c : test::malformed_replies()) {
        SCOPED_TRACE(c.what);
        // Padding adds bytes behind the data, and these must not make up for bytes the records
        // lack.
        for (const Bytes& data : {c.data, test::padded(c.data)}) {
            SCOPED_TRACE(data.size());
            std::unique_ptr<uint8_t[]> exact(new uint8_t[data.size()]);
            std::copy(data.begin(), data.end(), exact.get());
            platform::testing::reset_allocation_count();
            EXPECT_EQ(parse(c.request, c.count, ByteView(exact.get(), data.size())), ParseStatus::kMalformed);
            // The whole reply is checked while its size is worked out, so a bad one is refused
            // before memory is asked for.
            EXPECT_EQ(platform::testing::allocations_attempted(), 0);
        }
    }
}

// Good replies whose data ends with their last byte of substance: every
// shorter cut of them is refused, read from a block of exactly its size.
TEST(DeviceParsers, EveryCutOfAGoodReplyIsRefused)
{
    // None of these is padded. With padding, a cut could take off bytes that carry nothing, and
    // the rest would rightly be accepted.
    const test::DeviceReply cases[] = {
        {"list", test::DeviceReply::kList, 2,
         concat({device_record(1, 2, 3, 0), device_record(1, 3, 1, 0), key_info(8, 255, 248),
                 class_record(kOtherClass, 6, 6), valuator_info(0, 0, {{1, 2, 3}, {4, 5, 6}}), button_info(5),
                 counted_name("pointer"), counted_name("keys")})},
        {"open", test::DeviceReply::kOpen, 3, {KeyClass, 1, ButtonClass, 2, ValuatorClass, 3}},
        {"state", test::DeviceReply::kState, 4,
         concat({bits_state(KeyClass, 8, 1, 2), valuator_state(0, {1, -1, 3}), class_record(kOtherClass, 3, 3),
                 bits_state(ButtonClass, 5, 1, 0)})},
    };
    for (const test::DeviceReply& c : cases) {
        SCOPED_TRACE(c.what);
        // The uncut reply must be accepted; otherwise its cuts might be refused for some other
        // reason.
        ASSERT_EQ(parse(c.request, c.count, view(c.data)), ParseStatus::kBuilt);
        // Begins at 1 because no data at all is a case of its own: a state then comes out as
        // kEmpty and not as kMalformed.
        for (size_t size = 1; size < c.data.size(); ++size) {
            SCOPED_TRACE(size);
            std::unique_ptr<uint8_t[]> exact(new uint8_t[size]);
            // Iterators move by a signed distance, hence the cast.
            std::copy(c.data.begin(), c.data.begin() + static_cast<long>(size), exact.get());
            EXPECT_EQ(parse(c.request, c.count, ByteView(exact.get(), size)), ParseStatus::kMalformed);
        }
    }
}

// Each class record at the least length that holds the fields read is
// taken; one byte less, its length byte and the data cut alike, is
// refused.
TEST(DeviceParsers, ClassRecordsOfTheirLeastLengthAreReadOneByteLessIsRefused)
{
    struct Case {
        const char* what;
        test::DeviceReply::Request request;
        Bytes record;  // its length byte says its whole size
    };
    const Case cases[] = {
        {"list: key", test::DeviceReply::kList, test::WireBuilder(6).u8(0, KeyClass).u8(1, 6).u8(2, 8).u8(3, 255).u16(4, 248).build()},
        {"list: button", test::DeviceReply::kList, button_info(5)},
        {"list: valuator without axes", test::DeviceReply::kList, valuator_info(Absolute, 7, {})},
        {"list: valuator of one axis", test::DeviceReply::kList, valuator_info(Absolute, 7, {{1, 2, 3}})},
        {"state: key", test::DeviceReply::kState, bits_state(KeyClass, 8, 1, 2)},
        {"state: button", test::DeviceReply::kState, bits_state(ButtonClass, 5, 1, 2)},
        {"state: valuator without values", test::DeviceReply::kState, valuator_state(Absolute, {})},
        {"state: valuator of one value", test::DeviceReply::kState, valuator_state(Absolute, {-1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes off the last byte and lowers the length byte to match, such as from 6 to 5 for the
        // key record. The record then agrees with itself and does not run past the data; it is
        // merely too short for its fields.
        Bytes shorter = c.record;
        shorter.pop_back();
        shorter[1] = static_cast<uint8_t>(shorter.size());
        // Tries the whole record first, which must be built, then the shorter one, which must be
        // refused.
        for (const bool cut : {false, true}) {
            const Bytes& record = cut ? shorter : c.record;
            // In a list the record needs a device before it and a name after it. The name puts
            // readable bytes behind the short record, so a check against the end of the data alone
            // would not notice the missing byte.
            const Bytes data = c.request == test::DeviceReply::kList
                                   ? concat({device_record(1, 2, 1, 0), record, counted_name("a")})
                                   : record;
            std::unique_ptr<uint8_t[]> exact(new uint8_t[data.size()]);
            std::copy(data.begin(), data.end(), exact.get());
            EXPECT_EQ(parse(c.request, 1, ByteView(exact.get(), data.size())),
                      cut ? ParseStatus::kMalformed : ParseStatus::kBuilt)
                << record.size() << " bytes";
        }
    }
}

TEST(DeviceParsers, FailedAllocationBuildsNothing)
{
    // All three are good replies, so the parsers get past their checks and as far as the
    // allocation.
    const test::DeviceReply cases[] = {
        {"list", test::DeviceReply::kList, 1, concat({device_record(1, 2, 1, 0), button_info(3), counted_name("a")})},
        {"open", test::DeviceReply::kOpen, 1, Bytes(4, 0)},
        {"state", test::DeviceReply::kState, 1, bits_state(KeyClass, 8, 0, 0)},
    };
    for (const auto& c : cases) {
        // A parser makes one allocation, so failing the first one covers it.
        platform::testing::fail_allocation(1);
        // Kept apart from kMalformed: the data was fine and only the memory was missing.
        EXPECT_EQ(parse(c.request, c.count, view(c.data)), ParseStatus::kNoMemory);
        // Disarmed in each round, so that no later test inherits the failure.
        platform::testing::fail_allocation(0);
    }
}

}  // namespace
}  // namespace ostraxi::devices
