// SPDX-License-Identifier: MIT
// props, set-prop and delete-prop: the properties through which a device's
// driver is configured.
#include <X11/Xatom.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tool.h"

namespace ostraxi_tool {
namespace {

// A device named on the command line, as the property requests take it:
// they need no open device, so the master devices, which cannot be opened,
// are reached too.
struct PropertyTarget {
    XDevice device{};
    std::string label;
};

PropertyTarget property_target(Session& session, const std::string& wanted)
{
    const DeviceList devices(session);
    const XDeviceInfo& info = devices.find(wanted);
    PropertyTarget target;
    target.device.device_id = info.id;
    target.label = "device " + std::to_string(info.id) + " (" + printable(info.name ? info.name : "") + ")";
    return target;
}

std::string atom_name(Display* dpy, Atom atom)
{
    if (atom == None)
        return "None";
    char* name = XGetAtomName(dpy, atom);
    std::string text = name ? name : "";
    XFree(name);
    return text;
}

// A FLOAT as the shortest decimal that reads back as the same float.
std::string float_text(float f)
{
    if (!std::isfinite(f))
        return "";
    // Without an exponent where a person would write none.
    const bool plain = f == 0 || (std::fabs(f) >= 1e-4f && std::fabs(f) < 1e9f);
    char buf[32];
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(f));
        if (std::strtof(buf, nullptr) == f && (!plain || !std::strchr(buf, 'e')))
            break;
    }
    return buf;
}

// One property's value.
struct PropertyValue {
    Atom type = None;
    int format = 0;
    unsigned long nitems = 0;
    unsigned char* items = nullptr;

    PropertyValue() = default;
    PropertyValue(const PropertyValue&) = delete;
    PropertyValue& operator=(const PropertyValue&) = delete;
    ~PropertyValue() { XFree(items); }

    // The item i as an integer, by format and signedness.
    long long integer(unsigned long i, bool is_signed) const
    {
        switch (format) {
        case 8: {
            const unsigned char c = items[i];
            return is_signed ? static_cast<signed char>(c) : c;
        }
        case 16: {
            short s;
            std::memcpy(&s, items + i * sizeof s, sizeof s);
            return is_signed ? s : static_cast<unsigned short>(s);
        }
        default: {
            long l;
            std::memcpy(&l, items + i * sizeof l, sizeof l);
            return is_signed ? static_cast<int32_t>(l) : static_cast<uint32_t>(l);
        }
        }
    }
};

// Reads the whole of a property; false when the device has none of that
// name.
bool read_property(Session& session, PropertyTarget& target, Atom property, PropertyValue& value,
                   const std::string& doing)
{
    unsigned long after = 0;
    const Status status =
        XGetDeviceProperty(session.dpy(), &target.device, property, 0, LONG_MAX, False, AnyPropertyType, &value.type,
                           &value.format, &value.nitems, &after, &value.items);
    if (status != Success) {
        session.check(doing);
        if (status == NoSuchExtension)
            fail(kExitNoExtension, doing + ": the server lacks the X Input Extension 1.5");
        fail(kExitFailure, doing + ": the library returned no value (status " + std::to_string(status) + ")");
    }
    return value.type != None;
}

Value items_value(Display* dpy, const PropertyValue& p)
{
    Value items = Value::array();
    const Atom float_type = XInternAtom(dpy, "FLOAT", True);
    if (p.type == XA_STRING && p.format == 8) {
        // NUL-separated strings; the last one needs no NUL after it.
        std::string text(reinterpret_cast<const char*>(p.items), p.nitems);
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\0', start);
            items.push(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        return items;
    }
    for (unsigned long i = 0; i < p.nitems; ++i) {
        if (p.type == XA_ATOM && p.format == 32) {
            items.push(atom_name(dpy, static_cast<Atom>(p.integer(i, false))));
        } else if (float_type != None && p.type == float_type && p.format == 32) {
            const auto bits = static_cast<uint32_t>(p.integer(i, false));
            float f;
            std::memcpy(&f, &bits, sizeof f);
            const std::string text = float_text(f);
            items.push(text.empty() ? Value() : Value::decimal(text));
        } else {
            items.push(p.integer(i, p.type != XA_CARDINAL));
        }
    }
    return items;
}

Atom existing_atom(Session& session, const std::string& name, const std::string& label)
{
    const Atom atom = XInternAtom(session.dpy(), name.c_str(), True);
    if (atom == None)
        fail(kExitUsage, label + " has no property '" + printable(name) + "'");
    return atom;
}

// A whole number for an item of the given format: signed for INTEGER,
// unsigned for CARDINAL, either for other types.
long long parse_item_integer(const std::string& text, int format, Atom type)
{
    const int bits = format;
    const long long span = 1LL << bits;
    long long low = -(span / 2), high = span - 1;
    if (type == XA_INTEGER)
        high = span / 2 - 1;
    else if (type == XA_CARDINAL)
        low = 0;
    // A 32-bit item travels in a long, cut to 32 bits: where long is 32
    // bits a CARDINAL past its top is stored as the same 32 bits.
    return parse_number(text, low, high, "a value of format " + std::to_string(format));
}

}  // namespace

