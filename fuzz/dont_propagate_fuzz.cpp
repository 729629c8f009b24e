// SPDX-License-Identifier: MIT
// The GetDeviceDontPropagateList reply: the count in the head, the classes
// in the data.
#include "events/select.h"
#include "fuzz_support.h"

using namespace ostraxi;

// Feeds one reply to the parser and checks its status, count and list against each other and
// against the reply's own bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const fuzz::ReplyInput input(bytes, size);
    int count = -1;
    // Neither start value is a valid result, so the refusal check below passes only if the parser
    // itself cleared both; the pointer is never read.
    XEventClass* list = reinterpret_cast<XEventClass*>(uintptr_t{8});
    const ParseStatus status = events::parse_dont_propagate_list(input.head.view(), input.data, count, list);
    if (status != ParseStatus::kBuilt && status != ParseStatus::kEmpty) {
        fuzz::check(count == 0 && !list, "a refused reply hands out nothing");
        return 0;
    }
    fuzz::check(count == input.head.u16(8), "the count is the reply's");
    fuzz::check((status == ParseStatus::kEmpty) == (count == 0), "empty exactly when the count is 0");
    // A class takes 4 bytes on the wire, so a count of 3 needs 12 bytes of data, though the list's
    // entries may be wider.
    fuzz::check(size_t(count) * 4 <= input.data.size(), "only classes the data holds");
    fuzz::check((list != nullptr) == (count > 0), "a list exactly when the count is not 0");
    fuzz::touch(list, size_t(count) * sizeof(XEventClass));
    for (int i = 0; i < count; ++i)
        fuzz::check(list[i] == wire::get32(input.data.data() + 4 * size_t(i)), "classes are the reply's, widened");
    XFree(list);
    return 0;
}
