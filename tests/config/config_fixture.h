// The fake display of the device configuration tests: the gate passed at
// its presence level, an XTEST-pointer-like device handle built by hand,
// and replies scripted from their data and head fields.
#ifndef OSTRAXI_TESTS_CONFIG_CONFIG_FIXTURE_H
#define OSTRAXI_TESTS_CONFIG_CONFIG_FIXTURE_H

#include <gtest/gtest.h>

#include <vector>

#include "core/display.h"
#include "core/request.h"
#include "core/wire.h"
#include "platform/test_seams.h"
#include "support/fake_display.h"

namespace ostraxi::config::test {

using ostraxi::test::Bytes;
using ostraxi::test::FakeXServer;
using ostraxi::test::RecordedRequest;
using ostraxi::test::Response;
using ostraxi::test::WireBuilder;
using ostraxi::test::XlibErrors;

// A reply head (32 bytes) with the given data behind it; fill sets fields
// of the head by offset.
inline Bytes reply_bytes(const Bytes& data, void (*fill)(WireBuilder&) = nullptr)
{
    WireBuilder head;
    if (fill)
        fill(head);
    return ostraxi::test::reply_bytes(head, data);
}

inline ByteView view_of(const Bytes& b) { return ByteView(b.data(), b.size()); }

class ConfigTest : public ostraxi::test::FakeDisplayTest {
protected:
    explicit ConfigTest(FakeXServer::Options options = {}) : FakeDisplayTest(options, kLevelPresence) {}

    void script_reply(uint8_t minor_opcode, const Bytes& data, void (*fill)(WireBuilder&) = nullptr)
    {
        server_.script(minor_opcode, Response::reply(reply_bytes(data, fill)));
    }

    // The XTEST pointer's id on X.Org servers, in a handle built by hand.
    XDevice device_{4, 0, nullptr};
};

}  // namespace ostraxi::config::test

#endif
