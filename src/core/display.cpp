// SPDX-License-Identifier: MIT
#include "core/display.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "core/errors.h"
#include "core/request.h"
#include "core/version.h"
#include "events/hooks.h"
#include "platform/platform.h"

namespace ostraxi {
namespace {

// The process-wide registry of displays, created by the first lookup and
// kept for the life of the process.
std::atomic<XExtensionInfo*> registry{nullptr};
// The displays registered so far, each with its entry. Lookups read this
// table rather than asking the extension utility library, whose cache of
// the last display found is read without any lock and so would not order a
// lookup after the registration that made the entry. table_mutex is held
// only around the table itself, never while Xlib is called, so Xlib's hooks
// may look displays up with a display locked.
//
// setting_up names the thread registering the display or asking for its
// version: an error handler that Xlib calls from inside such a round trip
// and that calls the library again on the same display is refused, since
// what it would wait for cannot come before the handler returns. The mark
// lives in the node, not on the stack of the call that made it, because an
// I/O error handler may leave that call by longjmp: the mark then stays
// until the display is closed, and meanwhile refuses only calls on that
// display, whose connection is gone.
struct DisplayNode {
    Display* dpy;
    XExtDisplayInfo* entry;
    DisplayNode* next;
    std::thread::id setting_up;
};
// A node whose entry is still null is a display being registered: two
// threads that meet a fresh display at once register it once, the second
// waiting on registration_done.
std::mutex table_mutex;
std::condition_variable registration_done;
DisplayNode* registered = nullptr;

// A thread whose gate meets another thread's version query under way waits
// here for its answer, without the display lock.
std::mutex version_mutex;
std::condition_variable version_answered;

// Whether Xlib has met an I/O error on the display: nothing the library
// waits for can come any more, and the thread that was to bring it may have
// left its call by longjmp from the I/O error handler.
bool connection_failed(const Display* dpy) { return (dpy->flags & XlibDisplayIOError) != 0; }

// A waiter for another thread's registration or version query looks at the
// connection this often: that thread never wakes it when an I/O error
// handler takes it out of its call by longjmp.
constexpr std::chrono::milliseconds kFailureLook{100};

}  // namespace

namespace detail {
Slot fast_table[kSlotCount];
}  // namespace detail

namespace {

// Publishes dpy's record in its slot, unless the slot holds another
// display, and the levels its version passes once it is known;
// table_mutex is held.
void publish(Display* dpy, DisplayData* data)
{
    detail::Slot& slot = detail::slot_of(dpy);
    Display* holder = slot.display.load(std::memory_order_relaxed);
    if (holder != nullptr && holder != dpy)
        return;
    if (!holder) {
        slot.record.store(data, std::memory_order_relaxed);
        slot.codes.store(data->codes, std::memory_order_relaxed);
        slot.display.store(dpy, std::memory_order_release);
    }
    if (data->version_state() != DisplayData::kVersionKnown)
        return;
    const unsigned levels = data->passing_levels();
    for (int level = 0; level < detail::kGateLevels; ++level) {
        if (levels & (1u << level))
            slot.passing[level].store(dpy, std::memory_order_release);
    }
}

// Clears dpy's slot when it holds dpy; table_mutex is held.
void unpublish(Display* dpy)
{
    detail::Slot& slot = detail::slot_of(dpy);
    if (slot.display.load(std::memory_order_relaxed) != dpy)
        return;
    for (auto& passing : slot.passing)
        passing.store(nullptr, std::memory_order_relaxed);
    slot.display.store(nullptr, std::memory_order_relaxed);
    slot.codes.store(nullptr, std::memory_order_relaxed);
    slot.record.store(nullptr, std::memory_order_relaxed);
}

// The node of dpy; table_mutex is held.
DisplayNode* find_node(Display* dpy)
{
    for (DisplayNode* node = registered; node; node = node->next) {
        if (node->dpy == dpy)
            return node;
    }
    return nullptr;
}

// Takes dpy's node out of the table and gives its entry (null when there is
// none); table_mutex is held.
XExtDisplayInfo* unlink_node(Display* dpy)
{
    for (DisplayNode** link = &registered; *link; link = &(*link)->next) {
        if ((*link)->dpy == dpy) {
            DisplayNode* node = *link;
            XExtDisplayInfo* entry = node->entry;
            *link = node->next;
            delete node;
            return entry;
        }
    }
    return nullptr;
}

// Whether this thread is setting dpy up; table_mutex is held.
bool setting_up_here(const DisplayNode* node)
{
    return node && node->setting_up == std::this_thread::get_id();
}

bool setting_up_on_this_thread(Display* dpy)
{
    std::lock_guard<std::mutex> guard(table_mutex);
    return setting_up_here(find_node(dpy));
}

// Whether dpy may be registered now. Not while XCloseDisplay runs: once the
// library's close hook has run, a new registration would link a record
// into the display that Xlib then frees as its own; and not from inside
// this thread's own registration of it.
bool may_register(Display* dpy)
{
    return !(dpy->flags & XlibDisplayClosing) && !setting_up_on_this_thread(dpy);
}

// Marks dpy's node as set up by this thread while the version query is
// under way.
class VersionQueryMark {
public:
    explicit VersionQueryMark(Display* dpy) : dpy_(dpy) { set(std::this_thread::get_id()); }
    ~VersionQueryMark() { set(std::thread::id()); }
    VersionQueryMark(const VersionQueryMark&) = delete;
    VersionQueryMark& operator=(const VersionQueryMark&) = delete;

private:
    void set(std::thread::id thread)
    {
        std::lock_guard<std::mutex> guard(table_mutex);
        if (DisplayNode* node = find_node(dpy_))
            node->setting_up = thread;
    }
    Display* dpy_;
};

// The close hook of a display whose registration never completed (left by
// longjmp): takes its node out, so that a display later opened at the same
// address registers afresh.
int forget_display_hook(Display* dpy, XExtCodes* /*codes*/)
{
    std::lock_guard<std::mutex> guard(table_mutex);
    unlink_node(dpy);
    unpublish(dpy);
    return 0;
}

XExtensionHooks hooks = {
    nullptr,                // create_gc
    nullptr,                // copy_gc
    nullptr,                // flush_gc
    nullptr,                // free_gc
    nullptr,                // create_font
    nullptr,                // free_font
    close_display_hook,     // close_display
    wire_to_event_hook,     // wire_to_event
    event_to_wire_hook,     // event_to_wire
    nullptr,                // error
    error_string_hook,      // error_string
};

struct RequiredVersion {
    short major;
    short minor;
};

// The version each gate level needs, indexed by level.
constexpr RequiredVersion kRequiredVersions[] = {
    {0, 0},                                                              // presence only
    {XI_Initial_Release_Major, XI_Initial_Release_Minor},                // 1.0
    {XI_Add_XDeviceBell_Major, XI_Add_XDeviceBell_Minor},                // 1.1
    {XI_Add_XSetDeviceValuators_Major, XI_Add_XSetDeviceValuators_Minor},  // 1.2
    {XI_Add_XChangeDeviceControl_Major, XI_Add_XChangeDeviceControl_Minor},  // 1.3
    {XI_Add_DevicePresenceNotify_Major, XI_Add_DevicePresenceNotify_Minor},  // 1.4
    {XI_Add_DeviceProperties_Major, XI_Add_DeviceProperties_Minor},          // 1.5
};
constexpr int kLevelCount = sizeof kRequiredVersions / sizeof kRequiredVersions[0];
// Every level has its place in the slot.
static_assert(kLevelCount == detail::kGateLevels);

enum class Verdict { kPass, kRefuse, kMissing };

// Compares the server's version with what the level needs.
Verdict compare_version(const XExtensionVersion* version, int level)
{
    const RequiredVersion& required = kRequiredVersions[level];
    if (required.major <= 0)
        return Verdict::kPass;
    // The library's own query failed: there is no version to compare.
    if (!version)
        return Verdict::kRefuse;
    // The server says the extension is absent although it was found:
    // treat it as missing.
    if (!version->present)
        return Verdict::kMissing;
    // The wire's numbers are unsigned 16-bit; the record keeps them in
    // shorts, so a minor version from 32768 up reads negative there.
    const auto major = static_cast<uint16_t>(version->major_version);
    const auto minor = static_cast<uint16_t>(version->minor_version);
    if (major != required.major)
        return major > required.major ? Verdict::kPass : Verdict::kRefuse;
    return minor >= required.minor ? Verdict::kPass : Verdict::kRefuse;
}

}  // namespace

XExtDisplayInfo* lookup_display(Display* dpy)
{
    std::lock_guard<std::mutex> guard(table_mutex);
    const DisplayNode* node = find_node(dpy);
    return node ? node->entry : nullptr;
}

XExtDisplayInfo* find_display(Display* dpy)
{
    std::unique_lock<std::mutex> lock(table_mutex);
    for (;;) {
        const DisplayNode* node = find_node(dpy);
        if (node && node->entry)
            return node->entry;
        if ((dpy->flags & XlibDisplayClosing) || setting_up_here(node) || connection_failed(dpy))
            return nullptr;
        if (!node)
            break;
        // Another thread is registering this display: wait for its entry.
        registration_done.wait_for(lock, kFailureLook);
    }
    XExtensionInfo* info = registry.load(std::memory_order_acquire);
    if (!info) {
        info = XextCreateExtension();
        if (!info)
            return nullptr;
        registry.store(info, std::memory_order_release);
    }
    // The node stands in the table while the display is registered, so
    // that a second thread waits for this registration instead of making
    // its own; it is made first, so that once the extension utility library
    // holds an entry, the display is found in the table.
    auto* node = new (std::nothrow) DisplayNode{dpy, nullptr, registered, std::this_thread::get_id()};
    if (!node)
        return nullptr;
    registered = node;
    lock.unlock();
    // Registration queries the server and takes the display's lock; no
    // lock of the library is held meanwhile.
    // The hook of the entry comes only with a complete registration; this
    // one, set first, takes the node out when the display closes after a
    // registration left by longjmp.
    if (XExtCodes* guard = XAddExtension(dpy))
        XESetCloseDisplay(dpy, guard->extension, forget_display_hook);
    XExtDisplayInfo* entry = XextAddDisplay(info, dpy, kExtensionName, &hooks, kEventCount, nullptr);
    if (entry && entry->codes)
        set_event_hooks(dpy, entry->codes->first_event);
    lock.lock();
    node->setting_up = std::thread::id();
    if (entry) {
        node->entry = entry;
    } else {
        unlink_node(dpy);
    }
    registration_done.notify_all();
    return entry;
}

namespace {

// The gate's verdict on level once another thread's version query has its
// answer; refused once the connection has failed, since that thread may
// never come back to give it.
Verdict wait_for_version(Display* dpy, const DisplayData* data, int level)
{
    std::unique_lock<std::mutex> lock(version_mutex);
    while (data->version_state() != DisplayData::kVersionKnown) {
        if (connection_failed(dpy))
            return Verdict::kRefuse;
        version_answered.wait_for(lock, kFailureLook);
    }
    return compare_version(data->version, level);
}

// The gate's verdict on level once the display's version is known: makes
// the library's version query when no thread has made it yet, or sleeps
// until the thread making it has its answer. Called without the display
// lock.
Verdict await_version(Display* dpy, XExtDisplayInfo* entry, int level)
{
    // Once the display's version is known the gate reads it without the
    // display lock: the record and its version are published with a release
    // store and never change afterwards.
    auto* data = data_of(entry);
    if (data && data->version_state() == DisplayData::kVersionKnown)
        return compare_version(data->version, level);
    if (data && setting_up_on_this_thread(dpy))
        return Verdict::kRefuse;
    // Xlib keeps the display's lock for a thread whose I/O error handler
    // left by longjmp: once the connection has failed, it is not taken.
    if (connection_failed(dpy))
        return Verdict::kRefuse;

    // Another thread's query is under way: waited for without the display
    // lock, which that thread keeps for good when its I/O error handler
    // leaves the query by longjmp.
    if (data)
        return wait_for_version(dpy, data, level);

    LockDisplay(dpy);
    data = data_of(entry);
    if (data) {
        // Made meanwhile by another thread (Xlib releases the display lock
        // while it waits for the reply).
        UnlockDisplay(dpy);
        return wait_for_version(dpy, data, level);
    }
    // The record is stored before the query is made and kept whatever the
    // query gives, so the query is made once per display. A record that
    // cannot be allocated is tried again by the next call.
    data = static_cast<DisplayData*>(platform::allocate(sizeof(DisplayData)));
    if (!data) {
        UnlockDisplay(dpy);
        return Verdict::kRefuse;
    }
    std::memset(data, 0, sizeof *data);
    data->codes = entry->codes;
    data->set_version_state(DisplayData::kVersionQuerying);
    set_data(entry, data);
    {
        const VersionQueryMark mark(dpy);
        RequestWriter writer(dpy, entry->codes);
        data->version = query_extension_version(writer, kExtensionName);
    }
    unsigned passing = 0;
    for (int l = 0; l < kLevelCount; ++l) {
        if (compare_version(data->version, l) == Verdict::kPass)
            passing |= 1u << l;
    }
    // Before the version is published, so that no caller learns the
    // presence event's type before its events are converted.
    if (passing & (1u << kLevel1_4))
        take_later_event_codes(dpy, entry->codes->first_event);
    data->set_passing_levels(passing);
    {
        // Under the waiters' mutex, so that none can check the state
        // between this store and the wake-up and then sleep on.
        std::lock_guard<std::mutex> guard(version_mutex);
        data->set_version_state(DisplayData::kVersionKnown);
    }
    version_answered.notify_all();
    UnlockDisplay(dpy);
    if (dpy->synchandler)
        (*dpy->synchandler)(dpy);
    return compare_version(data->version, level);
}

}  // namespace

XExtDisplayInfo* detail::pass_gate_slow(Display* dpy, int level)
{
    // Refused, not missing: the connection has failed, and nothing can be
    // asked or waited for on it.
    if (connection_failed(dpy))
        return nullptr;
    XExtDisplayInfo* entry = find_display(dpy);
    if (!entry && !may_register(dpy))
        return nullptr;  // refused, not missing: the server was never asked
    if (!XextHasExtension(entry)) {
        XMissingExtension(dpy, kExtensionName);
        return nullptr;
    }
    if (level < 0 || level >= kLevelCount)
        return nullptr;

    const Verdict verdict = await_version(dpy, entry, level);
    if (verdict == Verdict::kMissing)
        XMissingExtension(dpy, kExtensionName);
    return verdict == Verdict::kPass ? entry : nullptr;
}

DisplayData* detail::find_record(Display* dpy)
{
    std::lock_guard<std::mutex> guard(table_mutex);
    const DisplayNode* node = find_node(dpy);
    DisplayData* data = node ? data_of(node->entry) : nullptr;
    if (!data || !data->codes)
        return nullptr;
    publish(dpy, data);
    return data;
}

const XExtCodes* detail::pass_gate_and_keep(Display* dpy, int level) noexcept
{
    XExtDisplayInfo* entry = pass_gate_slow(dpy, level);
    if (!entry)
        return nullptr;
    find_record(dpy);
    return entry->codes;
}

int check_version(Display* dpy, int level) { return pass_gate(dpy, level) ? 0 : -1; }

int close_display_hook(Display* dpy, XExtCodes* /*codes*/)
{
    XExtDisplayInfo* entry = nullptr;
    {
        std::lock_guard<std::mutex> guard(table_mutex);
        entry = unlink_node(dpy);
        unpublish(dpy);
    }
    XExtensionInfo* info = registry.load(std::memory_order_acquire);
    if (auto* data = data_of(entry)) {
        set_data(entry, nullptr);
        XFree(data->version);
        XFree(data);
    }
    return info ? XextRemoveDisplay(info, dpy) : 0;
}

}  // namespace ostraxi
