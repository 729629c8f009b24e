// SPDX-License-Identifier: MIT
// One XGetDeviceProperty call and its results, for the tests of every
// peer: the results start at values the call must overwrite, and the
// items are released with the reader; and a device's property names.
#ifndef OSTRAXI_TESTS_SUPPORT_PROPERTIES_H
#define OSTRAXI_TESTS_SUPPORT_PROPERTIES_H

#include <X11/Xlib.h>

#include <OstraXi.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace ostraxi::test {

// One XGetDeviceProperty call's results, each starting at a value the call
// must overwrite; released when it goes out of scope.
struct PropertyRead {
    Atom type = 7;
    int format = -7;
    unsigned long nitems = 7;
    unsigned long bytes_after = 7;
    unsigned char* prop = reinterpret_cast<unsigned char*>(uintptr_t{7});

    PropertyRead() = default;
    PropertyRead(const PropertyRead&) = delete;
    PropertyRead& operator=(const PropertyRead&) = delete;
    ~PropertyRead()
    {
        if (prop != reinterpret_cast<unsigned char*>(uintptr_t{7}))
            XFree(prop);
    }

    Status get(Display* d, XDevice* v, long offset, long length, Atom req_type = AnyPropertyType,
               Atom property = 0x100, Bool delete_property = False)
    {
        return XGetDeviceProperty(d, v, property, offset, length, delete_property, req_type, &type, &format,
                                  &nitems, &bytes_after, &prop);
    }
    // The items of format 32, as the longs the call gives.
    std::vector<long> longs() const
    {
        std::vector<long> out(format == 32 && prop ? nitems : 0);
        if (!out.empty())
            std::memcpy(out.data(), prop, out.size() * sizeof(long));
        return out;
    }
    // A FLOAT item of format 32: the low 32 bits of its long.
    float float_at(size_t i) const
    {
        const auto bits = static_cast<uint32_t>(longs().at(i));
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // What every failure leaves: no value and nothing counted.
    bool cleared() const { return type == None && format == 0 && nitems == 0 && bytes_after == 0 && !prop; }
};

// The names of a device's properties.
inline std::set<std::string> property_names(Display* dpy, XDevice* device)
{
    int n = -1;
    Atom* atoms = XListDeviceProperties(dpy, device, &n);
    std::set<std::string> names;
    if (!atoms || atoms == reinterpret_cast<Atom*>(uintptr_t{1}))
        return names;
    for (int i = 0; i < n; ++i) {
        char* name = XGetAtomName(dpy, atoms[i]);
        names.insert(name ? name : "");
        XFree(name);
    }
    XFree(atoms);
    return names;
}

}  // namespace ostraxi::test

#endif
