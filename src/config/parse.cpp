// SPDX-License-Identifier: MIT
#include "config/parse.h"

#include <algorithm>
#include <climits>

#include "platform/platform.h"

namespace ostraxi::config {
namespace {

constexpr size_t record_size(size_t bytes) { return wire::align_up(bytes, kRecordAlign); }

// One feedback record of the reply data, with the size of the state record
// it becomes.
struct FeedbackRecord {
    uint8_t feedback_class = 0;
    uint8_t id = 0;
    ByteView wire;        // the whole wire record, header included
    size_t state_size = 0;
};

// Per known class: the shortest wire record (a string feedback's keysyms
// come on top) and the state record it becomes.
struct FeedbackLayout {
    size_t wire_bytes;
    size_t state_bytes;
};
constexpr FeedbackLayout kFeedbackLayouts[] = {
    {kKbdFeedbackWireBytes, sizeof(XKbdFeedbackState)},
    {kPtrFeedbackWireBytes, sizeof(XPtrFeedbackState)},
    {kStringFeedbackWireBytes, sizeof(XStringFeedbackState)},
    {kIntegerFeedbackWireBytes, sizeof(XIntegerFeedbackState)},
    {kLedFeedbackWireBytes, sizeof(XLedFeedbackState)},
    {kBellFeedbackWireBytes, sizeof(XBellFeedbackState)},
};
constexpr size_t kKnownFeedbackClasses = sizeof kFeedbackLayouts / sizeof kFeedbackLayouts[0];

// Reads the record at offset and moves offset past it by its wire length.
// False when its header, its fields or its keysyms are not all inside the
// data.
bool next_feedback(ByteView data, size_t& offset, FeedbackRecord& record)
{
    if (!data.contains(offset, kFeedbackHeaderBytes))
        return false;
    const uint8_t* head = data.data() + offset;
    const size_t wire_length = wire::get16(head + 2);
    if (wire_length < kFeedbackHeaderBytes || !data.contains(offset, wire_length))
        return false;
    record.feedback_class = head[0];
    record.id = head[1];
    record.wire = ByteView(head, wire_length);
    if (record.feedback_class >= kKnownFeedbackClasses) {
        // Unknown: its bytes after the wire header follow the state header.
        record.state_size = record_size(sizeof(XFeedbackState) + wire_length - kFeedbackHeaderBytes);
    } else {
        const FeedbackLayout& layout = kFeedbackLayouts[record.feedback_class];
        if (wire_length < layout.wire_bytes)
            return false;
        size_t keysyms = 0;
        if (record.feedback_class == StringFeedbackClass) {
            keysyms = wire::get16(head + 6);
            if ((wire_length - layout.wire_bytes) / 4 < keysyms)
                return false;
        }
        record.state_size = record_size(layout.state_bytes + keysyms * sizeof(KeySym));
    }
    offset += wire_length;
    return true;
}

// Starts a state record of type T at out with the common header.
template <class T>
T* begin_state(uint8_t* out, const FeedbackRecord& record)
{
    auto* state = reinterpret_cast<T*>(out);
    state->c_class = record.feedback_class;
    state->length = static_cast<int>(record.state_size);
    state->id = record.id;
    return state;
}

void fill_feedback(uint8_t* out, const FeedbackRecord& record)
{
    const uint8_t* w = record.wire.data();
    switch (record.feedback_class) {
    case KbdFeedbackClass: {
        auto* s = begin_state<XKbdFeedbackState>(out, record);
        s->pitch = wire::get16(w + 4);
        s->duration = wire::get16(w + 6);
        s->led_mask = wire::get_s32(w + 8);
        s->global_auto_repeat = w[16];
        s->click = w[17];
        s->percent = w[18];
        std::memcpy(s->auto_repeats, w + 20, sizeof s->auto_repeats);
        break;
    }
    case PtrFeedbackClass: {
        auto* s = begin_state<XPtrFeedbackState>(out, record);
        s->accelNum = wire::get16(w + 6);
        s->accelDenom = wire::get16(w + 8);
        s->threshold = wire::get16(w + 10);
        break;
    }
    case StringFeedbackClass: {
        auto* s = begin_state<XStringFeedbackState>(out, record);
        s->max_symbols = wire::get16(w + 4);
        s->num_syms_supported = wire::get16(w + 6);
        auto* syms = reinterpret_cast<KeySym*>(out + sizeof(XStringFeedbackState));
        for (int i = 0; i < s->num_syms_supported; ++i)
            syms[i] = wire::get32(w + 8 + 4 * size_t(i));
        s->syms_supported = syms;
        break;
    }
    case IntegerFeedbackClass: {
        auto* s = begin_state<XIntegerFeedbackState>(out, record);
        s->resolution = wire::get_s32(w + 4);
        s->minVal = wire::get_s32(w + 8);
        s->maxVal = wire::get_s32(w + 12);
        break;
    }
    case LedFeedbackClass: {
        auto* s = begin_state<XLedFeedbackState>(out, record);
        s->led_mask = wire::get_s32(w + 4);
        s->led_values = wire::get_s32(w + 8);
        break;
    }
    case BellFeedbackClass: {
        auto* s = begin_state<XBellFeedbackState>(out, record);
        s->percent = w[4];
        s->pitch = wire::get16(w + 8);
        s->duration = wire::get16(w + 10);
        break;
    }
    default:
        begin_state<XFeedbackState>(out, record);
        std::memcpy(out + sizeof(XFeedbackState), w + kFeedbackHeaderBytes,
                    record.wire.size() - kFeedbackHeaderBytes);
        break;
    }
}

uint8_t* allocate_zeroed(size_t size)
{
    auto* block = static_cast<uint8_t*>(platform::allocate(size));
    if (block)
        std::memset(block, 0, size);
    return block;
}

}  // namespace

Parsed<XFeedbackState> parse_feedback_list(ByteView data, size_t count)
{
    // No feedbacks is no list, whatever bytes stand behind the count.
    if (count == 0)
        return {nullptr, ParseStatus::kEmpty};
    // Sizing pass: every record is checked here, so that the filling pass
    // walks exactly the same records and writes exactly the bytes summed.
    SizeSum total;
    size_t offset = 0;
    FeedbackRecord record;
    for (size_t i = 0; i < count; ++i) {
        if (!next_feedback(data, offset, record))
            return {nullptr, ParseStatus::kMalformed};
        total.add(record.state_size);
    }
    if (!total.ok())
        return {nullptr, ParseStatus::kMalformed};

    uint8_t* block = allocate_zeroed(total.total());
    if (!block)
        return {nullptr, ParseStatus::kNoMemory};
    uint8_t* out = block;
    offset = 0;
    for (size_t i = 0; i < count; ++i) {
        next_feedback(data, offset, record);
        fill_feedback(out, record);
        out += record.state_size;
    }
    return {reinterpret_cast<XFeedbackState*>(block), ParseStatus::kBuilt};
}

Parsed<XDeviceControl> parse_device_control(ByteView data, int control)
{
    WireReader reader(data);
    const uint16_t named = reader.u16();
    const uint16_t wire_length = reader.u16();
    // Sizing and filling both follow the control that was asked for, so a
    // reply about another control is refused rather than misread.
    if (!reader.ok() || named != control)
        return {nullptr, ParseStatus::kMalformed};

    if (named == DEVICE_RESOLUTION) {
        const uint32_t n = reader.u32();
        SizeSum arrays;
        arrays.add(n, 3 * sizeof(int32_t));
        if (!reader.ok() || n > INT_MAX || !arrays.ok() || !data.contains(8, arrays.total()))
            return {nullptr, ParseStatus::kMalformed};
        SizeSum size;
        size.add(sizeof(XDeviceResolutionState)).add(n, 3 * sizeof(int));
        if (!size.ok())
            return {nullptr, ParseStatus::kMalformed};
        uint8_t* block = allocate_zeroed(size.total());
        if (!block)
            return {nullptr, ParseStatus::kNoMemory};
        auto* state = reinterpret_cast<XDeviceResolutionState*>(block);
        state->control = DEVICE_RESOLUTION;
        state->length = sizeof(XDeviceResolutionState);
        state->num_valuators = static_cast<int>(n);
        state->resolutions = reinterpret_cast<int*>(block + sizeof(XDeviceResolutionState));
        state->min_resolutions = state->resolutions + n;
        state->max_resolutions = state->min_resolutions + n;
        // The three wire arrays lie back to back like the client's, and
        // int is the wire's 32 bits.
        static_assert(sizeof(int) == sizeof(int32_t));
        std::memcpy(state->resolutions, data.data() + 8, arrays.total());
        return {reinterpret_cast<XDeviceControl*>(block), ParseStatus::kBuilt};
    }

    if (wire_length < kControlHeaderBytes || wire_length > data.size())
        return {nullptr, ParseStatus::kMalformed};
    const size_t body = wire_length - kControlHeaderBytes;
    const size_t length = kDeviceControlHeadBytes + body;
    uint8_t* block = allocate_zeroed(std::max(sizeof(XDeviceControl), record_size(length)));
    if (!block)
        return {nullptr, ParseStatus::kNoMemory};
    auto* state = reinterpret_cast<XDeviceControl*>(block);
    state->control = named;
    state->length = static_cast<int>(length);
    std::memcpy(block + kDeviceControlHeadBytes, data.data() + kControlHeaderBytes, body);
    return {state, ParseStatus::kBuilt};
}

Parsed<XDeviceTimeCoord> parse_motion_history(ByteView data, uint32_t events, unsigned axes)
{
    if (events == 0)
        return {nullptr, ParseStatus::kEmpty};
    // The caller's event count is an int.
    if (events > INT_MAX)
        return {nullptr, ParseStatus::kMalformed};
    SizeSum words;
    words.add(events, 4 * (size_t{1} + axes));
    if (!words.ok() || words.total() > data.size())
        return {nullptr, ParseStatus::kMalformed};
    SizeSum values;
    values.add(events, axes);
    SizeSum size;
    size.add(events, sizeof(XDeviceTimeCoord)).add(values.total(), sizeof(int));
    if (!values.ok() || !size.ok())
        return {nullptr, ParseStatus::kMalformed};

    auto* block = static_cast<uint8_t*>(platform::allocate(size.total()));
    if (!block)
        return {nullptr, ParseStatus::kNoMemory};
    auto* entries = reinterpret_cast<XDeviceTimeCoord*>(block);
    int* out = reinterpret_cast<int*>(entries + events);
    const uint8_t* in = data.data();
    for (uint32_t i = 0; i < events; ++i) {
        entries[i].time = wire::get32(in);
        entries[i].data = out;
        in += 4;
        std::memcpy(out, in, 4 * size_t{axes});
        in += 4 * size_t{axes};
        out += axes;
    }
    return {entries, ParseStatus::kBuilt};
}

}  // namespace ostraxi::config
