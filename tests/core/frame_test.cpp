// SPDX-License-Identifier: MIT
// The request frame: the output-buffer boundaries, appended data, the
// request count, reply data and the synchronisation handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <vector>

#include "core/request.h"
#include "platform/platform.h"
#include "support/fake_display.h"

namespace ostraxi::test {
namespace {

class FrameTest : public FakeServerTest {
protected:
    void SetUp() override
    {
        FakeServerTest::SetUp();
        ASSERT_EQ(check_version(dpy_, kLevel1_0), 0);
        XSync(dpy_, False);
        server_.clear_recorded();
    }

    // Writes NoOperation requests until exactly room bytes of the output
    // buffer are left (after a flush when fewer are left now).
    void leave_room(size_t room)
    {
        LockDisplay(dpy_);
        if (static_cast<size_t>(dpy_->bufmax - dpy_->bufptr) < room)
            _XFlush(dpy_);
        while (static_cast<size_t>(dpy_->bufmax - dpy_->bufptr) > room) {
            auto* p = reinterpret_cast<uint8_t*>(dpy_->bufptr);
            p[0] = X_NoOperation;
            p[1] = 0;
            wire::put16(p + 2, 1);
            dpy_->bufptr += 4;
            ++dpy_->request;
        }
        UnlockDisplay(dpy_);
    }

    size_t room() const { return static_cast<size_t>(dpy_->bufmax - dpy_->bufptr); }
    size_t used() const { return static_cast<size_t>(dpy_->bufptr - dpy_->buffer); }

    // The one extension request the server recorded since the last clear.
    Bytes only_request()
    {
        XSync(dpy_, False);
        std::vector<RecordedRequest> requests = server_.extension_requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? Bytes() : requests[0].bytes;
    }
};

TEST_F(FrameTest, AFixedPartThatExactlyFillsTheBufferIsWrittenWithoutAFlush)
{
    leave_room(8);
    const unsigned long request_before = dpy_->request;
    {
        Request request(dpy_, kLevel1_0);
        ASSERT_TRUE(request.passed());
        request.start(minor::CloseDevice, 2);
        request.put8(4, 7);
        EXPECT_EQ(dpy_->bufptr, dpy_->bufmax);
        EXPECT_EQ(dpy_->last_req, dpy_->bufmax - 8);
    }
    EXPECT_EQ(dpy_->request, request_before + 1);
    EXPECT_EQ(only_request(), WireBuilder(8).u8(0, 131).u8(1, minor::CloseDevice).u16(2, 2).u8(4, 7).build());
}

TEST_F(FrameTest, AFixedPartOneWordTooLongFlushesTheBufferFirst)
{
    leave_room(4);
    {
        Request request(dpy_, kLevel1_0);
        request.start(minor::CloseDevice, 2);
        request.put8(4, 9);
        EXPECT_EQ(used(), 8u);
        EXPECT_EQ(dpy_->last_req, dpy_->buffer);
    }
    EXPECT_EQ(only_request(), WireBuilder(8).u8(0, 131).u8(1, minor::CloseDevice).u16(2, 2).u8(4, 9).build());
}

// Appended data: copied behind the request when it fits the buffer, sent
// with _XSend when it does not; either way the server sees the same bytes.
struct AppendCase {
    const char* what;
    size_t room;      // bytes left in the buffer before the request
    size_t data;      // bytes appended behind a fixed part of 2 words
    bool copied;      // true: still in the buffer afterwards
};

class FrameAppendTest : public FrameTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(FrameAppendTest, AppendedDataIsRoundedToWordsAndArrivesWhole)
{
    const AppendCase& c = GetParam();
    Bytes data(c.data);
    std::iota(data.begin(), data.end(), uint8_t{1});
    leave_room(c.room);
    // The buffer's free room holds what earlier requests left there; none
    // of it may show in the pad bytes behind the data.
    std::memset(dpy_->bufptr, 0xEE, room());
    const unsigned long request_before = dpy_->request;
    {
        Request request(dpy_, kLevel1_0);
        ASSERT_TRUE(request.start(minor::SelectExtensionEvent, 2, wire::words(c.data)));
        request.put32(4, 0x01020304);
        request.append(data.data(), data.size());
        if (c.copied)
            EXPECT_EQ(used() % 4, 0u);
        else
            EXPECT_EQ(used(), 0u) << "data that does not fit goes out with the buffer";
    }
    EXPECT_EQ(dpy_->request, request_before + 1);

