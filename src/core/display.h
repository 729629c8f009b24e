// SPDX-License-Identifier: MIT
// Registration with Xlib per display, the per-display record and the
// extension presence and version gate.
#ifndef OSTRAXI_CORE_DISPLAY_H
#define OSTRAXI_CORE_DISPLAY_H

#include <atomic>
#include <bit>
#include <cstddef>

#include "core/xlib.h"

namespace ostraxi {

inline constexpr const char* kExtensionName = "XInputExtension";
// Event codes the extension registers: first_event + 0 to first_event + 14.
inline constexpr int kEventCount = 15;
// The codes a server of 1.4 or later adds, first_event + 15 and + 16
// (presence and property events): taken only once the version is known,
// since an older server gives them to the next extension.
inline constexpr int kLaterEventCount = 17;

// Version levels of the gate: 0 asks for the extension's presence only,
// 1 to 6 for protocol versions 1.0 to 1.5.
enum Level : int {
    kLevelPresence = Dont_Check,
    kLevel1_0 = XInput_Initial_Release,
    kLevel1_1 = XInput_Add_XDeviceBell,
    kLevel1_2 = XInput_Add_XSetDeviceValuators,
    kLevel1_3 = XInput_Add_XChangeDeviceControl,
    kLevel1_4 = XInput_Add_DevicePresenceNotify,
    kLevel1_5 = XInput_Add_DeviceProperties,
};

// The library's record for one display. It is zeroed when created; a saved
// event whose type is 0 holds nothing a continuation could add to.
struct DisplayData {
    // Where the wire-to-event hook assembles events that arrive as several
    // wire events.
    XEvent saved_event;
    // The server's answer to the library's own version query; nullptr when
    // that query failed. Read only once version_state() is kVersionKnown.
    XExtensionVersion* version;

    // Whether the version query has been answered; other threads may look
    // without the display lock.
    enum VersionState : int { kVersionQuerying = 1, kVersionKnown = 2 };
    int version_state_word;
    // Bit n set: the gate passes level n. 0 until the version is known
    // (level 0 then always passes), published once with a release store and
    // never changed; other threads may look without the display lock.
    unsigned passing_levels_word;

    // The entry's codes, set before the record is published for the fast
    // lookup (see fast_record).
    const XExtCodes* codes;

