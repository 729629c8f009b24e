// SPDX-License-Identifier: MIT
// feedbacks, set-feedback and set-mode.
#include <cstring>

#include "tool.h"

namespace ostraxi_tool {
namespace {

// "8-10 12" for the set bits of a 32-byte bit array.
std::string bit_ranges(const char* bits)
{
    // Bit k is bit k % 8 of byte k / 8. With only byte 1 set, to 0x17, bits 8, 9, 10 and 12 are on
    // and the text is "8-10 12".
    std::string text;
    for (int i = 0; i < 256;) {
        // The limit on k matters when bit 255 is set: the run search below then asks for bit 256,
        // which would lie in a 33rd byte.
        const auto on = [&](int k) { return k < 256 && (static_cast<unsigned char>(bits[k / 8]) & (1u << (k % 8))); };
        if (!on(i)) {
            ++i;
            continue;
        }
        int j = i;
        while (on(j + 1))
            ++j;
        if (!text.empty())
            text += ' ';
        text += j > i ? std::to_string(i) + "-" + std::to_string(j) : std::to_string(i);
        i = j + 1;
    }
    return text.empty() ? "none" : text;
}

// Two lowercase digits a byte, in array order and without separators, so 32 bytes give 64
// characters.
std::string bytes_hex(const char* bytes, size_t n)
{
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        char buf[4];
        // Without the cast, a byte such as 0x80 would be sign-extended where char is signed, print
        // as ffffff80 and be cut to "fff" by the buffer.
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(bytes[i]));
        text += buf;
    }
    return text;
}

// The header keeps LED masks in an int; they are 32 bits of LEDs.
Value led_bits(int mask) { return Value(static_cast<uint32_t>(mask)); }

// The name is both printed and accepted as an argument; the alias is only accepted, and is null
// where a class has none.
struct FeedbackClassName {
    int number;
    const char* name;
    const char* alias;
};

// Serves both directions, number to name for output and name to number for set-feedback, so a
// class name printed by one command can be typed into the other. A class added here also needs a
// case in cmd_set_feedback, whose default branch takes whatever is left as a bell.
const FeedbackClassName kFeedbackClasses[] = {
    {KbdFeedbackClass, "keyboard", "kbd"},  {PtrFeedbackClass, "pointer", "ptr"},
    {StringFeedbackClass, "string", nullptr}, {IntegerFeedbackClass, "integer", nullptr},
    {LedFeedbackClass, "led", nullptr},      {BellFeedbackClass, "bell", nullptr},
};

// Null for a class outside the table; feedback_value then reports "other" along with the number.
const char* feedback_class_name(XID number)
{
    for (const auto& c : kFeedbackClasses) {
        if (static_cast<XID>(c.number) == number)
            return c.name;
    }
    return nullptr;
}

// Turns one record of the server's list into an object. Class and id are in the part that the
// records have in common, and the class tells which larger struct the pointer really refers to.
// print_feedbacks reads these same keys, so a key renamed here must be renamed there too.
Value feedback_value(const XFeedbackState* f)
{
    Value v = Value::object();
    const char* name = feedback_class_name(f->c_class);
    v.set("class", name ? name : "other");
    v.set("id", f->id);
    switch (f->c_class) {
    case KbdFeedbackClass: {
        const auto* k = reinterpret_cast<const XKbdFeedbackState*>(f);
        v.set("click", k->click);
        v.set("percent", k->percent);
        v.set("pitch", k->pitch);
        v.set("duration", k->duration);
        v.set("led_mask", led_bits(k->led_mask));
        v.set("global_auto_repeat", k->global_auto_repeat != 0);
        // The same 32 bytes are given twice, as raw hex and as ranges of key codes; the printed
        // text uses only the ranges.
        v.set("auto_repeats", bytes_hex(k->auto_repeats, sizeof k->auto_repeats));
        v.set("auto_repeat_keys", bit_ranges(k->auto_repeats));
        break;
    }
    case PtrFeedbackClass: {
        const auto* p = reinterpret_cast<const XPtrFeedbackState*>(f);
        v.set("accel_num", p->accelNum);
        v.set("accel_denom", p->accelDenom);
        v.set("threshold", p->threshold);
        break;
    }
    case StringFeedbackClass: {
        const auto* s = reinterpret_cast<const XStringFeedbackState*>(f);
        v.set("max_symbols", s->max_symbols);
        Value syms = Value::array();
        for (int i = 0; i < s->num_syms_supported; ++i)
            syms.push(s->syms_supported[i]);
        v.set("symbols", std::move(syms));
        break;
    }
    case IntegerFeedbackClass: {
        const auto* n = reinterpret_cast<const XIntegerFeedbackState*>(f);
        v.set("resolution", n->resolution);
        v.set("min", n->minVal);
        v.set("max", n->maxVal);
        break;
    }
    case LedFeedbackClass: {
        const auto* l = reinterpret_cast<const XLedFeedbackState*>(f);
        v.set("led_values", led_bits(l->led_values));
        v.set("led_mask", led_bits(l->led_mask));
        break;
    }
    case BellFeedbackClass: {
        const auto* b = reinterpret_cast<const XBellFeedbackState*>(f);
        v.set("percent", b->percent);
        v.set("pitch", b->pitch);
        v.set("duration", b->duration);
        break;
    }
    default:
        v.set("number", f->c_class);
        break;
    }
    return v;
}

