// SPDX-License-Identifier: MIT
// Requests that change how the server uses a device and answer with a
// status byte: making it the core keyboard (ChangeKeyboardDevice) or the
// core pointer (ChangePointerDevice), setting its mode (SetDeviceMode) and
// setting a run of its valuators (SetDeviceValuators).
#include "core/xlib.h"

#include "config/requests.h"
#include "core/request.h"
#include "core/status.h"

using namespace ostraxi;

namespace {

// A two-word request whose fields fill() sets, answered with a status.
template <class Fill>
int status_request(Display* dpy, int level, uint8_t minor_opcode, Fill fill)
{
    Request request(dpy, level);
    if (!request.passed())
        return NoSuchExtension;
    request.start(minor_opcode, 2);
    fill(request);
    return await_status(request, kErrorCodeOnFailure);
}

}  // namespace

extern "C" int XChangeKeyboardDevice(Display* dpy, XDevice* device)
{
    return status_request(dpy, kLevel1_0, minor::ChangeKeyboardDevice,
                          [&](Request& request) { request.put_device(device->device_id); });
}

extern "C" int XChangePointerDevice(Display* dpy, XDevice* device, int xaxis, int yaxis)
{
    return status_request(dpy, kLevel1_0, minor::ChangePointerDevice, [&](Request& request) {
        request.put8(4, static_cast<uint8_t>(xaxis));
        request.put8(5, static_cast<uint8_t>(yaxis));
        request.put8(6, device_id_byte(device->device_id));
    });
}

extern "C" int XSetDeviceMode(Display* dpy, XDevice* device, int mode)
{
    return status_request(dpy, kLevel1_0, minor::SetDeviceMode, [&](Request& request) {
        request.put_device(device->device_id);
        request.put8(5, static_cast<uint8_t>(mode));
    });
}

extern "C" int XSetDeviceValuators(Display* dpy, XDevice* device, int* valuators, int first_valuator,
                                   int num_valuators)
{
    Request request(dpy, kLevel1_2);
    if (!request.passed())
        return NoSuchExtension;
    // The count byte and the length must agree, so a count the byte cannot
    // hold is refused rather than cut.
    if (!fits_byte(num_valuators) || (num_valuators > 0 && !valuators))
        return BadValue;
    const size_t n = static_cast<size_t>(num_valuators);
    request.start_device(minor::SetDeviceValuators, 2, device->device_id, n);
    request.put8(5, static_cast<uint8_t>(first_valuator));
    request.put8(6, static_cast<uint8_t>(n));
    if (n > 0) {
        static_assert(sizeof(int) == 4, "valuator values travel as they are stored");
        request.append(valuators, 4 * n);
    }
    return await_status(request, kErrorCodeOnFailure);
}
