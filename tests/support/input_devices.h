// SPDX-License-Identifier: MIT
// The server's input devices found by name, for the tests against a real
// server: X.Org servers (Xvfb among them) offer an XTEST pointer and
// keyboard, which the tests drive through support/xtest.h.
//
//   XDevice* pointer = open_device_named(dpy, kXtestPointer);   // nullptr: none
//   XID id = find_device_id(dpy, kXtestKeyboard);                // 0: none
#ifndef OSTRAXI_TESTS_SUPPORT_INPUT_DEVICES_H
#define OSTRAXI_TESTS_SUPPORT_INPUT_DEVICES_H

#include <cstdint>
#include <cstring>

#include "core/xlib.h"

namespace ostraxi::test {

inline constexpr char kXtestPointer[] = "Virtual core XTEST pointer";
inline constexpr char kXtestKeyboard[] = "Virtual core XTEST keyboard";

// The first listed device of that name, or nullptr.
inline const XDeviceInfo* find_device(const XDeviceInfo* list, int count, const char* name)
{
    for (int i = 0; list && i < count; ++i) {
        if (std::strcmp(list[i].name, name) == 0)
            return &list[i];
    }
    return nullptr;
}

inline XID find_device_id(const XDeviceInfo* list, int count, const char* name)
{
    const XDeviceInfo* device = find_device(list, count, name);
    return device ? device->id : 0;
}

// The id of the server's device of that name; 0 when it has none.
inline XID find_device_id(Display* dpy, const char* name)
{
    int count = 0;
    XDeviceInfo* list = XListInputDevices(dpy, &count);
    const XID id = find_device_id(list, count, name);
    XFreeDeviceList(list);
    return id;
}

// The first of count records from first on whose class is cls, or
// nullptr: each record heads with its class and its length in bytes.
template <class T, class Record>
const T* find_record(const Record* first, int count, XID cls)
{
    const Record* record = first;
    for (int k = 0; k < count; ++k) {
        if (record->c_class == cls)
            return reinterpret_cast<const T*>(record);
        record = reinterpret_cast<const Record*>(reinterpret_cast<const char*>(record) + record->length);
    }
    return nullptr;
}

// The first class record of that class of a listed device, or nullptr.
template <class T>
const T* class_of(const XDeviceInfo* device, XID cls)
{
    return find_record<T>(device->inputclassinfo, device->num_classes, cls);
}

// The first state record of that class, or nullptr.
template <class T>
const T* state_of(const XDeviceState* state, XID cls)
{
    return find_record<T>(state->data, state->num_classes, cls);
}

// Opens the server's device of that name; nullptr when it has none or
// lacks the extension.
inline XDevice* open_device_named(Display* dpy, const char* name)
{
    const XID id = find_device_id(dpy, name);
    if (id == 0)
        return nullptr;
    XDevice* device = XOpenDevice(dpy, id);
    return device == reinterpret_cast<XDevice*>(uintptr_t{1}) ? nullptr : device;
}

}  // namespace ostraxi::test

#endif
