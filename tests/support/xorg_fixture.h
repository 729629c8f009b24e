// SPDX-License-Identifier: MIT
// The base of the tests against the Xorg peer: a display of the shared
// server with the library's first event and error, the errors the server
// answers with (XlibErrors), the inputtest devices found by name and opened, a mapped
// window over the whole screen and events read with a deadline.
//
//   class MyXorgTest : public XorgTest {};
//   TEST_F(MyXorgTest, X)
//   {
//       XDevice* tablet = open(XorgDevice::kTablet);
//       feeder(XorgDevice::kTablet).button(1, true);
//       feeder(XorgDevice::kTablet).sync();
//       auto press = next_record<XDeviceButtonEvent>(press_type);
//   }
#ifndef OSTRAXI_TESTS_SUPPORT_XORG_FIXTURE_H
#define OSTRAXI_TESTS_SUPPORT_XORG_FIXTURE_H

#include "support/xorg.h"  // gtest before Xlib

#include <OstraXi.h>
#include <poll.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "support/xlib_errors.h"
#include "support/fake_x_server.h"

namespace ostraxi::test {

template <class T>
bool usable(T* result)
{
    return result && result != reinterpret_cast<T*>(uintptr_t{1});
}

class XorgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OSTRAXI_NEED_XORG(server_);
        errors_ = std::make_unique<XlibErrorRecorder>();
        dpy_.reset(server_->open_display());
        ASSERT_TRUE(dpy_);
        ASSERT_TRUE(XQueryExtension(dpy(), INAME, &opcode_, &first_event_, &first_error_));
    }
    void TearDown() override
    {
        if (dpy_) {
            for (XDevice* device : opened_)
                XCloseDevice(dpy(), device);
            dpy_.reset();
        }
        errors_.reset();
    }

    Display* dpy() { return dpy_.get(); }
    InputFeeder& feeder(XorgDevice device) { return server_->feeder(device); }

    // The device's id in the server's list, 0 (and a failure) when absent.
    XID id_of(XorgDevice device)
    {
        int n = 0;
        XDeviceInfo* list = XListInputDevices(dpy(), &n);
        XID id = 0;
        for (int i = 0; list && i < n; ++i) {
            if (std::strcmp(list[i].name, XorgServer::device_name(device)) == 0)
                id = list[i].id;
        }
        XFreeDeviceList(list);
        EXPECT_NE(id, 0u) << "no device " << XorgServer::device_name(device);
        return id;
    }

    // The device opened on this display until the test ends; nullptr (and
    // a failure) when it does not open.
    XDevice* open(XorgDevice device)
    {
        XDevice* d = XOpenDevice(dpy(), id_of(device));
        EXPECT_TRUE(usable(d)) << "cannot open " << XorgServer::device_name(device);
        if (!usable(d))
            return nullptr;
        opened_.push_back(d);
        return d;
    }

    // The errors counted once the server has seen every request so far.
    int errors_after_sync()
    {
        XSync(dpy(), False);
        return XlibErrors::count;
    }

    // A mapped window over the whole screen, with the core events of
    // event_mask selected; gone with the display.
    Window screen_window(long event_mask = 0)
    {
        const Window w = XCreateSimpleWindow(dpy(), DefaultRootWindow(dpy()), 0, 0, 1024, 768, 0, 0, 0);
        XSelectInput(dpy(), w, event_mask | StructureNotifyMask);
        XMapWindow(dpy(), w);
        XEvent e;
        XWindowEvent(dpy(), w, StructureNotifyMask, &e);
        while (e.type != MapNotify)
            XWindowEvent(dpy(), w, StructureNotifyMask, &e);
        return w;
    }

    // The next event of the given type, skipping others; nothing when none
    // came within five seconds (a guard against a hang: input is synced
    // before anything is waited for).
    std::optional<XEvent> next_event_of(int type)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            while (XPending(dpy())) {
                XEvent e;
                XNextEvent(dpy(), &e);
                if (e.type == type)
                    return e;
            }
            pollfd fd{ConnectionNumber(dpy()), POLLIN, 0};
            poll(&fd, 1, 50);
        }
        return std::nullopt;
    }

    // The same, as the record of its kind.
    template <class Record>
    std::optional<Record> next_record(int type)
    {
        std::optional<Record> record;
        if (const auto e = next_event_of(type))
            std::memcpy(&record.emplace(), &*e, sizeof(Record));
        return record;
    }

    // The types of the events queued once the server has sent all it has
    // for this client (the input already synced), and the queue emptied.
    std::vector<int> queued_types()
    {
        XSync(dpy(), False);
        std::vector<int> types;
        while (XPending(dpy())) {
            XEvent e;
            XNextEvent(dpy(), &e);
            types.push_back(e.type);
        }
        return types;
    }

    int first_event() const { return first_event_; }
    int first_error() const { return first_error_; }

    XorgServer* server_ = nullptr;

private:
    DisplayPtr dpy_;
    std::vector<XDevice*> opened_;
    std::unique_ptr<XlibErrorRecorder> errors_;
    int opcode_ = 0;
    int first_event_ = 0;
    int first_error_ = 0;
};

}  // namespace ostraxi::test

#endif
