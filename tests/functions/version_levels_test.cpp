// SPDX-License-Identifier: MIT
// Every request function against servers of versions 1.0 to 1.3: refused,
// with its refusal value, silently and with nothing written, exactly when
// the server is older than the request's level needs; otherwise it sends
// its one request and brings the good reply's result.
#include <gtest/gtest.h>

#include <string>

#include "support/fake_display.h"
#include "support/functions.h"

namespace ostraxi::test {
namespace {

class VersionLevels : public ::testing::TestWithParam<Function> {};

TEST_P(VersionLevels, RefusedExactlyBelowTheRequestsLevel)
{
    const Function& f = GetParam();
    XlibErrorRecorder recorder;
    for (uint16_t server_minor = 0; server_minor <= 3; ++server_minor) {
        SCOPED_TRACE("server version 1." + std::to_string(server_minor));
        FakeXServer server(version_1(server_minor));
        if (!f.reply.empty())
            server.script_every(f.minor, [reply = f.reply](const RecordedRequest&) { return Response::reply(reply); });
        DisplayPtr dpy(server.open_display());
        ASSERT_TRUE(dpy);
        XDevice device{4, 0, nullptr};
        // The library's own version query goes out at the first gate.
        check_version(dpy.get(), kLevelPresence);
        XSync(dpy.get(), False);
        server.clear_recorded();
        XlibErrors::reset();

        // Level 1.N needs a server of version 1.(N-1) or later.
        const bool refused = f.level > server_minor + 1;
        if (refused) {
            const Refusal refusal = f.refused(dpy.get(), &device);
            EXPECT_EQ(refusal.result, f.refusal);
            EXPECT_TRUE(refusal.variables_right) << "the caller's variables";
        } else {
            const Outcome outcome = f.call(dpy.get(), &device);
            // The version query's good result is the version of this
            // server, not the 1.3 of the row's.
            if (f.level == kLevelPresence) {
                EXPECT_FALSE(outcome.failed);
            } else {
                EXPECT_TRUE(outcome.succeeded);
            }
        }
        XSync(dpy.get(), False);
        EXPECT_EQ(server.extension_requests().size(), refused ? 0u : 1u);
        EXPECT_EQ(server.extension_requests(f.minor).size(), refused ? 0u : 1u);
        // A version too old is refused silently: only a missing extension
        // is reported.
        EXPECT_EQ(XlibErrors::missing, 0);
        EXPECT_EQ(XlibErrors::count, 0);
        EXPECT_TRUE(in_step(dpy.get()));
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, VersionLevels,
                         ::testing::ValuesIn(rows_where([](const Function& f) { return f.kind == Function::kRequest; })),
                         row_param_name);

}  // namespace
}  // namespace ostraxi::test
