// SPDX-License-Identifier: MIT
// The GetExtensionVersion request, shared by XGetExtensionVersion and the
// gate's own query.
#ifndef OSTRAXI_CORE_VERSION_H
#define OSTRAXI_CORE_VERSION_H

#include "core/request.h"

namespace ostraxi {

// Fills version from a GetExtensionVersion reply head: present always,
// the two version numbers only when present is nonzero.
void parse_extension_version(const Reply& reply, XExtensionVersion& version);

// Sends GetExtensionVersion for name (nullptr: no name) and builds the
// answer, with the display lock held by the caller. nullptr when the reply
// failed or memory ran short, and, with nothing written, for a name longer
// than the request's 16-bit count can say.
XExtensionVersion* query_extension_version(RequestWriter& writer, const char* name);

}  // namespace ostraxi

#endif
