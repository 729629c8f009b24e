// SPDX-License-Identifier: MIT
// Many threads on one display of a real server, and displays opened and
// closed on many threads at once. Eight threads issue requests of every
// family on one display while another thread reads its events; every
// answer must match what one thread alone got, every event must be well
// formed and every event sent must arrive. The requests the server answers
// with an error run on eight threads too, without the reader: this Xlib
// (1.8.4) loses the connection when a request with a reply draws an error
// while another thread waits in XNextEvent, as a plain Xlib program that
// asks for the attributes of a window that does not exist shows as well.
#include "thread_support.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/display.h"
#include "events/convert.h"
#include "support/event_checks.h"
#include "support/fake_x_server.h"
#include "support/input_devices.h"
#include "support/result_checks.h"
#include "support/test_checks.h"
#include "support/xlib_errors.h"
#include "support/xtest.h"
#include "support/xvfb.h"

namespace ostraxi::test {
namespace {

// Each test thread shares one connection, and the work is fixed by these two numbers: 8 workers
// times 25 rounds makes 200 rounds, and the reference round adds one. The tests below compute
// their expected totals from the same constants, so changing either keeps the checks in agreement.
constexpr int kWorkers = 8;
constexpr int kRounds = 25;
// The button number that marks the events the workers send themselves.
constexpr unsigned kSentButton = 200;

std::string describe_state(const XDeviceState* state)
{
    // The classes only: values change with the input the workers fake.
    if (!state)
        return "none";
    std::string out = std::to_string(state->num_classes) + ":";
    const auto* p = reinterpret_cast<const uint8_t*>(state->data);
    for (int k = 0; k < state->num_classes; ++k) {
        const auto* any = reinterpret_cast<const XInputClass*>(p);
        out += " " + std::to_string(any->c_class) + "/" + std::to_string(any->length);
        // The class records differ in size, so the step is the record's own length and not the
        // size of XInputClass, which is just their common head.
        p += any->length;
    }
    return out;
}

// Walks a packed list whose records share a head of class, length and id, and reads the fuller
// pointer form only after the class has confirmed it. A pointer record with id 0 and length 40,
// acceleration 2/1 and threshold 4 ends in "/0/40 accel 2/1 threshold 4;".
std::string describe_feedbacks(const XFeedbackState* list, int count)
{
    if (!list)
        return "none";
    std::string out;
    const auto* p = reinterpret_cast<const uint8_t*>(list);
    for (int i = 0; i < count; ++i) {
        const auto* f = reinterpret_cast<const XFeedbackState*>(p);
        out += std::to_string(f->c_class) + "/" + std::to_string(f->id) + "/" + std::to_string(f->length);
        if (f->c_class == PtrFeedbackClass) {
            const auto* ptr = reinterpret_cast<const XPtrFeedbackState*>(p);
            out += " accel " + std::to_string(ptr->accelNum) + "/" + std::to_string(ptr->accelDenom) + " threshold " +
                   std::to_string(ptr->threshold);
        }
        out += ";";
        p += f->length;
    }
    return out;
}

std::string describe_classes(const XEventClass* list, int count)
{
    // A null list gives an empty range whatever count says. The copy is sorted because the order
    // of the classes carries no meaning: 1092 and 1091 in either order give "2: 1091 1092".
    std::vector<XEventClass> sorted(list, list + (list ? count : 0));
    std::sort(sorted.begin(), sorted.end());
    std::string out = std::to_string(count) + ":";
    for (XEventClass c : sorted)
        out += " " + std::to_string(c);
    return out;
}

// SetUp fills the display, ids, devices, window and class list before any thread of a test starts,
// and the threads then only read them. What the threads do change is held in atomic counters, so
// the fixture needs no lock of its own.
class ThreadsOnXvfb : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kXlibThreads);
        recorder_.emplace();
        dpy_ = shared_xvfb().open_display();
        ASSERT_NE(dpy_, nullptr);
        ASSERT_TRUE(xtest_available(dpy_, nullptr));
        int count = 0;
        XDeviceInfo* list = XListInputDevices(dpy_, &count);
        pointer_id_ = find_device_id(list, count, kXtestPointer);
        keyboard_id_ = find_device_id(list, count, kXtestKeyboard);
        mouse_id_ = find_device_id(list, count, "Xvfb mouse");
        XFreeDeviceList(list);
        ASSERT_NE(pointer_id_, 0u);
        ASSERT_NE(keyboard_id_, 0u);
        ASSERT_NE(mouse_id_, 0u);
        pointer_ = XOpenDevice(dpy_, pointer_id_);
        keyboard_ = XOpenDevice(dpy_, keyboard_id_);
        // An XInput call can return NoSuchExtension, the value 1, cast to a pointer. It is not
        // null, so a null test alone would let it through to the reads of classes below.
        ASSERT_TRUE(pointer_ && pointer_ != reinterpret_cast<XDevice*>(1));
        ASSERT_TRUE(keyboard_ && keyboard_ != reinterpret_cast<XDevice*>(1));
        // The server assigns extension event codes at run time, so the first one is read from this
        // display's record and the events' types are worked out as offsets from it.
        first_event_ = lookup_display(dpy_)->codes->first_event;

