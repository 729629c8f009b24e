// SPDX-License-Identifier: MIT
// Writes the seed corpora of the fuzz targets, one directory per target
// under the directory given: the good replies and events of the unit tests
// and the table of malformed device replies they share, in the input
// layout each target reads (see the comment at the top of each target).
//   fuzz_make_seeds fuzz/corpus
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/xlib.h"
#include "support/device_wire.h"
#include "support/wire_builder.h"

using ostraxi::test::Bytes;
using ostraxi::test::concat;
using ostraxi::test::WireBuilder;
namespace fs = std::filesystem;
namespace t = ostraxi::test;

namespace {

fs::path root;

void seed(const std::string& target, const std::string& name, const Bytes& bytes)
{
    const fs::path dir = root / target;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A reply head with the data's length in words and the given fields, then
// the data padded to whole words.
Bytes reply(WireBuilder head, const Bytes& data)
{
    const Bytes body = t::padded(data);
    head.u8(0, X_Reply).u32(4, static_cast<uint32_t>(body.size() / 4));
    return concat({head.build(), body});
}

// A file name from a test case's description, without its "list: " or
// similar prefix: words joined by single dashes.
std::string slug(const std::string& text)
{
    const size_t colon = text.find(": ");
    const std::string words = colon == std::string::npos ? text : text.substr(colon + 2);
    std::string out;
    for (char c : words) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += c;
        else if (!out.empty() && out.back() != '-')
            out += '-';
    }
    while (!out.empty() && out.back() == '-')
        out.pop_back();
    return out;
}

void version_seeds()
{
    seed("version_reply", "present-1.3", reply(WireBuilder().u16(8, 1).u16(10, 3).u8(12, 1), {}));
    seed("version_reply", "present-2.0", reply(WireBuilder().u16(8, 2).u16(10, 0).u8(12, 1), {}));
    seed("version_reply", "absent", reply(WireBuilder().u16(8, 1).u16(10, 3).u8(12, 0), {}));
}

void device_seeds()
{
    // The devices of an X.Org server: pointer with buttons and valuators,
    // keyboard with keys and a focus class the list steps over.
    const Bytes list = concat({
        t::device_record(0, 4, 2, IsXExtensionPointer),
        t::device_record(0, 5, 2, IsXExtensionKeyboard),
        t::button_info(10),
        t::valuator_info(Relative, 10, {{0, -1, -1}, {1, 0, 1023}}),
        t::key_info(8, 255, 248),
        t::class_record(t::kFocusClass, 4, 4),
        t::counted_name("Virtual core XTEST pointer"),
        t::counted_name("Virtual core XTEST keyboard"),
    });
    seed("device_list", "xtest-devices", reply(WireBuilder().u8(8, 2), list));
    seed("open_device", "xtest-pointer",
         reply(WireBuilder().u8(8, 2), Bytes{ButtonClass, 83, ValuatorClass, 85}));
    const Bytes state = concat({
        t::bits_state(KeyClass, 248, 0x01, 0x80),
        t::bits_state(ButtonClass, 10, 0x02, 0),
        t::valuator_state(Absolute, {100, -200, 300}),
    });
    seed("device_state", "keys-buttons-valuators", reply(WireBuilder().u8(8, 3).u32(12, 4), state));

    static const char* const kTargets[] = {"device_list", "open_device", "device_state"};
    for (const t::DeviceReply& bad : t::malformed_replies())
        seed(kTargets[bad.request], "malformed-" + slug(bad.what), reply(WireBuilder().u8(8, bad.count), bad.data));
}

void event_list_seeds()
{
    Bytes classes;
    for (uint32_t c : {0x0453u, 0x0454u, 0x0555u, 0x0456u, 0x0557u})
        classes = concat({classes, WireBuilder(0).append_u32(c).build()});
    seed("selected_events", "two-and-three", reply(WireBuilder().u16(8, 2).u16(10, 3), classes));
    seed("selected_events", "counts-past-data", reply(WireBuilder().u16(8, 200).u16(10, 3), classes));
    seed("dont_propagate", "five", reply(WireBuilder().u16(8, 5), classes));
    seed("dont_propagate", "count-past-data", reply(WireBuilder().u16(8, 9), classes));
}

void config_seeds()
{
    const Bytes kbd = WireBuilder(52).u8(0, KbdFeedbackClass).u8(1, 0).u16(2, 52).u16(4, 400).u16(6, 100)
                          .u32(8, 3).u8(16, 1).u8(17, 50).u8(18, 50).u8(20, 0xFF).build();
    const Bytes ptr = WireBuilder(12).u8(0, PtrFeedbackClass).u16(2, 12).u16(6, 2).u16(8, 1).u16(10, 4).build();
    const Bytes str = WireBuilder(16).u8(0, StringFeedbackClass).u16(2, 16).u16(4, 8).u16(6, 2)
                          .u32(8, 0x41).u32(12, 0x42).build();
    const Bytes integer = WireBuilder(16).u8(0, IntegerFeedbackClass).u16(2, 16).u32(4, 1).u32(8, 0).u32(12, 99).build();
    const Bytes led = WireBuilder(12).u8(0, LedFeedbackClass).u16(2, 12).u32(4, 7).u32(8, 5).build();
    const Bytes bell = WireBuilder(12).u8(0, BellFeedbackClass).u16(2, 12).u8(4, 50).u16(8, 400).u16(10, 100).build();
    const Bytes unknown = WireBuilder(8).u8(0, 9).u16(2, 8).u32(4, 0x12345678).build();
    seed("feedback_list", "every-class",
         reply(WireBuilder().u16(8, 7), concat({kbd, ptr, str, integer, led, bell, unknown})));
    seed("feedback_list", "pointer", reply(WireBuilder().u16(8, 1), ptr));
    seed("feedback_list", "string-keysyms-past-record",
         reply(WireBuilder().u16(8, 1), WireBuilder(8).u8(0, StringFeedbackClass).u16(2, 8).u16(6, 5).build()));

    // device_control: the control asked for (4 bytes), then the data.
    const Bytes resolution = WireBuilder(0).append_u16(DEVICE_RESOLUTION).append_u16(32).append_u32(2)
                                 .append_u32(1).append_u32(2).append_u32(0).append_u32(0).append_u32(10)
                                 .append_u32(20).build();
    seed("device_control", "resolution", concat({WireBuilder(4).u32(0, DEVICE_RESOLUTION).build(), resolution}));
    seed("device_control", "resolution-count-past-data",
         concat({WireBuilder(4).u32(0, DEVICE_RESOLUTION).build(), WireBuilder(8).u16(0, 1).u16(2, 8).u32(4, 1000).build()}));
    seed("device_control", "opaque-control",
         concat({WireBuilder(4).u32(0, 5).build(), WireBuilder(12).u16(0, 5).u16(2, 12).u32(4, 7).u32(8, 9).build()}));

    Bytes history;
    for (uint32_t v : {100u, 1u, 2u, 110u, 3u, 4u, 120u, 5u, 6u})
        history = concat({history, WireBuilder(0).append_u32(v).build()});
    seed("motion_history", "three-events-two-axes", reply(WireBuilder().u32(8, 3).u8(12, 2).u8(13, Absolute), history));
    seed("motion_history", "events-past-data", reply(WireBuilder().u32(8, 0x40000000).u8(12, 255), history));
}

void grabs_seeds()
{
    // key_mapping: the key count, then the reply.
    const Bytes keysyms = WireBuilder(0).append_u32(0x61).append_u32(0x41).append_u32(0x62).append_u32(0x42).build();
    seed("key_mapping", "two-keys-two-syms", concat({{2}, reply(WireBuilder().u8(8, 2), keysyms)}));
    seed("key_mapping", "more-keys-asked-than-sent", concat({{200}, reply(WireBuilder().u8(8, 255), keysyms)}));
    // modifier_mapping: whether the data was kept, then the reply.
    Bytes table(16);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<uint8_t>(i % 3 == 0 ? 0 : 8 + i);
    seed("modifier_mapping", "two-keys-per-modifier", concat({{1}, reply(WireBuilder().u8(8, 2), table)}));
    seed("modifier_mapping", "table-shorter-than-counted", concat({{1}, reply(WireBuilder().u8(8, 255), table)}));
    seed("modifier_mapping", "data-not-kept", concat({{0}, reply(WireBuilder().u8(8, 2), table)}));
    // button_mapping: the caller's map size (16 bits), then the reply.
    seed("button_mapping", "ten-buttons", concat({{32, 0}, reply(WireBuilder().u8(8, 10), Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})}));
    seed("button_mapping", "map-smaller-than-reply", concat({{3, 0}, reply(WireBuilder().u8(8, 10), Bytes{3, 2, 1, 4, 5, 6, 7, 8, 9, 10})}));
    seed("button_mapping", "count-past-data", concat({{255, 0}, reply(WireBuilder().u8(8, 255), Bytes{1, 2, 3, 4})}));
    // grab_heads: a head of any length.
    seed("grab_heads", "focus", reply(WireBuilder().u32(8, 0x200000).u32(12, 5000).u8(16, RevertToParent), {}));
    seed("grab_heads", "status-frozen", reply(WireBuilder().u8(8, GrabFrozen), {}));
    seed("grab_heads", "cut-head", Bytes{1, 0, 5, 0, 0, 0, 0, 0, 3, 0, 0, 0, 7});
}

