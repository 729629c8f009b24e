// SPDX-License-Identifier: MIT
// fake: input made through the XTEST extension, as if a device sent it.
//
// The FakeInput request is written by hand through Xlib. Its body after the
// 4-byte head has the form of an event: type at byte 4, detail at 5, time
// at 8 (0: now), root at 12 (0: the current screen's), root x and y at 24
// and 26, and the device id at byte 35. An input extension event type names
// the device in that byte; a device motion carries its valuators in
// DeviceValuator events of 32 bytes appended to the request.
#include <X11/Xlibint.h>
#undef min
#undef max

#include <cstring>

#include "tool.h"

namespace ostraxi_tool {
namespace {

constexpr int kFakeInputMinor = 2;
constexpr size_t kFakeInputSize = 36;
constexpr size_t kEventSize = 32;
constexpr int kMoreEvents = 0x80;
constexpr int kValuatorsPerEvent = 6;

// Event numbers of the input extension, counted from its first event.
constexpr int kDeviceValuator = 0;
constexpr int kDeviceKeyPress = 1;
constexpr int kDeviceKeyRelease = 2;
constexpr int kDeviceButtonPress = 3;
constexpr int kDeviceButtonRelease = 4;
constexpr int kDeviceMotionNotify = 5;

void put16(unsigned char* p, unsigned v)
{
    const auto value = static_cast<uint16_t>(v);
    std::memcpy(p, &value, 2);
}

void put32(unsigned char* p, int v) { std::memcpy(p, &v, 4); }

// One FakeInput request for the device: event is the extension's event
// number (first_event is added), valuators go into DeviceValuator events
// behind the request, six to an event.
void fake_input(Display* dpy, int major, int first_event, int event, int detail, int device_id,
                const std::vector<int>& valuators)
{
    std::vector<unsigned char> extra;
    for (size_t first = 0; first < valuators.size(); first += kValuatorsPerEvent) {
        unsigned char block[kEventSize] = {};
        const size_t n = valuators.size() - first < kValuatorsPerEvent ? valuators.size() - first : kValuatorsPerEvent;
        const bool more = first + n < valuators.size();
        block[0] = static_cast<unsigned char>(first_event + kDeviceValuator);
        block[1] = static_cast<unsigned char>(device_id | (more ? kMoreEvents : 0));
        block[6] = static_cast<unsigned char>(n);
        block[7] = static_cast<unsigned char>(first);
        for (size_t i = 0; i < n; ++i)
            put32(block + 8 + 4 * i, valuators[first + i]);
        extra.insert(extra.end(), block, block + kEventSize);
    }
    LockDisplay(dpy);
    auto* request = static_cast<unsigned char*>(_XGetRequest(dpy, static_cast<CARD8>(major), kFakeInputSize));
    std::memset(request + 1, 0, kFakeInputSize - 1);
    request[1] = kFakeInputMinor;
    put16(request + 2, static_cast<unsigned>((kFakeInputSize + extra.size()) / 4));
    request[4] = static_cast<unsigned char>(first_event + event);
    request[5] = static_cast<unsigned char>(detail);
    request[35] = static_cast<unsigned char>(device_id | (extra.empty() ? 0 : kMoreEvents));
    if (!extra.empty())
        _XSend(dpy, reinterpret_cast<const char*>(extra.data()), static_cast<long>(extra.size()));
    UnlockDisplay(dpy);
    SyncHandle();
}

}  // namespace

Value cmd_fake(Session& session, const Options& options)
{
    const std::vector<std::string>& args = options.args;
    Display* dpy = session.dpy();
    int major = 0, first_event = 0, first_error = 0;
    if (!XQueryExtension(dpy, "XTEST", &major, &first_event, &first_error))
        fail(kExitNoExtension, "display has no XTEST extension, which fake needs");
    DeviceList devices(session);
    const XDeviceInfo& info = devices.find(args[0]);
    const int id = static_cast<int>(info.id);
    const std::string label = "device " + std::to_string(id) + " (" + printable(info.name ? info.name : "") + ")";
    const std::string& action = args[1];
    const auto one_number = [&](const char* what, long low, long high) {
        if (args.size() != 3)
            fail(kExitUsage, "fake " + action + " takes one " + what);
        return static_cast<int>(parse_number(args[2], low, high, what));
    };
    std::vector<int> valuators;

    struct Step {
        int type;
        int detail;
    };
    std::vector<Step> steps;
    if (action == "motion") {
        if (args.size() < 3)
            fail(kExitUsage, "fake motion takes the valuator values, from valuator 0 on");
        // A device has at most 255 valuators; more would wrap the byte that
        // numbers each DeviceValuator's first one, and soon the request's
        // length.
        if (args.size() - 2 > 255)
            fail(kExitUsage, "fake motion takes at most 255 valuator values");
        for (size_t i = 2; i < args.size(); ++i)
            valuators.push_back(static_cast<int>(parse_number(args[i], -0x7fffffff, 0x7fffffff, "valuator value")));
        steps.push_back({kDeviceMotionNotify, 0});
    } else if (action == "button" || action == "button-press" || action == "button-release") {
        const int button = one_number("button number", 1, 255);
        if (action != "button-release")
            steps.push_back({kDeviceButtonPress, button});
        if (action != "button-press")
            steps.push_back({kDeviceButtonRelease, button});
    } else if (action == "key" || action == "key-press" || action == "key-release") {
        const int key = one_number("key code", 8, 255);
        if (action != "key-release")
            steps.push_back({kDeviceKeyPress, key});
        if (action != "key-press")
            steps.push_back({kDeviceKeyRelease, key});
    } else {
        fail(kExitUsage, "fake: unknown input '" + printable(action) +
                             "' (motion, button, button-press, button-release, key, key-press, key-release)");
    }
    for (const Step& step : steps)
        fake_input(dpy, major, session.first_event(), step.type, step.detail, id,
                   step.type == kDeviceMotionNotify ? valuators : std::vector<int>{});
    session.check("faking " + action + " on " + label);
    return Value();
}

}  // namespace ostraxi_tool
