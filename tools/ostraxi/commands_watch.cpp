// SPDX-License-Identifier: MIT
// watch: a device's events, live.
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "tool.h"

namespace ostraxi_tool {
namespace {

// Fields shared by the key, button, motion and proximity events, which all
// have the same layout up to the field that tells them apart.
template <typename E>
void pointer_fields(Value& v, const E& e)
{
    v.set("window", e.window);
    v.set("root", e.root);
    v.set("subwindow", e.subwindow);
    v.set("x", e.x);
    v.set("y", e.y);
    v.set("x_root", e.x_root);
    v.set("y_root", e.y_root);
    v.set("state", e.state);
    v.set("same_screen", e.same_screen != 0);
    v.set("device_state", e.device_state);
    v.set("first_axis", e.first_axis);
    v.set("axes_count", e.axes_count);
    Value axes = Value::array();
    const int n = e.axes_count < 6 ? e.axes_count : 6;
    for (int i = 0; i < n; ++i)
        axes.push(e.axis_data[i]);
    v.set("axes", std::move(axes));
}

// The status records of a state event, read within its 64 bytes of data.
Value status_records(const XDeviceStateNotifyEvent& e)
{
    Value records = Value::array();
    size_t offset = 0;
    for (int i = 0; i < e.num_classes; ++i) {
        if (offset + sizeof(XInputClass) > sizeof e.data)
            break;
        const auto* head = reinterpret_cast<const XInputClass*>(e.data + offset);
        Value r = Value::object();
        if (head->c_class == KeyClass && offset + sizeof(XKeyStatus) <= sizeof e.data) {
            const auto* keys = reinterpret_cast<const XKeyStatus*>(head);
            r.set("class", "key");
            r.set("num_keys", keys->num_keys);
            r.set("down", set_bits(keys->keys, keys->num_keys));
        } else if (head->c_class == ButtonClass && offset + sizeof(XButtonStatus) <= sizeof e.data) {
            const auto* buttons = reinterpret_cast<const XButtonStatus*>(head);
            r.set("class", "button");
            r.set("num_buttons", buttons->num_buttons);
            r.set("down", set_bits(buttons->buttons, buttons->num_buttons + 1));
        } else if (head->c_class == ValuatorClass && offset + sizeof(XValuatorStatus) <= sizeof e.data) {
            const auto* valuators = reinterpret_cast<const XValuatorStatus*>(head);
            r.set("class", "valuator");
            r.set("mode", (valuators->mode & DeviceMode) == Absolute ? "absolute" : "relative");
            Value values = Value::array();
            for (int k = 0; k < valuators->num_valuators && k < 6; ++k)
                values.push(valuators->valuators[k]);
            r.set("values", std::move(values));
        } else {
            r.set("class", "other");
            r.set("number", head->c_class);
        }
        records.push(std::move(r));
        if (head->length == 0)
            break;
        offset += head->length;
    }
    return records;
}

Value event_value(const XEvent& event, const SelectedEvent& selected)
{
    Value v = Value::object();
    v.set("event", selected.name);
    v.set("type", event.type);
    v.set("send_event", event.xany.send_event != 0);
    switch (selected.kind) {
    case EventKind::kKeyPress:
    case EventKind::kKeyRelease: {
        const auto& e = reinterpret_cast<const XDeviceKeyEvent&>(event);
        v.set("device", e.deviceid);
        v.set("time", e.time);
        v.set("keycode", e.keycode);
        pointer_fields(v, e);
        break;
    }
    case EventKind::kButtonPress:
    case EventKind::kButtonRelease: {
        const auto& e = reinterpret_cast<const XDeviceButtonEvent&>(event);
        v.set("device", e.deviceid);
        v.set("time", e.time);
        v.set("button", e.button);
        pointer_fields(v, e);
        break;
    }
    case EventKind::kMotion: {
        const auto& e = reinterpret_cast<const XDeviceMotionEvent&>(event);
        v.set("device", e.deviceid);
        v.set("time", e.time);
        v.set("is_hint", e.is_hint != 0);
        pointer_fields(v, e);
        break;
    }
    case EventKind::kProximityIn:
    case EventKind::kProximityOut: {
        const auto& e = reinterpret_cast<const XProximityNotifyEvent&>(event);
        v.set("device", e.deviceid);
        v.set("time", e.time);
        pointer_fields(v, e);
        break;
    }
    case EventKind::kFocusIn:
    case EventKind::kFocusOut: {
        const auto& e = reinterpret_cast<const XDeviceFocusChangeEvent&>(event);
        v.set("device", e.deviceid);
        v.set("time", e.time);
        v.set("window", e.window);
        v.set("mode", e.mode);
        v.set("detail", e.detail);
        break;
    }
    case EventKind::kStateNotify: {
        const auto& e = reinterpret_cast<const XDeviceStateNotifyEvent&>(event);
        v.set("device", e.deviceid);
        v.set("time", e.time);
        v.set("classes", status_records(e));
        break;
    }
    case EventKind::kMappingNotify: {
        const auto& e = reinterpret_cast<const XDeviceMappingEvent&>(event);
        v.set("device", e.deviceid);
        v.set("time", e.time);
        v.set("request", e.request);
        v.set("first_keycode", e.first_keycode);
        v.set("count", e.count);
        break;
    }
    case EventKind::kChangeNotify: {
        const auto& e = reinterpret_cast<const XChangeDeviceNotifyEvent&>(event);
        v.set("device", e.deviceid);
        v.set("time", e.time);
        v.set("request", e.request);
        break;
    }
    case EventKind::kPropertyNotify: {
        const auto& e = reinterpret_cast<const XDevicePropertyNotifyEvent&>(event);
        v.set("device", e.deviceid);
        v.set("time", e.time);
        char* name = XGetAtomName(e.display, e.atom);
        v.set("property", name ? name : "");
        XFree(name);
        v.set("state", e.state == PropertyDelete ? "deleted" : "new-value");
        break;
    }
    case EventKind::kPresenceNotify: {
        static const char* const kChanges[] = {"added", "removed", "enabled", "disabled", "unrecoverable",
                                               "control-changed"};
        const auto& e = reinterpret_cast<const XDevicePresenceNotifyEvent&>(event);
        v.set("device", e.deviceid);
        v.set("time", e.time);
        const auto change = static_cast<unsigned>(e.devchange);
        v.set("change", change < 6 ? Value(kChanges[change]) : Value(e.devchange));
        v.set("control", e.control);
        break;
    }
    }
    return v;
}

std::string numbers_text(const Value& numbers)
{
    std::string text;
    for (const Value& n : numbers.items())
        text += " " + std::to_string(n.as_int());
    return text;
}

void print_event_text(const Value& v, std::FILE* out)
{
    std::fprintf(out, "%-15s device %lld  time %lld", v["event"].as_string().c_str(), v["device"].as_int(),
                 v["time"].as_int());
    if (v.has("keycode"))
        std::fprintf(out, "  keycode %lld", v["keycode"].as_int());
    if (v.has("button"))
        std::fprintf(out, "  button %lld", v["button"].as_int());
    if (v.has("is_hint") && v["is_hint"].as_bool())
        std::fprintf(out, "  hint");
    if (v.has("x_root")) {
        std::fprintf(out, "  x %lld y %lld  root %lld,%lld  state %s", v["x"].as_int(), v["y"].as_int(),
                     v["x_root"].as_int(), v["y_root"].as_int(),
                     hex(static_cast<unsigned long>(v["state"].as_int())).c_str());
        if (v["axes_count"].as_int() > 0)
            std::fprintf(out, "  valuators %lld-%lld:%s", v["first_axis"].as_int(),
                         v["first_axis"].as_int() + v["axes_count"].as_int() - 1, numbers_text(v["axes"]).c_str());
    }
    if (v.has("mode"))
        std::fprintf(out, "  mode %lld detail %lld", v["mode"].as_int(), v["detail"].as_int());
    if (v.has("request"))
        std::fprintf(out, "  request %lld", v["request"].as_int());
    if (v.has("property"))
        std::fprintf(out, "  %s %s", printable(v["property"].as_string()).c_str(), v["state"].as_string().c_str());
    if (v.has("change")) {
        const Value& change = v["change"];
        std::fprintf(out, "  %s", change.kind() == Value::Kind::kString ? change.as_string().c_str()
                                                                       : std::to_string(change.as_int()).c_str());
        if (v["control"].as_int() != 0)
            std::fprintf(out, " control %lld", v["control"].as_int());
    }
    if (v.has("first_keycode"))
        std::fprintf(out, "  first keycode %lld count %lld", v["first_keycode"].as_int(), v["count"].as_int());
    for (const Value& c : v["classes"].items()) {
        const std::string& cls = c["class"].as_string();
        if (cls == "valuator")
            std::fprintf(out, "  valuators (%s):%s", c["mode"].as_string().c_str(), numbers_text(c["values"]).c_str());
        else if (cls == "key" || cls == "button")
            std::fprintf(out, "  %ss down:%s", cls.c_str(), numbers_text(c["down"]).c_str());
    }
    std::fputc('\n', out);
}

double now_seconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

Value cmd_watch(Session& session, const Options& options)
{
    DeviceList devices(session);
    OpenDevice device(session, devices.find(options.args[0]));
    const std::vector<SelectedEvent> selected = select_device_events(session, device, EventSet::kAll);

    const LoopSignals signals;

    std::fprintf(stderr, "ostraxi: watching %s; interrupt to stop\n", device.label().c_str());
    std::fflush(stderr);
    if (options.ready_fd >= 0) {
        // Tells a script that the events are selected: input made from now
        // on is seen.
        static const char ready[] = "ready\n";
        if (write(options.ready_fd, ready, sizeof ready - 1) < 0) {
            // The reader went away; watching goes on all the same.
        }
        // A standard stream stays open: events or messages still go there.
        if (options.ready_fd > STDERR_FILENO)
            close(options.ready_fd);
    }

    const double end = options.seconds >= 0 ? now_seconds() + options.seconds : -1;
    long seen = 0;
    Display* dpy = session.dpy();
    while (!signals.stopped() && (options.count < 0 || seen < options.count)) {
        const double left = end >= 0 ? end - now_seconds() : 0;
        if (end >= 0 && left <= 0)
            break;
        if (XPending(dpy) == 0) {
            timespec timeout{};
            if (end >= 0) {
                const double whole = std::floor(left);
                timeout.tv_sec = static_cast<time_t>(whole);
                timeout.tv_nsec = static_cast<long>((left - whole) * 1e9);
            }
            pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
            const int ready = ppoll(&fd, 1, end >= 0 ? &timeout : nullptr, signals.waiting());
            if (ready < 0 && errno != EINTR)
                fail(kExitFailure, std::string("waiting for events: ") + std::strerror(errno));
            continue;  // XPending reads what arrived
        }
        XEvent event;
        XNextEvent(dpy, &event);
        for (const SelectedEvent& e : selected) {
            if (event.type != e.type)
                continue;
            const Value v = event_value(event, e);
            if (options.json)
                std::fprintf(stdout, "%s\n", v.json().c_str());
            else
                print_event_text(v, stdout);
            flush_output();
            ++seen;
            break;
        }
    }
    return Value();
}

}  // namespace ostraxi_tool
