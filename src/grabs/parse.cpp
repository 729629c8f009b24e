// SPDX-License-Identifier: MIT
#include "grabs/parse.h"

namespace ostraxi::grabs {
namespace {

// Offsets in the reply heads.
constexpr size_t kFocusWindowOffset = 8;
constexpr size_t kFocusTimeOffset = 12;
constexpr size_t kFocusRevertOffset = 16;

}  // namespace

DeviceFocus parse_device_focus(ByteView head)
{
    DeviceFocus result;
    result.focus = head.card32_at(kFocusWindowOffset);
    result.time = head.card32_at(kFocusTimeOffset);
    result.revert_to = head.byte_at(kFocusRevertOffset);
    return result;
}

}  // namespace ostraxi::grabs
