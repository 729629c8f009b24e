// SPDX-License-Identifier: MIT
// The one result of the reply parsers of every family, and the alignment
// of the records they build.
#ifndef OSTRAXI_CORE_PARSED_H
#define OSTRAXI_CORE_PARSED_H

#include <cstddef>

#include "core/xlib.h"

namespace ostraxi {

// What a parser made of its reply.
enum class ParseStatus {
    kBuilt,      // the block holds the result
    kEmpty,      // nothing to report (no devices, no classes); no block
    kMalformed,  // the data does not hold what its counts promise; no block
    kNoMemory,   // the block could not be allocated
};

template <class T>
struct Parsed {
    T* block = nullptr;
    ParseStatus status = ParseStatus::kEmpty;
};

// Records that share one block each start aligned for XID, the widest
// field any of them holds.
inline constexpr size_t kRecordAlign = alignof(XID);

}  // namespace ostraxi

#endif
