// SPDX-License-Identifier: MIT
// Records what Xlib reports while a test runs, in place of its default
// handlers (the error handler ends the program, the missing-extension one
// prints):
//
//   XlibErrorRecorder recorder;          // installs both, counts at 0
//   ... XSync(dpy, False) ...
//   EXPECT_EQ(XlibErrors::count, 1);
//   EXPECT_EQ(XlibErrors::last_code, BadValue);
//   EXPECT_EQ(XlibErrors::missing, 0);   // XMissingExtension reports
//
// Xlib's handlers are the program's, not a display's, so the record is
// too; recorders do not nest. Counts are atomic: an error is reported on
// whichever thread reads it.
#ifndef OSTRAXI_TESTS_SUPPORT_XLIB_ERRORS_H
#define OSTRAXI_TESTS_SUPPORT_XLIB_ERRORS_H

#include <X11/Xlib.h>
#include <X11/extensions/Xext.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace ostraxi::test {

struct XlibErrors {
    static inline std::atomic<int> count{0};
    static inline std::atomic<int> last_code{0};
    static inline std::atomic<int> last_minor{0};
    static inline std::atomic<int> missing{0};

    // Every error reported since the last reset, in order.
    static std::vector<XErrorEvent> events()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    static void reset()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
        count = 0;
        last_code = 0;
        last_minor = 0;
        missing = 0;
    }

    static int on_error(Display*, XErrorEvent* event)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(*event);
        last_code = event->error_code;
        last_minor = event->minor_code;
        ++count;
        return 0;
    }
    static int on_missing(Display*, const char*, const char*)
    {
        ++missing;
        return 0;
    }

private:
    static inline std::mutex mutex_;
    static inline std::vector<XErrorEvent> events_;
};

// For the tests of a lost connection: Xlib's I/O error handler and a
// display's exit handler that return instead of ending the program
// (XSetIOErrorHandler, XSetIOErrorExitHandler).
inline int ignore_io_error(Display*) { return 0; }
inline void ignore_io_exit(Display*, void*) {}

// Xlib 1.8 releases the display lock once too often in every call made on a
// display after an I/O error whose exit handler returned (XCloseDisplay
// included); ThreadSanitizer reports that.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitizer = true;
#else
inline constexpr bool kThreadSanitizer = false;
#endif
#else
inline constexpr bool kThreadSanitizer = false;
#endif

class XlibErrorRecorder {
public:
    XlibErrorRecorder()
    {
        XlibErrors::reset();
        previous_error_ = XSetErrorHandler(XlibErrors::on_error);
        previous_missing_ = XSetExtensionErrorHandler(XlibErrors::on_missing);
    }
    ~XlibErrorRecorder()
    {
        XSetErrorHandler(previous_error_);
        XSetExtensionErrorHandler(previous_missing_);
    }
    XlibErrorRecorder(const XlibErrorRecorder&) = delete;
    XlibErrorRecorder& operator=(const XlibErrorRecorder&) = delete;

private:
    XErrorHandler previous_error_ = nullptr;
    XextErrorHandler previous_missing_ = nullptr;
};

}  // namespace ostraxi::test

#endif
