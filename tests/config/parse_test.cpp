// SPDX-License-Identifier: MIT
// The builders of feedback lists, control states and motion histories,
// called directly on reply data.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "config/parse.h"
#include "platform/platform.h"
#include "support/wire_builder.h"

namespace ostraxi::config {
namespace {

using ostraxi::test::Bytes;
using ostraxi::test::WireBuilder;
using ostraxi::test::card32s;

// Passes on only a pointer and a size. Where a WireBuilder is handed in and converts to a
// temporary Bytes, that temporary lives to the end of the full expression, so the parser has to be
// called in that same expression and the view not kept in a variable.
ByteView view_of(const Bytes& b) { return ByteView(b.data(), b.size()); }

// Runs a parser with the n-th allocation failing and checks that it gives
// nullptr; turns failures off again afterwards.
template <class F>
void expect_null_when_allocation_fails(long n, F parse)
{
    // The parse is passed in as a callable so that the failure is armed just before it runs; input
    // built earlier by the caller is not affected.
    platform::testing::fail_allocation(n);
    auto* result = parse();
    // Disarmed before the check, so that neither a failed expectation nor the next test runs with
    // the failure still armed.
    platform::testing::fail_allocation(0);
    EXPECT_EQ(result, nullptr);
    // A parser that succeeds against expectation hands over a block; freeing it keeps one failed
    // check from also being a leak.
    if (result)
        XFree(result);
}

// Names a parameterised case after its name field.
template <class P>
std::string case_name(const ::testing::TestParamInfo<P>& param)
{
    // GoogleTest accepts only letters, digits and underscores in these names and wants them unique
    // within a suite, which the name fields have to respect.
    return param.param.name;
}

// The offset counts bytes, not elements, so that tests can state where in a block an array has to
// begin.
const uint8_t* at(const void* block, size_t offset) { return static_cast<const uint8_t*>(block) + offset; }

// ---------------------------------------------------------------- feedbacks

WireBuilder kbd_feedback(uint8_t id)
{
    // The length 52 is the 4-byte header, 16 bytes of fixed fields and the 32 auto-repeat bytes. A
    // change to the fields below has to keep this sum.
    WireBuilder b(0);
    b.append_u8(KbdFeedbackClass).append_u8(id).append_u16(52);
    b.append_u16(0xFE01).append_u16(0x01C8);    // pitch, duration
    b.append_u32(0x3);                  // LED mask
    // A value found nowhere else in the record, so that a test can recognise it should it turn up
    // in a field.
    b.append_u32(0xDEADBEEF);           // LED values, not carried
    b.append_u8(1).append_u8(50).append_u8(0xFF).append_u8(0);  // global auto-repeat, click, percent, pad
    // The bytes run from 1 to 32: none is zero and no two are equal, so a copy that is shifted or
    // cut short shows.
    for (int i = 0; i < 32; ++i)
        b.append_u8(static_cast<uint8_t>(i + 1));
    return b;
}

WireBuilder ptr_feedback(uint8_t id, uint16_t num, uint16_t denom, uint16_t threshold)
{
    // 12 bytes: the 4-byte header, two bytes of padding and three 16-bit fields. The padding puts
    // the numerator at offset 6, not 4.
    return WireBuilder(0).append_u8(PtrFeedbackClass).append_u8(id).append_u16(12).append_u16(0).append_u16(num).append_u16(denom).append_u16(threshold);
}

WireBuilder string_feedback(uint8_t id, uint16_t max_symbols, const std::vector<uint32_t>& syms)
{
    // The fixed part takes 8 bytes and each keysym 4, so three keysyms make a length of 20.
    // max_symbols is independent of the number of keysyms, which shows whether a parser takes one
    // for the other.
    WireBuilder b(0);
    b.append_u8(StringFeedbackClass).append_u8(id).append_u16(static_cast<uint16_t>(8 + 4 * syms.size()));
    b.append_u16(max_symbols).append_u16(static_cast<uint16_t>(syms.size()));
    for (uint32_t s : syms)
        b.append_u32(s);
    return b;
}

WireBuilder integer_feedback(uint8_t id)
{
    // Resolution, minimum and maximum follow the header as 32-bit words. 0xFFFFFFF6 is -10 as a
    // signed word, so a minimum read as unsigned into something wider would show.
    return WireBuilder(0).append_u8(IntegerFeedbackClass).append_u8(id).append_u16(16).append_u32(10).append_u32(0xFFFFFFF6).append_u32(1000);
}

// On the wire the mask comes before the values, while XLedFeedbackState declares led_values first.
// The two words can't be copied across in one piece.
WireBuilder led_feedback(uint8_t id, uint32_t mask, uint32_t values)
{
    return WireBuilder(0).append_u8(LedFeedbackClass).append_u8(id).append_u16(12).append_u32(mask).append_u32(values);
}

WireBuilder bell_feedback(uint8_t id)
{
    // The percent byte 0xC8 is 200, or -56 if taken as signed. Three bytes of padding follow it,
    // which puts the pitch at offset 8 and the duration at offset 10.
    return WireBuilder(0).append_u8(BellFeedbackClass).append_u8(id).append_u16(12).append_u8(0xC8).append_u8(0).append_u8(0).append_u8(0).append_u16(440).append_u16(0xFE03);
}

// Steps through a list by the stored lengths, as callers do.
std::vector<const XFeedbackState*> records_of(const XFeedbackState* list, int count)
{
    // The caller checks first that the list is not null and passes the count it parsed. Nothing in
    // the block marks its end, so a larger count would read past it.
    std::vector<const XFeedbackState*> records;
    const auto* p = reinterpret_cast<const uint8_t*>(list);
    for (int i = 0; i < count; ++i) {
        const auto* record = reinterpret_cast<const XFeedbackState*>(p);
        records.push_back(record);
        // The stored length is the distance to the next record in memory, padding included; it is
        // not the wire length.
        p += record->length;
    }
    return records;
}

TEST(FeedbackList, EveryClassInOneBlockSteppedByStoredLength)
{
    // The records stand in the order of their class numbers, 0 to 5, so the loop below can compare
    // each class with its index.
    WireBuilder data(0);
    data.append(kbd_feedback(7))
        .append(ptr_feedback(1, 0xFE02, 0x0103, 0x0204))
        .append(string_feedback(2, 0x0109, {0x61, 0xFFFFFFFF, 0x10000}))
        .append(integer_feedback(3))
        .append(led_feedback(4, 15, 5))
        .append(bell_feedback(255));
    XFeedbackState* list = parse_feedback_list(view_of(data), 6).block;
    ASSERT_NE(list, nullptr);
    const auto records = records_of(list, 6);

    // In memory a keysym takes sizeof(KeySym), 8 bytes where long has 8, against 4 on the wire.
    // The string record therefore grows by more than its fixed part.
    const size_t expected_lengths[] = {
        sizeof(XKbdFeedbackState),    sizeof(XPtrFeedbackState),
        sizeof(XStringFeedbackState) + 3 * sizeof(KeySym),
        sizeof(XIntegerFeedbackState), sizeof(XLedFeedbackState), sizeof(XBellFeedbackState),
    };
    // The ids differ from the class numbers for most records, so a swap of the two header bytes
    // shows. 255 is the largest id a byte can carry and would turn negative if sign-extended.
    const XID expected_ids[] = {7, 1, 2, 3, 4, 255};
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i]->c_class, i);
        EXPECT_EQ(records[i]->id, expected_ids[i]);
        // The length has to include the padding up to the XID boundary, since callers add it to
        // the record's address to reach the next one.
        EXPECT_EQ(size_t(records[i]->length), wire::align_up(expected_lengths[i], alignof(XID)));
        // Each record begins with an XID, so one at an unaligned address could not be read through
        // its struct on every machine.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(records[i]) % alignof(XID), 0u);
    }

    const auto* kbd = reinterpret_cast<const XKbdFeedbackState*>(records[0]);
    // Every 16-bit field has two different bytes, so that one read in the
    // wrong byte order shows; the high bit set shows sign extension.
    EXPECT_EQ(kbd->pitch, 0xFE01);
    // 0x01C8 is 456; with its bytes swapped it would read 0xC801, which is 51201.
    EXPECT_EQ(kbd->duration, 0x01C8);
    EXPECT_EQ(kbd->led_mask, 3);
    EXPECT_EQ(kbd->global_auto_repeat, 1);
    EXPECT_EQ(kbd->click, 50);
    // The wire byte is 0xFF: it widens to 255, not to -1.
    EXPECT_EQ(kbd->percent, 255);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(kbd->auto_repeats[i], i + 1);

    // All three values have two differing bytes, so a swapped read can't pass. The numerator
    // 0xFE02 also has its high bit set and must stay positive at 65026.
    const auto* ptr = reinterpret_cast<const XPtrFeedbackState*>(records[1]);
    EXPECT_EQ(ptr->accelNum, 0xFE02);
    EXPECT_EQ(ptr->accelDenom, 0x0103);
    EXPECT_EQ(ptr->threshold, 0x0204);

    const auto* str = reinterpret_cast<const XStringFeedbackState*>(records[2]);
    EXPECT_EQ(str->max_symbols, 0x0109);
    // A fatal check, because the lines below index three keysyms.
    ASSERT_EQ(str->num_syms_supported, 3);
    // The pointer leads into the same block, right behind the fixed part, so freeing the list
    // frees the keysyms too.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(str->syms_supported), at(str, sizeof(XStringFeedbackState)));
    EXPECT_EQ(str->syms_supported[0], 0x61u);
    EXPECT_EQ(str->syms_supported[1], 0xFFFFFFFFul);  // widened, not sign-extended
    EXPECT_EQ(str->syms_supported[2], 0x10000u);
    // The next record starts right behind the keysyms.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(records[3]),
              reinterpret_cast<const uint8_t*>(str->syms_supported + 3));

    const auto* integer = reinterpret_cast<const XIntegerFeedbackState*>(records[3]);
    EXPECT_EQ(integer->resolution, 10);
    EXPECT_EQ(integer->minVal, -10);
    EXPECT_EQ(integer->maxVal, 1000);

    const auto* led = reinterpret_cast<const XLedFeedbackState*>(records[4]);
    // Mask 15 and values 5 went in; different numbers are needed here, or an exchange of the two
    // fields would go unseen.
    EXPECT_EQ(led->led_values, 5);
    EXPECT_EQ(led->led_mask, 15);

    const auto* bell = reinterpret_cast<const XBellFeedbackState*>(records[5]);
    // 200 lies above 127, so a signed read of the byte would show as -56.
    EXPECT_EQ(bell->percent, 200);
    EXPECT_EQ(bell->pitch, 440);
    EXPECT_EQ(bell->duration, 0xFE03);
    // One call releases all six records and the keysyms, because they share one block.
    XFreeFeedbackList(list);
}