// Bell pitches and durations travel as signed 16-bit fields, -1 for the
// default: a larger value would reach the server negative.
constexpr long kMaxBellField = 32767;

// One FIELD=VALUE argument of set-feedback.
struct Setting {
    std::string field;
    std::string value;
};

std::vector<Setting> parse_settings(const std::vector<std::string>& args, size_t from)
{
    std::vector<Setting> settings;
    for (size_t i = from; i < args.size(); ++i) {
        const size_t eq = args[i].find('=');
        // Only the first '=' splits, so "a=b=c" is field "a" with value "b=c". "=5" is refused for
        // its empty name, while "a=" passes with an empty value.
        if (eq == std::string::npos || eq == 0)
            fail(kExitUsage, "'" + printable(args[i]) + "' is not FIELD=VALUE");
        settings.push_back({args[i].substr(0, eq), args[i].substr(eq + 1)});
    }
    if (settings.empty())
        fail(kExitUsage, "set-feedback: give at least one FIELD=VALUE");
    return settings;
}

// A field of a control record: its name, its mask bit and where the value
// goes.
struct Field {
    // The limits are long long because an LED mask goes up to 0xffffffff, which a 32-bit int
    // cannot hold.
    const char* name;
    unsigned long mask;
    int* target;
    long long low, high;
};

// Stores each value through its field's target and returns the mask bits of the fields that were
// given, which tell the server what to change. For a pointer feedback, "threshold=4" alone returns
// DvThreshold, and the acceleration stays as it is. A field given twice takes its last value.
unsigned long apply_fields(const std::vector<Setting>& settings, const std::vector<Field>& fields, const char* cls)
{
    unsigned long mask = 0;
    for (const Setting& s : settings) {
        const Field* found = nullptr;
        for (const Field& f : fields) {
            if (s.field == f.name)
                found = &f;
        }
        // The code below dereferences found, so this relies on fail not returning.
        if (!found) {
            std::string names;
            for (const Field& f : fields)
                names += std::string(names.empty() ? "" : ", ") + f.name;
            fail(kExitUsage, "a " + std::string(cls) + " feedback has no field '" + printable(s.field) +
                                 "' (fields: " + names + ")");
        }
        // An LED mask above 0x7fffffff keeps its 32 bits in the int.
        *found->target = static_cast<int>(parse_number(s.value, found->low, found->high, s.field));
        mask |= found->mask;
    }
    return mask;
}

// Takes the three words, or a number from 0 to 2 for the mode constant itself.
int auto_repeat_mode(const std::string& text)
{
    if (text == "off")
        return AutoRepeatModeOff;
    if (text == "on")
        return AutoRepeatModeOn;
    if (text == "default")
        return AutoRepeatModeDefault;
    return static_cast<int>(parse_number(text, 0, 2, "auto-repeat"));
}

}  // namespace

Value cmd_feedbacks(Session& session, const Options& options)
{
    DeviceList devices(session);
    OpenDevice device(session, devices.find(options.args[0]));
    int count = 0;
    XFeedbackState* list = checked(session, XGetFeedbackControl(session.dpy(), device.get(), &count),
                                   "reading the feedbacks of " + device.label(), true);
    Value result = Value::object();
    result.set("device", device.id());
    result.set("name", device.name());
    Value feedbacks = Value::array();
    // The records lie one after another and differ in size by class, so the list is walked by
    // bytes, with each record's own length as the step, and cannot be indexed as an array.
    const auto* record = reinterpret_cast<const char*>(list);
    for (int i = 0; list && i < count; ++i) {
        const auto* f = reinterpret_cast<const XFeedbackState*>(record);
        feedbacks.push(feedback_value(f));
        // A length of zero or less would not lead to a next record, so the walk ends here, with
        // this record already added.
        if (f->length <= 0)
            break;
        record += f->length;
    }
    if (list)
        XFreeFeedbackList(list);
    result.set("feedbacks", std::move(feedbacks));
    return result;
}