Value cmd_props(Session& session, const Options& options)
{
    PropertyTarget target = property_target(session, options.args[0]);
    const std::string doing = "listing the properties of " + target.label;
    int count = 0;
    Atom* atoms = checked(session, XListDeviceProperties(session.dpy(), &target.device, &count), doing, true);
    Value v = Value::object();
    v.set("device", target.device.device_id);
    Value properties = Value::array();
    for (int i = 0; atoms && i < count; ++i) {
        PropertyValue p;
        const std::string name = atom_name(session.dpy(), atoms[i]);
        // A property deleted meanwhile is left out.
        if (!read_property(session, target, atoms[i], p, "reading " + printable(name) + " of " + target.label))
            continue;
        Value property = Value::object();
        property.set("name", name);
        property.set("type", atom_name(session.dpy(), p.type));
        property.set("format", p.format);
        property.set("values", items_value(session.dpy(), p));
        properties.push(std::move(property));
    }
    XFree(atoms);
    v.set("properties", std::move(properties));
    return v;
}

void print_props(const Value& v, const Options&, std::FILE* out)
{
    for (const Value& p : v["properties"].items()) {
        std::fprintf(out, "%s (%s, %lld):", printable(p["name"].as_string()).c_str(),
                     printable(p["type"].as_string()).c_str(), p["format"].as_int());
        bool first = true;
        for (const Value& item : p["values"].items()) {
            std::fputs(first ? " " : ", ", out);
            first = false;
            switch (item.kind()) {
            case Value::Kind::kInt: std::fprintf(out, "%lld", item.as_int()); break;
            case Value::Kind::kNull: std::fputs("?", out); break;
            case Value::Kind::kString:
                // Strings of a STRING property are quoted; atom names are not.
                if (p["type"].as_string() == "STRING")
                    std::fprintf(out, "\"%s\"", printable(item.as_string()).c_str());
                else
                    std::fputs(printable(item.as_string()).c_str(), out);
                break;
            default: std::fputs(item.as_string().c_str(), out); break;
            }
        }
        std::fputc('\n', out);
    }
}

Value cmd_set_prop(Session& session, const Options& options)
{
    PropertyTarget target = property_target(session, options.args[0]);
    const std::string& name = options.args[1];
    const Atom property = existing_atom(session, name, target.label);
    const std::string doing = "setting " + printable(name) + " of " + target.label;
    PropertyValue current;
    if (!read_property(session, target, property, current, doing))
        fail(kExitUsage, target.label + " has no property '" + printable(name) + "'");

    const std::vector<std::string> texts(options.args.begin() + 2, options.args.end());
    const Atom float_type = XInternAtom(session.dpy(), "FLOAT", True);
    std::vector<unsigned char> bytes;
    std::vector<short> shorts;
    std::vector<long> longs;
    int count = 0;
    if (current.type == XA_STRING && current.format == 8) {
        // Each value one string, NUL-separated.
        for (size_t i = 0; i < texts.size(); ++i) {
            if (texts[i].find('\0') != std::string::npos)
                fail(kExitUsage, "a string value holds no NUL");
            bytes.insert(bytes.end(), texts[i].begin(), texts[i].end());
            if (i + 1 < texts.size())
                bytes.push_back(0);
        }
        count = static_cast<int>(bytes.size());
    } else {
        for (const std::string& text : texts) {
            long long item = 0;
            if (current.type == XA_ATOM && current.format == 32) {
                item = text == "None" ? None : XInternAtom(session.dpy(), text.c_str(), False);
            } else if (float_type != None && current.type == float_type && current.format == 32) {
                char* end = nullptr;
                errno = 0;
                const float f = std::strtof(text.c_str(), &end);
                if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(f))
                    fail(kExitUsage, "'" + printable(text) + "' is not a FLOAT value");
                uint32_t bits;
                std::memcpy(&bits, &f, sizeof bits);
                item = bits;
            } else {
                item = parse_item_integer(text, current.format, current.type);
            }
            if (current.format == 8)
                bytes.push_back(static_cast<unsigned char>(item));
            else if (current.format == 16)
                shorts.push_back(static_cast<short>(item));
            else
                longs.push_back(static_cast<long>(static_cast<unsigned long>(item)));
        }
        count = static_cast<int>(texts.size());
    }
    const unsigned char* data = current.format == 8    ? bytes.data()
                                : current.format == 16 ? reinterpret_cast<const unsigned char*>(shorts.data())
                                                       : reinterpret_cast<const unsigned char*>(longs.data());
    check_sent(XChangeDeviceProperty(session.dpy(), &target.device, property, current.type, current.format,
                                     PropModeReplace, data, count),
               doing);
    session.check(doing);
    return Value();
}

Value cmd_delete_prop(Session& session, const Options& options)
{
    PropertyTarget target = property_target(session, options.args[0]);
    const std::string& name = options.args[1];
    const Atom property = existing_atom(session, name, target.label);
    const std::string doing = "deleting " + printable(name) + " of " + target.label;
    check_sent(XDeleteDeviceProperty(session.dpy(), &target.device, property), doing);
    session.check(doing);
    return Value();
}

}  // namespace ostraxi_tool
