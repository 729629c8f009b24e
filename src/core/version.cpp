// SPDX-License-Identifier: MIT
#include "core/version.h"

#include "platform/platform.h"

namespace ostraxi {

void parse_extension_version(const Reply& reply, XExtensionVersion& version)
{
    version.present = reply.u8(12);
    if (version.present) {
        version.major_version = static_cast<short>(reply.u16(8));
        version.minor_version = static_cast<short>(reply.u16(10));
    }
}

XExtensionVersion* query_extension_version(RequestWriter& writer, const char* name)
{
    // The name's length travels as a 16-bit count. A longer name is not
    // sent: cut, it would ask about another extension.
    const size_t nbytes = name ? std::strlen(name) : 0;
    Reply reply;
    if (!writer.ask<requests::kGetExtensionVersion>({}, reply, {.list = name, .count = static_cast<int64_t>(nbytes)}))
        return nullptr;
    auto* version = static_cast<XExtensionVersion*>(platform::allocate(sizeof(XExtensionVersion)));
    if (!version)
        return nullptr;
    std::memset(version, 0, sizeof *version);
    parse_extension_version(reply, *version);
    return version;
}

}  // namespace ostraxi

extern "C" XExtensionVersion* XGetExtensionVersion(Display* dpy, const char* name)
{
    using namespace ostraxi;
    Request request(dpy, requests::kGetExtensionVersion.level);
    if (!request.passed())
        return refused_result<XExtensionVersion>();
    return query_extension_version(request, name);
}