TEST(FeedbackList, KeyboardRecordLeavesOutTheLedValuesWord)
{
    Bytes data = kbd_feedback(0);
    XFeedbackState* list = parse_feedback_list(view_of(data), 1).block;
    ASSERT_NE(list, nullptr);
    const auto* kbd = reinterpret_cast<const XKbdFeedbackState*>(list);
    // The skipped word lies between the LED mask and the auto-repeat byte. Every scalar field that
    // could receive it whole is compared with the marker as an unsigned word.
    for (int v : {kbd->click, kbd->percent, kbd->pitch, kbd->duration, kbd->led_mask, kbd->global_auto_repeat})
        EXPECT_NE(static_cast<uint32_t>(v), 0xDEADBEEFu);
    XFree(list);
}

TEST(FeedbackList, RecordsStepByWireLengthPastExtraBytes)
{
    // A pointer record 8 bytes longer than its fields: the next record
    // begins where the wire length says, and the extra bytes are dropped.
    WireBuilder data(0);
    // The length 20 is the 12 bytes of the fields plus two extra words. A parser that stepped by
    // the 12 it knows would take 0x11111111 for the next header.
    data.append_u8(PtrFeedbackClass).append_u8(1).append_u16(20).append_u16(0).append_u16(2).append_u16(3).append_u16(4).append_u32(0x11111111).append_u32(0x22222222);
    data.append(led_feedback(9, 1, 2));
    XFeedbackState* list = parse_feedback_list(view_of(data), 2).block;
    ASSERT_NE(list, nullptr);
    const auto records = records_of(list, 2);
    EXPECT_EQ(reinterpret_cast<const XPtrFeedbackState*>(records[0])->threshold, 4);
    EXPECT_EQ(records[1]->c_class, XID{LedFeedbackClass});
    EXPECT_EQ(records[1]->id, 9u);
    XFree(list);
}

