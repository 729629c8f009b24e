// The GetFeedbackControl reply: the feedback count in the head (16 bits at
// offset 8), the feedback records in the data. A built list is walked as a
// caller walks it, stepping by length.
#include "config/parse.h"
#include "fuzz_support.h"

using namespace ostraxi;

namespace {

size_t least_length(const XFeedbackState& record)
{
    switch (record.c_class) {
    case KbdFeedbackClass:
        return sizeof(XKbdFeedbackState);
    case PtrFeedbackClass:
        return sizeof(XPtrFeedbackState);
    case StringFeedbackClass:
        return sizeof(XStringFeedbackState);
    case IntegerFeedbackClass:
        return sizeof(XIntegerFeedbackState);
    case LedFeedbackClass:
        return sizeof(XLedFeedbackState);
    case BellFeedbackClass:
        return sizeof(XBellFeedbackState);
    default:
        return sizeof(XFeedbackState);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const fuzz::ReplyInput input(bytes, size);
    const size_t count = input.head.u16(8);
    XFeedbackState* list = config::parse_feedback_list(input.data, count);
    if (!list)
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(list);
    for (size_t i = 0; i < count; ++i) {
        const size_t length = fuzz::check_record<XFeedbackState>(p, least_length);
        const auto* state = reinterpret_cast<const XFeedbackState*>(p);
        if (state->c_class == StringFeedbackClass) {
            const auto* s = reinterpret_cast<const XStringFeedbackState*>(p);
            const size_t syms = static_cast<size_t>(s->num_syms_supported) * sizeof(KeySym);
            fuzz::check(s->num_syms_supported >= 0 && fuzz::inside(s->syms_supported, syms, p, length),
                        "keysyms lie inside their record");
            fuzz::touch(s->syms_supported, syms);
        }
        p += length;
    }
    XFreeFeedbackList(list);
    return 0;
}
