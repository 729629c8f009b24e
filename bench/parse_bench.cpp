// SPDX-License-Identifier: MIT
// Reply parsing: a ListInputDevices reply of n devices with three classes
// each (keys, buttons, two axes) and a name, turned into the caller's device
// list, against a plain copy of the same bytes into a new block:
//  - the parser alone over the reply data in memory, for 1 to 255 devices,
//    so that the cost per device shows whether it grows linearly, and
//  - the whole call against the fake server, against Xlib's own primitives
//    sending the same request and reading the same reply data into a block.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "core/request.h"
#include "support/device_wire.h"
#include "devices/parse.h"
#include "support/fake_x_server.h"
#include "support/wire_builder.h"
#include "workload.h"

namespace ostraxi::bench {
namespace {

using test::Bytes;

// The reply data of n devices: the device records, each device's three
// class records, the names.
Bytes device_list_data(unsigned n)
{
    Bytes records, classes, names;
    for (unsigned i = 0; i < n; ++i) {
        const auto id = static_cast<uint8_t>(i);
        records = test::concat({records, test::device_record(0, id, 3, IsXExtensionDevice)});
        classes = test::concat({classes, test::key_info(8, 255, 248), test::button_info(10),
                                test::valuator_info(Relative, 256, {{1, 0, 1023}, {1, 0, 767}})});
        names = test::concat({names, test::counted_name("Benchmark device " + std::to_string(i))});
    }
    return test::padded(test::concat({records, classes, names}));
}

std::function<void()> parse_device_list(unsigned n)
{
    auto data = std::make_shared<Bytes>(device_list_data(n));
    return [data, n] {
        auto parsed = devices::parse_device_list(n, ByteView(data->data(), data->size()));
        benchmark::DoNotOptimize(parsed.block);
        XFree(parsed.block);
    };
}

std::function<void()> copy_device_list(unsigned n)
{
    auto data = std::make_shared<Bytes>(device_list_data(n));
    return [data] {
        void* block = Xmalloc(data->size());
        std::memcpy(block, data->data(), data->size());
        benchmark::DoNotOptimize(block);
        Xfree(block);
    };
}

// A fake server answering every ListInputDevices with n devices.
struct FakeServerSession {
    test::FakeXServer server;
    Display* dpy = nullptr;
    int major_opcode = 0;

    explicit FakeServerSession(unsigned n)
    {
        test::Bytes reply = test::WireBuilder().u8(8, static_cast<uint8_t>(n)).bytes(32, device_list_data(n)).build();
        server.script_every(minor::ListInputDevices, [reply](const test::RecordedRequest&) {
            return test::Response::reply(reply);
        });
        dpy = server.open_display();
        int first_event = 0, first_error = 0;
        XQueryExtension(dpy, "XInputExtension", &major_opcode, &first_event, &first_error);
    }
    ~FakeServerSession() { XCloseDisplay(dpy); }
};

std::function<void()> list_input_devices(unsigned n)
{
    auto s = std::make_shared<FakeServerSession>(n);
    return [s] {
        int count = 0;
        XFreeDeviceList(XListInputDevices(s->dpy, &count));
    };
}

// The same request and the same reply through Xlib's primitives alone: the
// reply data is read into a new block and released.
std::function<void()> xlib_read_device_list(unsigned n)
{
    auto s = std::make_shared<FakeServerSession>(n);
    return [s] {
        Display* dpy = s->dpy;
        LockDisplay(dpy);
        auto* req = static_cast<xReq*>(_XGetRequest(dpy, static_cast<CARD8>(s->major_opcode), sizeof(xReq)));
        req->data = minor::ListInputDevices;
        xGenericReply reply;
        if (_XReply(dpy, reinterpret_cast<xReply*>(&reply), 0, xFalse)) {
            const long size = static_cast<long>(reply.length) * 4;
            char* block = static_cast<char*>(Xmalloc(static_cast<size_t>(size)));
            _XRead(dpy, block, size);
            benchmark::DoNotOptimize(block);
            Xfree(block);
        }
        UnlockDisplay(dpy);
        SyncHandle();
    };
}

Workload parse_workload(unsigned n)
{
    return {.name = "parse/device_list_" + std::to_string(n),
            .baseline = "parse/copy_device_list_" + std::to_string(n),
            .units = static_cast<double>(n),
            .unit = "device",
            .prepare = [n] { return parse_device_list(n); }};
}

Workload copy_workload(unsigned n)
{
    return {.name = "parse/copy_device_list_" + std::to_string(n),
            .units = static_cast<double>(n),
            .unit = "device",
            .prepare = [n] { return copy_device_list(n); }};
}

const Registration registrations[] = {
    Registration(copy_workload(1)),   Registration(parse_workload(1)),
    Registration(copy_workload(16)),  Registration(parse_workload(16)),
    Registration(copy_workload(64)),  Registration(parse_workload(64)),
    Registration(copy_workload(255)), Registration(parse_workload(255)),
    // The fake server runs on threads of this process, so these two are
    // timed (the benchmark thread's CPU time) but not counted.
    Registration({.name = "parse/xlib_read_device_list_255_fake_server",
                  .units = 255,
                  .unit = "device",
                  .counted = false,
                  .prepare = [] { return xlib_read_device_list(255); }}),
    Registration({.name = "parse/list_input_devices_255_fake_server",
                  .baseline = "parse/xlib_read_device_list_255_fake_server",
                  .units = 255,
                  .unit = "device",
                  .counted = false,
                  .prepare = [] { return list_input_devices(255); }}),
};

}  // namespace
}  // namespace ostraxi::bench
