// Counts the errors Xlib reports on any display, in place of its default
// handler, which would end the test program.
#ifndef OSTRAXI_TESTS_CONFIG_ERROR_LOG_H
#define OSTRAXI_TESTS_CONFIG_ERROR_LOG_H

#include <X11/Xlib.h>

namespace ostraxi::config::test {

struct ErrorLog {
    static inline int count = 0;
    static inline int last_code = 0;
    static int handler(Display*, XErrorEvent* event)
    {
        ++count;
        last_code = event->error_code;
        return 0;
    }
    static void reset()
    {
        count = 0;
        last_code = 0;
    }
};

}  // namespace ostraxi::config::test

#endif
