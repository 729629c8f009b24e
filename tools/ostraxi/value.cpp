// SPDX-License-Identifier: MIT
// Values, their JSON form, and text made safe for a terminal.
#include <cstdio>

#include "tool.h"

namespace ostraxi_tool {

void fail(int status, std::string message)
{
    throw ToolError{status, std::move(message)};
}

Value& Value::push(Value v)
{
    items_.push_back(std::move(v));
    return items_.back();
}

Value& Value::set(const std::string& key, Value v)
{
    for (auto& member : members_) {
        if (member.first == key) {
            member.second = std::move(v);
            return member.second;
        }
    }
    members_.emplace_back(key, std::move(v));
    return members_.back().second;
}

const Value& Value::operator[](const std::string& key) const
{
    static const Value null;
    for (const auto& member : members_) {
        if (member.first == key)
            return member.second;
    }
    return null;
}

bool Value::has(const std::string& key) const
{
    for (const auto& member : members_) {
        if (member.first == key)
            return true;
    }
    return false;
}

namespace {

// Length of the UTF-8 sequence that starts at text[i], or 0 when the bytes
// there are not one well-formed sequence.
size_t utf8_sequence(const std::string& text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t n = 0;
    unsigned long code = 0, least = 0;
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0) {
        n = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        n = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        n = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (i + n > text.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return n;
}

// Whether the n-byte sequence at i is a C1 control (U+0080 to U+009F): a
// UTF-8 terminal acts on it as on an escape.
bool is_c1_control(const std::string& text, size_t i, size_t n)
{
    return n == 2 && static_cast<unsigned char>(text[i]) == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

void append_json_string(std::string& out, const std::string& text)
{
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t n = utf8_sequence(text, i);
        if (n == 0) {
            out += "\\ufffd";  // not UTF-8: the replacement character
            ++i;
            continue;
        }
        if (is_c1_control(text, i, n)) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(text[i + 1]));
            out += buf;
            i += n;
            continue;
        }
        if (n > 1) {
            out.append(text, i, n);
            i += n;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
}

void append_json(std::string& out, const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::kNull: out += "null"; break;
    case Value::Kind::kBool: out += v.as_bool() ? "true" : "false"; break;
    case Value::Kind::kInt: out += std::to_string(v.as_int()); break;
    case Value::Kind::kString: append_json_string(out, v.as_string()); break;
    case Value::Kind::kArray: {
        out += '[';
        bool first = true;
        for (const Value& item : v.items()) {
            if (!first)
                out += ',';
            first = false;
            append_json(out, item);
        }
        out += ']';
        break;
    }
    case Value::Kind::kObject: {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : v.members()) {
            if (!first)
                out += ',';
            first = false;
            append_json_string(out, key);
            out += ':';
            append_json(out, item);
        }
        out += '}';
        break;
    }
    }
}

}  // namespace

std::string Value::json() const
{
    std::string out;
    append_json(out, *this);
    return out;
}

std::string printable(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t n = utf8_sequence(text, i);
        if (n > 1 && !is_c1_control(text, i, n)) {
            out.append(text, i, n);
            i += n;
        } else if (n == 1 && c >= 0x20 && c != 0x7F) {
            out += static_cast<char>(c);
            ++i;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
            ++i;
        }
    }
    return out;
}

std::string hex(unsigned long value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx", value);
    return buf;
}

long long parse_number(const std::string& text, long long low, long long high, const std::string& what)
{
    // Decimal, or hexadecimal with 0x; an optional minus sign.
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int base = 10;
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size())
        fail(kExitUsage, what + ": '" + printable(text) + "' is not a number");
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            fail(kExitUsage, what + ": '" + printable(text) + "' is not a number");
        value = value * base + digit;
        if (value > (1LL << 40))
            break;  // far outside any range asked for
    }
    if (negative)
        value = -value;
    if (value < low || value > high)
        fail(kExitUsage, what + ": " + printable(text) + " is outside " + std::to_string(low) + " to " +
                             std::to_string(high));
    return value;
}

KeySym parse_keysym(const std::string& text)
{
    // 0x text before XStringToKeysym, which takes any: a value past the key
    // symbol range would be cut to 32 bits on the wire.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return static_cast<KeySym>(parse_number(text, 0, 0x1fffffff, "key symbol"));
    if (text == "NoSymbol")
        return NoSymbol;
    const KeySym sym = XStringToKeysym(text.c_str());
    if (sym != NoSymbol)
        return sym;
    fail(kExitUsage, "unknown key symbol '" + printable(text) + "'");
}

}  // namespace ostraxi_tool
