// SPDX-License-Identifier: MIT
// The device property requests against the scripted fake server: every
// byte of the four requests, the values XGetDeviceProperty hands back by
// format, and replies whose counts lie, each leaving the connection in
// step.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "core/display.h"
#include "core/request.h"
#include "support/device_wire.h"
#include "support/fake_display.h"
#include "support/functions.h"

#include <X11/Xatom.h>

namespace ostraxi::test {
namespace {

// Each test scripts the fake server's answer for a minor opcode, makes the Xlib-style call, and
// then compares the bytes that went out or the values that came back. The script has to be in
// place before the call that waits for it; changing and deleting a property wait for no reply, so
// those calls script none. Tests that send odd lengths, short data or errors finish with
// in_step(), because a reply read too far or not far enough would only hurt the next request. The
// constant here is the first byte expected in each request, ahead of the minor opcode.
constexpr uint8_t kMajor = 131;


class PropertiesTest : public FakeDisplayTest {
protected:
    // Device properties belong to version 1.5 of the X Input extension, so the fake server is set
    // up to offer that version.
    PropertiesTest() : FakeDisplayTest(version_1(5), kLevel1_5) {}

    // 0x107 does not fit the one-byte device field: its low byte is the 7 that the expected
    // requests below carry.
    XDevice device_{0x107, 0, nullptr};  // only the low byte goes out
};

TEST_F(PropertiesTest, EachRequestCarriesItsFieldsByteForByte)
{
    // Starts at -1 so that the 0 checked below must have been written by the call.
    int n = -1;
    server_.script(minor::ListDeviceProperties, Response::reply(reply_bytes(WireBuilder().u16(8, 0))));
    EXPECT_EQ(XListDeviceProperties(dpy(), &device_, &n), nullptr);
    EXPECT_EQ(n, 0);
    // The length field counts 4-byte units including the head: 4 bytes of head, the device byte
    // and 3 of padding make 8, hence 2.
    EXPECT_EQ(only_request(), WireBuilder(0).append_u8(kMajor).append_u8(36).append_u16(2).append_u8(7).append(Bytes(3, 0)).build());

    EXPECT_EQ(XDeleteDeviceProperty(dpy(), &device_, 0x01020304), Success);
    EXPECT_EQ(only_request(),
              WireBuilder(0).append_u8(kMajor).append_u8(38).append_u16(3).append_u32(0x01020304).append_u8(7).append(Bytes(3, 0)).build());

    PropertyRead r;
    // An all-zero body means type None and format 0, which is a valid answer for a missing
    // property, so the call still returns Success.
    server_.script(minor::GetDeviceProperty, Response::reply(reply_bytes(WireBuilder())));
    // The argument order differs from the wire order: the type is passed after offset, length and
    // delete, but goes out second, right behind the property. The device and delete bytes close
    // the request.
    EXPECT_EQ(XGetDeviceProperty(dpy(), &device_, 0x0A0B0C0D, 0x11223344, 0x55667788, True, XA_ATOM, &r.type,
                                 &r.format, &r.nitems, &r.bytes_after, &r.prop),
              Success);
    EXPECT_EQ(only_request(), WireBuilder(0)
                                  .append_u8(kMajor)
                                  .append_u8(39)
                                  .append_u16(6)
                                  .append(card32s({0x0A0B0C0D, XA_ATOM, 0x11223344, 0x55667788}))
                                  .append(Bytes{7, 1, 0, 0})
                                  .build());
    // A length past the 32-bit field asks for all there is.
    if (sizeof(long) > 4) {
        PropertyRead all;
        server_.script(minor::GetDeviceProperty, Response::reply(reply_bytes(WireBuilder())));
        all.get(dpy(), &device_, 0, LONG_MAX);
        const Bytes sent = only_request();
        // Fatal on a mismatch, since the reads at bytes 16 and 21 below need the full 24. The
        // length field sits at 16, behind the head, property, type and offset; the delete flag
        // follows the device byte at 20.
        ASSERT_EQ(sent.size(), 24u);
        EXPECT_EQ(wire::get32(sent.data() + 16), 0xFFFFFFFFu);
        EXPECT_EQ(sent[21], 0) << "delete False";
    }
}

TEST_F(PropertiesTest, ChangeDevicePropertyReadsItemsByFormatAndPadsThem)
{
    const unsigned char bytes[] = {1, 2, 3, 4, 5};
    const short shorts[] = {-2, 0x1234, 7};
    // Format 32 items are passed as C longs, even where a long has 64 bits, and only the low 32
    // bits go out. LONG_MAX therefore becomes 0xFFFFFFFF with a 64-bit long and stays 0x7FFFFFFF
    // with a 32-bit one, which is why its expected value is computed by a cast.
    const long longs[] = {-1, 0x12345678, LONG_MAX};
    const struct {
        const char* name;
        int format;
        int mode;
        const unsigned char* data;
        int count;
        Bytes items;  // as the wire carries them, padded
    } cases[] = {
        {"five bytes, replaced", 8, PropModeReplace, bytes, 5, {1, 2, 3, 4, 5, 0, 0, 0}},
        {"three shorts, prepended", 16, PropModePrepend, reinterpret_cast<const unsigned char*>(shorts), 3,
         WireBuilder(8).u16(0, 0xFFFE).u16(2, 0x1234).u16(4, 7).build()},
        {"three longs cut to 32 bits, appended", 32, PropModeAppend, reinterpret_cast<const unsigned char*>(longs), 3,
         concat({card32s({0xFFFFFFFF, 0x12345678}), card32s({static_cast<uint32_t>(longs[2])})})},
        {"no items, no data", 32, PropModeReplace, nullptr, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(XChangeDeviceProperty(dpy(), &device_, 0x300, XA_INTEGER, c.format, c.mode, c.data, c.count),
                  Success);
        // The fixed part is 20 bytes, or 5 units, and the padded items add theirs: five bytes are
        // padded to 8, giving 5 + 2 = 7. The count field further on stays at 5, as it counts items
        // and not padded bytes.
        const Bytes expected = concat({WireBuilder(0).append_u8(kMajor).append_u8(37).append_u16(static_cast<uint16_t>(5 + c.items.size() / 4)).build(),
                                       card32s({0x300, XA_INTEGER}),
                                       Bytes{7, static_cast<uint8_t>(c.format), static_cast<uint8_t>(c.mode), 0},
                                       card32s({static_cast<uint32_t>(c.count)}), c.items});
        EXPECT_EQ(only_request(), expected);
    }
    EXPECT_TRUE(in_step(dpy()));
}

TEST_F(PropertiesTest, ChangesLongerThanTheOutputBufferGoOutWhole)
{
    // Xlib's buffer holds 16 kB: these go out behind it.
    for (int format : {8, 16, 32}) {
        SCOPED_TRACE(format);
        // Gives 30000, 60000 and 120000 bytes of items, each more than the buffer holds. The
        // largest request is 30005 units long, which still fits the 16-bit length field.
        const int count = 30000;
        std::vector<long> longs(count);
        std::vector<uint16_t> shorts(count);
        std::vector<unsigned char> bytes(count);
        for (int i = 0; i < count; ++i) {
            // High bits where long has them, which the wire cuts away.
            longs[static_cast<size_t>(i)] = static_cast<long>(~0ULL << 32 | static_cast<unsigned long long>(i));
            // The products wrap at the width of the item, so neighbouring items differ and a piece
            // lost, repeated or shifted on the way shows up in the samples.
            shorts[static_cast<size_t>(i)] = static_cast<uint16_t>(i * 3);
            bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 7);
        }
        const unsigned char* data = format == 32   ? reinterpret_cast<const unsigned char*>(longs.data())
                                    : format == 16 ? reinterpret_cast<const unsigned char*>(shorts.data())
                                                   : bytes.data();
        EXPECT_EQ(XChangeDeviceProperty(dpy(), &device_, 0x300, XA_INTEGER, format, PropModeReplace, data, count),
                  Success);
        const Bytes sent = only_request();
        const size_t item_bytes = static_cast<size_t>(count) * static_cast<size_t>(format / 8);
        // Rounds the items up to whole 4-byte units behind the 20 fixed bytes. It is fatal because
        // the samples below index into the request up to its far end.
        ASSERT_EQ(sent.size(), 20 + (item_bytes + 3) / 4 * 4);
        EXPECT_EQ(wire::get16(sent.data() + 2), sent.size() / 4);
        // Samples items 0, 997, 1994 and so on up to 29910. The odd step shares no factor with a
        // power-of-two buffer size, so the samples fall at varying places within a buffer's worth.
        for (int i = 0; i < count; i += 997) {
            if (format == 32)
                EXPECT_EQ(wire::get32(sent.data() + 20 + 4 * i), static_cast<uint32_t>(i)) << i;
            else if (format == 16)
                EXPECT_EQ(wire::get16(sent.data() + 20 + 2 * i), shorts[static_cast<size_t>(i)]) << i;
            else
                EXPECT_EQ(sent[20 + static_cast<size_t>(i)], bytes[static_cast<size_t>(i)]) << i;
        }
    }
    EXPECT_TRUE(in_step(dpy()));
}

TEST_F(PropertiesTest, ListDevicePropertiesGivesTheAtomsWidened)
{
    // The count says 3 but four atoms follow: 0x999 must be read off the connection without
    // reaching the caller.
    server_.script(minor::ListDeviceProperties,
                   Response::reply(reply_bytes(WireBuilder().u16(8, 3), card32s({0x100, 0xFFFFFFFF, 0x102, 0x999}))));
    int n = -1;
    Atom* atoms = XListDeviceProperties(dpy(), &device_, &n);
    ASSERT_NE(atoms, nullptr);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(atoms[0], 0x100u);
    // Atom is an unsigned long, so sign extension would turn this into 0xFFFFFFFFFFFFFFFF where a
    // long has 64 bits.
    EXPECT_EQ(atoms[1], 0xFFFFFFFFu) << "zero-extended";
    EXPECT_EQ(atoms[2], 0x102u);
    XFree(atoms);
    // A count of 0 with data behind it: no list, and the data is read.
    server_.script(minor::ListDeviceProperties,
                   Response::reply(reply_bytes(WireBuilder().u16(8, 0), card32s({1, 2, 3}))));
    EXPECT_EQ(XListDeviceProperties(dpy(), &device_, &n), nullptr);
    // n still held 3 from the call before, so the 0 shows that the count is written even when no
    // list is returned.
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(in_step(dpy()));
}

// A GetDeviceProperty reply head: type, bytes after, items, format.
Bytes value_reply(Atom type, uint32_t after, uint32_t nitems, uint8_t format, Bytes data)
{
    // The item count is taken as given and never derived from the data, which lets callers build
    // replies that contradict themselves. The data is padded because reply lengths come in 4-byte
    // units: "mouse" takes 8 bytes. Byte 21 is the device id, 7 as in device_.
    return reply_bytes(
        WireBuilder().u32(8, static_cast<uint32_t>(type)).u32(12, after).u32(16, nitems).u8(20, format).u8(21, 7),
        padded(std::move(data)));
}

TEST_F(PropertiesTest, GetDevicePropertyGivesTheItemsByFormatWithAZeroByteAfter)
{
    {
        SCOPED_TRACE("format 8: a STRING reads as a C string");
        server_.script(minor::GetDeviceProperty, Response::reply(value_reply(XA_STRING, 4, 5, 8, {'m', 'o', 'u', 's', 'e'})));
        PropertyRead r;
        ASSERT_EQ(r.get(dpy(), &device_, 0, 2), Success);
        EXPECT_EQ(r.type, XA_STRING);
        EXPECT_EQ(r.format, 8);
        EXPECT_EQ(r.nitems, 5u);
        EXPECT_EQ(r.bytes_after, 4u);
        // The comparison relies on the zero byte stored behind the fifth character, which nitems
        // does not count.
        EXPECT_STREQ(reinterpret_cast<char*>(r.prop), "mouse");
    }
    {
        SCOPED_TRACE("format 16: shorts");
        server_.script(minor::GetDeviceProperty,
                       Response::reply(value_reply(XA_INTEGER, 0, 3, 16, WireBuilder(6).u16(0, 0xFFFE).u16(2, 0x1234).u16(4, 9))));
        PropertyRead r;
        ASSERT_EQ(r.get(dpy(), &device_, 0, 2), Success);
        ASSERT_EQ(r.nitems, 3u);
        const auto* shorts = reinterpret_cast<const short*>(r.prop);
        EXPECT_EQ(shorts[0], -2);
        EXPECT_EQ(shorts[1], 0x1234);
        EXPECT_EQ(shorts[2], 9);
        // prop is a byte pointer, so the index is in bytes: the zero comes right after three
        // shorts, at 6.
        EXPECT_EQ(r.prop[3 * sizeof(short)], 0);
    }
    {
        SCOPED_TRACE("format 32: longs, sign-extended");
        server_.script(minor::GetDeviceProperty,
                       Response::reply(value_reply(XA_INTEGER, 0, 2, 32, card32s({0xFFFFFFFF, 0x7FFFFFFF}))));
        PropertyRead r;
        ASSERT_EQ(r.get(dpy(), &device_, 0, 2), Success);
        ASSERT_EQ(r.nitems, 2u);
        const auto* longs = reinterpret_cast<const long*>(r.prop);
        // Unlike the atoms of the list request, 32-bit items are signed here: 0xFFFFFFFF becomes
        // -1 at either width of long.
        EXPECT_EQ(longs[0], -1);
        EXPECT_EQ(longs[1], 0x7FFFFFFF);
        // The offset follows the size in memory, not on the wire: with 64-bit longs the two items
        // fill 16 bytes, although only 8 were sent.
        EXPECT_EQ(r.prop[2 * sizeof(long)], 0);
    }
    {
        SCOPED_TRACE("an existing property without items: the zero byte alone");
        server_.script(minor::GetDeviceProperty, Response::reply(value_reply(XA_ATOM, 0, 0, 32, {})));
        PropertyRead r;
        ASSERT_EQ(r.get(dpy(), &device_, 0, 2), Success);
        EXPECT_EQ(r.type, XA_ATOM);
        EXPECT_EQ(r.nitems, 0u);
        // A block without items tells an existing but empty property from a missing one, which
        // gives a null pointer.
        ASSERT_NE(r.prop, nullptr);
        EXPECT_EQ(r.prop[0], 0);
    }
    EXPECT_TRUE(in_step(dpy()));
}

TEST_F(PropertiesTest, NoSuchPropertyOrAnotherTypeGivesNoBlock)
{
    {
        SCOPED_TRACE("no such property");
        server_.script(minor::GetDeviceProperty, Response::reply(value_reply(None, 0, 0, 0, {})));
        PropertyRead r;
        ASSERT_EQ(r.get(dpy(), &device_, 0, 2), Success);
        EXPECT_TRUE(r.cleared());
    }
    {
        SCOPED_TRACE("another type: type, format and the value's length, no items");
        server_.script(minor::GetDeviceProperty, Response::reply(value_reply(XA_STRING, 12, 0, 8, {})));
        PropertyRead r;
        // Asking for XA_INTEGER while the reply says XA_STRING makes the mismatch. bytes_after
        // then carries the whole length of the value, 12, so a caller can ask again with the right
        // type.
        ASSERT_EQ(r.get(dpy(), &device_, 0, 2, XA_INTEGER), Success);
        EXPECT_EQ(r.type, XA_STRING);
        EXPECT_EQ(r.format, 8);
        EXPECT_EQ(r.bytes_after, 12u);
        EXPECT_EQ(r.nitems, 0u);
        EXPECT_EQ(r.prop, nullptr);
    }
    {
        SCOPED_TRACE("another type, and items the server should not have sent: dropped");
        // The four bytes must still be taken off the connection although none are handed out; the
        // in_step() at the end covers this.
        server_.script(minor::GetDeviceProperty, Response::reply(value_reply(XA_STRING, 0, 4, 8, {'a', 'b', 'c', 'd'})));
        PropertyRead r;
        ASSERT_EQ(r.get(dpy(), &device_, 0, 2, XA_INTEGER), Success);
        EXPECT_EQ(r.nitems, 0u);
        EXPECT_EQ(r.prop, nullptr);
    }
    EXPECT_TRUE(in_step(dpy()));
}

TEST_F(PropertiesTest, RepliesWhoseCountsDoNotFitTheirDataFailInStep)
{
    // Sizes are compared after padding: five bytes need 8 on the wire and only 4 come. For the
    // largest count, 0xFFFFFFFF * 4 is 0x3FFFFFFFC, which no longer fits 32 bits, so a size worked
    // out in 32 bits would wrap. Format 0 is valid only together with type None.
    const struct {
        const char* name;
        Bytes reply;
    } cases[] = {
        {"five bytes counted, four sent", value_reply(XA_INTEGER, 0, 5, 8, {1, 2, 3, 4})},
        {"three shorts counted, two sent", value_reply(XA_INTEGER, 0, 3, 16, {1, 0, 2, 0})},
        {"two longs counted, one sent", value_reply(XA_INTEGER, 0, 2, 32, card32s({1}))},
        {"the largest count, nothing sent", value_reply(XA_INTEGER, 0, 0xFFFFFFFF, 32, {})},
        {"a format of 7", value_reply(XA_INTEGER, 0, 1, 7, {1, 0, 0, 0})},
        {"a format of 0 beside a type", value_reply(XA_INTEGER, 0, 0, 0, {})},
        // The data the head's length field announces but the parser does
        // not need is read all the same.
        {"a format of 64 with data", value_reply(XA_INTEGER, 0, 1, 64, card32s({1, 2, 3, 4, 5, 6}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_.script(minor::GetDeviceProperty, Response::reply(c.reply));
        PropertyRead r;
        EXPECT_EQ(r.get(dpy(), &device_, 0, 100), BadImplementation);
        EXPECT_TRUE(r.cleared());
        // Checked inside the loop, so that a reply left half read is reported under its own case
        // and does not spoil the next.
        EXPECT_TRUE(in_step(dpy()));
    }
    // Extra data past the items is no lie: the items come, the rest is read.
    server_.script(minor::GetDeviceProperty, Response::reply(value_reply(XA_INTEGER, 0, 1, 8, Bytes{9, 0, 0, 0, 8, 0, 0, 0, 7, 0, 0, 0})));
    PropertyRead r;
    ASSERT_EQ(r.get(dpy(), &device_, 0, 100), Success);
    EXPECT_EQ(r.nitems, 1u);
    EXPECT_EQ(r.prop[0], 9);
    EXPECT_EQ(r.prop[1], 0);
    EXPECT_TRUE(in_step(dpy()));
}

TEST_F(PropertiesTest, AServerErrorGivesAFailureAndNothingCounted)
{
    // The error count is shared by the whole program, so it is cleared before a test expects
    // exactly 1.
    XlibErrors::reset();
    server_.script(minor::GetDeviceProperty, Response::error(BadAtom, 0x100));
    PropertyRead r;
    EXPECT_NE(r.get(dpy(), &device_, 0, 1), Success);
    EXPECT_TRUE(r.cleared());
    EXPECT_EQ(XlibErrors::count, 1);
    EXPECT_EQ(XlibErrors::last_code, BadAtom);
    EXPECT_TRUE(in_step(dpy()));
}

TEST_F(PropertiesTest, MemoryRunningShortGivesBadAllocInStep)
{
    for (long failing : {1, 2}) {
        SCOPED_TRACE(failing);
        server_.script(minor::GetDeviceProperty, Response::reply(value_reply(XA_INTEGER, 0, 2, 32, card32s({1, 2}))));
        // Armed only once the reply is built and scripted, so the allocations made for that do not
        // use up the count. The two rounds fail the first and then the second allocation.
        platform::testing::fail_allocation(failing);
        PropertyRead r;
        EXPECT_EQ(r.get(dpy(), &device_, 0, 2), BadAlloc);
        // Disarmed before in_step(), which talks to the server again and must not meet a failure
        // still pending.
        platform::testing::fail_allocation(0);
        EXPECT_TRUE(r.cleared());
        EXPECT_TRUE(in_step(dpy()));
    }
}

}  // namespace
}  // namespace ostraxi::test
