// Counts the Xlib errors that reach the handler a test installs, so that
// tests can check that a server's refusal went through Xlib's error
// handling.
#ifndef OSTRAXI_TESTS_DEVICES_XLIB_ERRORS_H
#define OSTRAXI_TESTS_DEVICES_XLIB_ERRORS_H

#include <X11/Xlib.h>

namespace ostraxi::test {

struct XlibErrors {
    static inline int count = 0;
    static inline int last_code = 0;
    static inline int last_minor = 0;

    static int handler(Display*, XErrorEvent* event)
    {
        ++count;
        last_code = event->error_code;
        last_minor = event->minor_code;
        return 0;
    }
};

// Installs the counting handler for a scope, with the counts reset.
class CountXlibErrors {
public:
    CountXlibErrors() : previous_(XSetErrorHandler(XlibErrors::handler)) { XlibErrors::count = 0; }
    ~CountXlibErrors() { XSetErrorHandler(previous_); }
    CountXlibErrors(const CountXlibErrors&) = delete;
    CountXlibErrors& operator=(const CountXlibErrors&) = delete;

private:
    XErrorHandler previous_;
};

}  // namespace ostraxi::test

#endif