        window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 400, 400, 0, 0, 0);
        XMapWindow(dpy_, window_);
        // The pointer's motion and buttons, the keyboard's keys.
        for (XDevice* dev : {pointer_, keyboard_}) {
            for (int i = 0; i < dev->num_classes; ++i) {
                const XInputClassInfo& c = dev->classes[i];
                // An event class holds the device id above the low eight bits and the event type
                // in them. Device 4 with base type 67 gives 4 * 256 + 67 = 1091, and base + 1 =
                // 1092 is the matching release.
                const XEventClass base = (dev->device_id << 8) | c.event_type_base;
                if (c.input_class == ButtonClass || c.input_class == KeyClass) {
                    classes_.push_back(base);
                    classes_.push_back(base + 1);
                } else if (c.input_class == ValuatorClass) {
                    classes_.push_back(base);
                }
            }
        }
        // Two classes for the pointer's buttons, one for its motion and two for the keyboard's
        // keys make five.
        ASSERT_GE(classes_.size(), 5u);
        // The round trip brings in errors from the setup requests that have no reply, so that they
        // are counted before the reset and not charged to the test.
        XSync(dpy_, False);
        XlibErrors::reset();
    }
    void TearDown() override
    {
        if (dpy_) {
            XUngrabDevice(dpy_, pointer_, CurrentTime);
            XCloseDevice(dpy_, pointer_);
            XCloseDevice(dpy_, keyboard_);
            XDestroyWindow(dpy_, window_);
            XSync(dpy_, False);
            XCloseDisplay(dpy_);
        }
        recorder_.reset();
    }

    // One round of requests of every family. The answers that do not
    // depend on the input go into the returned map; sent events are
    // counted by the reader.
    std::map<std::string, std::string> round(int parity)
    {
        // The map belongs to this call, so workers never write to each other's. An answer may go
        // in only if it stays the same while other workers run the same requests; parity moves the
        // pointer and therefore appears in none.
        std::map<std::string, std::string> out;
        // Version.
        XExtensionVersion* version = XGetExtensionVersion(dpy_, "XInputExtension");
        out["version"] = describe_version(version);
        XFree(version);

        // Devices.
        int count = 0;
        XDeviceInfo* list = XListInputDevices(dpy_, &count);
        if (list)
            walk_device_list(kTestChecks, list, count);
        out["devices"] = describe_devices(list, count);
        XFreeDeviceList(list);
        // Another device than the two selected: closing a device ends the
        // client's selections on it.
        XDevice* opened = XOpenDevice(dpy_, mouse_id_);
        out["open"] = opened ? std::to_string(opened->num_classes) : "none";
        if (opened && opened != reinterpret_cast<XDevice*>(1))
            XCloseDevice(dpy_, opened);
        XDeviceState* state = XQueryDeviceState(dpy_, pointer_);
        if (state)
            walk_device_state(kTestChecks, state);
        out["state"] = describe_state(state);
        XFreeDeviceState(state);

        // Events: the same selection every time, a sent event, the lists.
        XSelectExtensionEvent(dpy_, window_, classes_.data(), static_cast<int>(classes_.size()));
        // Adding the same class again leaves the list as it was, so the answer read back below
        // does not depend on how many rounds have run.
        XChangeDeviceDontPropagateList(dpy_, window_, 1, classes_.data(), AddToList);
        int mine = 0, all = 0;
        XEventClass* mine_list = nullptr;
        XEventClass* all_list = nullptr;
        // All threads share one connection and so are one client to the server. Each repeats the
        // same selection, which keeps both lists equal to the reference at whatever moment they
        // are read.
        XGetSelectedExtensionEvents(dpy_, window_, &mine, &mine_list, &all, &all_list);
        out["selected"] = describe_classes(mine_list, mine) + " / " + describe_classes(all_list, all);
        XFree(mine_list);
        XFree(all_list);
        int dont = 0;
        XEventClass* dont_list = XGetDeviceDontPropagateList(dpy_, window_, &dont);
        out["dont propagate"] = describe_classes(dont_list, dont);
        XFree(dont_list);
        // This must come after the selection above: the event goes to clients that selected its
        // class on the window, and from the first round on that includes this one.
        send_marked_event();

        // Fake input of the XTEST pointer over the window.
        xtest_fake_input(dpy_, MotionNotify, 0, 0, static_cast<int16_t>(50 + parity), 60);

        // Grabs, focus and mappings.
        out["grab"] = std::to_string(XGrabDevice(dpy_, pointer_, window_, False, 1, classes_.data(), GrabModeAsync,
                                                 GrabModeAsync, CurrentTime));
        // A client may grab again a device it already holds, so the grab above succeeds even while
        // another worker's grab is in force. AlreadyGrabbed is for a device held by a different
        // client.
        XUngrabDevice(dpy_, pointer_, CurrentTime);
        Window focus = 0;
        int revert = 0;
        Time time = 0;
        out["focus status"] = std::to_string(XGetDeviceFocus(dpy_, keyboard_, &focus, &revert, &time));
        out["focus"] = std::to_string(focus) + " " + std::to_string(revert);
        int per_code = 0;
        KeySym* syms = XGetDeviceKeyMapping(dpy_, keyboard_, 8, 16, &per_code);
        std::string keys = std::to_string(per_code) + ":";
        // The mapping holds per_code symbols for each of the 16 key codes from 8 to 23, so a
        // per_code of 4 gives 64 entries. A null mapping stops the loop before its first read.
        for (int i = 0; syms && i < 16 * per_code; ++i)
            keys += " " + std::to_string(syms[i]);
        out["key mapping"] = syms ? keys : "none";
        XFree(syms);
        XModifierKeymap* modifiers = XGetDeviceModifierMapping(dpy_, keyboard_);
        std::string mods = modifiers ? std::to_string(modifiers->max_keypermod) + ":" : "none";
        // The map has a row of max_keypermod key codes for each of the eight modifiers: 4 per row
        // makes 32 entries.
        for (int i = 0; modifiers && modifiers->modifiermap && i < 8 * modifiers->max_keypermod; ++i)
            mods += " " + std::to_string(modifiers->modifiermap[i]);
        out["modifier mapping"] = mods;
        if (modifiers)
            XFreeModifiermap(modifiers);
        unsigned char buttons[32] = {};
        const int nbuttons = XGetDeviceButtonMapping(dpy_, pointer_, buttons, sizeof buttons);
        std::string map = std::to_string(nbuttons) + ":";
        // The call returns the device's number of buttons, which may exceed the array, so the loop
        // is bounded by both. The full number still goes into the answer.
        for (int i = 0; i < nbuttons && i < 32; ++i)
            map += " " + std::to_string(buttons[i]);
        out["button mapping"] = map;

        // Configuration.
        int nfeedbacks = 0;
        XFeedbackState* feedbacks = XGetFeedbackControl(dpy_, pointer_, &nfeedbacks);
        if (feedbacks)
            walk_feedbacks(kTestChecks, feedbacks, nfeedbacks);
        out["feedbacks"] = describe_feedbacks(feedbacks, nfeedbacks);
        XFreeFeedbackList(feedbacks);
        XDeviceControl* control = XGetDeviceControl(dpy_, pointer_, DEVICE_RESOLUTION);
        // The cast to the resolution form rests on DEVICE_RESOLUTION having been asked for;
        // XDeviceControl itself is only the common head.
        out["control"] = control ? std::to_string(reinterpret_cast<XDeviceResolutionState*>(control)->num_valuators)
                                 : "none";
        XFreeDeviceControl(control);
        int events = 0, mode = 0, axes = 0;
        // The motion history grows with the input the workers fake, so its structure is walked but
        // nothing of it enters the compared answers.
        XDeviceTimeCoord* history = XGetDeviceMotionEvents(dpy_, pointer_, 0, CurrentTime, &events, &mode, &axes);
        if (history)
            walk_history(kTestChecks, history, events, axes);
        XFreeDeviceMotionEvents(history);
        XDeviceBell(dpy_, keyboard_, KbdFeedbackClass, 0, 0);
        // Selecting, ungrabbing and ringing the bell have no reply, so an error from them would
        // surface later. The round trip makes it arrive before the round returns.
        XSync(dpy_, False);
        return out;
    }

    // The requests this server refuses with an error (interface notes:
    // BadMatch for mode, valuators and resolution, BadDevice for the core
    // device switch); each gives the error's code.
    std::map<std::string, std::string> refused_round()
    {
        std::map<std::string, std::string> out;
        out["mode"] = std::to_string(XSetDeviceMode(dpy_, pointer_, Absolute));
        int values[] = {1, 2};
        out["valuators"] = std::to_string(XSetDeviceValuators(dpy_, pointer_, values, 0, 2));
        out["keyboard"] = std::to_string(XChangeKeyboardDevice(dpy_, keyboard_));
        // The empty braces leave first_valuator at 0, so two valuators mean axes 0 and 1. The
        // length is that of the whole resolution record, since the call receives it as a pointer
        // to the generic head.
        XDeviceResolutionControl resolution{};
        resolution.control = DEVICE_RESOLUTION;
        resolution.length = sizeof resolution;
        resolution.num_valuators = 2;
        resolution.resolutions = values;
        out["resolution"] = std::to_string(
            XChangeDeviceControl(dpy_, pointer_, DEVICE_RESOLUTION, reinterpret_cast<XDeviceControl*>(&resolution)));
        XSync(dpy_, False);
        return out;
    }

    // Runs make on kWorkers threads, kRounds times each, and counts the
    // answers that differ from the reference.
    template <class Make>
    int mismatches_on_workers(const std::map<std::string, std::string>& reference, Make make)
    {
        std::atomic<int> mismatches{0};
        run_threads(kWorkers, [&](int worker) {
            for (int r = 0; r < kRounds; ++r) {
                // The sum varies the pointer's position: worker 3 in round 4 passes 7, which puts
                // x at 57. The largest is 7 + 24 = 31, so x stays between 50 and 81, inside the
                // 400 pixel window.
                const std::map<std::string, std::string> got = make(worker + r);
                for (const auto& [what, answer] : reference) {
                    // Both kinds of round set every key on every path, so at() finds it. A key set
                    // only sometimes would make at() throw, and an exception leaving a thread ends
                    // the program.
                    if (got.at(what) != answer) {
                        ++mismatches;
                        ADD_FAILURE() << what << " on worker " << worker << ": " << got.at(what) << " instead of "
                                      << answer;
                    }
                }
            }
        });
        return mismatches;
    }

    // Builds a button press by hand and sends it to the test window with the pointer's button
    // press class. The structure is copied into a zeroed XEvent, so fields not set here have
    // definite values. The event counts as sent only when the call reports success.
    void send_marked_event()
    {
        XEvent e;
        std::memset(&e, 0, sizeof e);
        XDeviceButtonEvent b;
        std::memset(&b, 0, sizeof b);
        b.type = first_event_ + events::kDeviceButtonPress;
        b.window = window_;
        b.deviceid = pointer_id_;
        b.button = kSentButton;
        std::memcpy(&e, &b, sizeof b);
        XEventClass press = 0;
        for (int i = 0; i < pointer_->num_classes; ++i) {
            if (pointer_->classes[i].input_class == ButtonClass)
                press = (pointer_id_ << 8) | pointer_->classes[i].event_type_base;
        }
        if (XSendExtensionEvent(dpy_, pointer_, window_, False, 1, &press, &e))
            ++sent_;
    }

    // Reads events until the client message that ends the run.
    void read_events()
    {
        for (;;) {
            XEvent e;
            XNextEvent(dpy_, &e);
            if (e.type == ClientMessage && e.xclient.window == window_)
                return;
            // Events outside the extension's range, such as core ones, are passed over; the upper
            // bound is exclusive.
            if (e.type < first_event_ || e.type >= first_event_ + kEventCount)
                continue;
            check_delivered(kTestChecks, first_event_, e);
            // The server marks events that came through a send request, which separates the
            // workers' own presses from the device events caused by the fake input. Their number
            // must equal sent_, while the device events need only be more than none.
            if (e.type == first_event_ + events::kDeviceButtonPress && e.xany.send_event) {
                XDeviceButtonEvent b;
                std::memcpy(&b, &e, sizeof b);
                EXPECT_EQ(b.button, kSentButton);
                EXPECT_EQ(b.deviceid, pointer_id_);
                ++received_sent_;
            } else {
                ++received_device_;
            }
        }
    }

    // With an empty event mask the server delivers the message to the client that created the
    // window, which is this one. The flush is needed because XSendEvent only buffers the request,
    // and the caller then blocks in join.
    void end_reader()
    {
        XEvent e;
        std::memset(&e, 0, sizeof e);
        e.xclient.type = ClientMessage;
        e.xclient.window = window_;
        e.xclient.format = 32;
        XSendEvent(dpy_, window_, False, NoEventMask, &e);
        XFlush(dpy_);
    }

    Display* dpy_ = nullptr;
    XID pointer_id_ = 0;
    XID keyboard_id_ = 0;
    XID mouse_id_ = 0;
    XDevice* pointer_ = nullptr;
    XDevice* keyboard_ = nullptr;
    int first_event_ = 0;
    Window window_ = 0;
    std::vector<XEventClass> classes_;
    std::atomic<int> sent_{0};
    std::atomic<int> received_sent_{0};
    std::atomic<int> received_device_{0};