// Class 6 is the first past the known ones: the classes' layout table
// ends just before it.
constexpr uint8_t kFirstUnknownFeedbackClass = BellFeedbackClass + 1;

TEST(FeedbackList, UnknownClassKeepsItsWireBytesBehindTheHeader)
{
    // The loop takes the class just past the known ones, one further on and the largest a byte can
    // hold, so an off-by-one in the class check shows at the first.
    for (const uint8_t feedback_class : {kFirstUnknownFeedbackClass, uint8_t{9}, uint8_t{255}}) {
        SCOPED_TRACE(int{feedback_class});
        WireBuilder data(0);
        // An 11-byte record: the next one starts at byte 11, off the word.
        data.append_u8(feedback_class).append_u8(3).append_u16(11).append_u8(0xA1).append_u8(0xA2).append_u8(0xA3).append_u8(0xA4).append_u8(0xA5).append_u8(0xA6).append_u8(0xA7);
        // Starting at byte 11, this record has its 16-bit pitch at byte 19 of the data. The parser
        // can't count on aligned fields.
        data.append(bell_feedback(4));
        // Trailing bytes past the counted records are not looked at.
        data.append_u32(0xFFFFFFFF);
        XFeedbackState* list = parse_feedback_list(view_of(data), 2).block;
        ASSERT_NE(list, nullptr);
        const auto records = records_of(list, 2);
        EXPECT_EQ(records[0]->c_class, feedback_class);
        EXPECT_EQ(records[0]->id, 3u);
        // Where long has 8 bytes the header struct takes 24; with the 7 body bytes that is 31,
        // rounded up to 32 so that the bell record behind it is aligned.
        EXPECT_EQ(size_t(records[0]->length), wire::align_up(sizeof(XFeedbackState) + 7, alignof(XID)));
        const uint8_t* body = at(records[0], sizeof(XFeedbackState));
        // Only the 7 bytes from the wire are compared; what the padding behind them holds is left
        // open.
        EXPECT_EQ(std::vector<uint8_t>(body, body + 7),
                  (std::vector<uint8_t>{0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}));
        EXPECT_EQ(records[1]->c_class, XID{BellFeedbackClass});
        EXPECT_EQ(reinterpret_cast<const XBellFeedbackState*>(records[1])->pitch, 440);
        XFree(list);
    }
}

