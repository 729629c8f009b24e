// The cost of the library's requests against Xlib's requests of the same
// shape, on one display of one Xvfb:
//  - a request without a reply, written into the output buffer
//    (XSelectExtensionEvent beside XChangeWindowAttributes), and
//  - a round trip with a small reply (XGetDeviceFocus beside XGetInputFocus),
//  - a round trip whose reply data is parsed into a block
//    (XListInputDevices beside XListExtensions).
// Each pair runs in the same process; the ratios printed at the end are the
// library's client CPU time per call over Xlib's (wall time also counts the
// server's work, which differs between the requests of a pair).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/xlib.h"
#include "support/xvfb.h"

namespace {

struct Session {
    Display* dpy = nullptr;
    Window window = 0;
    XDevice* pointer = nullptr;
    XDevice* keyboard = nullptr;  // the device with a focus class
    XEventClass classes[2] = {};

    Session()
    {
        dpy = ostraxi::test::shared_xvfb().open_display();
        window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
        int count = 0;
        XDeviceInfo* devices = XListInputDevices(dpy, &count);
        for (int i = 0; i < count; ++i) {
            if (std::strcmp(devices[i].name, "Virtual core XTEST pointer") == 0)
                pointer = XOpenDevice(dpy, devices[i].id);
            if (std::strcmp(devices[i].name, "Virtual core XTEST keyboard") == 0)
                keyboard = XOpenDevice(dpy, devices[i].id);
        }
        XFreeDeviceList(devices);
        int type = 0;
        DeviceButtonPress(pointer, type, classes[0]);
        DeviceButtonRelease(pointer, type, classes[1]);
        XSync(dpy, False);
    }
};

Session& session()
{
    static Session s;
    return s;
}

void BM_Xlib_ChangeWindowAttributes(benchmark::State& state)
{
    Session& s = session();
    XSetWindowAttributes attributes{};
    attributes.event_mask = ButtonPressMask;
    for (auto _ : state)
        XChangeWindowAttributes(s.dpy, s.window, CWEventMask, &attributes);
    XSync(s.dpy, False);
}

void BM_OstraXi_SelectExtensionEvent(benchmark::State& state)
{
    Session& s = session();
    for (auto _ : state)
        XSelectExtensionEvent(s.dpy, s.window, s.classes, 2);
    XSync(s.dpy, False);
}

void BM_Xlib_GetInputFocus(benchmark::State& state)
{
    Session& s = session();
    Window focus;
    int revert;
    for (auto _ : state)
        XGetInputFocus(s.dpy, &focus, &revert);
}

void BM_OstraXi_GetDeviceFocus(benchmark::State& state)
{
    Session& s = session();
    Window focus;
    int revert;
    Time time;
    for (auto _ : state)
        XGetDeviceFocus(s.dpy, s.keyboard, &focus, &revert, &time);
}

void BM_Xlib_ListExtensions(benchmark::State& state)
{
    Session& s = session();
    for (auto _ : state) {
        int count = 0;
        char** names = XListExtensions(s.dpy, &count);
        XFreeExtensionList(names);
    }
}

void BM_OstraXi_ListInputDevices(benchmark::State& state)
{
    Session& s = session();
    for (auto _ : state) {
        int count = 0;
        XFreeDeviceList(XListInputDevices(s.dpy, &count));
    }
}

BENCHMARK(BM_Xlib_ChangeWindowAttributes);
BENCHMARK(BM_OstraXi_SelectExtensionEvent);
BENCHMARK(BM_Xlib_GetInputFocus);
BENCHMARK(BM_OstraXi_GetDeviceFocus);
BENCHMARK(BM_Xlib_ListExtensions);
BENCHMARK(BM_OstraXi_ListInputDevices);

// Prints the usual table and keeps each benchmark's time per call, so that
// the pairs can be set side by side afterwards.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void print_ratios() const
    {
        const char* pairs[][2] = {
            {"BM_OstraXi_SelectExtensionEvent", "BM_Xlib_ChangeWindowAttributes"},
            {"BM_OstraXi_GetDeviceFocus", "BM_Xlib_GetInputFocus"},
            {"BM_OstraXi_ListInputDevices", "BM_Xlib_ListExtensions"},
        };
        for (const auto& pair : pairs) {
            auto ours = times_.find(pair[0]);
            auto xlib = times_.find(pair[1]);
            if (ours != times_.end() && xlib != times_.end() && xlib->second > 0)
                std::printf("ratio %-32s / %-32s %6.2f\n", pair[0], pair[1], ours->second / xlib->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
