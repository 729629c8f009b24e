// SPDX-License-Identifier: MIT
// The four event class list requests against the fake server: their bytes,
// their replies (sound and malformed) and their failures.
#include <gtest/gtest.h>

#include <functional>

#include "core/display.h"
#include "core/wire.h"
#include "core/xlib.h"
#include "support/fake_display.h"

namespace ostraxi::test {

using EventsTest = FakeDisplayTest;
namespace {

// The minor opcodes of the four requests. They stand in byte 1 of the expected bytes, after the
// extension's major opcode 131, and also select which requests the fake server hands back and
// which reply it scripts.
constexpr uint8_t kSelect = 6;
constexpr uint8_t kGetSelected = 7;
constexpr uint8_t kChangePropagate = 8;
constexpr uint8_t kGetPropagate = 9;
// Its four bytes all differ, so a window written in the wrong byte order can't pass for the right
// one.
constexpr Window kWindow = 0x00C0FFEE;

using ListRequestTest = EventsTest;

// Each function is called once with classes and once with a null list and count 0, which is valid
// and sends the head alone. The two take their arguments in a different order: select has the list
// before the count, change the count before the list and the mode last.
TEST_F(ListRequestTest, SelectAndChangeSendTheWindowCountModeAndClasses)
{
    // Classes wider than 32 bits are cut to their low 32 bits.
    XEventClass classes[] = {0x405, above_card32(0xFFFFFF05), 0x80000001};
    EXPECT_EQ(XSelectExtensionEvent(dpy(), kWindow, classes, 3), Success);
    EXPECT_EQ(XSelectExtensionEvent(dpy(), kWindow, nullptr, 0), Success);
    // Passes 2 of the 3 classes, so the third must not appear. The mode 0x101 is wider than its
    // byte on the wire and goes out as 0x01.
    EXPECT_EQ(XChangeDeviceDontPropagateList(dpy(), kWindow, 2, classes, 0x101), Success);
    EXPECT_EQ(XChangeDeviceDontPropagateList(dpy(), kWindow, 0, nullptr, DeleteFromList), Success);

    const auto select = sent(kSelect);
    const auto change = server_.extension_requests(kChangePropagate);
    ASSERT_EQ(select.size(), 2u);
    ASSERT_EQ(change.size(), 2u);
    // The length counts 4-byte words, head included: 3 for the head and 1 for each class, here 3 +
    // 3 = 6 words or 24 bytes.
    const Bytes expected_select = WireBuilder(24)
                                      .u8(0, 131)
                                      .u8(1, kSelect)
                                      .u16(2, 6)
                                      .u32(4, kWindow)
                                      .u16(8, 3)
                                      .u32(12, 0x405)
                                      .u32(16, 0xFFFFFF05)
                                      .u32(20, 0x80000001)
                                      .build();
    EXPECT_EQ(select[0].bytes, expected_select);
    EXPECT_EQ(select[1].bytes, WireBuilder(12).u8(0, 131).u8(1, kSelect).u16(2, 3).u32(4, kWindow).build());
    // 3 + 2 = 5 words. Byte 10 holds the mode, which the select request does not have.
    const Bytes expected_change = WireBuilder(20)
                                      .u8(0, 131)
                                      .u8(1, kChangePropagate)
                                      .u16(2, 5)
                                      .u32(4, kWindow)
                                      .u16(8, 2)
                                      .u8(10, 1)
                                      .u32(12, 0x405)
                                      .u32(16, 0xFFFFFF05)
                                      .build();
    EXPECT_EQ(change[0].bytes, expected_change);
    // DeleteFromList is 1, so this request carries the same mode byte as the one cut down from
    // 0x101.
    EXPECT_EQ(change[1].bytes,
              WireBuilder(12).u8(0, 131).u8(1, kChangePropagate).u16(2, 3).u32(4, kWindow).u8(10, 1).build());
    EXPECT_TRUE(in_step(dpy()));
}

// 3 + 65532 words: the longest request the length field can say, far more
// than the output buffer holds. One class more is refused below.
TEST_F(ListRequestTest, ListsOfTheLongestLengthGoOutWhole)
{
    std::vector<XEventClass> longest(65532);
    // Bit 32 is set above each index. Once cut to 32 bits, word i must read i, which shows both
    // the cut and the position of every class that is checked.
    for (size_t i = 0; i < longest.size(); ++i)
        longest[i] = 0x1'0000'0000ul + i;
    const struct {
        const char* name;
        uint8_t minor;
        std::function<int()> call;
    } cases[] = {
        {"select", kSelect,
         [&] { return XSelectExtensionEvent(dpy(), kWindow, longest.data(), static_cast<int>(longest.size())); }},
        {"change", kChangePropagate,
         [&] {
             return XChangeDeviceDontPropagateList(dpy(), kWindow, static_cast<int>(longest.size()), longest.data(),
                                                   AddToList);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the requests of the case before, so that exactly one is expected below.
        server_.clear_recorded();
        EXPECT_EQ(c.call(), Success);
        const auto requests = sent(c.minor);
        ASSERT_EQ(requests.size(), 1u);
        const Bytes& bytes = requests[0].bytes;
        // An assertion, because the reads below go through raw pointers up to the last of these
        // 262140 bytes.
        ASSERT_EQ(bytes.size(), 4u * 65535);
        EXPECT_EQ(wire::get16(bytes.data() + 2), 65535);
        EXPECT_EQ(wire::get16(bytes.data() + 8), 65532);
        // Samples 14 classes, from 0 to 13 * 4681 = 60853. The stride does not land on the last
        // class, 65531, so that one is read separately from the end of the request.
        for (size_t i = 0; i < longest.size(); i += 4681)
            EXPECT_EQ(wire::get32(bytes.data() + 12 + 4 * i), static_cast<uint32_t>(i)) << i;
        EXPECT_EQ(wire::get32(bytes.data() + bytes.size() - 4), 65531u);
        EXPECT_TRUE(in_step(dpy()));
    }
}

TEST_F(ListRequestTest, ListsThatCannotBeSentSendNothing)
{
    XEventClass one = 0x405;
    // 65536 words are one more than the 16-bit length can say; cut to 16 bits the length would
    // read 0. The count 65533 itself would still fit in its field, so the length is what sets the
    // limit.
    std::vector<XEventClass> too_long(65533, 0x405);  // 3 + 65533 words
    // The error code is the return value of the call. A negative count, or a null list with a
    // count above zero, gives BadValue; a list that is only too long gives BadLength.
    const struct {
        const char* name;
        std::function<int()> call;
        int result;
    } cases[] = {
        {"negative select", [&] { return XSelectExtensionEvent(dpy(), kWindow, &one, -1); }, BadValue},
        {"missing select list", [&] { return XSelectExtensionEvent(dpy(), kWindow, nullptr, 1); }, BadValue},
        {"select too long",
         [&] { return XSelectExtensionEvent(dpy(), kWindow, too_long.data(), static_cast<int>(too_long.size())); },
         BadLength},
        {"negative change", [&] { return XChangeDeviceDontPropagateList(dpy(), kWindow, -5, &one, 0); }, BadValue},
        {"change too long",
         [&] {
             return XChangeDeviceDontPropagateList(dpy(), kWindow, static_cast<int>(too_long.size()), too_long.data(),
                                                   0);
         },
         BadLength},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.result);
    }
    // Refusal must come before anything is put in the output buffer, since a request begun and
    // then given up would leave the connection out of step.
    EXPECT_TRUE(sent(kSelect).empty());
    EXPECT_TRUE(server_.extension_requests(kChangePropagate).empty());
    EXPECT_TRUE(in_step(dpy()));
}

// A reply of GetSelectedExtensionEvents: the two counts, the length when it
// is not the data's own, and the data words.
Response selected_reply(uint16_t mine, uint16_t all, std::vector<uint32_t> data, long length = -1)
{
    WireBuilder b;
    b.u16(8, mine).u16(10, all);
    for (uint32_t v : data)
        b.append_u32(v);
    if (length < 0)
        return Response::reply(b.build());
    b.u32(4, static_cast<uint32_t>(length));
    return Response::reply(b.build()).keep_length();
}

// Only for lists the function has set: a null list reads as empty, but any other pointer is read
// for count entries, so kUntouched must never be passed here.
std::vector<XEventClass> list_of(const XEventClass* list, int count)
{
    return list ? std::vector<XEventClass>(list, list + count) : std::vector<XEventClass>{};
}

// Where the caller's list pointers start: a value that shows when the
// function leaves them as they were.
XEventClass* const kUntouched = reinterpret_cast<XEventClass*>(uintptr_t{0xBAD0});

TEST_F(ListRequestTest, GetSelectedExtensionEventsReadsBothLists)
{
    // The lists are left alone only when both counts are 0 and no data follows. In the other cases
    // they are written, and become null where there is nothing to give: counts of 2 + 3 = 5
    // against 2 words give two null lists, and so do counts of 0 in front of one word of data.
    const struct {
        const char* name;
        Response reply;
        int mine, all;
        bool lists_set;
        std::vector<XEventClass> expected_mine, expected_all;
    } cases[] = {
        {"empty answer leaves the lists", selected_reply(0, 0, {}), 0, 0, false, {}, {}},
        {"only all clients", selected_reply(0, 3, {0x501, 0x502, 0xFFFFFFFF}), 0, 3, true, {}, {0x501, 0x502, 0xFFFFFFFF}},
        {"only this client", selected_reply(2, 0, {0x401, 0x402}), 2, 0, true, {0x401, 0x402}, {}},
        {"both", selected_reply(1, 2, {7, 8, 9}), 1, 2, true, {7}, {8, 9}},
        {"data beyond the counts", selected_reply(1, 0, {7, 8, 9}), 1, 0, true, {7}, {}},
        {"counts beyond the data", selected_reply(2, 3, {1, 2}), 0, 0, true, {}, {}},
        {"counts without data", selected_reply(4, 4, {}), 0, 0, true, {}, {}},
        {"no classes in a reply with data", selected_reply(0, 0, {7}), 0, 0, true, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_.script(kGetSelected, c.reply);
        // No case expects -1, so a count that was not written shows up.
        int mine = -1, all = -1;
        XEventClass* mine_list = kUntouched;
        XEventClass* all_list = kUntouched;
        // A reply whose counts do not fit its data still returns Success; the caller sees the
        // problem only as zero counts and null lists.
        EXPECT_EQ(XGetSelectedExtensionEvents(dpy(), kWindow, &mine, &mine_list, &all, &all_list), Success);
        EXPECT_EQ(mine, c.mine);
        EXPECT_EQ(all, c.all);
        if (!c.lists_set) {
            EXPECT_EQ(mine_list, kUntouched);
            EXPECT_EQ(all_list, kUntouched);
        } else {
            EXPECT_EQ(list_of(mine_list, mine), c.expected_mine);
            EXPECT_EQ(list_of(all_list, all), c.expected_all);
            EXPECT_EQ(mine_list == nullptr, c.expected_mine.empty());
            EXPECT_EQ(all_list == nullptr, c.expected_all.empty());
            // Freed only in this branch, because kUntouched does not point to an allocation.
            XFree(mine_list);
            XFree(all_list);
        }
        EXPECT_TRUE(in_step(dpy()));
    }
    const auto requests = server_.extension_requests(kGetSelected);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].bytes, WireBuilder(8).u8(0, 131).u8(1, kGetSelected).u16(2, 2).u32(4, kWindow).build());
}

TEST_F(ListRequestTest, GetSelectedExtensionEventsFailedReplyGivesNoCountsAndTouchesNoList)
{
    // The error goes to the Xlib error handler, where it is counted once, while the function
    // itself returns Success with zero counts. The lists keep their old values here, unlike after
    // a malformed reply or a failed allocation, which set them to null.
    server_.script(kGetSelected, Response::error(BadWindow, kWindow));
    int mine = -1, all = -1;
    XEventClass* mine_list = kUntouched;
    XEventClass* all_list = kUntouched;
    EXPECT_EQ(XGetSelectedExtensionEvents(dpy(), kWindow, &mine, &mine_list, &all, &all_list), Success);
    EXPECT_EQ(XlibErrors::count, 1);
    EXPECT_EQ(mine, 0);
    EXPECT_EQ(all, 0);
    EXPECT_EQ(mine_list, kUntouched);
    EXPECT_EQ(all_list, kUntouched);
    EXPECT_TRUE(in_step(dpy()));
}

// Each of the three allocations (the reply data, this client's list, all
// clients' list) failing in turn: an empty answer, no leak, the connection
// in step.
TEST_F(ListRequestTest, GetSelectedExtensionEventsOutOfMemoryGivesAnEmptyAnswer)
{
    for (long failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(failing);
        // 2 + 3 classes match the 5 words and neither list is empty, so all three allocations are
        // reached.
        server_.script(kGetSelected, selected_reply(2, 3, {1, 2, 3, 4, 5}));
        int mine = -1, all = -1;
        XEventClass* mine_list = kUntouched;
        XEventClass* all_list = kUntouched;
        platform::testing::fail_allocation(failing);
        EXPECT_EQ(XGetSelectedExtensionEvents(dpy(), kWindow, &mine, &mine_list, &all, &all_list), Success);
        // Lifted before the checks, so that in_step runs with allocation working again.
        platform::testing::fail_allocation(0);
        EXPECT_EQ(mine, 0);
        EXPECT_EQ(all, 0);
        EXPECT_EQ(mine_list, nullptr);
        EXPECT_EQ(all_list, nullptr);
        EXPECT_TRUE(in_step(dpy()));
    }
}

// This reply has a single count, at byte 8, followed by the classes.
Response propagate_reply(uint16_t count, std::vector<uint32_t> data)
{
    WireBuilder b;
    b.u16(8, count);
    for (uint32_t v : data)
        b.append_u32(v);
    return Response::reply(b.build());
}

TEST_F(ListRequestTest, GetDeviceDontPropagateListReadsTheList)
{
    // A count beyond the data drops the whole list instead of shortening it: 3 classes announced
    // with 2 words present give null and 0, not the 2 that arrived.
    const struct {
        const char* name;
        Response reply;
        int count;
        std::vector<XEventClass> expected;
    } cases[] = {
        {"empty", propagate_reply(0, {}), 0, {}},
        {"two", propagate_reply(2, {0x405, 0xFFFFFFFF}), 2, {0x405, 0xFFFFFFFF}},
        {"data beyond the count", propagate_reply(1, {9, 10, 11}), 1, {9}},
        {"count beyond the data", propagate_reply(3, {1, 2}), 0, {}},
        {"count with no data", propagate_reply(0xFFFF, {}), 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_.script(kGetPropagate, c.reply);
        int count = -1;
        // The list is the return value, so an empty list, a malformed reply and a failure all look
        // alike to the caller: null with a count of 0.
        XEventClass* list = XGetDeviceDontPropagateList(dpy(), kWindow, &count);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(list == nullptr, c.expected.empty());
        EXPECT_EQ(list_of(list, count), c.expected);
        XFree(list);
        EXPECT_TRUE(in_step(dpy()));
    }
    const auto requests = server_.extension_requests(kGetPropagate);
    ASSERT_FALSE(requests.empty());
    // The same two words as the request for the selected events; only the minor opcode differs.
    EXPECT_EQ(requests[0].bytes, WireBuilder(8).u8(0, 131).u8(1, kGetPropagate).u16(2, 2).u32(4, kWindow).build());
}

TEST_F(ListRequestTest, GetDeviceDontPropagateListFailures)
{
    server_.script(kGetPropagate, Response::error(BadWindow, kWindow));
    int count = -1;
    EXPECT_EQ(XGetDeviceDontPropagateList(dpy(), kWindow, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(XlibErrors::count, 1);

    // Two rounds instead of three, since there is only one list to allocate besides the reply
    // data.
    for (long failing = 1; failing <= 2; ++failing) {
        SCOPED_TRACE(failing);
        server_.script(kGetPropagate, propagate_reply(2, {1, 2}));
        // Set back to -1 in each round; the 0 left by the call before would otherwise hide a count
        // that was not written.
        count = -1;
        platform::testing::fail_allocation(failing);
        EXPECT_EQ(XGetDeviceDontPropagateList(dpy(), kWindow, &count), nullptr);
        platform::testing::fail_allocation(0);
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(in_step(dpy()));
    }
}

}  // namespace
}  // namespace ostraxi::test
