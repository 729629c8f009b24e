// SPDX-License-Identifier: MIT
// The GetSelectedExtensionEvents reply: two counts in the head, the two
// lists of classes in the data.
#include "events/select.h"
#include "fuzz_support.h"

using namespace ostraxi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const fuzz::ReplyInput input(bytes, size);
    events::SelectedEventLists lists;
    const ParseStatus status =
        events::parse_selected_extension_events(input.head.view(), input.data, lists);
    if (status != ParseStatus::kBuilt && status != ParseStatus::kEmpty) {
        fuzz::check(lists.this_client_count == 0 && lists.all_clients_count == 0 && !lists.this_client_list &&
                        !lists.all_clients_list,
                    "a refused reply hands out nothing");
        return 0;
    }
    const int mine = lists.this_client_count;
    const int all = lists.all_clients_count;
    fuzz::check(mine == input.head.u16(8) && all == input.head.u16(10), "the counts are the reply's");
    fuzz::check((status == ParseStatus::kEmpty) == (mine + all == 0), "empty exactly when both counts are 0");
    fuzz::check(size_t(mine + all) * 4 <= input.data.size(), "only classes the data holds");
    fuzz::check((lists.this_client_list != nullptr) == (mine > 0) && (lists.all_clients_list != nullptr) == (all > 0),
                "a list exactly when its count is not 0");
    fuzz::touch(lists.this_client_list, size_t(mine) * sizeof(XEventClass));
    fuzz::touch(lists.all_clients_list, size_t(all) * sizeof(XEventClass));
    for (int i = 0; i < mine + all; ++i) {
        const XEventClass value = i < mine ? lists.this_client_list[i] : lists.all_clients_list[i - mine];
        fuzz::check(value == wire::get32(input.data.data() + 4 * size_t(i)), "classes are the reply's, widened");
    }
    XFree(lists.this_client_list);
    XFree(lists.all_clients_list);
    return 0;
}