private:
    // Optional, so that the recorder can be made before the display opens and dropped only after
    // it has closed.
    std::optional<XlibErrorRecorder> recorder_;
};

TEST_F(ThreadsOnXvfb, EightThreadsOfEveryFamilyOnOneDisplayMatchOneThreadAlone)
{
    HangGuard guard("eight threads on one display");
    std::thread reader([this] { read_events(); });

    // The reference: one round on this thread, with the reader running.
    const std::map<std::string, std::string> reference = round(0);
    // The outcome is kept in a flag because an ASSERT here would return with the reader still
    // joinable, and destroying a joinable std::thread terminates the program. The assertion
    // follows once the reader is joined.
    const bool sane = reference.at("grab") == std::to_string(GrabSuccess) && reference.at("devices") != "none";
    int mismatches = 0;
    if (sane)
        mismatches = mismatches_on_workers(reference, [this](int parity) { return round(parity); });
    XSync(dpy_, False);
    // Events reach a connection in order. The workers have been joined by now, so this message
    // comes behind every event they sent and the reader cannot stop early.
    end_reader();
    reader.join();

    ASSERT_TRUE(sane) << reference.at("grab") << "\n" << reference.at("devices");
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(XlibErrors::count, 0);
    EXPECT_EQ(received_sent_, sent_) << "sent events lost or doubled";
    // One from the reference round and 8 * 25 = 200 from the workers: 201.
    EXPECT_EQ(sent_, 1 + kWorkers * kRounds);
    EXPECT_GT(received_device_, 0) << "no device event from the fake input";
    EXPECT_TRUE(in_step(dpy_));
}

