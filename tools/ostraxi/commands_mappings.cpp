// SPDX-License-Identifier: MIT
// button-map, set-button-map, key-map, set-key-map, modifier-map and
// set-modifier-map.
#include "tool.h"

namespace ostraxi_tool {
namespace {

const char* const kModifierNames[8] = {"shift", "lock", "control", "mod1", "mod2", "mod3", "mod4", "mod5"};

// The answer of a mapping change: Success, or why the server refused.
void check_mapping_status(int status, const std::string& doing)
{
    if (status == MappingSuccess)
        return;
    if (status == MappingBusy)
        fail(kExitRefused, doing + ": the server refused, a key or button of the mapping is held down");
    if (status == MappingFailed)
        fail(kExitRefused, doing + ": the server refused the mapping");
    fail(kExitRefused, doing + ": the server refused (status " + std::to_string(status) + ")");
}

const XKeyInfo* key_class(const XDeviceInfo& info)
{
    const auto* record = reinterpret_cast<const char*>(info.inputclassinfo);
    for (int i = 0; record && i < info.num_classes; ++i) {
        const auto* any = reinterpret_cast<const XAnyClassInfo*>(record);
        if (any->c_class == KeyClass)
            return reinterpret_cast<const XKeyInfo*>(any);
        if (any->length <= 0)
            break;
        record += any->length;
    }
    return nullptr;
}

Value keysym_name(KeySym sym)
{
    if (sym == NoSymbol)
        return Value("NoSymbol");
    const char* name = XKeysymToString(sym);
    return name ? Value(name) : Value(hex(sym));
}


}  // namespace

Value cmd_button_map(Session& session, const Options& options)
{
    DeviceList devices(session);
    OpenDevice device(session, devices.find(options.args[0]));
    unsigned char map[256] = {};
    const int n = XGetDeviceButtonMapping(session.dpy(), device.get(), map, sizeof map);
    session.check("reading the button map of " + device.label());
    Value result = Value::object();
    result.set("device", device.id());
    result.set("name", device.name());
    Value buttons = Value::array();
    for (int i = 0; i < n && i < 256; ++i)
        buttons.push(map[i]);
    result.set("map", std::move(buttons));
    return result;
}

void print_button_map(const Value& v, const Options&, std::FILE* out)
{
    std::fprintf(out, "device %lld: %s\n  button map:", v["device"].as_int(), printable(v["name"].as_string()).c_str());
    for (const Value& b : v["map"].items())
        std::fprintf(out, " %lld", b.as_int());
    std::fprintf(out, "%s\n", v["map"].size() == 0 ? " none" : "");
}

Value cmd_set_button_map(Session& session, const Options& options)
{
    DeviceList devices(session);
    OpenDevice device(session, devices.find(options.args[0]));
    std::vector<unsigned char> map;
    for (size_t i = 1; i < options.args.size(); ++i)
        map.push_back(static_cast<unsigned char>(parse_number(options.args[i], 0, 255, "button")));
    if (map.size() > 255)
        fail(kExitUsage, "set-button-map: a map has at most 255 buttons");
    const std::string doing = "setting the button map of " + device.label();
    const int status = XSetDeviceButtonMapping(session.dpy(), device.get(), map.data(), static_cast<int>(map.size()));
    session.check(doing);
    check_mapping_status(status, doing);
    return Value();
}

Value cmd_key_map(Session& session, const Options& options)
{
    DeviceList devices(session);
    const XDeviceInfo& info = devices.find(options.args[0]);
    const XKeyInfo* keys = key_class(info);
    OpenDevice device(session, info);
    if (!keys)
        fail(kExitFailure, device.label() + " has no keys");
    const long min = keys->min_keycode, max = keys->max_keycode;
    if (max < min)
        fail(kExitFailure, device.label() + " reports no key codes");
    const long first = options.args.size() > 1 ? parse_number(options.args[1], min, max, "first key code") : min;
    // A request asks for at most 255 key codes; only a range of 0 to 255
    // holds more.
    const long most = max - first + 1 < 255 ? max - first + 1 : 255;
    const long count = options.args.size() > 2 ? parse_number(options.args[2], 1, most, "key count") : most;
    int per_code = 0;
    KeySym* syms = checked(session,
                           XGetDeviceKeyMapping(session.dpy(), device.get(), static_cast<KeyCode>(first),
                                                static_cast<int>(count), &per_code),
                           "reading the key mapping of " + device.label(), true);
    Value result = Value::object();
    result.set("device", device.id());
    result.set("name", device.name());
    result.set("first_keycode", first);
    result.set("keysyms_per_keycode", syms ? per_code : 0);
    Value list = Value::array();
    for (long k = 0; syms && k < count; ++k) {
        Value key = Value::object();
        key.set("keycode", first + k);
        Value values = Value::array();
        Value names = Value::array();
        for (int s = 0; s < per_code; ++s) {
            const KeySym sym = syms[k * per_code + s];
            values.push(sym);
            names.push(keysym_name(sym));
        }
        key.set("keysyms", std::move(values));
        key.set("names", std::move(names));
        list.push(std::move(key));
    }
    if (syms)
        XFree(syms);
    result.set("keys", std::move(list));
    return result;
}

void print_key_map(const Value& v, const Options&, std::FILE* out)
{
    std::fprintf(out, "device %lld: %s, %lld key symbols per key code\n", v["device"].as_int(),
                 printable(v["name"].as_string()).c_str(), v["keysyms_per_keycode"].as_int());
    for (const Value& key : v["keys"].items()) {
        // Trailing NoSymbol entries say nothing; a key with none at all is
        // left out.
        const auto& names = key["names"].items();
        size_t used = names.size();
        while (used > 0 && names[used - 1].as_string() == "NoSymbol")
            --used;
        if (used == 0)
            continue;
        std::fprintf(out, "  %3lld:", key["keycode"].as_int());
        for (size_t i = 0; i < used; ++i)
            std::fprintf(out, " %s", printable(names[i].as_string()).c_str());
        std::fputc('\n', out);
    }
}

Value cmd_set_key_map(Session& session, const Options& options)
{
    DeviceList devices(session);
    OpenDevice device(session, devices.find(options.args[0]));
    const long keycode = parse_number(options.args[1], 0, 255, "key code");
    std::vector<KeySym> syms;
    for (size_t i = 2; i < options.args.size(); ++i)
        syms.push_back(parse_keysym(options.args[i]));
    if (syms.size() > 255)
        fail(kExitUsage, "set-key-map: at most 255 key symbols per key code");
    const std::string doing = "changing the key mapping of " + device.label();
    check_sent(XChangeDeviceKeyMapping(session.dpy(), device.get(), static_cast<int>(keycode),
                                       static_cast<int>(syms.size()), syms.data(), 1),
               doing);
    session.check(doing);
    return Value();
}

Value cmd_modifier_map(Session& session, const Options& options)
{
    DeviceList devices(session);
    OpenDevice device(session, devices.find(options.args[0]));
    XModifierKeymap* map = checked(session, XGetDeviceModifierMapping(session.dpy(), device.get()),
                                   "reading the modifier mapping of " + device.label());
    if (!map->modifiermap && map->max_keypermod > 0) {
        XFreeModifiermap(map);
        fail(kExitFailure, "reading the modifier mapping of " + device.label() + ": the library returned no table");
    }
    Value result = Value::object();
    result.set("device", device.id());
    result.set("name", device.name());
    result.set("keys_per_modifier", map->max_keypermod);
    Value modifiers = Value::object();
    for (int m = 0; m < 8; ++m) {
        Value codes = Value::array();
        for (int k = 0; k < map->max_keypermod; ++k) {
            const KeyCode code = map->modifiermap[m * map->max_keypermod + k];
            if (code != 0)
                codes.push(code);
        }
        modifiers.set(kModifierNames[m], std::move(codes));
    }
    XFreeModifiermap(map);
    result.set("modifiers", std::move(modifiers));
    return result;
}

void print_modifier_map(const Value& v, const Options&, std::FILE* out)
{
    std::fprintf(out, "device %lld: %s, up to %lld keys per modifier\n", v["device"].as_int(),
                 printable(v["name"].as_string()).c_str(), v["keys_per_modifier"].as_int());
    for (const auto& [name, codes] : v["modifiers"].members()) {
        std::fprintf(out, "  %-8s", name.c_str());
        for (const Value& c : codes.items())
            std::fprintf(out, " %lld", c.as_int());
        std::fprintf(out, "%s\n", codes.size() == 0 ? " none" : "");
    }
}

Value cmd_set_modifier_map(Session& session, const Options& options)
{
    // Starts from the device's current map, so that the modifiers not named
    // keep their keys.
    Value current = cmd_modifier_map(session, options);
    std::vector<std::vector<KeyCode>> keys(8);
    for (int m = 0; m < 8; ++m) {
        for (const Value& c : current["modifiers"][kModifierNames[m]].items())
            keys[m].push_back(static_cast<KeyCode>(c.as_int()));
    }
    for (size_t i = 1; i < options.args.size(); ++i) {
        const std::string& arg = options.args[i];
        const size_t eq = arg.find('=');
        int m = -1;
        for (int k = 0; k < 8 && eq != std::string::npos; ++k) {
            if (arg.compare(0, eq, kModifierNames[k]) == 0)
                m = k;
        }
        if (m < 0)
            fail(kExitUsage, "'" + printable(arg) + "' is not MODIFIER=KEYCODE,... (shift, lock, control, mod1 to mod5)");
        keys[m].clear();
        const std::string list = arg.substr(eq + 1);
        size_t start = 0;
        while (start < list.size()) {
            size_t comma = list.find(',', start);
            if (comma == std::string::npos)
                comma = list.size();
            keys[m].push_back(static_cast<KeyCode>(parse_number(list.substr(start, comma - start), 8, 255, "key code")));
            start = comma + 1;
        }
    }
    size_t per_modifier = 0;
    for (const auto& k : keys)
        per_modifier = k.size() > per_modifier ? k.size() : per_modifier;
    if (per_modifier > 255)
        fail(kExitUsage, "set-modifier-map: at most 255 keys per modifier");
    XModifierKeymap* map = XNewModifiermap(static_cast<int>(per_modifier));
    if (!map)
        fail(kExitFailure, "no memory for the modifier map");
    for (int m = 0; m < 8; ++m) {
        for (size_t k = 0; k < per_modifier; ++k)
            map->modifiermap[m * per_modifier + k] = k < keys[m].size() ? keys[m][k] : 0;
    }
    DeviceList devices(session);
    OpenDevice device(session, devices.find(options.args[0]));
    const std::string doing = "setting the modifier mapping of " + device.label();
    const int status = XSetDeviceModifierMapping(session.dpy(), device.get(), map);
    XFreeModifiermap(map);
    session.check(doing);
    check_mapping_status(status, doing);
    return Value();
}

}  // namespace ostraxi_tool