TEST(FeedbackList, HeaderOnlyRecordOfUnknownClass)
{
    for (const uint8_t feedback_class : {kFirstUnknownFeedbackClass, uint8_t{200}}) {
        SCOPED_TRACE(int{feedback_class});
        // The wire length 4 covers the header alone, the smallest length a record may have. There
        // is no body to copy, and the result is the bare header struct.
        Bytes data = WireBuilder(0).append_u8(feedback_class).append_u8(1).append_u16(4);
        XFeedbackState* list = parse_feedback_list(view_of(data), 1).block;
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->c_class, feedback_class);
        EXPECT_EQ(size_t(list->length), sizeof(XFeedbackState));
        XFree(list);
    }
}

// A reply that contradicts itself, with the number of records the parser is told to expect. The
// count is kept apart from the data so that a case can claim more records than there are.
struct MalformedFeedbacks {
    const char* name;
    Bytes data;
    size_t count;
    // Without this GoogleTest would print a parameter as a dump of its raw bytes; as a friend it
    // is found by argument-dependent lookup.
    friend void PrintTo(const MalformedFeedbacks& c, std::ostream* os) { *os << c.name; }
};

class FeedbackListMalformed : public ::testing::TestWithParam<MalformedFeedbacks> {};

TEST_P(FeedbackListMalformed, GivesNullWithoutAllocating)
{
    // Zero attempts below mean that the whole list is checked before the block is requested. Even
    // the case with a sound first record and a bad second one must not get as far as allocating.
    platform::testing::reset_allocation_count();
    EXPECT_EQ(parse_feedback_list(view_of(GetParam().data), GetParam().count).block, nullptr);
    EXPECT_EQ(platform::testing::allocations_attempted(), 0);
}

Bytes truncated(Bytes b, size_t n)
{
    // b is a by-value copy, so the original record keeps its size. The length field inside is not
    // adjusted.
    b.resize(n);
    return b;
}

// Overwrites the 16-bit length at offset 2 and leaves the bytes themselves alone, so the length
// can disagree with the data. It reaches only the first record of b.
Bytes with_length(const Bytes& b, uint16_t length) { return WireBuilder(0).append(b).u16(2, length); }

// Most of the short cases change the length and cut the data to match, so the size of the class's
// fields is the only rule broken: a keyboard record of 48 bytes instead of 52. The keysym cases
// separate two limits. In keysyms_past_record the length 16 leaves room for (16 - 8) / 4 = 2 of
// the 3 keysyms although the data holds all; in keysyms_past_data the length still says 20 but
// only 16 bytes are there.
INSTANTIATE_TEST_SUITE_P(
    Replies, FeedbackListMalformed,
    ::testing::Values(
        MalformedFeedbacks{"count_past_records", ptr_feedback(0, 1, 1, 1), 2},
        MalformedFeedbacks{"no_data_for_count", WireBuilder(0), 1},
        MalformedFeedbacks{"header_cut", truncated(ptr_feedback(0, 1, 1, 1), 3), 1},
        MalformedFeedbacks{"length_zero", with_length(ptr_feedback(0, 1, 1, 1), 0), 1},
        MalformedFeedbacks{"length_below_header", with_length(WireBuilder(0).append_u8(9).append_u8(0).append_u16(0).append_u32(0), 3), 1},
        MalformedFeedbacks{"length_past_data", with_length(ptr_feedback(0, 1, 1, 1), 16), 1},
        MalformedFeedbacks{"keyboard_short", truncated(with_length(kbd_feedback(0), 48), 48), 1},
        MalformedFeedbacks{"pointer_short", truncated(with_length(ptr_feedback(0, 1, 1, 1), 8), 8), 1},
        MalformedFeedbacks{"string_header_short", WireBuilder(0).append_u8(StringFeedbackClass).append_u8(0).append_u16(4), 1},
        MalformedFeedbacks{"keysyms_past_record", with_length(string_feedback(0, 4, {1, 2, 3}), 16), 1},
        MalformedFeedbacks{"keysyms_past_data", truncated(string_feedback(0, 4, {1, 2, 3}), 16), 1},
        MalformedFeedbacks{"integer_short", truncated(with_length(integer_feedback(0), 12), 12), 1},
        MalformedFeedbacks{"led_short", truncated(with_length(led_feedback(0, 1, 1), 8), 8), 1},
        MalformedFeedbacks{"bell_short", truncated(with_length(bell_feedback(0), 8), 8), 1},
        MalformedFeedbacks{"second_record_bad",
                           WireBuilder(0).append(bell_feedback(0)).append(with_length(led_feedback(0, 1, 1), 40)), 2}),
    case_name<MalformedFeedbacks>);

TEST(FeedbackList, AllocationFailureGivesNull)
{
    Bytes data = WireBuilder(0).append(kbd_feedback(0)).append(string_feedback(1, 1, {1}));
    // Two records, one with keysyms behind it, so the failure hits a block whose size had to be
    // summed up over the list.
    expect_null_when_allocation_fails(1, [&] { return parse_feedback_list(view_of(data), 2).block; });
}

// ----------------------------------------------------------------- controls