// Text form of the value built by cmd_feedbacks. The branches compare class names as
// feedback_value stored them, so the strings must match the names in kFeedbackClasses.
void print_feedbacks(const Value& v, const Options&, std::FILE* out)
{
    std::fprintf(out, "device %lld: %s\n", v["device"].as_int(), printable(v["name"].as_string()).c_str());
    if (v["feedbacks"].size() == 0)
        std::fprintf(out, "  no feedbacks\n");
    for (const Value& f : v["feedbacks"].items()) {
        const std::string& cls = f["class"].as_string();
        std::fprintf(out, "  %s feedback %lld:", cls.c_str(), f["id"].as_int());
        if (cls == "keyboard") {
            std::fprintf(out, " click %lld, bell %lld%% %lld Hz %lld ms, leds %s, auto-repeat %s, keys %s\n",
                         f["click"].as_int(), f["percent"].as_int(), f["pitch"].as_int(), f["duration"].as_int(),
                         hex(static_cast<unsigned long>(f["led_mask"].as_int())).c_str(),
                         f["global_auto_repeat"].as_bool() ? "on" : "off", f["auto_repeat_keys"].as_string().c_str());
        } else if (cls == "pointer") {
            std::fprintf(out, " acceleration %lld/%lld, threshold %lld\n", f["accel_num"].as_int(),
                         f["accel_denom"].as_int(), f["threshold"].as_int());
        } else if (cls == "string") {
            // Prints how many symbols are supported, not the symbols themselves.
            std::fprintf(out, " up to %lld symbols of %zu\n", f["max_symbols"].as_int(), f["symbols"].size());
        } else if (cls == "integer") {
            std::fprintf(out, " %lld to %lld, resolution %lld\n", f["min"].as_int(), f["max"].as_int(),
                         f["resolution"].as_int());
        } else if (cls == "led") {
            std::fprintf(out, " values %s, mask %s\n", hex(static_cast<unsigned long>(f["led_values"].as_int())).c_str(),
                         hex(static_cast<unsigned long>(f["led_mask"].as_int())).c_str());
        } else if (cls == "bell") {
            std::fprintf(out, " %lld%% %lld Hz %lld ms\n", f["percent"].as_int(), f["pitch"].as_int(),
                         f["duration"].as_int());
        } else {
            std::fprintf(out, " class %lld\n", f["number"].as_int());
        }
    }
}

