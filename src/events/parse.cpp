// SPDX-License-Identifier: MIT
#include "events/parse.h"

#include "platform/platform.h"

namespace ostraxi::events {
namespace {

// count classes read one 32-bit wire value at a time into a new block.
XEventClass* read_classes(WireReader& reader, size_t count)
{
    // Sized by the client type, which can be wider than the 4 wire bytes of a value, hence the
    // copy one by one. Both callers have checked that the data holds count values, and pass no
    // count of 0.
    auto* list = static_cast<XEventClass*>(platform::allocate(count * sizeof(XEventClass)));
    if (!list)
        return nullptr;
    for (size_t i = 0; i < count; ++i)
        list[i] = reader.u32();
    return list;
}

}  // namespace

ParseStatus parse_selected_extension_events(ByteView head, ByteView data, SelectedEventLists& lists)
{
    lists = SelectedEventLists();
    if (!head.contains(8, 4))
        return ParseStatus::kMalformed;
    const size_t mine = wire::get16(head.data() + 8);
    const size_t all = wire::get16(head.data() + 10);
    // Each count is at most 65535, so the sum cannot wrap.
    if ((mine + all) * 4 > data.size())
        return ParseStatus::kMalformed;

    WireReader reader(data);
    // Built aside, so that a failure below leaves the caller's lists in their reset state.
    SelectedEventLists parsed;
    parsed.this_client_count = static_cast<int>(mine);
    parsed.all_clients_count = static_cast<int>(all);
    if (mine > 0 && !(parsed.this_client_list = read_classes(reader, mine)))
        return ParseStatus::kNoMemory;
    // The same reader goes on where the first list ended: with mine 2 and all 3, this list starts
    // at byte 8 of the data.
    if (all > 0 && !(parsed.all_clients_list = read_classes(reader, all))) {
        // The caller never sees this first list, so it is released here.
        platform::release(parsed.this_client_list);
        return ParseStatus::kNoMemory;
    }
    lists = parsed;
    return mine + all > 0 ? ParseStatus::kBuilt : ParseStatus::kEmpty;
}

ParseStatus parse_dont_propagate_list(ByteView head, ByteView data, int& count, XEventClass*& list)
{
    count = 0;
    list = nullptr;
    if (!head.contains(8, 2))
        return ParseStatus::kMalformed;
    const size_t n = wire::get16(head.data() + 8);
    if (n * 4 > data.size())
        return ParseStatus::kMalformed;
    // Returns before allocating, so a null list from read_classes can only mean that memory ran
    // out.
    if (n == 0)
        return ParseStatus::kEmpty;
    WireReader reader(data);
    list = read_classes(reader, n);
    if (!list)
        return ParseStatus::kNoMemory;
    // Set only once the list exists; on failure count stays 0.
    count = static_cast<int>(n);
    return ParseStatus::kBuilt;
}

}  // namespace ostraxi::events
