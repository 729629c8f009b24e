// SPDX-License-Identifier: MIT
// The Xlib and extension-utility headers the library is written against,
// and its own public header with the exported functions given default
// visibility (everything else in the library is hidden). Every source file
// of the library includes this first.
#ifndef OSTRAXI_CORE_XLIB_H
#define OSTRAXI_CORE_XLIB_H

#include <X11/Xlibint.h>
// extutil.h declares its functions without C linkage for C++.
extern "C" {
#include <X11/extensions/extutil.h>
}

// Xlibint.h defines min and max as macros, which clash with the C++
// library.
#undef min
#undef max

#pragma GCC visibility push(default)
#include <OstraXi.h>
#pragma GCC visibility pop

#endif
