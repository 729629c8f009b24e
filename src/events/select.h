// SPDX-License-Identifier: MIT
// The parsers of the event selection replies (the event class lists read
// back by events/select.cpp), pure functions over the reply head and the
// reply data, so that tests and fuzz targets can call them without a
// server.
#ifndef OSTRAXI_EVENTS_SELECT_H
#define OSTRAXI_EVENTS_SELECT_H

#include "core/wire.h"
#include "core/xlib.h"

namespace ostraxi::events {

// The two lists of a GetSelectedExtensionEvents reply. A list is nullptr
// when its count is 0; each list is its own block, released with XFree.
struct SelectedEventLists {
    int this_client_count = 0;
    XEventClass* this_client_list = nullptr;
    int all_clients_count = 0;
    XEventClass* all_clients_list = nullptr;
};

// Parses a GetSelectedExtensionEvents reply: the counts from the 32-byte
// head, the classes from data (this client's first, then all clients').
// Data beyond the counted classes is ignored. kBuilt with the lists, kEmpty
// when both counts are 0; kMalformed when the counts ask for more values
// than the data holds and kNoMemory when a list could not be allocated
// leave lists empty, with no block allocated.
ParseStatus parse_selected_extension_events(ByteView head, ByteView data, SelectedEventLists& lists);

// Parses a GetDeviceDontPropagateList reply: count classes from data into
// a new block; kEmpty, with list nullptr, when count is 0. kMalformed and
// kNoMemory leave count 0 and list nullptr.
ParseStatus parse_dont_propagate_list(ByteView head, ByteView data, int& count, XEventClass*& list);

}  // namespace ostraxi::events

#endif