// Wire events with first_event 80 (the fake server's): the target's first
// byte 16 gives 64 + 16.
constexpr uint8_t kFirst = 80;
constexpr uint8_t kFirstByte = 16;

WireBuilder wire_event(int rel, std::initializer_list<std::pair<size_t, uint8_t>> bytes)
{
    WireBuilder w(32);
    w.u8(0, static_cast<uint8_t>(kFirst + rel));
    for (const auto& [offset, value] : bytes)
        w.u8(offset, value);
    return w;
}

Bytes pointer_event(int rel, uint8_t detail, uint8_t id_byte)
{
    return wire_event(rel, {{1, detail}, {31, id_byte}})
        .u32(4, 5000).u32(8, 0x100).u32(12, 0x200000).u16(20, 10).u16(22, 20).u16(24, 3).u16(26, 4).u16(28, 0x100)
        .u8(30, 1).build();
}

Bytes valuator_event(uint8_t id_byte, uint8_t count, uint8_t first)
{
    WireBuilder w = wire_event(0, {{1, id_byte}, {6, count}, {7, first}});
    for (size_t i = 0; i < 6; ++i)
        w.u32(8 + 4 * i, static_cast<uint32_t>(100 * (i + 1)));
    return w.build();
}

void wire_to_event_seeds()
{
    const Bytes zeroed = {kFirstByte, 0};
    seed("wire_to_event", "motion-with-valuators",
         concat({zeroed, pointer_event(5, 0, 0x84), valuator_event(4, 2, 0)}));
    seed("wire_to_event", "button-more-then-two-valuators",
         concat({zeroed, pointer_event(3, 1, 0x84), valuator_event(0x84, 6, 0), valuator_event(4, 2, 6)}));
    seed("wire_to_event", "key-alone", concat({zeroed, pointer_event(1, 38, 5)}));
    seed("wire_to_event", "proximity", concat({zeroed, pointer_event(8, 0, 6)}));
    const Bytes state = wire_event(10, {{1, 0x85}, {8, 248}, {9, 10}, {10, 3}, {11, 0x47}})
                            .u32(4, 6000).u32(12, 0x2).u32(16, 0x1).u32(20, 7).u32(24, 8).u32(28, 9).build();
    Bytes keys = wire_event(13, {{1, 0x85}}).build();
    for (size_t i = 4; i < 32; ++i)
        keys[i] = static_cast<uint8_t>(i);
    seed("wire_to_event", "state-keys-valuators",
         concat({zeroed, state, keys, valuator_event(5, 3, 3)}));
    seed("wire_to_event", "state-keys-buttons",
         concat({zeroed, state, keys, wire_event(14, {{1, 5}}).build()}));
    seed("wire_to_event", "focus-mapping-change",
         concat({zeroed, wire_event(6, {{1, 3}, {12, 1}, {13, 5}}).u32(4, 1).u32(8, 0x300).build(),
                 wire_event(11, {{1, 5}, {4, 1}, {5, 8}, {6, 248}}).build(), wire_event(12, {{1, 4}, {8, 1}}).build()}));
    seed("wire_to_event", "stray-continuations",
         concat({zeroed, valuator_event(4, 2, 0), wire_event(13, {{1, 5}}).build(), pointer_event(1, 9, 5)}));
    seed("wire_to_event", "unknown-between", concat({zeroed, pointer_event(5, 0, 0x84), wire_event(15, {}).build(),
                                                     valuator_event(4, 1, 0)}));
}