WireBuilder resolution_state(const std::vector<uint32_t>& res, const std::vector<uint32_t>& min,
                       const std::vector<uint32_t>& max)
{
    // All three vectors need the same size, because both the length and the count are taken from
    // the first. Three valuators give 8 + 12 * 3 = 44 bytes.
    WireBuilder b(0);
    b.append_u16(DEVICE_RESOLUTION).append_u16(static_cast<uint16_t>(8 + 12 * res.size())).append_u32(static_cast<uint32_t>(res.size()));
    // The arrays follow one another whole: all resolutions, then all minimums, then all maximums,
    // not grouped by valuator.
    for (const auto* array : {&res, &min, &max})
        for (uint32_t v : *array)
            b.append_u32(v);
    return b;
}

TEST(DeviceControl, ResolutionStateWithItsArraysInOneBlock)
{
    Bytes data = resolution_state({10, 20, 30}, {1, 2, 3}, {100, 200, 0xFFFFFFFF});
    XDeviceControl* control = parse_device_control(view_of(data), DEVICE_RESOLUTION).block;
    ASSERT_NE(control, nullptr);
    const auto* state = reinterpret_cast<const XDeviceResolutionState*>(control);
    EXPECT_EQ(state->control, XID{DEVICE_RESOLUTION});
    // Unlike a string feedback's length, this one covers only the fixed record, not the arrays
    // behind it.
    EXPECT_EQ(size_t(state->length), sizeof(XDeviceResolutionState));
    ASSERT_EQ(state->num_valuators, 3);
    // The arrays keep the order of the wire. Each takes three 4-byte ints, hence the steps of 12
    // and 24.
    const size_t base = sizeof(XDeviceResolutionState);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(state->resolutions), at(state, base));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(state->min_resolutions), at(state, base + 12));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(state->max_resolutions), at(state, base + 24));
    EXPECT_EQ(std::vector<int>(state->resolutions, state->resolutions + 3), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(std::vector<int>(state->min_resolutions, state->min_resolutions + 3), (std::vector<int>{1, 2, 3}));
    // The last maximum, 0xFFFFFFFF on the wire, lands in a signed int as -1.
    EXPECT_EQ(std::vector<int>(state->max_resolutions, state->max_resolutions + 3),
              (std::vector<int>{100, 200, -1}));
    XFreeDeviceControl(control);
}

TEST(DeviceControl, ResolutionStateWithoutValuatorsPointsBehindTheRecord)
{
    Bytes data = resolution_state({}, {}, {});
    XDeviceControl* control = parse_device_control(view_of(data), DEVICE_RESOLUTION).block;
    ASSERT_NE(control, nullptr);
    const auto* state = reinterpret_cast<const XDeviceResolutionState*>(control);
    EXPECT_EQ(state->num_valuators, 0);
    // With no valuators the three pointers are not null; they all point to the end of the record,
    // where there is nothing to read.
    for (const int* p : {state->resolutions, state->min_resolutions, state->max_resolutions})
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(p), at(state, sizeof(XDeviceResolutionState)));
    XFree(control);
}

// The wire bytes of a control without a layout begin where the head's
// fields end (offset 12), so that a program reading {XID control; int
// length; int value;} finds them in its field.
TEST(DeviceControl, OtherControlKeepsItsWireBytesBehindTheHeadsFields)
{
    Bytes data = WireBuilder(0).append_u16(9).append_u16(8).append_u8(1).append_u8(0xB1).append_u8(0xB2).append_u8(0xB3);
    XDeviceControl* control = parse_device_control(view_of(data), 9).block;
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->control, 9u);
    // The head's fields end after length; the wire's bytes follow them.
    constexpr size_t kHeadFields = offsetof(XDeviceControl, length) + sizeof(int);
    // Where long has 8 bytes this is 12 + 4 = 16. The body begins right after length, inside what
    // would be the struct's tail padding, not at sizeof(XDeviceControl) + 0.
    EXPECT_EQ(size_t(control->length), kHeadFields + 4);
    const uint8_t* body = at(control, kHeadFields);
    EXPECT_EQ(std::vector<uint8_t>(body, body + 4), (std::vector<uint8_t>{1, 0xB1, 0xB2, 0xB3}));
    struct EnableState {
        XID control;
        int length;
        int enable;
    };
    // All four wire bytes fall into the int, so its value depends on the host's byte order. The
    // expected value is therefore read from the same bytes in that order.
    EXPECT_EQ(reinterpret_cast<const EnableState*>(control)->enable, static_cast<int>(test::read_u32(body, test::kHostOrder)));
    XFree(control);

    // A record longer than the head, in a block that keeps the next
    // record's alignment.
    data = WireBuilder(0).append_u16(10).append_u16(12).append_u32(0x11223344).append_u32(0x55667788);
    control = parse_device_control(view_of(data), 10).block;
    ASSERT_NE(control, nullptr);
    // With 12 bytes of head fields this is 20: the length counts the bytes carried and is not
    // rounded up, as a feedback record's would be.
    EXPECT_EQ(size_t(control->length), kHeadFields + 8);
    EXPECT_EQ(wire::get32(at(control, kHeadFields)), 0x11223344u);
    EXPECT_EQ(wire::get32(at(control, kHeadFields + 4)), 0x55667788u);
    XFree(control);
}

