// SPDX-License-Identifier: MIT
// The display's record as the gate and the event hooks find it without a
// lock, on displays set up as real programs' are: other code's records in
// the display's list of extension data, fonts, XKB, many displays, threads.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/display.h"
#include "events/convert.h"
#include "support/xvfb.h"

namespace ostraxi::test {
namespace {

// Before any other call into Xlib: displays are used on several threads.
const bool kXlibThreads = XInitThreads() != 0;

// A record of other code in a display's list of extension data, counting
// how often Xlib frees it.
struct OtherRecord {
    static constexpr int kMaxRecords = 8;
    static inline std::atomic<int> freed[kMaxRecords] = {};

    static int free_private(XExtData* record)
    {
        ++freed[record->number - 1000];
        return 0;
    }

    // Adds record 1000 + index in front of the display's list.
    static void add(Display* dpy, int index)
    {
        auto* record = static_cast<XExtData*>(calloc(1, sizeof(XExtData)));
        ASSERT_NE(record, nullptr);
        record->number = 1000 + index;
        record->free_private = free_private;
        XEDataObject object;
        object.display = dpy;
        XAddToExtensionList(XEHeadOfExtensionList(object), record);
    }

    static bool listed(Display* dpy, int index)
    {
        XEDataObject object;
        object.display = dpy;
        return XFindOnExtensionList(XEHeadOfExtensionList(object), 1000 + index) != nullptr;
    }
};

// The record the fast lookup finds, and the one the table holds.
DisplayData* fast(Display* dpy) { return detail::fast_record(dpy); }
DisplayData* registered(Display* dpy) { return data_of(lookup_display(dpy)); }

// What a real program does to its display after its first call into the
// library, each step putting something in front of the display's list.
void use_as_a_program(Display* dpy)
{
    XFontStruct* font = XLoadQueryFont(dpy, "fixed");
    ASSERT_NE(font, nullptr);
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    ASSERT_TRUE(XkbQueryExtension(dpy, &opcode, &event, &error, &major, &minor));
    XFreeFont(dpy, font);
    OtherRecord::add(dpy, 2);
}

TEST(FastLookup, ADisplayKeepsItAfterFontsXkbAndOtherRecords)
{
    for (auto& count : OtherRecord::freed)
        count = 0;
    XvfbServer& server = shared_xvfb();
    // Sixteen displays, each with records of others before and after the
    // library's first call.
    std::vector<Display*> displays;
    for (int i = 0; i < 16; ++i) {
        Display* dpy = server.open_display();
        ASSERT_NE(dpy, nullptr);
        displays.push_back(dpy);
        OtherRecord::add(dpy, 1);
        ASSERT_EQ(check_version(dpy, kLevel1_0), 0);
        ASSERT_NE(fast(dpy), nullptr) << "display " << i << " has no fast lookup after its first call";
        use_as_a_program(dpy);
    }
    for (size_t i = 0; i < displays.size(); ++i) {
        Display* dpy = displays[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(check_version(dpy, kLevel1_3), 0);
        EXPECT_NE(fast(dpy), nullptr) << "the display lost its fast lookup";
        EXPECT_EQ(fast(dpy), registered(dpy));
        // Every level, 1.4 and 1.5 with the others, passes through the
        // slot with the display's own codes.
        for (int level = kLevelPresence; level <= kLevel1_5; ++level) {
            EXPECT_EQ(check_version(dpy, level), 0) << "level " << level;
            EXPECT_EQ(detail::fast_gate(dpy, level), lookup_display(dpy)->codes) << "level " << level;
        }
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(fast(dpy), fast(displays[j]));
        EXPECT_TRUE(OtherRecord::listed(dpy, 1));
        EXPECT_TRUE(OtherRecord::listed(dpy, 2));
    }
    for (Display* dpy : displays)
        XCloseDisplay(dpy);
    // Xlib freed every record of the others, once.
    EXPECT_EQ(OtherRecord::freed[1], 16);
    EXPECT_EQ(OtherRecord::freed[2], 16);
}

// A display whose slot holds another display (descriptors that share a
// slot) goes through the table: it gets its own record, never the one in
// the slot, and leaves the slot alone.
TEST(FastLookup, ADisplayWhoseSlotIsTakenUsesItsOwnRecord)
{
    XvfbServer& server = shared_xvfb();
    Display* dpy = server.open_display();
    ASSERT_NE(dpy, nullptr);
    std::atomic<Display*>& slot_display = detail::slot_of(dpy).display;
    std::atomic<DisplayData*>& slot_record = detail::slot_of(dpy).record;
    ASSERT_EQ(slot_display.load(), nullptr);
    alignas(DisplayData) static unsigned char other_bytes[sizeof(DisplayData)];
    auto* other_record = reinterpret_cast<DisplayData*>(other_bytes);
    auto* other_display = reinterpret_cast<Display*>(&other_bytes[0]);
    slot_record.store(other_record);
    slot_display.store(other_display);

    EXPECT_EQ(check_version(dpy, kLevel1_3), 0);
    EXPECT_EQ(fast(dpy), nullptr);
    ASSERT_NE(registered(dpy), nullptr);
    EXPECT_NE(registered(dpy), other_record);
    int count = 0;
    XDeviceInfo* devices = XListInputDevices(dpy, &count);
    EXPECT_NE(devices, nullptr);
    XFreeDeviceList(devices);
    XCloseDisplay(dpy);
    EXPECT_EQ(slot_display.load(), other_display) << "the close hook cleared another display's slot";
    EXPECT_EQ(slot_record.load(), other_record);
    slot_display.store(nullptr);
    slot_record.store(nullptr);
}

// A motion and its valuators through the display's own hooks, as Xlib's
// event reader hands them over (the display locked): x and y are the
// thread's, so that an event assembled in another display's record shows.
bool convert_motion(Display* dpy, int first_event, int x, int y, XDeviceMotionEvent& out)
{
    xEvent wires[2];
    std::memset(wires, 0, sizeof wires);
    auto* motion = reinterpret_cast<uint8_t*>(&wires[0]);
    auto* valuator = reinterpret_cast<uint8_t*>(&wires[1]);
    const auto sequence = static_cast<uint16_t>(NextRequest(dpy) - 1);
    motion[0] = static_cast<uint8_t>(first_event + events::kDeviceMotionNotify);
    std::memcpy(motion + 2, &sequence, 2);
    motion[31] = 2 | events::kMoreEvents;
    valuator[0] = static_cast<uint8_t>(first_event + events::kDeviceValuator);
    valuator[1] = 2;
    std::memcpy(valuator + 2, &sequence, 2);
    valuator[6] = 2;
    const int32_t values[2] = {x, y};
    std::memcpy(valuator + 8, values, sizeof values);
    XEvent event;
    LockDisplay(dpy);
    const Bool held = (*dpy->event_vec[motion[0]])(dpy, &event, &wires[0]);
    const Bool delivered = (*dpy->event_vec[valuator[0]])(dpy, &event, &wires[1]);
    UnlockDisplay(dpy);
    std::memcpy(&out, &event, sizeof out);
    return !held && delivered;
}

// Threads open, use and close displays while the others convert events on
// theirs: each finds its own display's record, and each event is
// assembled in its own display's saved event. (Run under ThreadSanitizer
// by tools/run-tsan.) The first call and the close of each display are
// made one thread at a time: the extension utility library's registry
// reads its cache of the display found last without a lock, so that two
// of them at once may meet a display the other has just freed; the
// conversions run meanwhile.
TEST(FastLookup, ThreadsOpeningAndClosingDisplaysEachFindTheirOwnRecord)
{
    ASSERT_TRUE(kXlibThreads);
    XvfbServer& server = shared_xvfb();
    constexpr int kThreads = 6;
    constexpr int kRounds = 12;
    std::atomic<int> failures{0};
    std::mutex registering;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&server, &failures, &registering, t] {
            for (int round = 0; round < kRounds; ++round) {
                Display* dpy = server.open_display();
                if (!dpy) {
                    ++failures;
                    return;
                }
                if (round % 3 == 0)
                    OtherRecord::add(dpy, 3);
                bool usable = false;
                {
                    const std::lock_guard<std::mutex> guard(registering);
                    usable = check_version(dpy, kLevel1_0) == 0;
                }
                if (!usable || fast(dpy) == nullptr || fast(dpy) != registered(dpy)) {
                    ++failures;
                    const std::lock_guard<std::mutex> guard(registering);
                    XCloseDisplay(dpy);
                    continue;
                }
                const int first_event = lookup_display(dpy)->codes->first_event;
                for (int i = 0; i < 20; ++i) {
                    XDeviceMotionEvent motion;
                    const int x = t * 1000 + round, y = i;
                    if (!convert_motion(dpy, first_event, x, y, motion) || motion.display != dpy ||
                        motion.axes_count != 2 || motion.axis_data[0] != x || motion.axis_data[1] != y ||
                        fast(dpy) != registered(dpy))
                        ++failures;
                }
                const std::lock_guard<std::mutex> guard(registering);
                XCloseDisplay(dpy);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace ostraxi::test