    int version_state() const
    {
        return std::atomic_ref<int>(const_cast<int&>(version_state_word)).load(std::memory_order_acquire);
    }
    void set_version_state(VersionState state)
    {
        std::atomic_ref<int>(version_state_word).store(state, std::memory_order_release);
    }
    unsigned passing_levels() const
    {
        return std::atomic_ref<unsigned>(const_cast<unsigned&>(passing_levels_word)).load(std::memory_order_acquire);
    }
    void set_passing_levels(unsigned levels)
    {
        std::atomic_ref<unsigned>(passing_levels_word).store(levels, std::memory_order_release);
    }
};

// The display's registry entry, registering the extension with Xlib on
// first use; nullptr when the registry or the entry cannot be made, and
// when the display may not be registered now: while XCloseDisplay runs, or
// from inside this thread's own registration of it.
XExtDisplayInfo* find_display(Display* dpy);

// The entry of an already registered display, without registering it (for
// hooks that Xlib calls with the display locked); nullptr for a display
// the library does not know, closed ones included (dpy is only compared).
XExtDisplayInfo* lookup_display(Display* dpy);

namespace detail {
// The fast lookup of a display's record, for the gate and the event hooks:
// a table indexed by the connection's descriptor (which no two open
// displays share), each slot holding a display, its record and codes, and
// per gate level the display again once its version passes that level.
// It does not depend on anything in the display, so a display keeps it
// whatever its list of extension data holds (the library puts nothing
// there), however many displays are open, whoever else wants the head of
// that list. Slots are written under the lock of the table of registered
// displays: a display's fields are published (the record and codes first,
// then the display, with release) once the display has its record, the
// levels once its version is known, and all of them cleared by the close
// hook before the record is released (and so before Xlib closes the
// descriptor: a later display with the same descriptor never meets a
// stale slot). A reader compares the slot's display with its own before
// it uses anything else of the slot, so it never gets another display's.
// A display whose slot is taken (descriptors of kSlotCount and more share
// slots) is found through the table, with its lock. With 256 slots the
// index is the descriptor's low byte, a single load.
inline constexpr unsigned kSlotCount = 256;
inline constexpr int kGateLevels = 7;  // kLevelPresence to kLevel1_5: every level
struct SlotFields {
    std::atomic<Display*> display;
    std::atomic<DisplayData*> record;
    std::atomic<const XExtCodes*> codes;
    // The display, at each level its version passes: one compare lets a
    // request through.
    std::atomic<Display*> passing[kGateLevels];
};
// Ten pointers, padded to a power of two so that a slot is indexed with a
// shift (128 bytes where a pointer has 8).
struct alignas(std::bit_ceil(sizeof(SlotFields))) Slot : SlotFields {};
static_assert((sizeof(Slot) & (sizeof(Slot) - 1)) == 0, "a slot is indexed with a shift");
extern Slot fast_table[kSlotCount];

inline Slot& slot_of(const Display* dpy) { return fast_table[static_cast<unsigned>(dpy->fd) & (kSlotCount - 1)]; }

// dpy's record when it is published, else nullptr: no lock, no call.
inline DisplayData* fast_record(Display* dpy)
{
    Slot& slot = slot_of(dpy);
    if (slot.display.load(std::memory_order_acquire) != dpy)
        return nullptr;
    DisplayData* data = slot.record.load(std::memory_order_relaxed);
    // Stored before the display, and cleared only by the display's own
    // close, which no other call on the display may overlap (the test it
    // saves: 2 instructions a wire event).
    if (!data)
        __builtin_unreachable();
    return data;
}

// The record when fast_record finds none: looks the display up in the
// table and publishes its record (when it has one) for fast_record.
DisplayData* find_record(Display* dpy);
}  // namespace detail

// The gate every request passes before it writes anything: 0 when a
// request of the level may go out, -1 when not. Reports a missing
// extension through XMissingExtension. Creates the display's record and
// makes the library's version query on the first call for a display. Must
// be called without the display lock held.
int check_version(Display* dpy, int level);

namespace detail {
// The gate's whole work, for a display seen for the first time, a version
// not yet known or a level refused.
XExtDisplayInfo* pass_gate_slow(Display* dpy, int level);
// pass_gate_slow, then the record published for the fast pass; the
// entry's codes, or nullptr on refusal.
const XExtCodes* pass_gate_and_keep(Display* dpy, int level) noexcept;

// The extension's codes when dpy's slot passes level, else nullptr: one
// compare, no lock, no call. The slot is read without the display lock;
// it is published with release stores.
inline const XExtCodes* fast_gate(Display* dpy, int level)
{
    if (static_cast<unsigned>(level) >= kGateLevels)
        return nullptr;
    Slot& slot = slot_of(dpy);
    if (slot.passing[level].load(std::memory_order_acquire) != dpy)
        return nullptr;
    const XExtCodes* codes = slot.codes.load(std::memory_order_relaxed);
    // Published before the levels (the test it saves: 2 instructions a
    // request).
    if (!codes)
        __builtin_unreachable();
    return codes;
}
}  // namespace detail

// As check_version, giving the extension's codes on success and
// nullptr on refusal. A display whose version is known to pass the level
// goes through with one compare in its slot (detail::fast_gate).
inline const XExtCodes* pass_gate(Display* dpy, int level)
{
    if (const XExtCodes* codes = detail::fast_gate(dpy, level))
        return codes;
    return detail::pass_gate_and_keep(dpy, level);
}

// The record of a display, or nullptr when it has none yet. The entry's
// data pointer is read and written atomically: the gate looks at it
// without the display lock.
inline DisplayData* data_of(XExtDisplayInfo* info)
{
    if (!info)
        return nullptr;
    return reinterpret_cast<DisplayData*>(std::atomic_ref<XPointer>(info->data).load(std::memory_order_acquire));
}
inline void set_data(XExtDisplayInfo* info, DisplayData* data)
{
    std::atomic_ref<XPointer>(info->data).store(reinterpret_cast<XPointer>(data), std::memory_order_release);
}

// The close-display hook: releases the record and removes the entry.
int close_display_hook(Display* dpy, XExtCodes* codes);

}  // namespace ostraxi

#endif