// The four controls of 1.4 become their records: the wire's values in
// their fields, bytes past them (the server's padding) left out.
TEST(DeviceControl, TheControlsOf1_4BecomeTheirRecords)
{
    // 36 bytes: the 4-byte header and eight words. The two minimums are sent as 0xFFFFFFFF and
    // 0xFFFFFFFE to show that they arrive as -1 and -2.
    const Bytes calib = WireBuilder(0).append_u16(DEVICE_ABS_CALIB).append_u16(36)
                            .append(card32s({0xFFFFFFFF, 1000, 0xFFFFFFFE, 2000, 1, 0, 180, 0x7FFFFFFF}));
    auto* c = reinterpret_cast<XDeviceAbsCalibState*>(parse_device_control(view_of(calib), DEVICE_ABS_CALIB).block);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->control, XID{DEVICE_ABS_CALIB});
    EXPECT_EQ(c->length, static_cast<int>(sizeof *c));
    EXPECT_EQ(std::vector<int>({c->min_x, c->max_x, c->min_y, c->max_y, c->flip_x, c->flip_y, c->rotation,
                                c->button_threshold}),
              std::vector<int>({-1, 1000, -2, 2000, 1, 0, 180, 0x7FFFFFFF}));
    XFree(c);

    // 28 bytes: the header and six words. The last two both have the high bit set but are widened
    // differently: screen is a signed int, following an unsigned XID.
    const Bytes area = WireBuilder(0).append_u16(DEVICE_ABS_AREA).append_u16(28)
                           .append(card32s({5, 6, 700, 800, 0xFFFFFFFF, 0xFEDCBA98}));
    auto* a = reinterpret_cast<XDeviceAbsAreaState*>(parse_device_control(view_of(area), DEVICE_ABS_AREA).block);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->length, static_cast<int>(sizeof *a));
    EXPECT_EQ(std::vector<int>({a->offset_x, a->offset_y, a->width, a->height, a->screen}),
              std::vector<int>({5, 6, 700, 800, -1}));
    EXPECT_EQ(a->following, XID{0xFEDCBA98}) << "zero-extended";
    XFree(a);

    // The server's padding bytes (as X.Org sends them, not zeroed) stay out.
    const Bytes core = WireBuilder(0).append_u16(DEVICE_CORE).append_u16(8).append_u8(4).append_u8(1).append_u16(0x5656);
    auto* k = reinterpret_cast<XDeviceCoreState*>(parse_device_control(view_of(core), DEVICE_CORE).block);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->length, static_cast<int>(sizeof *k));
    EXPECT_EQ(k->status, 4);
    EXPECT_EQ(k->iscore, 1);
    XFree(k);

    // The byte after the value is 0x56, so reading the state as a whole word instead of one byte
    // would not give 1.
    const Bytes enable = WireBuilder(0).append_u16(DEVICE_ENABLE).append_u16(8).append_u8(1).append_u8(0x56).append_u16(0);
    auto* e = reinterpret_cast<XDeviceEnableState*>(parse_device_control(view_of(enable), DEVICE_ENABLE).block);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->length, static_cast<int>(sizeof *e));
    EXPECT_EQ(e->enable, 1);
    XFree(e);

    // A wire record shorter than the control's fields, by its length or by
    // the data, is refused.
    const struct {
        const char* name;
        int control;
        Bytes data;
    } short_ones[] = {
        {"calibration of 32 bytes", DEVICE_ABS_CALIB, WireBuilder(0).append_u16(DEVICE_ABS_CALIB).append_u16(32).append(card32s({1, 2, 3, 4, 5, 6, 7, 8}))},
        {"area cut by the data", DEVICE_ABS_AREA, WireBuilder(0).append_u16(DEVICE_ABS_AREA).append_u16(28).append(card32s({1, 2, 3}))},
        {"core of its header alone", DEVICE_CORE, WireBuilder(0).append_u16(DEVICE_CORE).append_u16(4).append_u32(1)},
        {"enable without data", DEVICE_ENABLE, WireBuilder(0).append_u16(DEVICE_ENABLE).append_u16(8)},
    };
    // Each case breaks one limit. The calibration record has its 36 bytes but claims 32; the area
    // claims 28 with 16 present; the core record claims only its 4-byte header; the enable record
    // claims 8 with 4 present. The status is compared, not just the null block, since running out
    // of memory gives null as well.
    for (const auto& s : short_ones) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(parse_device_control(view_of(s.data), s.control).status, ParseStatus::kMalformed);
    }
}

// The control field is the one asked for. It is separate from the one named in the data, because a
// reply about another control has to be refused too.
struct MalformedControl {
    const char* name;
    Bytes data;
    int control;
    friend void PrintTo(const MalformedControl& c, std::ostream* os) { *os << c.name; }
};

class DeviceControlMalformed : public ::testing::TestWithParam<MalformedControl> {};

TEST_P(DeviceControlMalformed, GivesNullWithoutAllocating)
{
    // The count is reset first so that zero means this parse alone asked for nothing, not even for
    // a block freed again on the error path.
    platform::testing::reset_allocation_count();
    EXPECT_EQ(parse_device_control(view_of(GetParam().data), GetParam().control).block, nullptr);
    EXPECT_EQ(platform::testing::allocations_attempted(), 0);
}

