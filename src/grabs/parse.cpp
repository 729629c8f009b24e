#include "grabs/parse.h"

namespace ostraxi::grabs {
namespace {

// Offsets in the reply heads.
constexpr size_t kFocusWindowOffset = 8;
constexpr size_t kFocusTimeOffset = 12;
constexpr size_t kFocusRevertOffset = 16;

uint8_t byte_at(ByteView view, size_t offset)
{
    return view.contains(offset, 1) ? wire::get8(view.data() + offset) : 0;
}

uint32_t card32_at(ByteView view, size_t offset)
{
    return view.contains(offset, 4) ? wire::get32(view.data() + offset) : 0;
}

}  // namespace

DeviceFocus parse_device_focus(ByteView head)
{
    DeviceFocus result;
    result.focus = card32_at(head, kFocusWindowOffset);
    result.time = card32_at(head, kFocusTimeOffset);
    result.revert_to = byte_at(head, kFocusRevertOffset);
    return result;
}

}  // namespace ostraxi::grabs
