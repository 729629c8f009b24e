// SPDX-License-Identifier: MIT
// The parsers of the two event class list replies, without a server.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/wire.h"
#include "events/select.h"
#include "platform/platform.h"

namespace ostraxi::test {
namespace {

using ostraxi::ParseStatus;

// Builds the fixed part of a reply: the first count at byte 8, the second at byte 10, every other
// byte zero. That includes the reply length at byte 4, so the cases that expect kBuilt also show
// that the parser takes the amount of data from the view it is given. The replies with a single
// list leave the second count at 0.
std::array<uint8_t, 32> head(uint16_t first_count, uint16_t second_count = 0)
{
    std::array<uint8_t, 32> h{};
    wire::put16(h.data() + 8, first_count);
    wire::put16(h.data() + 10, second_count);
    return h;
}

// Lays the values out as 4-byte words, the size of a class on the wire. An empty input gives a
// view of size 0 whose pointer may be null.
std::vector<uint8_t> words(const std::vector<uint32_t>& values)
{
    std::vector<uint8_t> out(4 * values.size());
    for (size_t i = 0; i < values.size(); ++i)
        wire::put32(out.data() + 4 * i, values[i]);
    return out;
}

// Copies a returned list so that it can be compared by value. A null list gives an empty vector
// and the count is not looked at, hence the separate checks of the counts.
std::vector<XEventClass> list_of(const XEventClass* list, int count)
{
    return list ? std::vector<XEventClass>(list, list + count) : std::vector<XEventClass>{};
}

// The two counts go into the head and may disagree with the number of data words; that
// disagreement is what the malformed cases are made of.
struct SelectedCase {
    const char* name;
    uint16_t mine, all;
    std::vector<uint32_t> data;
    ParseStatus status;
    std::vector<XEventClass> expected_mine, expected_all;
};

TEST(SelectedEventsParser, ListsFollowTheCountsWithinTheData)
{
    // The sum of the counts decides: 2 + 3 = 5 classes do not fit in 4 words, while 1 + 1 = 2 of 4
    // words do. The largest counts add up to 131070, which a 16-bit sum would cut to 65534.
    const SelectedCase cases[] = {
        {"empty", 0, 0, {}, ParseStatus::kEmpty, {}, {}},
        {"only all clients", 0, 3, {0x401, 0x402, 0xFFFFFFFF}, ParseStatus::kBuilt, {}, {0x401, 0x402, 0xFFFFFFFF}},
        {"only this client", 2, 0, {0x501, 0x502}, ParseStatus::kBuilt, {0x501, 0x502}, {}},
        {"both", 1, 2, {7, 8, 9}, ParseStatus::kBuilt, {7}, {8, 9}},
        {"data past the counts is ignored", 1, 1, {7, 8, 9, 10}, ParseStatus::kBuilt, {7}, {8}},
        {"data shorter than the counts", 2, 3, {1, 2, 3, 4}, ParseStatus::kMalformed, {}, {}},
        {"counts without data", 1, 0, {}, ParseStatus::kMalformed, {}, {}},
        {"largest counts without data", 0xFFFF, 0xFFFF, {1}, ParseStatus::kMalformed, {}, {}},
    };
    for (const SelectedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto h = head(c.mine, c.all);
        const auto d = words(c.data);
        events::SelectedEventLists lists;
        ASSERT_EQ(events::parse_selected_extension_events(ByteView(h.data(), h.size()), ByteView(d.data(), d.size()),
                                                          lists),
                  c.status);
        EXPECT_EQ(lists.this_client_count, static_cast<int>(c.expected_mine.size()));
        EXPECT_EQ(lists.all_clients_count, static_cast<int>(c.expected_all.size()));
        EXPECT_EQ(list_of(lists.this_client_list, lists.this_client_count), c.expected_mine);
        EXPECT_EQ(list_of(lists.all_clients_list, lists.all_clients_count), c.expected_all);
        // A list without classes must be null, not an allocation of size zero, even when the other
        // list was built.
        EXPECT_EQ(lists.this_client_list == nullptr, c.expected_mine.empty());
        EXPECT_EQ(lists.all_clients_list == nullptr, c.expected_all.empty());
        // The lists are released one by one, so each must be an allocation of its own that XFree
        // can take.
        XFree(lists.this_client_list);
        XFree(lists.all_clients_list);
    }
}

TEST(SelectedEventsParser, ShortHeadIsMalformed)
{
    const auto h = head(1, 1);
    const auto d = words({1, 2});
    events::SelectedEventLists lists;
    // Eleven bytes cut the second count, which takes bytes 10 and 11, in half. The two data words
    // would satisfy 1 + 1, so only the head can be the cause.
    EXPECT_EQ(events::parse_selected_extension_events(ByteView(h.data(), 11), ByteView(d.data(), d.size()), lists),
              ParseStatus::kMalformed);
    EXPECT_EQ(lists.this_client_list, nullptr);
}

TEST(SelectedEventsParser, AllocationFailureHandsOutNothing)
{
    const auto h = head(1, 2);
    const auto d = words({7, 8, 9});
    // Both counts are above zero, so both lists need memory: 1 fails this client's list, 2 the
    // list of all clients after the first one was made.
    for (long failing : {1, 2}) {
        SCOPED_TRACE(failing);
        events::SelectedEventLists lists;
        platform::testing::fail_allocation(failing);
        EXPECT_EQ(events::parse_selected_extension_events(ByteView(h.data(), h.size()), ByteView(d.data(), d.size()),
                                                          lists),
                  ParseStatus::kNoMemory);
        platform::testing::fail_allocation(0);
        // The first list of a failed second allocation was released
        // (valgrind checks it).
        EXPECT_EQ(lists.this_client_count, 0);
        EXPECT_EQ(lists.all_clients_count, 0);
        EXPECT_EQ(lists.this_client_list, nullptr);
        EXPECT_EQ(lists.all_clients_list, nullptr);
    }
}

struct PropagateCase {
    const char* name;
    uint16_t count;
    std::vector<uint32_t> data;
    ParseStatus status;
    std::vector<XEventClass> expected;
};

TEST(DontPropagateParser, ListFollowsTheCountWithinTheData)
{
    // A count of 0 is kEmpty even with data behind it, and 3 classes in 2 words are malformed.
    const PropagateCase cases[] = {
        {"empty", 0, {}, ParseStatus::kEmpty, {}},
        {"count 0 with data", 0, {1, 2}, ParseStatus::kEmpty, {}},
        {"two", 2, {0x80000001, 0x402}, ParseStatus::kBuilt, {0x80000001, 0x402}},
        {"data past the count is ignored", 1, {5, 6, 7}, ParseStatus::kBuilt, {5}},
        {"count past the data", 3, {1, 2}, ParseStatus::kMalformed, {}},
        {"count without data", 0xFFFF, {}, ParseStatus::kMalformed, {}},
    };
    for (const PropagateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto h = head(c.count);
        const auto d = words(c.data);
        // No case expects -1, so the check of the count also proves that the parser writes it when
        // it fails.
        int count = -1;
        XEventClass* list = nullptr;
        ASSERT_EQ(events::parse_dont_propagate_list(ByteView(h.data(), h.size()), ByteView(d.data(), d.size()), count,
                                                    list),
                  c.status);
        EXPECT_EQ(count, static_cast<int>(c.expected.size()));
        EXPECT_EQ(list == nullptr, c.expected.empty());
        EXPECT_EQ(list_of(list, count), c.expected);
        XFree(list);
    }
}

TEST(DontPropagateParser, AllocationFailureGivesNoListAndCountZero)
{
    const auto h = head(2);
    const auto d = words({1, 2});
    int count = -1;
    XEventClass* list = nullptr;
    platform::testing::fail_allocation(1);
    EXPECT_EQ(events::parse_dont_propagate_list(ByteView(h.data(), h.size()), ByteView(d.data(), d.size()), count,
                                                list),
              ParseStatus::kNoMemory);
    // Ends the forced failure before the checks, so that it can't reach a later allocation.
    platform::testing::fail_allocation(0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, nullptr);
}

}  // namespace
}  // namespace ostraxi::test