    Bytes expected = WireBuilder(8 + wire::pad4(c.data))
                         .u8(0, 131)
                         .u8(1, minor::SelectExtensionEvent)
                         .u16(2, static_cast<uint16_t>(2 + wire::words(c.data)))
                         .u32(4, 0x01020304)
                         .bytes(8, data)
                         .build();
    EXPECT_EQ(only_request(), expected) << c.what;
    EXPECT_TRUE(in_step(dpy_));
}

INSTANTIATE_TEST_SUITE_P(Boundaries, FrameAppendTest,
                         ::testing::Values(AppendCase{"exact fit", 8 + 12, 12, true},
                                           AppendCase{"one byte too many", 8 + 12, 13, false},
                                           AppendCase{"five bytes, plenty of room", 4096, 5, true},
                                           AppendCase{"one byte, three of pad", 4096, 1, true},
                                           AppendCase{"three bytes, one of pad", 4096, 3, true},
                                           AppendCase{"no data", 8, 0, true},
                                           AppendCase{"larger than the buffer", 4096, 40000, false}));

TEST_F(FrameTest, CardinalListsAreCutTo32BitsValueByValueOnBothPaths)
{
    for (size_t count : {size_t{3}, size_t{6000}}) {
        std::vector<unsigned long> values(count);
        for (size_t i = 0; i < count; ++i)
            values[i] = above_card32(static_cast<uint32_t>(i * 7 + 1), 0xABCD);
        values[0] = ~0ul;
        {
            Request request(dpy_, kLevel1_0);
            ASSERT_TRUE(request.start(minor::SelectExtensionEvent, 3, count));
            request.put32(4, 0x100);
            request.put16(8, static_cast<uint16_t>(count));
            request.append_card32(values.data(), values.size());
        }
        Bytes bytes = only_request();
        ASSERT_EQ(bytes.size(), 12 + 4 * count);
        EXPECT_EQ(wire::get16(bytes.data() + 2), 3 + count);
        EXPECT_EQ(wire::get32(bytes.data() + 12), 0xFFFFFFFFu);
        for (size_t i = 1; i < count; ++i)
            ASSERT_EQ(wire::get32(bytes.data() + 12 + 4 * i), i * 7 + 1) << "value " << i;
        server_.clear_recorded();
    }
}

// A fixed part and its 32-bit list started together: whatever room the
// buffer has left (the whole request, exactly; the fixed part only; less),
// and for lists written four at a time, with a rest, or too long for the
// buffer, the server receives the fields and every value cut to 32 bits.
TEST_F(FrameTest, AFixedPartWithItsListArrivesWholeWhateverTheRoom)
{
    const struct {
        const char* name;
        size_t count;
        size_t room;  // 0: as the buffer is
    } cases[] = {
        {"four values, plenty of room", 4, 0},       {"five values, exactly the room", 5, 12 + 20},
        {"nine values, room for one less", 9, 12 + 32}, {"three values, room for the fixed part only", 3, 12},
        {"two values, less than the fixed part", 2, 8},  {"more values than the buffer holds", 6000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned long> values(c.count);
        for (size_t i = 0; i < c.count; ++i)
            values[i] = above_card32(static_cast<uint32_t>(i * 7 + 1), 0xABCD);
        if (c.room)
            leave_room(c.room);
        {
            Request request(dpy_, kLevel1_0);
            ASSERT_EQ(request.write<requests::kSelectExtensionEvent>(
                          {0x100}, {.list = values.data(), .count = static_cast<int64_t>(c.count)}),
                      Success);
        }
        Bytes bytes = only_request();
        ASSERT_EQ(bytes.size(), 12 + 4 * c.count);
        EXPECT_EQ(wire::get16(bytes.data() + 2), 3 + c.count);
        EXPECT_EQ(wire::get32(bytes.data() + 4), 0x100u);
        EXPECT_EQ(wire::get16(bytes.data() + 8), static_cast<uint16_t>(c.count));
        for (size_t i = 0; i < c.count; ++i)
            ASSERT_EQ(wire::get32(bytes.data() + 12 + 4 * i), i * 7 + 1) << "value " << i;
        server_.clear_recorded();
    }
    // Too long for the length field: nothing is written.
    const char* bufptr_before = dpy_->bufptr;
    {
        Request request(dpy_, kLevel1_0);
        EXPECT_EQ(request.write<requests::kSelectExtensionEvent>(
                      {0x100}, {.list = nullptr, .count = static_cast<int64_t>(kMaxRequestWords - 2)}),
                  BadValue);
        const std::vector<unsigned long> values(kMaxRequestWords - 2);
        EXPECT_EQ(request.write<requests::kSelectExtensionEvent>(
                      {0x100}, {.list = values.data(), .count = static_cast<int64_t>(values.size())}),
                  BadLength);
    }
    EXPECT_EQ(dpy_->bufptr, bufptr_before);
}

TEST_F(FrameTest, ARequestTooLongForItsLengthFieldIsNotWritten)
{
    const unsigned long request_before = dpy_->request;
    const char* bufptr_before = dpy_->bufptr;
    {
        Request request(dpy_, kLevel1_0);
        EXPECT_FALSE(request.start(minor::SelectExtensionEvent, 3, kMaxRequestWords - 2));
    }
    EXPECT_EQ(dpy_->request, request_before);
    EXPECT_EQ(dpy_->bufptr, bufptr_before);
    XSync(dpy_, False);
    EXPECT_TRUE(server_.extension_requests().empty());
}

TEST_F(FrameTest, ReplyDataIsReadWholeOrDiscardedWhenThereIsNoMemory)
{
    const Bytes payload = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0};
    for (bool memory : {true, false}) {
        server_.script(minor::ListInputDevices, Response::reply(WireBuilder(32).append(payload).build()));
        Request request(dpy_, kLevel1_0);
        request.start(minor::ListInputDevices, 1);
        Reply reply;
        ASSERT_TRUE(request.await_reply(reply, false));
        EXPECT_EQ(reply.length(), 3u);
        platform::testing::fail_allocation(memory ? 0 : 1);
        ReplyData data = request.read_data(reply);
        platform::testing::fail_allocation(0);
        EXPECT_EQ(data.complete(), memory);
        if (memory)
            EXPECT_EQ(Bytes(data.view().data(), data.view().data() + data.view().size()), payload);
        else
            EXPECT_TRUE(data.view().empty());
    }
    EXPECT_TRUE(in_step(dpy_));
}

// The synchronisation handler runs once on every path past the gate, and
// not at all when the gate refuses.
TEST_F(FrameTest, TheSyncHandlerRunsOnceOnEveryPathPastTheGate)
{
    count_sync_calls();
    struct Path {
        const char* what;
        std::function<void()> run;
        int expected_calls;
    } paths[] = {
        {"request without reply",
         [this] {
             Request request(dpy_, kLevel1_0);
             request.start(minor::CloseDevice, 2);
         },
         1},
        {"reply received", [this] { XFree(XGetExtensionVersion(dpy_, "x")); }, 1},
        {"reply failed",
         [this] {
             server_.script(minor::GetExtensionVersion, Response::error(BadImplementation));
             EXPECT_EQ(XGetExtensionVersion(dpy_, "x"), nullptr);
         },
         1},
        {"gate refused",
         [this] {
             Request request(dpy_, 99);
             EXPECT_FALSE(request.passed());
         },
         0},
    };
    for (const Path& path : paths) {
        Counters::sync_calls = 0;
        path.run();
        EXPECT_EQ(Counters::sync_calls, path.expected_calls) << path.what;
    }
    dpy_->synchandler = nullptr;
    EXPECT_TRUE(in_step(dpy_));
}

// A body of bytes goes behind the fixed part with its pad zeroed, whether
// it fits the buffer's room or is as long as the whole buffer and goes out
// behind it.
TEST_F(FrameTest, ABodyOfBytesArrivesWholeWithItsPadZeroed)
{
    const size_t buffer_size = static_cast<size_t>(dpy_->bufmax - dpy_->buffer);
    for (size_t n : {size_t{6}, buffer_size}) {
        SCOPED_TRACE(n);
        Bytes table(n);
        std::iota(table.begin(), table.end(), uint8_t{1});
        // Whatever the buffer held is written over the pad's place first.
        std::memset(dpy_->bufptr, 0xEE, static_cast<size_t>(dpy_->bufmax - dpy_->bufptr));
        {
            Request request(dpy_, kLevel1_0);
            EXPECT_EQ(request.write<requests::kChangeFeedbackControl>(
                          {0x01020304, 7, 3}, {.list = table.data(), .count = static_cast<int64_t>(n)}),
                      Success);
        }
        Bytes expected(12 + wire::pad4(n), 0);
        expected[0] = 131;
        expected[1] = minor::ChangeFeedbackControl;
        wire::put16(expected.data() + 2, static_cast<uint16_t>(3 + wire::words(n)));
        wire::put32(expected.data() + 4, 0x01020304);
        expected[8] = 7;
        expected[9] = 3;
        std::copy(table.begin(), table.end(), expected.begin() + 12);
        EXPECT_EQ(only_request(), expected);
        server_.clear_recorded();
    }
}

// What the routine refuses it refuses with nothing written: no byte in the
// buffer, no request counted. The results are the description's.
TEST_F(FrameTest, WhatARequestCannotCarryIsRefusedWithNothingWritten)
{
    const Bytes bytes(70000);
    const std::vector<unsigned long> classes(70000);
    const struct {
        const char* what;
        std::function<int(Request&)> write;
        int expected;
    } cases[] = {
        {"a negative count",
         [&](Request& r) { return r.write<requests::kSetDeviceButtonMapping>({4}, {.list = bytes.data(), .count = -1}); },
         MappingFailed},
        {"a missing list beside a positive count",
         [&](Request& r) { return r.write<requests::kSetDeviceButtonMapping>({4}, {.list = nullptr, .count = 1}); },
         MappingFailed},
        {"a count its one-byte field cannot hold",
         [&](Request& r) { return r.write<requests::kSetDeviceButtonMapping>({4}, {.list = bytes.data(), .count = 256}); },
         MappingFailed},
        {"a one-byte count that fits, but no valuators",
         [&](Request& r) { return r.write<requests::kSetDeviceValuators>({4, 0}, {.list = nullptr, .count = 255}); },
         BadValue},
        {"a count its 16-bit field cannot hold, in a request that would fit",
         [&](Request& r) {
             return r.write<requests::kGetExtensionVersion>({}, {.list = bytes.data(), .count = 0x10000});
         },
         BadLength},
        {"a list too long for the length field",
         [&](Request& r) {
             return r.write<requests::kGrabDevice>({1, 2, 0, 0, 0, 4},
                                                   {.list = classes.data(), .count = 0xFFFF - 4});
         },
         BadLength},
        {"a head and list too long together",
         [&](Request& r) {
             return r.write<requests::kChangeDeviceControl>({1, 4},
                                                            {bytes.data(), 8, bytes.data(), 4 * (0xFFFF - 2) - 7});
         },
         BadLength},
        {"an event and classes too long together",
         [&](Request& r) {
             return r.write<requests::kSendExtensionEvent>({1, 4, 0, 1},
                                                           {bytes.data(), 32, classes.data(), 0xFFFF - 4 - 7});
         },
         0},
        {"a modifier table that would not fit even an empty output buffer",
         [&](Request& r) {
             return r.write<requests::kSetDeviceModifierMapping>(
                 {4, 255}, {.list = bytes.data(), .count = dpy_->bufmax - dpy_->buffer});
         },
         MappingFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const unsigned long request_before = dpy_->request;
        const char* bufptr_before = dpy_->bufptr;
        {
            Request request(dpy_, kLevel1_0);
            EXPECT_EQ(c.write(request), c.expected);
        }
        EXPECT_EQ(dpy_->request, request_before);
        EXPECT_EQ(dpy_->bufptr, bufptr_before);
    }
    XSync(dpy_, False);
    EXPECT_TRUE(server_.extension_requests().empty());
}


// Xlib's own reading and setting of a display's request number, with the
// upper half it keeps beside the counter where unsigned long has 32 bits.
uint64_t xlib_request_number(Display* dpy)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
    return X_DPY_GET_REQUEST(dpy);
#pragma GCC diagnostic pop
}
void set_xlib_request_number(Display* dpy, uint64_t number)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
    X_DPY_SET_REQUEST(dpy, number);
#pragma GCC diagnostic pop
}

// A display record of its own with an output buffer and nothing behind
// it: what the writer counts and writes is seen without a connection (and
// without 2^32 requests).
struct BareDisplay {
    BareDisplay()
    {
        dpy.buffer = dpy.bufptr = buffer;
        dpy.bufmax = buffer + sizeof buffer;
        codes.major_opcode = 131;
    }
    Display dpy{};
    alignas(8) char buffer[64] = {};
    XExtCodes codes{};
};

// The request that follows number 2^32 - 1 is number 2^32 on every
// platform: where the counter has 32 bits, the count carries into Xlib's
// upper half (a lost carry would make the number run backwards, and Xlib
// would wait for replies to requests it took as long answered).
TEST(RequestCount, CarriesPastThirtyTwoBitsIntoXlibsUpperHalf)
{
    BareDisplay bare;
    Display& dpy = bare.dpy;
    char* buffer = bare.buffer;
    for (const uint64_t before : {uint64_t{0xFFFF'FFFE}, uint64_t{0xFFFF'FFFF}, uint64_t{0x1'FFFF'FFFF}}) {
        SCOPED_TRACE(before);
        dpy.bufptr = buffer;
        set_xlib_request_number(&dpy, before);
        RequestWriter writer(&dpy, &bare.codes);
        writer.start(minor::CloseDevice, 2);
        EXPECT_EQ(xlib_request_number(&dpy), before + 1);
        EXPECT_EQ(dpy.last_req, buffer);
    }
}

// The head's opcodes are single bytes and its length a 16-bit field in the
// client's byte order, whatever the host's.
TEST(RequestHead, OpcodesLeadAndTheLengthFollowsInTheClientsOrder)
{
    BareDisplay bare;
    RequestWriter writer(&bare.dpy, &bare.codes);
    ASSERT_TRUE(writer.start(minor::SelectExtensionEvent, 3, 0x0102 - 3));
    EXPECT_EQ(Bytes(bare.buffer, bare.buffer + 4),
              WireBuilder(4).u8(0, 131).u8(1, minor::SelectExtensionEvent).u16(2, 0x0102).build());
}

}  // namespace
}  // namespace ostraxi::test
