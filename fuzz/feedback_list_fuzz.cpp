// SPDX-License-Identifier: MIT
// The GetFeedbackControl reply: the feedback count in the head (16 bits at
// offset 8), the feedback records in the data. A built list is walked as a
// caller walks it, stepping by length.
#include "config/parse.h"
#include "fuzz_support.h"

using namespace ostraxi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const fuzz::ReplyInput input(bytes, size);
    const size_t count = input.head.u16(8);
    XFeedbackState* list = config::parse_feedback_list(input.data, count).block;
    if (!list)
        return 0;
    test::walk_feedbacks(fuzz::kChecks, list, static_cast<int>(count));
    XFreeFeedbackList(list);
    return 0;
}
