// SPDX-License-Identifier: MIT
// Registration with Xlib per display, the per-display record and the
// extension presence and version gate.
#ifndef OSTRAXI_CORE_DISPLAY_H
#define OSTRAXI_CORE_DISPLAY_H

#include <atomic>
#include <cstddef>

#include "core/xlib.h"

namespace ostraxi {

inline constexpr const char* kExtensionName = "XInputExtension";
// Event codes the extension registers: first_event + 0 to first_event + 14.
inline constexpr int kEventCount = 15;

// Version levels of the gate: 0 asks for the extension's presence only,
// 1 to 4 for protocol versions 1.0 to 1.3.
enum Level : int {
    kLevelPresence = Dont_Check,
    kLevel1_0 = XInput_Initial_Release,
    kLevel1_1 = XInput_Add_XDeviceBell,
    kLevel1_2 = XInput_Add_XSetDeviceValuators,
    kLevel1_3 = XInput_Add_XChangeDeviceControl,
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

    // The record's entry in the display's own list of extension data
    // (Display::ext_data), linked at its head once the record is made, so
    // that the hooks and the gate find the record with a compare (see
    // detail::is_link); codes are the entry's, set before it is linked.
    XExtData link;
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

namespace detail {
// The display looked up last and its entry, so that a lookup (which every
// request's gate and every wire event's hook make) need not take the lock
// of the table of registered displays. Only a display whose entry is
// complete is kept. Writers hold that lock; readers take none and check that
// the sequence, odd while a write is under way, is the same even number
// before and after they read the pair.
struct LookupCache {
    std::atomic<unsigned> sequence{0};
    std::atomic<Display*> display{nullptr};
    std::atomic<XExtDisplayInfo*> entry{nullptr};
};
extern LookupCache lookup_cache;

// dpy's entry when it is the one kept, else nullptr.
inline XExtDisplayInfo* cached_lookup(Display* dpy)
{
    LookupCache& cache = lookup_cache;
    const unsigned before = cache.sequence.load(std::memory_order_acquire);
    Display* cached = cache.display.load(std::memory_order_acquire);
    XExtDisplayInfo* entry = cache.entry.load(std::memory_order_acquire);
    const unsigned after = cache.sequence.load(std::memory_order_relaxed);
    if (cached != dpy)
        return nullptr;
    if ((before & 1) || before != after)
        return nullptr;
    return entry;
}

// The table's answer, kept for the next lookup.
XExtDisplayInfo* lookup_registered(Display* dpy);
}  // namespace detail

// The entry of an already registered display, without registering it (for
// hooks that Xlib calls with the display locked).
inline XExtDisplayInfo* lookup_display(Display* dpy)
{
    if (XExtDisplayInfo* entry = detail::cached_lookup(dpy))
        return entry;
    return detail::lookup_registered(dpy);
}

namespace detail {
// The number that marks the record's link in the display's list ("OSXI"):
// far from the small extension numbers others use there.
inline constexpr int kLinkNumber = 0x4F535849;
// The free_private of the record's link; it frees nothing (the close hook
// releases the record and takes the link out first).
int keep_link(XExtData* link);
inline bool is_link(const XExtData* link) { return link && link->number == kLinkNumber; }
// The record when its link is not at the head of the display's list:
// walks the list, else looks the display up and links its record (when it
// has one) at the head. The display lock is held.
DisplayData* find_kept(Display* dpy);

inline DisplayData* kept_record(XExtData* link)
{
    return reinterpret_cast<DisplayData*>(reinterpret_cast<char*>(link) - offsetof(DisplayData, link));
}
inline XExtData* ext_data_head(Display* dpy)
{
    return std::atomic_ref<XExtData*>(dpy->ext_data).load(std::memory_order_acquire);
}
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
// pass_gate_slow, then the record linked to the display for the fast pass; the
// entry's codes, or nullptr on refusal.
const XExtCodes* pass_gate_and_keep(Display* dpy, int level) noexcept;
}  // namespace detail

// As check_version, giving the extension's codes on success and
// nullptr on refusal. A display whose record is linked and whose version
// passes the level goes through with a compare and a bit test: no lock, no
// call. The link and the levels are read without the display lock; both
// are published with release stores.
inline const XExtCodes* pass_gate(Display* dpy, int level)
{
    if (XExtData* head = detail::ext_data_head(dpy); detail::is_link(head)) {
        const DisplayData* data = detail::kept_record(head);
        if (static_cast<unsigned>(level) < 32 && (data->passing_levels() & (1u << level))) {
            // Set from a registered entry's codes before the link was made.
            if (!data->codes)
                __builtin_unreachable();
            return data->codes;
        }
    }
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
