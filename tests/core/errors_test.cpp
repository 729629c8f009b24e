// SPDX-License-Identifier: MIT
// The extension's error codes and error text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/display.h"
#include "support/fake_display.h"

namespace ostraxi::test {
namespace {

using ErrorsTest = FakeServerTest;

using ErrorCodeFunction = void (*)(Display*, int*);
// The order matters: the first test uses each function's index here as its expected offset from
// the first error code, so _xibaddevice stands at 0 and _xibadclass at 4.
constexpr ErrorCodeFunction kErrorCodeFunctions[] = {_xibaddevice, _xibadevent, _xibadmode, _xidevicebusy,
                                                     _xibadclass};

// They are called from error handlers, where no request may be sent: on a
// display the library has not used yet they take what Xlib knows of the
// extension there, and store 0 when it knows nothing.
TEST_F(ErrorsTest, ErrorCodeFunctionsSendNothingOnADisplayTheLibraryHasNotUsed)
{
    // The lambdas capture nothing, so they convert to plain function pointers and a null pointer
    // can mark the case without preparation.
    struct Case {
        const char* name;
        void (*make_known)(Display*);  // nullptr: nothing known yet
    } cases[] = {
        {"nothing known", nullptr},
        {"the program's own XInitExtension", [](Display* dpy) { XInitExtension(dpy, INAME); }},
        {"the library's first call", [](Display* dpy) { check_version(dpy, kLevel1_0); }},
    };
    const int first_error = FakeXServer::Options().first_error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens its own display, so what Xlib or the library learned in an earlier case
        // cannot carry over.
        Display* dpy = server_.open_display();
        ASSERT_NE(dpy, nullptr);
        if (c.make_known)
            c.make_known(dpy);
        // Setup requests have to be finished before the serial is read, or they could be mistaken
        // for requests of the functions under test.
        XSync(dpy, False);
        // NextRequest gives the serial the next request will get. A request sent by any of the
        // five calls would advance it and break the comparison after the loop.
        const unsigned long before = NextRequest(dpy);
        for (size_t offset = 0; offset < std::size(kErrorCodeFunctions); ++offset) {
            // Starting from -1 tells a stored 0 apart from a function that never wrote its result.
            int code = -1;
            kErrorCodeFunctions[offset](dpy, &code);
            EXPECT_EQ(code, c.make_known ? first_error + static_cast<int>(offset) : 0) << "offset " << offset;
        }
        EXPECT_EQ(NextRequest(dpy), before);
        XCloseDisplay(dpy);
    }
}

TEST_F(ErrorsTest, ErrorCodeFunctionsFollowTheTableOffsetsNotTheAlphabet)
{
    ASSERT_EQ(check_version(dpy_, kLevel1_0), 0);
    XSync(dpy_, False);
    // Drops what the version check sent, so the final expectation sees only requests made by the
    // error code functions.
    server_.clear_recorded();
    struct Case {
        void (*function)(Display*, int*);
        int offset;
    } cases[] = {
        {_xibaddevice, XI_BadDevice}, {_xibadevent, XI_BadEvent}, {_xibadmode, XI_BadMode},
        {_xidevicebusy, XI_DeviceBusy}, {_xibadclass, XI_BadClass},
    };
    const int first_error = FakeXServer::Options().first_error;
    for (const Case& c : cases) {
        int code = -1;
        c.function(dpy_, &code);
        EXPECT_EQ(code, first_error + c.offset) << "offset " << c.offset;
    }
    // The macro takes the variable itself, not its address, and must give the same code as
    // _xibadclass, the last of the five at offset 4.
    int code = -1;
    BadClass(dpy_, code);
    EXPECT_EQ(code, first_error + 4);
    // They pass no gate and write no request.
    EXPECT_TRUE(server_.extension_requests().empty());
}

using ErrorsWithoutExtensionTest = With<FakeServerTest, without_extension>;

TEST_F(ErrorsWithoutExtensionTest, ErrorCodesAreZeroWhenTheServerLacksTheExtension)
{
    EXPECT_EQ(check_version(dpy_, kLevel1_0), -1);
    // Clears what the failed version check may have counted, so the closing check on missing
    // covers only the five calls below.
    XlibErrors::reset();
    for (auto* function : {_xibaddevice, _xibadevent, _xibadmode, _xidevicebusy, _xibadclass}) {
        int code = -1;
        function(dpy_, &code);
        EXPECT_EQ(code, 0);
    }
    EXPECT_EQ(XlibErrors::missing, 0);
}

TEST_F(ErrorsTest, TheHookWordsTheFiveCodesFromTheDatabaseAndNothingElse)
{
    XExtDisplayInfo* entry = find_display(dpy_);
    ASSERT_TRUE(XextHasExtension(entry));
    XExtCodes* codes = entry->codes;
    char buffer[128];

    // For offset 3 the key is "XInputExtension.3". The expected text is looked up with the same
    // default, so the test holds whether or not the database has an entry.
    for (int offset = 0; offset < kErrorCount; ++offset) {
        char key[64];
        std::snprintf(key, sizeof key, "XInputExtension.%d", offset);
        char expected[128];
        XGetErrorDatabaseText(dpy_, "XProtoError", key, error_default_text(offset), expected, sizeof expected);
        EXPECT_EQ(error_string_hook(dpy_, codes->first_error + offset, codes, buffer, sizeof buffer), buffer);
        EXPECT_STREQ(buffer, expected) << "offset " << offset;
    }

    // The extension's codes run from first_error up to, but not including, first_error +
    // kErrorCount. The two codes just outside and a core error must yield null, and the filler at
    // both ends of the buffer must survive.
    for (int outside : {codes->first_error - 1, codes->first_error + kErrorCount, BadValue}) {
        std::memset(buffer, 'Z', sizeof buffer);
        EXPECT_EQ(error_string_hook(dpy_, outside, codes, buffer, sizeof buffer), nullptr);
        EXPECT_EQ(buffer[0], 'Z');
        EXPECT_EQ(buffer[sizeof buffer - 1], 'Z');
    }
}

TEST_F(ErrorsTest, XlibWordsTheExtensionsErrorsThroughTheHook)
{
    XExtDisplayInfo* entry = find_display(dpy_);
    ASSERT_TRUE(XextHasExtension(entry));
    char text[128];
    // Only the name is searched for, because the full wording may come from the installed error
    // database.
    XGetErrorText(dpy_, entry->codes->first_error + XI_DeviceBusy, text, sizeof text);
    EXPECT_NE(std::string(text).find("DeviceBusy"), std::string::npos) << text;

    // A small buffer gets a cut, terminated text.
    char small[6];
    // Six bytes hold five characters and the terminator, so the default text would be cut to
    // "BadDe".
    XGetErrorText(dpy_, entry->codes->first_error + XI_BadDevice, small, sizeof small);
    EXPECT_EQ(std::strlen(small), sizeof small - 1);
}

TEST(ErrorTexts, DefaultTextsForADatabaseWithoutEntries)
{
    const char* expected[kErrorCount] = {
        "BadDevice, invalid or uninitialized input device", "BadEvent, invalid event type",
        "BadMode, invalid mode parameter", "DeviceBusy, device is busy", "BadClass, invalid event class",
    };
    for (int offset = 0; offset < kErrorCount; ++offset)
        EXPECT_STREQ(error_default_text(offset), expected[offset]);
    // Offsets on either side of the table, -1 and kErrorCount, give null rather than a text.
    EXPECT_EQ(error_default_text(-1), nullptr);
    EXPECT_EQ(error_default_text(kErrorCount), nullptr);
}

}  // namespace
}  // namespace ostraxi::test