// Count and values are chosen independently, and the length field stays at 8, so a count can claim
// arrays that are not there.
WireBuilder resolution_claiming(uint32_t n, size_t values)
{
    WireBuilder b = WireBuilder(0).append_u16(DEVICE_RESOLUTION).append_u16(8).append_u32(n);
    for (size_t i = 0; i < values; ++i)
        b.append_u32(static_cast<uint32_t>(i));
    return b;
}

// Three valuators need 9 words and resolution_arrays_short has 8. For 0x80000000 the arrays would
// take 12 * 2^31 bytes, which is 0 modulo 2^32, so a size worked out in 32 bits would seem to fit.
// DEVICE_RESOLUTION + 0x10000 matches the reply's 16-bit control number once cut to 16 bits, so
// the number asked for has to be compared at full width.
INSTANTIATE_TEST_SUITE_P(
    Replies, DeviceControlMalformed,
    ::testing::Values(
        MalformedControl{"header_cut", WireBuilder(0).append_u16(DEVICE_RESOLUTION), DEVICE_RESOLUTION},
        MalformedControl{"resolution_count_cut", WireBuilder(0).append_u16(DEVICE_RESOLUTION).append_u16(8), DEVICE_RESOLUTION},
        MalformedControl{"resolution_arrays_short", resolution_claiming(3, 8), DEVICE_RESOLUTION},
        MalformedControl{"resolution_count_huge", resolution_claiming(0xFFFFFFFF, 6), DEVICE_RESOLUTION},
        MalformedControl{"resolution_count_wraps", resolution_claiming(0x80000000, 6), DEVICE_RESOLUTION},
        MalformedControl{"names_other_control", WireBuilder(0).append_u16(4).append_u16(8).append_u32(1), DEVICE_RESOLUTION},
        MalformedControl{"resolution_for_other", resolution_state({1}, {1}, {1}), 4},
        MalformedControl{"asked_out_of_range", resolution_state({1}, {1}, {1}), DEVICE_RESOLUTION + 0x10000},
        MalformedControl{"other_length_short", WireBuilder(0).append_u16(4).append_u16(3).append_u32(0), 4},
        MalformedControl{"other_length_past_data", WireBuilder(0).append_u16(4).append_u16(12).append_u32(0), 4}),
    case_name<MalformedControl>);

TEST(DeviceControl, AllocationFailureGivesNull)
{
    Bytes resolution = resolution_state({1, 2}, {0, 0}, {5, 5});
    // Controls with a layout and those kept as wire bytes are built differently, so each gets its
    // own failing allocation.
    expect_null_when_allocation_fails(1, [&] { return parse_device_control(view_of(resolution), DEVICE_RESOLUTION).block; });
    Bytes other = WireBuilder(0).append_u16(4).append_u16(8).append_u32(1);
    expect_null_when_allocation_fails(1, [&] { return parse_device_control(view_of(other), 4).block; });
}

// ----------------------------------------------------------- motion history

WireBuilder history(const std::vector<std::vector<uint32_t>>& events)
{
    // Each inner vector is one event: its time, then one word per axis. The rows need the axis
    // count later given to the parser, since the words carry no separators.
    WireBuilder b(0);
    for (const auto& words : events)
        for (uint32_t w : words)
            b.append_u32(w);
    return b;
}

TEST(MotionHistory, EntriesFirstThenEachEntrysValues)
{
    Bytes data = history({{0xFFFFFFFF, 1, 2, 3}, {500, 4, 0xFFFFFFFB, 6}});
    XDeviceTimeCoord* h = parse_motion_history(view_of(data), 2, 3).block;
    ASSERT_NE(h, nullptr);
    // A time with its high bit set must stay unsigned where Time has 8 bytes.
    EXPECT_EQ(h[0].time, 0xFFFFFFFFul);
    EXPECT_EQ(h[1].time, 500u);
    // The values start behind both entries, not behind their own. With three axes the second
    // entry's values lie 12 bytes after the first's.
    const auto* values = at(h, 2 * sizeof(XDeviceTimeCoord));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(h[0].data), values);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(h[1].data), values + 3 * sizeof(int));
    EXPECT_EQ(std::vector<int>(h[0].data, h[0].data + 3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(std::vector<int>(h[1].data, h[1].data + 3), (std::vector<int>{4, -5, 6}));
    XFreeDeviceMotionEvents(h);
}

TEST(MotionHistory, NoAxesPointsEveryEntryBehindTheLast)
{
    Bytes data = history({{1}, {2}, {3}});
    XDeviceTimeCoord* h = parse_motion_history(view_of(data), 3, 0).block;
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(h[i].time, XID(i + 1));
        // Without axes data still is not null: it points one past the last entry, where no value
        // may be read.
        EXPECT_EQ(h[i].data, reinterpret_cast<int*>(h + 3));
    }
    XFree(h);
}

