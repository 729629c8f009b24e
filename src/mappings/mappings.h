// SPDX-License-Identifier: MIT
// Reply parsers of the key, modifier and button mapping requests
// (mappings/mappings.cpp, where they follow the requests). They are
// pure functions over the bytes the server sent (the 32-byte reply head and
// the reply data), with no I/O, so that tests and fuzz targets can drive
// them without a connection. Results handed to callers are built with
// platform::allocate.
#ifndef OSTRAXI_MAPPINGS_MAPPINGS_H
#define OSTRAXI_MAPPINGS_MAPPINGS_H

#include "core/wire.h"
#include "core/xlib.h"

namespace ostraxi::mappings {

// The largest button map a GetDeviceButtonMapping reply of the protocol's
// form carries: 255 one-byte entries, padded to a whole number of words.
inline constexpr size_t kButtonMapScratch = 256;

// The keysyms-per-keycode byte at offset 8 of a GetDeviceKeyMapping reply.
int parse_syms_per_code(ByteView head);

// The keysyms of a GetDeviceKeyMapping reply's data, each 32-bit wire value
// widened to a KeySym, in a new block. The block holds every keysym of the
// data and at least keycount times the head's keysyms per keycode, the
// entries a caller indexes; entries the reply did not carry are NoSymbol.
// kEmpty when the data holds no keysym, kMalformed when the block's size
// would overflow, kNoMemory when memory is short.
Parsed<KeySym> parse_key_mapping(ByteView head, ByteView data, unsigned int keycount);

// The XModifierKeymap of a GetDeviceModifierMapping reply: max_keypermod
// from the head, and a new table holding the reply's data. The table is at
// least 8 * max_keypermod bytes long, so a caller indexing it by
// max_keypermod stays inside it; bytes the reply did not carry are 0 (no
// key). With data_kept false (the data could not be stored), or when the
// table cannot be allocated, modifiermap is nullptr (the record is still
// built). kNoMemory when the record cannot be allocated.
Parsed<XModifierKeymap> parse_modifier_mapping(ByteView head, ByteView data, bool data_kept = true);

// Copies a GetDeviceButtonMapping reply's map into map, at most nmap bytes,
// and returns the number of buttons: the reply's element count, limited to
// the map bytes the data actually carries. Bytes of map past what is
// copied are not written.
int parse_button_mapping(ByteView head, ByteView data, unsigned char* map, unsigned int nmap);

}  // namespace ostraxi::mappings

#endif