TEST_F(ThreadsOnXvfb, ErrorsOnEightThreadsEachReachTheirOwnCaller)
{
    HangGuard guard("errors on eight threads");
    const std::map<std::string, std::string> reference = refused_round();
    const int errors_per_round = XlibErrors::count.load();
    EXPECT_EQ(errors_per_round, 4);
    EXPECT_EQ(reference.at("mode"), std::to_string(BadMatch));
    int bad_device = 0;
    // BadDevice is a macro that stores the error code in the variable named. The code depends on
    // where the server placed the extension's errors, so it has to be looked up for this display.
    BadDevice(dpy_, bad_device);
    EXPECT_EQ(reference.at("keyboard"), std::to_string(bad_device));
    EXPECT_EQ(mismatches_on_workers(reference, [this](int) { return refused_round(); }), 0);
    // Four errors in each of 1 + 200 rounds make 804. An error lost or reported twice changes this
    // total, and one handed to the wrong caller shows as a mismatch where the codes differ.
    EXPECT_EQ(XlibErrors::count, errors_per_round * (1 + kWorkers * kRounds));
    EXPECT_TRUE(in_step(dpy_));
}

TEST(ThreadsOnXvfbDisplays, DisplaysOpenedAndClosedConcurrentlyEachGetTheirOwnAnswers)
{
    ASSERT_TRUE(kXlibThreads);
    XvfbServer& server = shared_xvfb();
    DisplayPtr dpy(server.open_display());
    ASSERT_TRUE(dpy);
    int count = 0;
    XDeviceInfo* list = XListInputDevices(dpy.get(), &count);
    const std::string devices = describe_devices(list, count);
    const XID pointer = find_device_id(list, count, kXtestPointer);
    XFreeDeviceList(list);
    XExtensionVersion* version = XGetExtensionVersion(dpy.get(), "XInputExtension");
    const std::string version_text = describe_version(version);
    XFree(version);
    ASSERT_NE(pointer, 0u);
    // The default of 8 threads with 10 rounds opens 80 displays. The reference texts and the id
    // were taken out before their lists were freed, and the first display stays open throughout.
    open_and_close_displays_concurrently(server, devices, version_text, pointer);
    // The display opened first kept its record through all of it.
    EXPECT_EQ(check_version(dpy.get(), kLevel1_3), 0);
    EXPECT_TRUE(in_step(dpy.get()));
}

}  // namespace
}  // namespace ostraxi::test