TEST(MotionHistory, TrailingDataIsNotLookedAt)
{
    Bytes data = history({{7, 8}, {0xFFFFFFFF, 0xFFFFFFFF}});
    // One event with one axis uses 2 of the 4 words. The rest, all ones, would give a wrong time
    // or value if it were read.
    XDeviceTimeCoord* h = parse_motion_history(view_of(data), 1, 1).block;
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h[0].time, 7u);
    EXPECT_EQ(h[0].data[0], 8);
    XFree(h);
}

TEST(MotionHistory, CountsBeyondTheDataGiveNullWithoutAllocating)
{
    struct Case {
        uint32_t events;
        unsigned axes;
        size_t words;
    };
    // An event takes 1 + axes words: two events with two axes need 6, one with 255 axes needs 256.
    // The fourth case asks for about 2^40 words, beyond 32-bit arithmetic. In the last, 0x80000000
    // is one more than an int can hold.
    const Case cases[] = {
        {0, 2, 3},            // nothing to return
        {2, 2, 5},            // one word short
        {1, 255, 255},        // the axes of one event, short by a word
        {0xFFFFFFFF, 255, 6}, // a product far past the data
        {0x80000000, 0, 8},   // more events than the caller's count can hold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.events);
        WireBuilder data(0);
        for (size_t i = 0; i < c.words; ++i)
            data.append_u32(static_cast<uint32_t>(i));
        // Reset for each case, so an attempt is reported under the case that made it.
        platform::testing::reset_allocation_count();
        EXPECT_EQ(parse_motion_history(view_of(data), c.events, c.axes).block, nullptr);
        EXPECT_EQ(platform::testing::allocations_attempted(), 0);
    }
}

TEST(MotionHistory, AllocationFailureGivesNull)
{
    Bytes data = history({{1, 2}});
    expect_null_when_allocation_fails(1, [&] { return parse_motion_history(view_of(data), 1, 1).block; });
}

}  // namespace
}  // namespace ostraxi::config

namespace ostraxi::config {
namespace {

// Each parser says what it made, in the one status every family's parsers
// give: the block, nothing to report, data short of its counts, or no
// memory.
TEST(ParseStatuses, EachConfigurationParserSaysWhatItMade)
{
    // One record of 12 bytes, parsed below with counts of 1, 2 and 0 to get built, malformed and
    // empty from the same data.
    const WireBuilder feedbacks = WireBuilder(0).append(ptr_feedback(1, 2, 3, 4));
    const Bytes resolution = WireBuilder(0)
                                 .append_u16(DEVICE_RESOLUTION)
                                 .append_u16(20)
                                 .append_u32(1)
                                 .append_u32(5)
                                 .append_u32(1)
                                 .append_u32(10)
                                 .build();
    const Bytes motion = history({{100, 1, 2}});
    struct Case {
        const char* what;
        // Held as a function because every case is parsed twice, once with memory and once
        // without.
        std::function<std::pair<void*, ParseStatus>()> parse;
        ParseStatus expected;
    };
    // The parsers return blocks of different types; turning each into a void pointer lets them
    // share one table.
    auto of = [](auto parsed) { return std::pair<void*, ParseStatus>(parsed.block, parsed.status); };
    const Case cases[] = {
        {"feedbacks", [&] { return of(parse_feedback_list(view_of(feedbacks), 1)); }, ParseStatus::kBuilt},
        {"feedbacks past the data", [&] { return of(parse_feedback_list(view_of(feedbacks), 2)); },
         ParseStatus::kMalformed},
        {"no feedbacks", [&] { return of(parse_feedback_list(view_of(feedbacks), 0)); }, ParseStatus::kEmpty},
        {"resolution", [&] { return of(parse_device_control(view_of(resolution), DEVICE_RESOLUTION)); },
         ParseStatus::kBuilt},
        {"another control", [&] { return of(parse_device_control(view_of(resolution), 4)); }, ParseStatus::kMalformed},
        {"history", [&] { return of(parse_motion_history(view_of(motion), 1, 2)); }, ParseStatus::kBuilt},
        {"no history", [&] { return of(parse_motion_history(view_of(motion), 0, 2)); }, ParseStatus::kEmpty},
        {"history past the data", [&] { return of(parse_motion_history(view_of(motion), 2, 2)); },
         ParseStatus::kMalformed},
    };
    for (const Case& c : cases) {
        auto [block, status] = c.parse();
        EXPECT_EQ(status, c.expected) << c.what;
        // Empty and malformed both come without a block, so only the status tells them apart.
        EXPECT_EQ(block != nullptr, c.expected == ParseStatus::kBuilt) << c.what;
        XFree(block);
        // The second run fails its first allocation. Cases that never reach one have to answer as
        // before, so "history past the data" stays kMalformed and only the built ones turn into
        // kNoMemory.
        platform::testing::fail_allocation(1);
        auto [no_block, no_memory] = c.parse();
        // Needed even when the parse allocated nothing, since the failure would then still be
        // waiting for the next case's first run.
        platform::testing::fail_allocation(0);
        EXPECT_EQ(no_block, nullptr) << c.what;
        EXPECT_EQ(no_memory, c.expected == ParseStatus::kBuilt ? ParseStatus::kNoMemory : c.expected) << c.what;
    }
}

}  // namespace
}  // namespace ostraxi::config
