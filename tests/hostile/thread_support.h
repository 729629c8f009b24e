// SPDX-License-Identifier: MIT
// Pieces of the thread tests: Xlib's thread support turned on before any
// display opens, a guard that ends the program when threads hang, results
// written out as text so that a round on many threads can be compared with
// one on a single thread, and a start line that lets threads begin together.
#ifndef OSTRAXI_TESTS_HOSTILE_THREAD_SUPPORT_H
#define OSTRAXI_TESTS_HOSTILE_THREAD_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/xlib.h"
#include "support/fake_x_server.h"

namespace ostraxi::test {

// Xlib's thread support is on by default here; it is asked for anyway,
// before the first display of the program opens.
inline const bool kXlibThreads = XInitThreads() != 0;

// Ends the program when the threads it guards have not finished after a
// long while (minutes, for the slowest checkers): a hang must fail the
// run, not stall it.
class HangGuard {
public:
    explicit HangGuard(const char* what) : what_(what), thread_([this] { watch(); }) {}
    ~HangGuard()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!cv_.wait_for(lock, std::chrono::minutes(4), [this] { return done_; })) {
            std::fprintf(stderr, "%s: threads hung\n", what_);
            std::fflush(stderr);
            std::_Exit(1);
        }
    }

    const char* what_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

// Lets count threads wait until all of them are ready, then go at once.
class StartLine {
public:
    explicit StartLine(int count) : left_(count) {}
    void arrive_and_wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (--left_ == 0)
            cv_.notify_all();
        else
            cv_.wait(lock, [this] { return left_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int left_;
};

// Runs body(i) on count threads, started together, and joins them.
template <class Body>
void run_threads(int count, Body body)
{
    StartLine start(count);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            body(i);
        });
    }
    for (std::thread& t : threads)
        t.join();
}

// Results as text, for comparing a result with the reference.
inline std::string describe_devices(const XDeviceInfo* list, int count)
{
    if (!list)
        return "none";
    std::string out;
    for (int i = 0; i < count; ++i) {
        const XDeviceInfo& d = list[i];
        out += std::to_string(d.id) + " " + d.name + " use " + std::to_string(d.use) + " type " +
               std::to_string(d.type) + ":";
        const auto* p = reinterpret_cast<const uint8_t*>(d.inputclassinfo);
        for (int k = 0; k < d.num_classes; ++k) {
            const auto* any = reinterpret_cast<const XAnyClassInfo*>(p);
            out += " class " + std::to_string(any->c_class) + "/" + std::to_string(any->length);
            if (any->c_class == KeyClass) {
                const auto* key = reinterpret_cast<const XKeyInfo*>(p);
                out += " keys " + std::to_string(key->min_keycode) + "-" + std::to_string(key->max_keycode);
            } else if (any->c_class == ButtonClass) {
                out += " buttons " + std::to_string(reinterpret_cast<const XButtonInfo*>(p)->num_buttons);
            } else if (any->c_class == ValuatorClass) {
                const auto* v = reinterpret_cast<const XValuatorInfo*>(p);
                out += " axes " + std::to_string(v->num_axes);
                for (int a = 0; a < v->num_axes; ++a)
                    out += " [" + std::to_string(v->axes[a].min_value) + "," + std::to_string(v->axes[a].max_value) + "]";
            }
            p += any->length;
        }
        out += "\n";
    }
    return out;
}

inline std::string describe_version(const XExtensionVersion* v)
{
    if (!v)
        return "none";
    return std::to_string(v->present) + " " + std::to_string(v->major_version) + "." + std::to_string(v->minor_version);
}

// Displays of their own on many threads at once: each opens one, makes its
// first gated call (which creates the display's record and asks for the
// version), opens and closes a device and closes the display, again and
// again, so that the registry gains and loses entries concurrently.
template <class Server>
inline void open_and_close_displays_concurrently(const Server& server, const std::string& devices_reference,
                                                 const std::string& version_reference, XID device_id,
                                                 int threads = 8, int rounds = 10)
{
    HangGuard guard("displays opened and closed concurrently");
    std::atomic<int> failures{0};
    run_threads(threads, [&](int) {
        for (int r = 0; r < rounds; ++r) {
            Display* dpy = server.open_display();
            if (!dpy) {
                ++failures;
                continue;
            }
            int count = 0;
            XDeviceInfo* list = XListInputDevices(dpy, &count);
            if (describe_devices(list, count) != devices_reference)
                ++failures;
            XFreeDeviceList(list);
            XExtensionVersion* version = XGetExtensionVersion(dpy, "XInputExtension");
            if (describe_version(version) != version_reference)
                ++failures;
            XFree(version);
            XDevice* dev = XOpenDevice(dpy, device_id);
            if (!dev || dev == reinterpret_cast<XDevice*>(1))
                ++failures;
            else
                XCloseDevice(dpy, dev);
            if (!in_step(dpy))
                ++failures;
            XCloseDisplay(dpy);
        }
    });
    EXPECT_EQ(failures, 0);
}

}  // namespace ostraxi::test

#endif
