// SPDX-License-Identifier: MIT
#include "session.h"

#include <X11/XKBlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/xvfb.h"
#include "workload.h"

namespace ostraxi::bench {

// Opens X connections for the workloads and enters each workload in the shared list, display ones
// together with a twin. The twin's prepare sets the flag behind session_state() to kProgram, and
// the XvfbSession constructor run inside it reads that flag to build the fuller display. The flag
// is one plain static, so operations must be prepared one at a time.
DisplayState& session_state()
{
    static DisplayState state = DisplayState::kFresh;
    return state;
}

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "ostraxi_bench: %s\n", what);
    std::exit(1);
}

// A record of some other code in the display's list of extension data;
// Xlib frees it (and its private data) when the display closes.
void add_other_record(Display* dpy, int number)
{
    // Zeroed memory leaves free_private null, so Xlib calls no callback when it releases the
    // record.
    auto* record = static_cast<XExtData*>(calloc(1, sizeof(XExtData)));
    if (!record)
        fail("out of memory");
    record->number = number;
    XEDataObject object;
    object.display = dpy;
    XAddToExtensionList(XEHeadOfExtensionList(object), record);
}

}  // namespace

XvfbSession::XvfbSession()
{
    const bool program = session_state() == DisplayState::kProgram;
    if (program) {
        // Other displays the library already knows.
        for (int i = 0; i < 4; ++i) {
            Display* other = test::shared_xvfb().open_display();
            if (!other)
                fail("cannot open a display of the benchmark's Xvfb");
            int count = 0;
            XFreeDeviceList(XListInputDevices(other, &count));
            others.push_back(other);
        }
    }
    dpy = test::shared_xvfb().open_display();
    if (!dpy)
        fail("cannot open a display of the benchmark's Xvfb");
    // Must come before XListInputDevices on this display: XAddToExtensionList inserts at the head,
    // so 1001 ends up behind whatever later calls add, while 1002 goes in front.
    if (program)
        add_other_record(dpy, 1001);
    window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 100, 100, 0, 0, 0);
    XMapWindow(dpy, window);
    int count = 0;
    XDeviceInfo* devices = XListInputDevices(dpy, &count);
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(devices[i].name, "Virtual core XTEST pointer") == 0)
            pointer = XOpenDevice(dpy, devices[i].id);
        if (std::strcmp(devices[i].name, "Virtual core XTEST keyboard") == 0)
            keyboard = XOpenDevice(dpy, devices[i].id);
    }
    XFreeDeviceList(devices);
    int opcode = 0, error = 0;
    // XQueryExtension runs last in the condition and also fills first_event, which is therefore
    // set in every session that gets past this test.
    if (!pointer || !keyboard || !XQueryExtension(dpy, "XInputExtension", &opcode, &first_event, &error))
        fail("the server's XTEST devices are missing");
    if (program) {
        font = XLoadQueryFont(dpy, "fixed");
        int xkb_opcode = 0, xkb_event = 0, xkb_error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        if (!font || !XkbQueryExtension(dpy, &xkb_opcode, &xkb_event, &xkb_error, &major, &minor))
            fail("no font \"fixed\" or no XKB on the benchmark's Xvfb");
        add_other_record(dpy, 1002);
    }
    // Has the server finish the set-up requests here, so they don't run into the first
    // measurement.
    XSync(dpy, False);
}

XvfbSession::~XvfbSession()
{
    // Needs no null test: fail() exits the process, so a constructed session has both devices.
    // They are closed first because closing them needs the connection.
    XCloseDevice(dpy, pointer);
    XCloseDevice(dpy, keyboard);
    if (font)
        XFreeFont(dpy, font);
    XCloseDisplay(dpy);
    for (Display* other : others)
        XCloseDisplay(other);
}

std::shared_ptr<XvfbSession> open_session() { return std::make_shared<XvfbSession>(); }

namespace {

bool on_a_display(const std::string& name)
{
    // rfind with position 0 matches at the start only: "encode/harness" passes, "x/encode/" does
    // not.
    for (const char* group : {"convert/", "encode/", "roundtrip/", "events/"}) {
        if (name.rfind(group, 0) == 0)
            return true;
    }
    return false;
}

// An empty name means no baseline or harness and must stay empty; "encode/harness" becomes
// "encode/harness@program".
std::string twin_name(const std::string& name) { return name.empty() ? name : name + kProgramSuffix; }

}  // namespace

Registration::Registration(Workload w)
{
    if (on_a_display(w.name)) {
        Workload twin = w;
        twin.name = twin_name(w.name);
        twin.baseline = twin_name(w.baseline);
        twin.harness = twin_name(w.harness);
        for (std::string& also : twin.also)
            also = twin_name(also);
        // The flag is back to kFresh once prepare returns, so a session has to be opened in
        // prepare; one opened later, when the operation runs, would be fresh.
        twin.prepare = [prepare = w.prepare] {
            session_state() = DisplayState::kProgram;
            Operation op = prepare();
            session_state() = DisplayState::kFresh;
            return op;
        };
        workloads().push_back(std::move(w));
        workloads().push_back(std::move(twin));
        return;
    }
    workloads().push_back(std::move(w));
}

}  // namespace ostraxi::bench
