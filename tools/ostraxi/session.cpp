// SPDX-License-Identifier: MIT
// The connection: the standard streams and signals around it, opening the
// display, the tool's own error handlers, the device list, open devices and
// the selection of their events.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tool.h"

namespace ostraxi_tool {
namespace {

// The first server error since the last check. Xlib calls the handler from
// inside its reading of the connection; the handler only records, so that
// the command can say what it was doing when the error came.
struct RecordedError {
    bool present = false;
    std::string text;
    std::string request;
};

RecordedError g_error;
int g_major_opcode = -1;
std::string g_display_name;

volatile sig_atomic_t g_stopped = 0;

void on_stop_signal(int) { g_stopped = 1; }

std::string describe_request(Display* dpy, int major, int minor)
{
    if (major == g_major_opcode) {
        const char* name = request_name(minor);
        return name ? std::string(name) : "input extension request " + std::to_string(minor);
    }
    char number[16];
    std::snprintf(number, sizeof number, "%d", major);
    char text[128];
    XGetErrorDatabaseText(dpy, "XRequest", number, "", text, sizeof text);
    if (text[0])
        return text;
    return "request " + std::to_string(major) + "." + std::to_string(minor);
}

int record_error(Display* dpy, XErrorEvent* event)
{
    if (g_error.present)
        return 0;  // keep the first: later ones are usually its consequences
    char text[256];
    XGetErrorText(dpy, event->error_code, text, sizeof text);
    g_error.present = true;
    g_error.text = text;
    g_error.request = describe_request(dpy, event->request_code, event->minor_code);
    return 0;
}

int connection_lost(Display*)
{
    std::fprintf(stderr, "ostraxi: the connection to display %s was lost\n", g_display_name.c_str());
    std::fflush(stdout);
    std::exit(kExitNoDisplay);
}

bool is_number(const std::string& text)
{
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

bool same_ignoring_case(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

const char* request_name(int minor)
{
    static const char* const names[] = {
        nullptr,
        "GetExtensionVersion",
        "ListInputDevices",
        "OpenDevice",
        "CloseDevice",
        "SetDeviceMode",
        "SelectExtensionEvent",
        "GetSelectedExtensionEvents",
        "ChangeDeviceDontPropagateList",
        "GetDeviceDontPropagateList",
        "GetDeviceMotionEvents",
        "ChangeKeyboardDevice",
        "ChangePointerDevice",
        "GrabDevice",
        "UngrabDevice",
        "GrabDeviceKey",
        "UngrabDeviceKey",
        "GrabDeviceButton",
        "UngrabDeviceButton",
        "AllowDeviceEvents",
        "GetDeviceFocus",
        "SetDeviceFocus",
        "GetFeedbackControl",
        "ChangeFeedbackControl",
        "GetDeviceKeyMapping",
        "ChangeDeviceKeyMapping",
        "GetDeviceModifierMapping",
        "SetDeviceModifierMapping",
        "GetDeviceButtonMapping",
        "SetDeviceButtonMapping",
        "QueryDeviceState",
        "SendExtensionEvent",
        "DeviceBell",
        "SetDeviceValuators",
        "GetDeviceControl",
        "ChangeDeviceControl",
    };
    if (minor < 0 || minor >= static_cast<int>(sizeof names / sizeof names[0]))
        return nullptr;
    return names[minor];
}

void keep_standard_streams_off_the_connection()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free descriptor: this one, since those below are open.
        const int opened = open("/dev/null", O_RDONLY);
        if (opened != fd) {
            // Nowhere safe to write a message to.
            _exit(kExitFailure);
        }
    }
}

void flush_output()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        fail(kExitFailure, "cannot write the output");
}

LoopSignals::LoopSignals()
{
    g_stopped = 0;
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &old_int_);
    sigaction(SIGTERM, &action, &old_term_);
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigprocmask(SIG_BLOCK, &stops, &old_mask_);
    waiting_ = old_mask_;
    sigdelset(&waiting_, SIGINT);
    sigdelset(&waiting_, SIGTERM);
}

LoopSignals::~LoopSignals()
{
    // The old actions first: a signal that came after the loop and waits
    // blocked then ends the tool as soon as it is let in.
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
    sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
}

bool LoopSignals::stopped() const { return g_stopped != 0; }