template <class Record>
Bytes event_seed(int rel, const Record& r)
{
    XEvent e;
    std::memset(&e, 0, sizeof e);
    std::memcpy(&e, &r, sizeof r);
    Bytes out = {kFirstByte, static_cast<uint8_t>(rel)};
    const auto* p = reinterpret_cast<const uint8_t*>(&e);
    out.insert(out.end(), p, p + sizeof e);
    return out;
}

void event_to_wire_seeds()
{
    XDeviceMotionEvent motion{};
    motion.type = kFirst + 5;
    motion.window = 0x200000;
    motion.deviceid = 4;
    motion.x = 3;
    motion.y = -4;
    motion.axes_count = 2;
    motion.axis_data[0] = 10;
    motion.axis_data[1] = 20;
    seed("event_to_wire", "motion", event_seed(5, motion));
    XDeviceButtonEvent button{};
    button.type = kFirst + 3;
    button.button = 2;
    button.deviceid = 4;
    button.axes_count = 6;
    seed("event_to_wire", "button", event_seed(3, button));
    XDeviceFocusChangeEvent focus{};
    focus.type = kFirst + 6;
    focus.deviceid = 5;
    focus.mode = 1;
    focus.detail = 3;
    seed("event_to_wire", "focus", event_seed(6, focus));

    XDeviceStateNotifyEvent state{};
    state.type = kFirst + 10;
    state.deviceid = 5;
    state.num_classes = 2;
    XKeyStatus key{};
    key.c_class = KeyClass;
    key.length = sizeof key;
    key.num_keys = 248;
    key.keys[0] = 1;
    key.keys[31] = 2;
    XValuatorStatus valuator{};
    valuator.c_class = ValuatorClass;
    valuator.length = sizeof valuator;
    valuator.num_valuators = 5;
    for (int i = 0; i < 5; ++i)
        valuator.valuators[i] = i + 1;
    std::memcpy(state.data, &key, sizeof key);
    std::memcpy(state.data + sizeof key, &valuator, sizeof valuator);
    seed("event_to_wire", "state-keys-valuators", event_seed(10, state));
    // A record that claims more classes than its data holds.
    state.num_classes = 30;
    seed("event_to_wire", "state-counts-past-data", event_seed(10, state));

    XDeviceMappingEvent mapping{};
    mapping.type = kFirst + 11;
    mapping.deviceid = 5;
    mapping.first_keycode = 8;
    mapping.count = 248;
    seed("event_to_wire", "mapping", event_seed(11, mapping));
    XChangeDeviceNotifyEvent change{};
    change.type = kFirst + 12;
    change.deviceid = 4;
    change.request = 1;
    seed("event_to_wire", "change-device", event_seed(12, change));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    root = argv[1];
    version_seeds();
    device_seeds();
    event_list_seeds();
    config_seeds();
    grabs_seeds();
    wire_to_event_seeds();
    event_to_wire_seeds();
    return 0;
}
