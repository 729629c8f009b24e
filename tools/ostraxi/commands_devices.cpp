// SPDX-License-Identifier: MIT
// version, list and state.
#include "tool.h"

namespace ostraxi_tool {
namespace {

std::string join_numbers(const Value& numbers)
{
    std::string text;
    for (const Value& n : numbers.items()) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(n.as_int());
    }
    return text.empty() ? "none" : text;
}

}  // namespace

Value set_bits(const char* bits, int count)
{
    Value numbers = Value::array();
    for (int i = 0; i < count && i < 256; ++i) {
        if (static_cast<unsigned char>(bits[i / 8]) & (1u << (i % 8)))
            numbers.push(i);
    }
    return numbers;
}

Value cmd_version(Session& session, const Options&)
{
    XExtensionVersion* version =
        checked(session, XGetExtensionVersion(session.dpy(), INAME), "asking for the extension version");
    Value result = Value::object();
    result.set("extension", INAME);
    result.set("present", version->present != 0);
    if (version->present) {
        // The record's fields are short; the header says to read them as
        // unsigned short.
        result.set("major", static_cast<unsigned short>(version->major_version));
        result.set("minor", static_cast<unsigned short>(version->minor_version));
    }
    result.set("tool", OSTRAXI_TOOL_VERSION);
    XFree(version);
    if (!result["present"].as_bool())
        fail(kExitNoExtension, "the server reports the X Input Extension as absent");
    return result;
}

void print_version(const Value& v, const Options&, std::FILE* out)
{
    std::fprintf(out, "%s %lld.%lld\nostraxi %s\n", v["extension"].as_string().c_str(), v["major"].as_int(),
                 v["minor"].as_int(), v["tool"].as_string().c_str());
}

// With a device named, that device alone: as an object rather than a list
// of one in JSON, as state and the other one-device commands give theirs.
Value cmd_list(Session& session, const Options& options)
{
    DeviceList devices(session);
    const bool with_classes = options.long_form || options.json;
    if (!options.args.empty())
        return device_value(session, devices.find(options.args[0]), with_classes);
    Value list = Value::array();
    for (int i = 0; i < devices.size(); ++i)
        list.push(device_value(session, devices[i], with_classes));
    return list;
}

void print_list(const Value& shown, const Options& options, std::FILE* out)
{
    Value list = Value::array();
    if (shown.kind() == Value::Kind::kObject)
        list.push(shown);
    else
        list = shown;
    if (!options.long_form) {
        for (const Value& d : list.items())
            std::fprintf(out, "%3lld  %-19s %s\n", d["id"].as_int(), d["use"].as_string().c_str(),
                         printable(d["name"].as_string()).c_str());
        return;
    }
    bool first = true;
    for (const Value& d : list.items()) {
        if (!first)
            std::fputc('\n', out);
        first = false;
        std::fprintf(out, "device %lld: %s\n", d["id"].as_int(), printable(d["name"].as_string()).c_str());
        std::fprintf(out, "  use: %s\n", d["use"].as_string().c_str());
        std::fprintf(out, "  type: %s\n", d["type"].is_null() ? "none" : printable(d["type"].as_string()).c_str());
        for (const Value& c : d["classes"].items()) {
            const std::string& cls = c["class"].as_string();
            if (cls == "key") {
                std::fprintf(out, "  keys: %lld keys, key codes %lld to %lld\n", c["num_keys"].as_int(),
                             c["min_keycode"].as_int(), c["max_keycode"].as_int());
            } else if (cls == "button") {
                std::fprintf(out, "  buttons: %lld\n", c["num_buttons"].as_int());
            } else if (cls == "valuator") {
                std::fprintf(out, "  valuators: %zu, %s, motion buffer %lld\n", c["axes"].size(),
                             c["mode"].as_string().c_str(), c["motion_buffer"].as_int());
                int k = 0;
                for (const Value& a : c["axes"].items())
                    std::fprintf(out, "    axis %d: %lld to %lld, resolution %lld\n", k++, a["min"].as_int(),
                                 a["max"].as_int(), a["resolution"].as_int());
            } else {
                std::fprintf(out, "  class %lld\n", c["number"].as_int());
            }
        }
    }
}

Value cmd_state(Session& session, const Options& options)
{
    DeviceList devices(session);
    OpenDevice device(session, devices.find(options.args[0]));
    XDeviceState* state =
        checked(session, XQueryDeviceState(session.dpy(), device.get()), "querying the state of " + device.label());
    Value result = Value::object();
    result.set("device", device.id());
    result.set("name", device.name());
    Value classes = Value::array();
    const XInputClass* record = state->data;
    for (int i = 0; i < state->num_classes; ++i) {
        Value entry = Value::object();
        if (record->c_class == KeyClass) {
            const auto* keys = reinterpret_cast<const XKeyState*>(record);
            entry.set("class", "key");
            entry.set("num_keys", keys->num_keys);
            // Bit n stands for key code n; num_keys counts the keys (248
            // for codes 8 to 255) and bounds nothing.
            entry.set("down", set_bits(keys->keys, 8 * sizeof keys->keys));
        } else if (record->c_class == ButtonClass) {
            const auto* buttons = reinterpret_cast<const XButtonState*>(record);
            entry.set("class", "button");
            entry.set("num_buttons", buttons->num_buttons);
            // Bit n stands for button n; bit 0 is unused.
            entry.set("down", set_bits(buttons->buttons, buttons->num_buttons + 1));
        } else if (record->c_class == ValuatorClass) {
            const auto* valuators = reinterpret_cast<const XValuatorState*>(record);
            entry.set("class", "valuator");
            entry.set("mode", (valuators->mode & DeviceMode) == Absolute ? "absolute" : "relative");
            entry.set("proximity", (valuators->mode & ProximityState) == OutOfProximity ? "out" : "in");
            Value values = Value::array();
            for (int k = 0; k < valuators->num_valuators; ++k)
                values.push(valuators->valuators[k]);
            entry.set("values", std::move(values));
        } else {
            entry.set("class", "other");
            entry.set("number", record->c_class);
        }
        classes.push(std::move(entry));
        if (record->length == 0)
            break;
        record = next_state_record(record);
    }
    result.set("classes", std::move(classes));
    XFreeDeviceState(state);
    return result;
}

void print_state(const Value& v, const Options&, std::FILE* out)
{
    std::fprintf(out, "device %lld: %s\n", v["device"].as_int(), printable(v["name"].as_string()).c_str());
    for (const Value& c : v["classes"].items()) {
        const std::string& cls = c["class"].as_string();
        if (cls == "key") {
            std::fprintf(out, "  keys down (of %lld): %s\n", c["num_keys"].as_int(), join_numbers(c["down"]).c_str());
        } else if (cls == "button") {
            std::fprintf(out, "  buttons down (of %lld): %s\n", c["num_buttons"].as_int(),
                         join_numbers(c["down"]).c_str());
        } else if (cls == "valuator") {
            std::fprintf(out, "  valuators (%s, proximity %s):", c["mode"].as_string().c_str(),
                         c["proximity"].as_string().c_str());
            int k = 0;
            for (const Value& value : c["values"].items())
                std::fprintf(out, " [%d] %lld", k++, value.as_int());
            std::fputc('\n', out);
        } else {
            std::fprintf(out, "  class %lld\n", c["number"].as_int());
        }
    }
}

}  // namespace ostraxi_tool