// The arguments are device, class, feedback id and then one or more FIELD=VALUE. They are all
// parsed before the one request is sent, so a mistake in the last setting leaves the earlier ones
// unapplied too.
Value cmd_set_feedback(Session& session, const Options& options)
{
    const std::vector<std::string>& args = options.args;
    DeviceList devices(session);
    OpenDevice device(session, devices.find(args[0]));
    int cls = -1;
    for (const auto& c : kFeedbackClasses) {
        if (args[1] == c.name || (c.alias && args[1] == c.alias))
            cls = c.number;
    }
    if (cls < 0)
        fail(kExitUsage, "unknown feedback class '" + printable(args[1]) +
                             "' (keyboard, pointer, string, integer, led or bell)");
    // The id is a single byte in the protocol, hence the limit of 255.
    const XID id = static_cast<XID>(parse_number(args[2], 0, 255, "feedback id"));
    const std::vector<Setting> settings = parse_settings(args, 3);

    // One record per class, of which a call uses one. They and the symbols vector are declared
    // outside the switch because control, and the pointer inside str, must still be valid when the
    // request is sent after it.
    XKbdFeedbackControl kbd{};
    XPtrFeedbackControl ptr{};
    XStringFeedbackControl str{};
    XIntegerFeedbackControl integer{};
    XLedFeedbackControl led{};
    XBellFeedbackControl bell{};
    std::vector<KeySym> symbols;
    XFeedbackControl* control = nullptr;
    unsigned long mask = 0;
    switch (cls) {
    case KbdFeedbackClass: {
        std::vector<Setting> plain;
        for (const Setting& s : settings) {
            // This field takes words as well as numbers, so it is handled here and kept from
            // apply_fields, which reads numbers only.
            if (s.field == "auto-repeat") {
                kbd.auto_repeat_mode = auto_repeat_mode(s.value);
                mask |= DvAutoRepeatMode;
            } else {
                plain.push_back(s);
            }
        }
        // The mask is added to, not assigned, so that an auto-repeat bit set above survives. Key
        // codes start at 8, the lowest that X allows.
        if (!plain.empty())
            mask |= apply_fields(plain,
                                 {{"click", DvKeyClickPercent, &kbd.click, -1, 100},
                                  {"percent", DvPercent, &kbd.percent, -1, 100},
                                  {"pitch", DvPitch, &kbd.pitch, -1, kMaxBellField},
                                  {"duration", DvDuration, &kbd.duration, -1, kMaxBellField},
                                  {"led-mask", DvLed, &kbd.led_mask, 0, 0xffffffff},
                                  {"led-values", DvLedMode, &kbd.led_value, 0, 0xffffffff},
                                  {"key", DvKey, &kbd.key, 8, 255}},
                                 "keyboard");
        control = reinterpret_cast<XFeedbackControl*>(&kbd);
        break;
    }
    case PtrFeedbackClass:
        // These three travel as signed 16-bit fields, hence the upper limit of 32767.
        mask = apply_fields(settings,
                            {{"accel-num", DvAccelNum, &ptr.accelNum, -1, 32767},
                             {"accel-denom", DvAccelDenom, &ptr.accelDenom, -1, 32767},
                             {"threshold", DvThreshold, &ptr.threshold, -1, 32767}},
                            "pointer");
        control = reinterpret_cast<XFeedbackControl*>(&ptr);
        break;
    case StringFeedbackClass:
        for (const Setting& s : settings) {
            if (s.field != "symbols")
                fail(kExitUsage, "a string feedback has only the field 'symbols' (symbols=A,B,C)");
            size_t start = 0;
            // Splits at commas: "A,B" yields "A" from position 0 and "B" from position 2, then
            // stops as no comma follows. An empty value adds nothing, and a repeated symbols
            // setting appends to the same list.
            while (start <= s.value.size() && !s.value.empty()) {
                const size_t comma = s.value.find(',', start);
                const std::string name = s.value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                symbols.push_back(parse_keysym(name));
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        }
        str.num_keysyms = static_cast<int>(symbols.size());
        // Taken only after the last push_back, since a growing vector may move its storage.
        str.syms_to_display = symbols.data();
        mask = DvString;
        control = reinterpret_cast<XFeedbackControl*>(&str);
        break;
    case IntegerFeedbackClass:
        mask = apply_fields(settings, {{"value", DvInteger, &integer.int_to_display, -0x7fffffff, 0x7fffffff}},
                            "integer");
        control = reinterpret_cast<XFeedbackControl*>(&integer);
        break;
    case LedFeedbackClass:
        mask = apply_fields(settings,
                            {{"mask", DvLed, &led.led_mask, 0, 0xffffffff},
                             {"values", DvLedMode, &led.led_values, 0, 0xffffffff}},
                            "led");
        control = reinterpret_cast<XFeedbackControl*>(&led);
        break;
    // Only the bell is left here, because cls came from the table and the other five classes have
    // their own cases.
    default:
        mask = apply_fields(settings,
                            {{"percent", DvPercent, &bell.percent, -1, 100},
                             {"pitch", DvPitch, &bell.pitch, -1, kMaxBellField},
                             {"duration", DvDuration, &bell.duration, -1, kMaxBellField}},
                            "bell");
        control = reinterpret_cast<XFeedbackControl*>(&bell);
        break;
    }
    // Writing through the general type reaches the chosen record because the control structs all
    // begin with class, length and id. Xlib reads the class to tell which struct it was given.
    control->c_class = static_cast<XID>(cls);
    control->id = id;
    const std::string doing = "changing " + std::string(feedback_class_name(static_cast<XID>(cls))) +
                              " feedback " + std::to_string(id) + " of " + device.label();
    // The request has no reply, so its return value can't tell whether the server refused it; a
    // refusal arrives as an X error, which is why the session is checked as well.
    check_sent(XChangeFeedbackControl(session.dpy(), device.get(), mask, control), doing);
    session.check(doing);
    return Value();
}

Value cmd_set_mode(Session& session, const Options& options)
{
    DeviceList devices(session);
    OpenDevice device(session, devices.find(options.args[0]));
    // Set only by the two valid words; the last branch relies on fail not returning.
    int mode;
    if (options.args[1] == "relative")
        mode = Relative;
    else if (options.args[1] == "absolute")
        mode = Absolute;
    else
        fail(kExitUsage, "the mode is 'relative' or 'absolute'");
    // Unlike a feedback change, this request has a reply with a status. A refusal can therefore
    // come as an X error or as a status, and the session is checked before the status is judged.
    const int status = XSetDeviceMode(session.dpy(), device.get(), mode);
    session.check("setting the mode of " + device.label());
    // A grab by another client gets its own message, as the user can do something about it; other
    // refusals show the bare status number.
    if (status == AlreadyGrabbed)
        fail(kExitRefused, "setting the mode of " + device.label() + ": the device is grabbed by another client");
    if (status != Success)
        fail(kExitRefused, "setting the mode of " + device.label() + ": the server refused (status " +
                               std::to_string(status) + ")");
    return Value();
}

}  // namespace ostraxi_tool