Session::Session(const char* display_name)
{
    g_display_name = XDisplayName(display_name);
    dpy_ = XOpenDisplay(display_name);
    if (!dpy_)
        fail(kExitNoDisplay, "cannot open display " + printable(g_display_name));
    XSetErrorHandler(record_error);
    XSetIOErrorHandler(connection_lost);
    if (!XQueryExtension(dpy_, INAME, &major_opcode_, &first_event_, &first_error_)) {
        XCloseDisplay(dpy_);
        dpy_ = nullptr;
        fail(kExitNoExtension, "display " + printable(g_display_name) + " has no X Input Extension");
    }
    g_major_opcode = major_opcode_;
}

Session::~Session()
{
    if (dpy_)
        XCloseDisplay(dpy_);
}

void Session::check(const std::string& doing)
{
    XSync(dpy_, False);
    if (!g_error.present)
        return;
    RecordedError error = g_error;
    g_error = RecordedError{};
    fail(kExitServerError, doing + ": the server answered " + error.request + " with " + error.text);
}

void Session::clear_errors()
{
    XSync(dpy_, False);
    g_error = RecordedError{};
}

void check_sent(int status, const std::string& doing)
{
    if (status == Success)
        return;
    if (status == NoSuchExtension)
        fail(kExitNoExtension, doing + ": the server lacks the X Input Extension");
    if (status == BadLength)
        fail(kExitUsage, doing + ": the request cannot carry that much (too long for one request)");
    if (status == BadValue)
        fail(kExitUsage, doing + ": the request cannot carry these values");
    fail(kExitFailure, doing + ": the library refused (status " + std::to_string(status) + ")");
}

DeviceList::DeviceList(Session& session)
{
    list_ = XListInputDevices(session.dpy(), &count_);
    // NULL without an error is a server with no devices.
    session.check("listing the devices");
    if (!list_)
        count_ = 0;
}

DeviceList::~DeviceList()
{
    XFreeDeviceList(list_);
}

const XDeviceInfo& DeviceList::find(const std::string& wanted) const
{
    if (is_number(wanted)) {
        const unsigned long id = std::strtoul(wanted.c_str(), nullptr, 10);
        for (int i = 0; i < count_; ++i) {
            if (list_[i].id == id)
                return list_[i];
        }
        fail(kExitNoDevice, "no device has the id " + wanted);
    }
    for (int i = 0; i < count_; ++i) {
        if (list_[i].name && wanted == list_[i].name) {
            for (int j = i + 1; j < count_; ++j) {
                if (list_[j].name && wanted == list_[j].name)
                    fail(kExitNoDevice, "several devices are called '" + printable(wanted) + "' (ids " +
                                            std::to_string(list_[i].id) + " and " + std::to_string(list_[j].id) +
                                            "); name one by its id");
            }
            return list_[i];
        }
    }
    int found = -1;
    for (int i = 0; i < count_; ++i) {
        if (list_[i].name && same_ignoring_case(wanted, list_[i].name)) {
            if (found >= 0)
                fail(kExitNoDevice, "'" + printable(wanted) + "' matches several devices; give the exact name or the id");
            found = i;
        }
    }
    if (found < 0)
        fail(kExitNoDevice, "no device is called '" + printable(wanted) + "' (ostraxi list shows the devices)");
    return list_[found];
}

OpenDevice::OpenDevice(Session& session, const XDeviceInfo& info)
    : session_(session), info_id_(info.id), name_(info.name ? info.name : "")
{
    device_ = checked(session, XOpenDevice(session.dpy(), info.id), "opening " + label());
}

OpenDevice::~OpenDevice()
{
    if (device_)
        XCloseDevice(session_.dpy(), device_);
}

std::string OpenDevice::label() const
{
    return "device " + std::to_string(info_id_) + " (" + printable(name_) + ")";
}

std::vector<SelectedEvent> select_device_events(Session& session, const OpenDevice& device, EventSet set)
{
    std::vector<SelectedEvent> events;
    std::vector<XEventClass> classes;
    const auto add = [&](EventKind kind, const char* name, int type, XEventClass cls) {
        if (type == 0)
            return;
        events.push_back({kind, name, type});
        classes.push_back(cls);
    };
    XDevice* d = device.get();
    int type = 0;
    XEventClass cls = 0;
    // The class macros are the header's own; they cast in the C manner.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
    DeviceKeyPress(d, type, cls);
    add(EventKind::kKeyPress, "key-press", type, cls);
    DeviceKeyRelease(d, type, cls);
    add(EventKind::kKeyRelease, "key-release", type, cls);
    DeviceButtonPress(d, type, cls);
    add(EventKind::kButtonPress, "button-press", type, cls);
    DeviceButtonRelease(d, type, cls);
    add(EventKind::kButtonRelease, "button-release", type, cls);
    DeviceMotionNotify(d, type, cls);
    add(EventKind::kMotion, "motion", type, cls);
    ProximityIn(d, type, cls);
    add(EventKind::kProximityIn, "proximity-in", type, cls);
    ProximityOut(d, type, cls);
    add(EventKind::kProximityOut, "proximity-out", type, cls);
    if (set == EventSet::kAll) {
        DeviceFocusIn(d, type, cls);
        add(EventKind::kFocusIn, "focus-in", type, cls);
        DeviceFocusOut(d, type, cls);
        add(EventKind::kFocusOut, "focus-out", type, cls);
        DeviceStateNotify(d, type, cls);
        add(EventKind::kStateNotify, "state-notify", type, cls);
        DeviceMappingNotify(d, type, cls);
        add(EventKind::kMappingNotify, "mapping-notify", type, cls);
        ChangeDeviceNotify(d, type, cls);
        add(EventKind::kChangeNotify, "change-device-notify", type, cls);
        DevicePropertyNotify(d, type, cls);
        add(EventKind::kPropertyNotify, "property-notify", type, cls);
    }
    // Presence events are not the device's own: they say nothing of
    // whether it sends any.
    if (events.empty())
        fail(kExitFailure, device.label() + " sends no events");
    DevicePresence(session.dpy(), type, cls);
    add(EventKind::kPresenceNotify, "presence-notify", type, cls);
#pragma GCC diagnostic pop
    const std::string doing = "selecting the events of " + device.label();
    check_sent(XSelectExtensionEvent(session.dpy(), session.root(), classes.data(), static_cast<int>(classes.size())),
               doing);
    session.check(doing);
    return events;
}

int event_type(const std::vector<SelectedEvent>& events, EventKind kind)
{
    for (const SelectedEvent& e : events) {
        if (e.kind == kind)
            return e.type;
    }
    return 0;
}

const char* use_name(int use)
{
    switch (use) {
    case IsXPointer: return "core pointer";
    case IsXKeyboard: return "core keyboard";
    case IsXExtensionDevice: return "extension device";
    case IsXExtensionKeyboard: return "extension keyboard";
    case IsXExtensionPointer: return "extension pointer";
    default: return nullptr;
    }
}

Value device_value(Session& session, const XDeviceInfo& info, bool with_classes)
{
    Value device = Value::object();
    device.set("id", info.id);
    device.set("name", info.name ? info.name : "");
    const char* use = use_name(info.use);
    device.set("use", use ? std::string(use) : "use " + std::to_string(info.use));
    if (info.type != None) {
        char* type = XGetAtomName(session.dpy(), info.type);
        session.clear_errors();  // a type atom the server does not know is shown as null
        device.set("type", type ? Value(type) : Value());
        if (type)
            XFree(type);
    } else {
        device.set("type", Value());
    }
    if (!with_classes)
        return device;

    Value classes = Value::array();
    const auto* record = reinterpret_cast<const char*>(info.inputclassinfo);
    for (int i = 0; record && i < info.num_classes; ++i) {
        const auto* any = reinterpret_cast<const XAnyClassInfo*>(record);
        Value entry = Value::object();
        if (any->c_class == KeyClass) {
            const auto* keys = reinterpret_cast<const XKeyInfo*>(any);
            entry.set("class", "key");
            entry.set("min_keycode", keys->min_keycode);
            entry.set("max_keycode", keys->max_keycode);
            entry.set("num_keys", keys->num_keys);
        } else if (any->c_class == ButtonClass) {
            const auto* buttons = reinterpret_cast<const XButtonInfo*>(any);
            entry.set("class", "button");
            entry.set("num_buttons", buttons->num_buttons);
        } else if (any->c_class == ValuatorClass) {
            const auto* valuators = reinterpret_cast<const XValuatorInfo*>(any);
            entry.set("class", "valuator");
            entry.set("mode", valuators->mode == Absolute ? "absolute" : "relative");
            entry.set("motion_buffer", valuators->motion_buffer);
            Value axes = Value::array();
            for (int k = 0; k < valuators->num_axes; ++k) {
                Value axis = Value::object();
                axis.set("resolution", valuators->axes[k].resolution);
                axis.set("min", valuators->axes[k].min_value);
                axis.set("max", valuators->axes[k].max_value);
                axes.push(std::move(axis));
            }
            entry.set("axes", std::move(axes));
        } else {
            entry.set("class", "other");
            entry.set("number", any->c_class);
        }
        classes.push(std::move(entry));
        if (any->length <= 0)
            break;
        record += any->length;
    }
    device.set("classes", std::move(classes));
    return device;
}

}  // namespace ostraxi_tool
