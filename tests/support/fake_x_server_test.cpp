// SPDX-License-Identifier: MIT
// The fake X server, driven by plain Xlib and by a raw socket client that
// sees every byte the server writes.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_x_server.h"
#include "support/xlib_errors.h"

#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#undef min
#undef max

namespace ostraxi::test {
namespace {

using namespace std::chrono_literals;

// Tests that build requests without naming a major opcode use this value, so it has to equal the
// major opcode a FakeXServer with default options gives its extension. If the two differed, those
// requests would count as another extension's and be refused.
constexpr uint8_t kXI = 131;  // the default major opcode

// Fields of what the server wrote, in the connection's byte order (Xlib's
// is the host's).
uint16_t get16(const Bytes& b, size_t offset, ByteOrder order = kHostOrder)
{
    // The two bytes are copied into a temporary vector that lives until the end of the full
    // expression, so the pointer handed to read_u16 stays valid during the call. Nothing checks
    // the range: offset + 2 must not pass b.size(), which is why callers check a packet's size
    // before they read its fields.
    return read_u16(Bytes(b.begin() + static_cast<std::ptrdiff_t>(offset), b.begin() + static_cast<std::ptrdiff_t>(offset + 2)).data(), order);
}
uint32_t get32(const Bytes& b, size_t offset, ByteOrder order = kHostOrder)
{
    // Has the same precondition as get16, with four bytes: offset 4 reads bytes 4 to 7, where a
    // reply keeps its length.
    return read_u32(Bytes(b.begin() + static_cast<std::ptrdiff_t>(offset), b.begin() + static_cast<std::ptrdiff_t>(offset + 4)).data(), order);
}


// ------------------------------------------------------------ raw client

// A client on a bare socket: it announces a byte order, writes requests
// as given and reads the server's answers packet by packet.
class RawClient {
public:
    // A failed connection neither throws nor fails the test here. It shows in connected(), which
    // the tests assert before they start the handshake.
    explicit RawClient(const FakeXServer& server, ByteOrder order = kHostOrder) : order_(order)
    {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const std::string name = "/tmp/.X11-unix/X" + std::to_string(server.display_number());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zeroed, so sun_path[0] stays 0. On Linux a leading zero byte puts the
        // name in the abstract socket namespace, with no file on disk, and the name itself starts
        // at index 1.
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        // Abstract names are delimited by the address length, not by a terminating zero, so the
        // length has to be exact; passing sizeof(address) would name another socket with trailing
        // zero bytes. For display 5 the name has 17 characters, which gives 2 + 1 + 17 = 20.
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        connected_ = connect(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    }
    // Closing the socket is how a test makes a client leave: some tests put the client in an inner
    // block so that this runs before the next client connects.
    ~RawClient() { close(fd_); }
    // The object owns its descriptor. A copy would close the same number a second time, by when it
    // might belong to another socket.
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    int fd() const { return fd_; }

    ByteOrder order() const { return order_; }

    // Sends the connection set-up (byte_order 0: the client's order's own
    // byte) and returns the whole answer.
    Bytes handshake(uint8_t byte_order = 0, uint16_t major_version = 11)
    {
        // With an authorisation name of 3 bytes and data of 5, both padded.
        send(WireBuilder(12, order_)
                 .u8(0, byte_order != 0 ? byte_order : order_byte(order_))
                 .u16(2, major_version)
                 .u16(6, 3)
                 .u16(8, 5)
                 .append(Bytes(12, 'a'))
                 .build());
        // The set-up answer starts with 8 fixed bytes, of which bytes 6 and 7 count the 4-byte
        // units that follow, in the client's order. If the server closes first, fewer than 8
        // arrive, there is no length to read, and the short or empty result goes back to the
        // caller as it is.
        Bytes answer = receive(8);
        if (answer.size() == 8) {
            const Bytes rest = receive(size_t{get16(answer, 6, order_)} * 4);
            answer.insert(answer.end(), rest.begin(), rest.end());
        }
        return answer;
    }

    // Loops because a stream socket may take just part of the data. An error ends the loop without
    // a report; the test then notices it by the answer that does not come. The socket is blocking,
    // so a server that stops reading can hold the caller here.
    void send(const Bytes& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise
            // SIGPIPE and end the whole test program. With it the call just returns -1.
            const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }

    // Up to count bytes; fewer when the server closes the connection or
    // sends nothing for a long while (a failing test, never a passing one).
    Bytes receive(size_t count)
    {
        // The buffer starts at the full count and is cut down to what arrived at the end, so
        // callers recognise a short read by the size alone.
        Bytes bytes(count);
        size_t done = 0;
        while (done < count) {
            pollfd p{fd_, POLLIN, 0};
            // The 10 seconds apply to each wait, not to the whole call: data that trickles in
            // starts a new wait after each piece. A timeout and a poll error both end the read
            // with what has arrived so far.
            if (poll(&p, 1, 10000) <= 0)
                break;
            const ssize_t n = recv(fd_, bytes.data() + done, count - done, 0);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        bytes.resize(done);
        return bytes;
    }

    // One reply, error or event: 32 bytes, plus a reply's data.
    Bytes receive_packet()
    {
        // Byte 0 gives the kind of packet: 0 is an error, 1 a reply, a higher value an event. A
        // reply's bytes 4 to 7 count the 4-byte words after the first 32 bytes, so a length of 2
        // makes a packet of 40 bytes. Other kinds are taken to be exactly 32 bytes long. A result
        // shorter than 32 bytes means that the stream ended or went quiet.
        Bytes packet = receive(32);
        if (packet.size() == 32 && packet[0] == 1) {
            const Bytes data = receive(size_t{get32(packet, 4, order_)} * 4);
            packet.insert(packet.end(), data.begin(), data.end());
        }
        return packet;
    }

    // Sends request followed by GetInputFocus, and returns every packet that
    // came before GetInputFocus's reply: what the server wrote for request.
    std::vector<Bytes> exchange(const Bytes& request)
    {
        send(request);
        send(request_head(43, 0, 1, order_));  // GetInputFocus
        // Two requests went out, so the counter now holds GetInputFocus's number, and request's
        // own is one less. This holds as long as request is exactly one request; two in one buffer
        // would shift the count and the loop below would miss its end. The 16-bit counter wraps in
        // the same way as the sequence number on the wire.
        sequence_ += 2;
        std::vector<Bytes> before;
        for (;;) {
            Bytes packet = receive_packet();
            if (packet.size() < 32) {
                // ADD_FAILURE records the failure without leaving the function, which an ASSERT
                // could not do here because the function returns a value. The caller gets the
                // packets collected so far.
                ADD_FAILURE() << "the server stopped answering";
                return before;
            }
            // The kind alone is not enough, since request may have a reply of its own. In the
            // first exchange a reply with sequence 1 is kept as an answer to request, and the one
            // with sequence 2 ends the loop.
            if (packet[0] == 1 && get16(packet, 2, order_) == sequence_)
                return before;
            before.push_back(std::move(packet));
        }
    }

    // After exchange() this is the number of the GetInputFocus it added, so a test that wants the
    // number of its own request subtracts 1.
    uint16_t sequence() const { return sequence_; }

private:
    ByteOrder order_;
    int fd_ = -1;
    bool connected_ = false;
    // Counts requests sent through exchange(). The connection set-up has no sequence number, and
    // bytes passed straight to send() are not counted, so a test that mixes the two on one client
    // would lose step.
    uint16_t sequence_ = 0;
};

// An extension request of the given minor opcode, 2 words long.
Bytes extension_request(uint8_t minor, uint8_t major = kXI, ByteOrder order = kHostOrder)
{
    // The length field counts 4-byte words with the header included: 2 words are the 8 bytes built
    // here, of which the last 4 stay zero.
    return WireBuilder(8, order).u8(0, major).u8(1, minor).u16(2, 2).build();
}

// Raw-socket tests run once in each byte order, whatever the host's.
class RawOrderTest : public ::testing::TestWithParam<ByteOrder> {};

// gtest accepts only letters, digits and underscores in these names, and they must differ within a
// suite.
std::string order_name(const ::testing::TestParamInfo<ByteOrder>& param)
{
    return param.param == ByteOrder::kMsbFirst ? "MsbFirst" : "LsbFirst";
}

// ------------------------------------------------------------ Xlib helpers

// Writes a request by hand the way a client library does, and returns its
// sequence number.
uint16_t write_request(Display* dpy, const Bytes& request)
{
    // Both this function and round_trip work on Xlib's output buffer and request counter directly,
    // so they hold the display lock from the first access to the last.
    LockDisplay(dpy);
    // NextRequest is the last request number plus one, and _XGetRequest below advances that
    // number, so this has to be read first; afterwards it would be one too high. The cast keeps
    // the low 16 bits, which is as much as replies, errors and events carry.
    const auto sequence = static_cast<uint16_t>(NextRequest(dpy));
    // _XGetRequest reserves request.size() bytes in the output buffer and fills in an opcode and
    // length, which the copy then replaces with the request's own header. The request must not be
    // empty, as its first byte is read here. Nothing is sent yet: the bytes stay in the buffer
    // until XFlush, XSync or a wait for a reply.
    auto* p = static_cast<uint8_t*>(_XGetRequest(dpy, request[0], request.size()));
    std::memcpy(p, request.data(), request.size());
    UnlockDisplay(dpy);
    return sequence;
}

// Writes a request and reads its reply, data past 32 bytes included.
// False when an error came instead (it went to the error handler).
bool round_trip(Display* dpy, const Bytes& request, Bytes* reply)
{
    LockDisplay(dpy);
    auto* p = static_cast<uint8_t*>(_XGetRequest(dpy, request[0], request.size()));
    std::memcpy(p, request.data(), request.size());
    xReply header;
    // _XReply flushes the buffer and waits for the answer to the request just written. With 0
    // extra words and discard false, it reads the 32-byte header and leaves further data in the
    // stream. That data must then be read below, or Xlib would take it for the next packet.
    const bool ok = _XReply(dpy, &header, 0, xFalse) != 0;
    if (ok) {
        // The output is written on success alone; after an error *reply keeps what it held before,
        // so a caller should look at the result first.
        reply->assign(32, 0);
        std::memcpy(reply->data(), &header, 32);
        // The length is in 4-byte words and already in the host's order, because Xlib announces
        // that order when it connects. A length of 2 gives 8 extra bytes and a reply of 40.
        const size_t extra = size_t{header.generic.length} * 4;
        reply->resize(32 + extra);
        if (extra != 0)
            _XRead(dpy, reinterpret_cast<char*>(reply->data() + 32), static_cast<long>(extra));
    }
    UnlockDisplay(dpy);
    return ok;
}

// Records the X errors the display reports.
class FakeServerXlibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dpy_.reset(server_.open_display());
        ASSERT_TRUE(dpy_);
        // Opening a display already sends requests. XSync waits until the server has handled them,
        // so the clear that follows removes them and a test finds just its own requests in the
        // record. Clearing without the wait could let late ones in.
        XSync(dpy_.get(), False);
        server_.clear_recorded();
    }
    Display* dpy() { return dpy_.get(); }

    // The order of these two members matters: members are destroyed in reverse, so the display is
    // closed while its server is still running.
    FakeXServer server_;
    DisplayPtr dpy_;
};

// ------------------------------------------------------------ set-up

TEST_F(FakeServerXlibTest, XlibAcceptsTheSetUpAndSeesItsScreen)
{
    Display* d = dpy();
    EXPECT_EQ(ProtocolVersion(d), 11);
    EXPECT_EQ(ProtocolRevision(d), 0);
    EXPECT_STREQ(ServerVendor(d), "OstraXi fake X server");
    EXPECT_EQ(VendorRelease(d), 12101004);
    // Xlib announces the host's byte order, and the server gives the client's order back as its
    // image byte order, so the expected value depends on the machine.
    EXPECT_EQ(ImageByteOrder(d), kHostOrder == ByteOrder::kMsbFirst ? MSBFirst : LSBFirst);
    EXPECT_EQ(BitmapUnit(d), 32);
    // Counted in 4-byte units; 65535 is the largest value a request's 16-bit length field can
    // hold.
    EXPECT_EQ(XMaxRequestSize(d), 65535);
    int min_keycode = 0, max_keycode = 0;
    XDisplayKeycodes(d, &min_keycode, &max_keycode);
    EXPECT_EQ(min_keycode, 8);
    EXPECT_EQ(max_keycode, 255);
    // Resource ids come from the base and mask given.
    const XID id = XAllocID(d);
    // The bits outside the mask must be those of the base: an id such as 0x00200001 gives
    // 0x00200000 once the low 21 bits are cleared.
    EXPECT_EQ(id & ~XID{0x001fffff}, 0x00200000u);

    ASSERT_EQ(ScreenCount(d), 1);
    EXPECT_EQ(DefaultRootWindow(d), 0x100u);
    EXPECT_EQ(DisplayWidth(d, 0), 1024);
    EXPECT_EQ(DisplayHeight(d, 0), 768);
    EXPECT_EQ(DefaultDepth(d, 0), 24);
    EXPECT_EQ(DefaultColormap(d, 0), 0x20u);
    EXPECT_EQ(WhitePixel(d, 0), 0xffffffu);
    EXPECT_EQ(BlackPixel(d, 0), 0u);
    Visual* visual = DefaultVisual(d, 0);
    EXPECT_EQ(XVisualIDFromVisual(visual), 0x21u);
    EXPECT_EQ(visual->c_class, TrueColor);
    EXPECT_EQ(visual->red_mask, 0xff0000u);
    EXPECT_EQ(visual->green_mask, 0xff00u);
    EXPECT_EQ(visual->blue_mask, 0xffu);
    EXPECT_EQ(visual->bits_per_rgb, 8);

    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(d, &count);
    // An ASSERT, since formats[1] is read below and would lie past the end of a shorter list.
    ASSERT_EQ(count, 2);
    EXPECT_EQ(formats[0].depth, 1);
    EXPECT_EQ(formats[1].depth, 24);
    EXPECT_EQ(formats[1].bits_per_pixel, 32);
    EXPECT_EQ(formats[1].scanline_pad, 32);
    XFree(formats);
}

using FakeServerSetUp = RawOrderTest;

// The set-up answer is written in the client's order: read in that order
// its fields are the screen's; read in the other they would not be.
TEST_P(FakeServerSetUp, TheAnswerFollowsTheClientsByteOrder)
{
    const ByteOrder order = GetParam();
    FakeXServer server;
    RawClient client(server, order);
    ASSERT_TRUE(client.connected());
    const Bytes answer = client.handshake();
    ASSERT_GE(answer.size(), 40u);
    EXPECT_EQ(answer[0], 1) << "success";
    EXPECT_EQ(get16(answer, 2, order), 11) << "protocol version";
    EXPECT_EQ(answer.size(), 8 + size_t{get16(answer, 6, order)} * 4);
    EXPECT_EQ(get32(answer, 8, order), 12101004u) << "release";
    EXPECT_EQ(get32(answer, 12, order), 0x00200000u) << "resource id base";
    EXPECT_EQ(get16(answer, 26, order), 65535) << "maximum request length";
    EXPECT_EQ(answer[30], order == ByteOrder::kMsbFirst ? MSBFirst : LSBFirst) << "image byte order";
    const size_t vendor = get16(answer, 24, order);
    // The first screen comes after 40 fixed bytes, the vendor name padded to a multiple of 4, and
    // 8 bytes for each pixmap format, whose number is in byte 29. With the 21-character vendor
    // name and two formats that is 40 + 24 + 16 = 80.
    const size_t screen = 40 + (vendor + 3) / 4 * 4 + 8 * size_t{answer[29]};
    // The fixed part of a screen is 40 bytes long, so this covers the fields read at offsets 0, 20
    // and 22 from its start.
    ASSERT_GE(answer.size(), screen + 40);
    EXPECT_EQ(get32(answer, screen, order), 0x100u) << "root window";
    EXPECT_EQ(get16(answer, screen + 20, order), 1024) << "width";
    EXPECT_EQ(get16(answer, screen + 22, order), 768) << "height";

    // Requests are read in the same order, and answered in it.
    const std::vector<Bytes> packets = client.exchange(extension_request(2, kXI, order));
    ASSERT_EQ(packets.size(), 1u);
    // The whole packet is compared, so the bytes not named here must be zero, including byte 0,
    // which marks an error. Sequence 1 shows that the set-up was not counted as a request.
    EXPECT_EQ(packets[0], WireBuilder(32, order).u8(1, 17).u16(2, 1).u16(8, 2).u8(10, kXI).build())
        << "BadImplementation";
    ASSERT_EQ(server.extension_requests().size(), 1u);
    EXPECT_EQ(server.extension_requests()[0].order, order);
}

// An X server closes a connection that announces neither byte order, and
// refuses another protocol version with a reason.
TEST_P(FakeServerSetUp, AnUnknownOrderByteClosesAndAnotherVersionIsRefused)
{
    // Both clients use the same server, so the second one also shows that dropping the first did
    // not stop it from accepting connections.
    FakeXServer server;
    {
        RawClient client(server, GetParam());
        ASSERT_TRUE(client.connected());
        EXPECT_TRUE(client.handshake('x').empty());
    }
    RawClient client(server, GetParam());
    ASSERT_TRUE(client.connected());
    const Bytes answer = client.handshake(0, 10);
    ASSERT_GE(answer.size(), 8u);
    EXPECT_EQ(answer[0], 0) << "failed";
    ASSERT_GT(answer[1], 0) << "a reason";
    ASSERT_EQ(answer.size(), 8 + size_t{get16(answer, 6, GetParam())} * 4);
    // Byte 1 is the length of the reason in bytes, while the answer's size includes the padding to
    // whole words. Taking the end from byte 1 keeps the padding out of the string.
    const std::string reason(answer.begin() + 8, answer.begin() + 8 + answer[1]);
    EXPECT_NE(reason.find("version 11"), std::string::npos) << reason;
    EXPECT_TRUE(client.receive(1).empty()) << "the connection is closed";
}

// Each alias of RawOrderTest is a suite of its own to gtest, which goes by the name, so each needs
// its own instantiation; without one its TEST_P bodies would not run.
INSTANTIATE_TEST_SUITE_P(ByteOrders, FakeServerSetUp, ::testing::Values(ByteOrder::kLsbFirst, ByteOrder::kMsbFirst),
                         order_name);

// ------------------------------------------------------------ extension presence

struct PresenceCase {
    // Also becomes the test's name once spaces are turned into underscores, so it must be unique
    // and hold nothing but letters, digits and spaces.
    const char* what;
    FakeXServer::Options options;
    const char* name;
    bool present;
};

// Sets the four options that decide the answer to QueryExtension and leaves the others at their
// defaults.
FakeXServer::Options with_codes(bool offer, uint8_t major, uint8_t event, uint8_t error)
{
    FakeXServer::Options options;
    options.offer_extension = offer;
    options.major_opcode = major;
    options.first_event = event;
    options.first_error = error;
    return options;
}

class ExtensionPresenceTest : public ::testing::TestWithParam<PresenceCase> {};

TEST_P(ExtensionPresenceTest, QueryExtensionAnswersFromTheOptions)
{
    const PresenceCase& c = GetParam();
    FakeXServer server(c.options);
    DisplayPtr dpy(server.open_display());
    ASSERT_TRUE(dpy);
    int major = -1, event = -1, error = -1;
    EXPECT_EQ(XQueryExtension(dpy.get(), c.name, &major, &event, &error) != 0, c.present);
    // The three codes mean something only for an extension that is present, so for the others just
    // the result of the call is checked.
    if (c.present) {
        EXPECT_EQ(major, c.options.major_opcode);
        EXPECT_EQ(event, c.options.first_event);
        EXPECT_EQ(error, c.options.first_error);
    }
    EXPECT_TRUE(in_step(dpy.get()));
}

// The second row changes all three codes, so a server that answered with fixed ones would fail.
// The last two rows ask for a name one character longer and for a mere beginning of the real one:
// the server has to compare the whole name, length included.
INSTANTIATE_TEST_SUITE_P(
    Names, ExtensionPresenceTest,
    ::testing::Values(PresenceCase{"offered", with_codes(true, 131, 80, 150), "XInputExtension", true},
                      PresenceCase{"other codes", with_codes(true, 200, 100, 201), "XInputExtension", true},
                      PresenceCase{"not offered", with_codes(false, 131, 80, 150), "XInputExtension", false},
                      PresenceCase{"another extension", with_codes(true, 131, 80, 150), "XTEST", false},
                      PresenceCase{"a longer name", with_codes(true, 131, 80, 150), "XInputExtension2", false},
                      PresenceCase{"a prefix", with_codes(true, 131, 80, 150), "XInput", false}),
    [](const ::testing::TestParamInfo<PresenceCase>& param) {
        std::string name = param.param.what;
        for (char& c : name)
            if (c == ' ')
                c = '_';
        return name;
    });

// ------------------------------------------------------------ responses

using ResponseEncoding = RawOrderTest;

// The fields the server sets go in in the connection's order; the data
// stays as given.
TEST_P(ResponseEncoding, EncodesEachKindWithItsFieldsPatched)
{
    const ByteOrder order = GetParam();
    // The two bytes differ, so a sequence number written in the wrong order cannot pass unnoticed.
    const uint16_t seq = 0x1234;
    // 0xEEEE stands where the sequence number goes. In the patched copy it is replaced by seq; in
    // the last case, with keep_event_sequence(), it has to survive.
    const Bytes event = WireBuilder(32, order).u8(0, 33).u16(2, 0xEEEE).build();
    const Bytes event_patched = WireBuilder(32, order).u8(0, 33).u16(2, seq).build();
    const Bytes short_event = {19};  // zero-padded to 32

    // In the first row byte 0 turns from 9 into 1, bytes 2 to 7 become the sequence number and a
    // length of 0, and bytes 1 and 8 keep their 7 and 5. In the second, 33 bytes are padded to 36,
    // which makes a length of (36 - 32) / 4 = 1. In the third, 40 bytes would give a length of 2,
    // but the 99 stays.
    struct Case {
        const char* what;
        Response response;
        Bytes expected;
    } cases[] = {
        {"short reply padded to 32, header patched", Response::reply({9, 7, 9, 9, 9, 9, 9, 9, 5}),
         WireBuilder(32, order).u8(0, 1).u8(1, 7).u16(2, seq).u8(8, 5).build()},
        {"reply past 32 padded to whole words, length counted", Response::reply(WireBuilder(33, order).u8(32, 0xAA).build()),
         WireBuilder(36, order).u8(0, 1).u16(2, seq).u32(4, 1).u8(32, 0xAA).build()},
        {"kept length stays as given", Response::reply(WireBuilder(40, order).u32(4, 99).build()).keep_length(),
         WireBuilder(40, order).u8(0, 1).u16(2, seq).u32(4, 99).build()},
        {"error", Response::error(152, 0xCAFEF00D),
         WireBuilder(32, order).u8(1, 152).u16(2, seq).u32(4, 0xCAFEF00D).u16(8, 6).u8(10, kXI).build()},
        {"raw bytes exactly", Response::raw({1, 2, 3}), Bytes{1, 2, 3}},
        {"nothing", Response::none(), Bytes{}},
        {"events around an error",
         Response::error(17).with_events_before({event}).with_events_after({short_event}),
         WireBuilder(0, order)
             .append(event_patched)
             .append(WireBuilder(32, order).u16(2, seq).u8(10, kXI).u8(1, 17).u16(8, 6).build())
             .append(WireBuilder(32, order).u8(0, 19).u16(2, seq).build())
             .build()},
        {"events with their own sequence", Response::none().with_events_after({event}).keep_event_sequence(), event},
    };
    // The major opcode and the minor opcode 6 passed here are what the expected errors carry in
    // byte 10 and in bytes 8 and 9.
    for (const Case& c : cases)
        EXPECT_EQ(c.response.encode(seq, kXI, 6, order), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ResponseEncoding, ::testing::Values(ByteOrder::kLsbFirst, ByteOrder::kMsbFirst),
                         order_name);

// What the server writes for requests nothing was scripted for, on a raw
// connection: each case's request is followed by GetInputFocus, so that
// "nothing" can be told from "not yet".
using FakeServerDefaults = RawOrderTest;

TEST_P(FakeServerDefaults, UnscriptedRequestsGetTheirDefaultAnswerAndNothingElse)
{
    const ByteOrder order = GetParam();
    FakeXServer::Options options;
    // The version reply checked below has to repeat these two numbers, in bytes 8 to 11.
    options.version_major = 1;
    options.version_minor = 2;
    FakeXServer server(options);
    RawClient client(server, order);
    ASSERT_TRUE(client.connected());
    ASSERT_EQ(client.handshake().at(0), 1);

    enum Expect { Nothing, VersionReply, PropertyReply, ErrorPacket };
    // Each request's length field must match its real size, or the server would lose its place in
    // the stream and spoil the rows that follow. The version query, for example, has 8 bytes and a
    // 15-byte name padded to 16, which makes 24 bytes or 6 words.
    struct Case {
        const char* what;
        Bytes request;
        Expect expect;
        // Read for ErrorPacket rows alone; the other rows leave it at 0.
        uint8_t error_code = 0;
    } cases[] = {
        {"version query", WireBuilder(8, order).u8(0, kXI).u8(1, 1).u16(2, 6).u16(4, 15).append(Bytes(16, 'X')).build(),
         VersionReply},
        {"extension request with a reply", extension_request(2, kXI, order), ErrorPacket, 17},
        {"last extension request with a reply", extension_request(35, kXI, order), ErrorPacket, 17},
        {"extension request without a reply", extension_request(4, kXI, order), Nothing},
        {"extension minor past the known ones", extension_request(36, kXI, order), Nothing},
        {"another extension's opcode", extension_request(1, 140, order), ErrorPacket, 1},
        {"core request with a reply (QueryPointer)", WireBuilder(8, order).u8(0, 38).u16(2, 2).u32(4, 0x100).build(),
         ErrorPacket, 17},
        {"core request without a reply (MapWindow)", WireBuilder(8, order).u8(0, 8).u16(2, 2).u32(4, 0x100).build(), Nothing},
        {"NoOperation", request_head(127, 0, 1, order), Nothing},
        {"unassigned core opcode", request_head(120, 0, 1, order), ErrorPacket, 1},
        {"GetProperty", WireBuilder(24, order).u8(0, 20).u16(2, 6).u32(4, 0x100).u32(8, 23).build(), PropertyReply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Bytes> packets = client.exchange(c.request);
        // exchange() adds two to the counter and ends on GetInputFocus, so the request of this row
        // is one before it: 1 for the first row, 3 for the second, 5 for the third.
        const uint16_t seq = static_cast<uint16_t>(client.sequence() - 1);
        if (c.expect == Nothing) {
            EXPECT_TRUE(packets.empty());
            continue;
        }
        // ASSERT leaves the whole test, not just this row, because packets[0] would not exist if
        // nothing had come.
        ASSERT_EQ(packets.size(), 1u);
        const Bytes& p = packets[0];
        ASSERT_EQ(p.size(), 32u);
        EXPECT_EQ(get16(p, 2, order), seq);
        switch (c.expect) {
        case VersionReply:
            EXPECT_EQ(p[0], 1);
            EXPECT_EQ(get32(p, 4, order), 0u);
            EXPECT_EQ(get16(p, 8, order), 1);
            EXPECT_EQ(get16(p, 10, order), 2);
            EXPECT_EQ(p[12], 1);
            break;
        case PropertyReply:
            EXPECT_EQ(p, WireBuilder(32, order).u8(0, 1).u16(2, seq).build()) << "type None, format 0, no data";
            break;
        case ErrorPacket:
            EXPECT_EQ(p[0], 0);
            EXPECT_EQ(p[1], c.error_code);
            EXPECT_EQ(p[10], c.request[0]) << "major opcode";
            // A core request has no minor opcode: its byte 1 is ordinary data, and the error
            // reports 0. From major opcode 128 up, byte 1 is the extension's minor opcode and has
            // to come back.
            EXPECT_EQ(get16(p, 8, order), c.request[0] >= 128 ? c.request[1] : 0) << "minor opcode";
            break;
        // Dealt with by the continue above; the label makes the switch cover each value of the
        // enum.
        case Nothing:
            break;
        }
    }

    // Every request is recorded once, on the side its major opcode puts it.
    std::vector<Bytes> extension_sent, core_sent;
    // Major opcodes below 128 belong to the core protocol and the rest to extensions. Opcode 140
    // therefore counts as an extension request although it is not the offered extension's.
    for (const Case& c : cases)
        (c.request[0] >= 128 ? extension_sent : core_sent).push_back(c.request);
    std::vector<Bytes> extension_recorded, core_recorded;
    for (const RecordedRequest& r : server.extension_requests())
        extension_recorded.push_back(r.bytes);
    for (const RecordedRequest& r : server.core_requests())
        if (r.major != 43)  // the GetInputFocus after each case
            core_recorded.push_back(r.bytes);
    // Comparing whole lists checks the number, the order and the bytes at once, and it includes
    // the requests that were refused with an error.
    EXPECT_EQ(extension_recorded, extension_sent);
    EXPECT_EQ(core_recorded, core_sent);
}

TEST_P(FakeServerDefaults, WithoutTheExtensionItsRequestsAreRecordedAndRefused)
{
    const ByteOrder order = GetParam();
    FakeXServer server(without_extension());
    server.script(1, Response::reply({}));  // not used: there is no extension
    RawClient client(server, order);
    ASSERT_TRUE(client.connected());
    ASSERT_EQ(client.handshake().at(0), 1);
    const std::vector<Bytes> packets = client.exchange(extension_request(1, kXI, order));
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0], WireBuilder(32, order).u8(1, 1).u16(2, 1).u16(8, 1).u8(10, kXI).build()) << "BadRequest";
    ASSERT_EQ(server.extension_requests().size(), 1u);
    // The request goes on the extension side by its opcode, even though this server offers no
    // extension.
    EXPECT_EQ(server.extension_requests()[0].bytes, extension_request(1, kXI, order));
}

TEST_P(FakeServerDefaults, ABigRequestIsReadByItsLongLengthAndKeepsTheStreamInStep)
{
    const ByteOrder order = GetParam();
    FakeXServer server;
    RawClient client(server, order);
    ASSERT_TRUE(client.connected());
    ASSERT_EQ(client.handshake().at(0), 1);
    // Length 0, then the length in words as 32 bits.
    const Bytes big = WireBuilder(8, order).u8(0, kXI).u8(1, 4).u32(4, 4).append({0xA1, 0xA2, 0xA3, 0xA4, 0xB1, 0xB2, 0xB3, 0xB4});
    // The long length is 4 words: 4 header bytes, 4 for the length itself and 8 of data, 16 in
    // all. The client sends it straight after the set-up, without enabling long requests first. If
    // the server read too little, the 0xA1 and the bytes after it would be taken for the next
    // request, and the exchanges here would not come out empty.
    EXPECT_TRUE(client.exchange(big).empty());
    EXPECT_TRUE(client.exchange(extension_request(4, kXI, order)).empty());
    const std::vector<RecordedRequest> requests = server.extension_requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].bytes, big);
    // The GetInputFocus that exchange() adds took number 2, so the two extension requests are 1
    // and 3.
    EXPECT_EQ(requests[0].sequence, 1);
    EXPECT_EQ(requests[1].bytes, extension_request(4, kXI, order));
    EXPECT_EQ(requests[1].sequence, 3);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, FakeServerDefaults, ::testing::Values(ByteOrder::kLsbFirst, ByteOrder::kMsbFirst),
                         order_name);

// ------------------------------------------------------------ scripts through Xlib

TEST_F(FakeServerXlibTest, AHandWrittenRequestIsRecordedByteForByteAndGetsItsScriptedReply)
{
    const Bytes request = WireBuilder(12).u8(0, kXI).u8(1, 7).u16(2, 3).u8(4, 0x55).u32(8, 0x01020304).build();
    // Bytes 0, 2 and 3 of the scripted reply are deliberately wrong: the server must replace them
    // with the reply mark and the real sequence number. The 8 bytes appended make the length 2,
    // which nobody wrote into the script.
    server_.script(7, Response::reply(WireBuilder(32).u8(1, 9).u8(0, 0xFF).u16(2, 0xFFFF).u32(8, 0xCAFE)
                                          .append({1, 2, 3, 4, 5, 6, 7, 8})
                                          .build()));
    // Taken before round_trip() writes the request, because it is the number that request is about
    // to get.
    const auto sequence = static_cast<uint16_t>(NextRequest(dpy()));
    Bytes reply;
    ASSERT_TRUE(round_trip(dpy(), request, &reply));
    ASSERT_EQ(reply.size(), 40u);
    EXPECT_EQ(reply[0], 1);
    EXPECT_EQ(reply[1], 9);
    EXPECT_EQ(get16(reply, 2), sequence);
    EXPECT_EQ(get32(reply, 4), 2u);
    EXPECT_EQ(get32(reply, 8), 0xCAFEu);
    // The parentheses around Bytes{...} are needed: braces do not protect commas from the
    // preprocessor, which would split the list into several macro arguments.
    EXPECT_EQ(Bytes(reply.begin() + 32, reply.end()), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));

    const std::vector<RecordedRequest> recorded = server_.extension_requests();
    ASSERT_EQ(recorded.size(), 1u);
    // Connections are numbered from 0 in the order they are opened, and the fixture's display is
    // the first.
    EXPECT_EQ(recorded[0].connection, 0);
    EXPECT_EQ(recorded[0].sequence, sequence);
    EXPECT_EQ(recorded[0].major, kXI);
    EXPECT_EQ(recorded[0].minor, 7);
    EXPECT_EQ(recorded[0].bytes, request);
    EXPECT_EQ(server_.extension_requests(7).size(), 1u);
    EXPECT_TRUE(server_.extension_requests(8).empty());
    EXPECT_TRUE(in_step(dpy()));
}

TEST_F(FakeServerXlibTest, QueuedResponsesAreUsedInOrderThenTheStandingAnswer)
{
    server_.script(3, Response::reply(WireBuilder(32).u8(8, 1).build()));
    server_.script(3, Response::reply(WireBuilder(32).u8(8, 2).build()));
    server_.script(5, Response::reply(WireBuilder(32).u8(8, 50).build()));
    // The callback runs while the test's own thread is waiting in round_trip(), so the count is
    // written on another thread than the one that reads it; hence the atomic.
    std::atomic<int> standing_calls{0};
    // The standing answer echoes byte 4 of the request it answers.
    server_.script_every(3, [&standing_calls](const RecordedRequest& request) {
        ++standing_calls;
        return Response::reply(WireBuilder(32).u8(8, static_cast<uint8_t>(100 + request.bytes.at(4))).build());
    });

    std::vector<int> answers;
    // The first two requests use up the queue and get 1 and 2. The next two find it empty and
    // reach the standing answer, which gives 100 + 7 and 100 + 8. So the callback runs twice, not
    // four times.
    for (uint8_t marker : {0, 0, 7, 8}) {
        Bytes reply;
        ASSERT_TRUE(round_trip(dpy(), WireBuilder(8).u8(0, kXI).u8(1, 3).u16(2, 2).u8(4, marker).build(), &reply));
        answers.push_back(reply.at(8));
    }
    EXPECT_EQ(answers, (std::vector<int>{1, 2, 107, 108}));
    EXPECT_EQ(standing_calls, 2);

    // Minor 5's queue was untouched by minor 3's requests; once it is empty
    // and the standing answer removed, the default error comes back.
    Bytes reply;
    ASSERT_TRUE(round_trip(dpy(), extension_request(5), &reply));
    EXPECT_EQ(reply.at(8), 50);
    // This also drops the callback's reference to standing_calls, a local variable that ends
    // before the fixture's server does.
    server_.script_every(3, nullptr);
    // Xlib's default error handler ends the program, so a recorder has to be in place before a
    // request that is meant to fail.
    XlibErrorRecorder errors;
    EXPECT_FALSE(round_trip(dpy(), extension_request(3), &reply));
    ASSERT_EQ(XlibErrors::events().size(), 1u);
    EXPECT_EQ(XlibErrors::events()[0].error_code, BadImplementation);
    EXPECT_TRUE(in_step(dpy()));
}

TEST_F(FakeServerXlibTest, AScriptedErrorReachesTheErrorHandlerWithItsCodes)
{
    // An extension's error codes are counted from the first error it was given, so the code is
    // built from the server's options and not written as a fixed number.
    const uint8_t code = server_.options().first_error + 2;
    server_.script(4, Response::error(code, 0x00AB0012));
    XlibErrorRecorder errors;
    const uint16_t sequence = write_request(dpy(), extension_request(4));
    // write_request() leaves the request in the output buffer and this request has no reply to
    // wait for. XSync sends it and waits for a later reply, and the error comes before that in the
    // stream.
    XSync(dpy(), False);
    ASSERT_EQ(XlibErrors::events().size(), 1u);
    const XErrorEvent e = XlibErrors::events()[0];
    EXPECT_EQ(e.error_code, code);
    EXPECT_EQ(e.request_code, kXI);
    EXPECT_EQ(e.minor_code, 4);
    EXPECT_EQ(e.resourceid, 0x00AB0012u);
    // Xlib widens the serial to a long, while write_request() returns 16 bits, so just the low
    // half is compared.
    EXPECT_EQ(e.serial & 0xffff, sequence);
    EXPECT_TRUE(in_step(dpy()));
}

// ------------------------------------------------------------ events

TEST_F(FakeServerXlibTest, EventsAroundAResponseArriveInOrderWithTheRequestsSerial)
{
    // The fields are the event type, the format 32, the window at byte 4, the message type at 8
    // and the first data item at 12. They come back below as window, message_type and data.l[0].
    const Bytes client_message = WireBuilder(32).u8(0, ClientMessage).u8(1, 32).u32(4, 0x100).u32(8, 77).u32(12, 0xAB).build();
    // Bytes 4 to 7 hold the window the event is reported to and bytes 8 to 11 the window that was
    // mapped; xmap.window below is the second, 0x200.
    const Bytes map_notify = WireBuilder(32).u8(0, MapNotify).u32(4, 0x100).u32(8, 0x200).build();
    server_.script(7, Response::reply(WireBuilder(32).u8(8, 42).build())
                          .with_events_before({client_message})
                          .with_events_after({map_notify}));
    const auto sequence = static_cast<uint16_t>(NextRequest(dpy()));
    Bytes reply;
    ASSERT_TRUE(round_trip(dpy(), extension_request(7), &reply));
    EXPECT_EQ(reply.at(8), 42);
    // The reply may be read before the event behind it has arrived. XSync waits for a reply that
    // comes after both, so the two events are queued when it returns. With False it keeps the
    // queue; True would throw the events away.
    XSync(dpy(), False);

    ASSERT_EQ(XPending(dpy()), 2);
    XEvent event;
    XNextEvent(dpy(), &event);
    EXPECT_EQ(event.type, ClientMessage);
    EXPECT_EQ(event.xclient.serial & 0xffff, sequence);
    EXPECT_EQ(event.xclient.window, 0x100u);
    EXPECT_EQ(event.xclient.message_type, 77u);
    EXPECT_EQ(event.xclient.data.l[0], 0xAB);
    XNextEvent(dpy(), &event);
    EXPECT_EQ(event.type, MapNotify);
    EXPECT_EQ(event.xmap.serial & 0xffff, sequence);
    EXPECT_EQ(event.xmap.window, 0x200u);
    EXPECT_TRUE(in_step(dpy()));
}

TEST_F(FakeServerXlibTest, EventsSentFromTheTestCarryTheLastSerialAndUnknownCodesAreDropped)
{
    // The number of the request written next. The XSync after it sends a GetInputFocus numbered
    // last + 1, and that is the serial the events must carry: if last is 5, they arrive with 6.
    const auto last = static_cast<uint16_t>(NextRequest(dpy()));
    write_request(dpy(), extension_request(4));
    XSync(dpy(), False);  // GetInputFocus: the last request the server processed
    const Bytes unknown = WireBuilder(32).u8(0, server_.options().first_event).u8(1, 3).build();
    const Bytes expose = WireBuilder(32).u8(0, Expose).u32(4, 0x100).u16(8, 5).u16(10, 6).u16(12, 70).u16(14, 80).build();
    ASSERT_TRUE(server_.send_events({unknown, expose}));
    // Events sent this way answer no request. This second round trip makes Xlib read them, as they
    // stand in the stream before its reply.
    XSync(dpy(), False);

    // Xlib has no converter for an event code no extension registered: it
    // drops the event without a word.
    ASSERT_EQ(XPending(dpy()), 1);
    XEvent event;
    XNextEvent(dpy(), &event);
    EXPECT_EQ(event.type, Expose);
    EXPECT_EQ(event.xexpose.serial & 0xffff, static_cast<uint16_t>(last + 1));
    EXPECT_EQ(event.xexpose.x, 5);
    EXPECT_EQ(event.xexpose.height, 80);
    EXPECT_TRUE(in_step(dpy()));
}

// ------------------------------------------------------------ core answers

TEST(FakeServerCore, AtomsAndFocusBehaveLikeARealServer)
{
    FakeXServer server;
    DisplayPtr first(server.open_display());
    DisplayPtr second(server.open_display());
    ASSERT_TRUE(first && second);

    EXPECT_EQ(XInternAtom(first.get(), "OSTRAXI_A", True), static_cast<Atom>(None)) << "only if it exists";
    const Atom a = XInternAtom(first.get(), "OSTRAXI_A", False);
    const Atom b = XInternAtom(first.get(), "OSTRAXI_B", False);
    EXPECT_NE(a, static_cast<Atom>(None));
    EXPECT_NE(a, b);
    // The other connection has nothing cached: the server answers, with the
    // same atom.
    EXPECT_EQ(XInternAtom(second.get(), "OSTRAXI_A", True), a);

    XlibErrorRecorder errors;
    EXPECT_EQ(XGetAtomName(second.get(), 0x7777), nullptr);
    ASSERT_EQ(XlibErrors::events().size(), 1u);
    EXPECT_EQ(XlibErrors::events()[0].error_code, BadAtom);
    EXPECT_EQ(XlibErrors::events()[0].resourceid, 0x7777u);

    Window focus = 0;
    int revert = -1;
    // Nobody has set the focus yet, so this reads the server's initial state: the root window,
    // 0x100.
    XGetInputFocus(first.get(), &focus, &revert);
    EXPECT_EQ(focus, 0x100u);
    EXPECT_EQ(revert, RevertToPointerRoot);
    XSetInputFocus(second.get(), 0x345, RevertToParent, CurrentTime);
    // There is no order between requests on different connections. Without this wait, the first
    // display could ask for the focus before the second display's change had been handled. The
    // server keeps one focus for its connections, so the change shows on the other one.
    XSync(second.get(), False);
    XGetInputFocus(first.get(), &focus, &revert);
    EXPECT_EQ(focus, 0x345u);
    EXPECT_EQ(revert, RevertToParent);

    // Core requests with a reply that the server does not implement fail
    // instead of hanging.
    XlibErrors::reset();
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // The result 0 means that no reply came. The output arguments are not filled in then, so there
    // is no list of children to free.
    EXPECT_EQ(XQueryTree(first.get(), 0x100, &root, &parent, &children, &count), 0);
    // The earlier BadAtom was cleared by the reset, which makes QueryTree's error the first and
    // only one in the list.
    ASSERT_EQ(XlibErrors::events().size(), 1u);
    EXPECT_EQ(XlibErrors::events()[0].error_code, BadImplementation);
    EXPECT_EQ(XlibErrors::events()[0].request_code, X_QueryTree);
    EXPECT_TRUE(in_step(first.get()));
    EXPECT_TRUE(in_step(second.get()));
}

// ------------------------------------------------------------ connections

TEST(FakeServerConnections, TwoDisplaysAreNumberedAndSequencedEachOnItsOwn)
{
    FakeXServer server;
    DisplayPtr first(server.open_display());
    DisplayPtr second(server.open_display());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(server.connection_count(), 2);

    // Each round sends two requests, the extension request and the XSync's GetInputFocus, so the
    // two recorded sequence numbers are 2 apart.
    for (int round = 0; round < 2; ++round) {
        write_request(first.get(), extension_request(4));
        XSync(first.get(), False);
    }
    // The first display has been synchronised by now, so its requests are already recorded and
    // this one is sure to come third.
    const uint16_t second_sequence = write_request(second.get(), extension_request(6));
    XSync(second.get(), False);
    const std::vector<RecordedRequest> requests = server.extension_requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].connection, 0);
    EXPECT_EQ(requests[1].connection, 0);
    EXPECT_EQ(requests[1].sequence, requests[0].sequence + 2) << "the XSync between them";
    EXPECT_EQ(requests[2].connection, 1);
    EXPECT_EQ(requests[2].sequence, second_sequence);

    // Each connection counts its requests from 1.
    std::vector<uint16_t> by_connection[2];
    // The record was not cleared in this test, so it still holds the requests Xlib sends when it
    // opens a display, starting with number 1. With two displays open, the connection is 0 or 1
    // and fits the array.
    for (const RecordedRequest& r : server.core_requests())
        by_connection[r.connection].push_back(r.sequence);
    for (const std::vector<uint16_t>& sequences : by_connection) {
        ASSERT_FALSE(sequences.empty());
        EXPECT_EQ(sequences[0], 1);
    }

    // Events go to the connection named; -1 is the oldest open one.
    ASSERT_TRUE(server.send_events({WireBuilder(32).u8(0, MapNotify).u32(8, 0x222).build()}, 1));
    // The two events carry different windows, and the one for the second display is sent first, so
    // an event that went to the wrong connection would show in the checks below.
    ASSERT_TRUE(server.send_events({WireBuilder(32).u8(0, MapNotify).u32(8, 0x111).build()}));
    // Two connections exist, numbered 0 and 1. Number 2 names none, which the server reports with
    // false.
    EXPECT_FALSE(server.send_events({WireBuilder(32).u8(0, MapNotify).build()}, 2));
    XSync(first.get(), False);
    XSync(second.get(), False);
    ASSERT_EQ(XPending(first.get()), 1);
    ASSERT_EQ(XPending(second.get()), 1);
    XEvent event;
    XNextEvent(first.get(), &event);
    EXPECT_EQ(event.xmap.window, 0x111u);
    XNextEvent(second.get(), &event);
    EXPECT_EQ(event.xmap.window, 0x222u);
    EXPECT_TRUE(in_step(first.get()));
    EXPECT_TRUE(in_step(second.get()));
}

TEST(FakeServerConnections, AClientThatLeavesMidRequestEndsOnlyItsOwnConnection)
{
    FakeXServer server;
    {
        RawClient client(server);
        ASSERT_TRUE(client.connected());
        ASSERT_EQ(client.handshake().at(0), 1);
        // The length field says 3 words. The client sends 6 bytes and leaves at the end of the
        // block, while the server still has 6 to come.
        Bytes half = request_head(kXI, 4, 3);
        half.resize(6);
        client.send(half);  // 6 of 12 bytes
    }
    DisplayPtr dpy(server.open_display());
    ASSERT_TRUE(dpy);
    // The count includes the connection that has already ended, so it is the number accepted so
    // far and not the number open.
    EXPECT_EQ(server.connection_count(), 2);
    EXPECT_TRUE(in_step(dpy.get()));
    EXPECT_TRUE(server.extension_requests().empty()) << "half a request is not recorded";
}

TEST_F(FakeServerXlibTest, WaitingForRequestsSeesThemOnlyOnceXlibFlushes)
{
    write_request(dpy(), extension_request(4));
    // Still in Xlib's output buffer: nothing can have arrived.
    EXPECT_FALSE(server_.wait_for_extension_requests(1, 0ms));
    // XFlush writes the buffer out but, unlike XSync, does not wait for the server, so the wait
    // below is needed before the record is read.
    XFlush(dpy());
    EXPECT_TRUE(server_.wait_for_extension_requests(1, 10s));
    EXPECT_EQ(server_.extension_requests().size(), 1u);
}

// ------------------------------------------------------------ shutting down

// Runs call and ends the program with a message if it has not returned after
// a generous while, so that a server that hangs on shutdown fails here and
// not at the test runner's time limit.
void expect_returns(const std::function<void()>& call, const char* what)
{
    // The promise is shared with the thread, so it lives until the later of the two has finished
    // with it, even if this function returns while set_value() is still at work.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    // The thread is detached because joining it would wait for the very call that may hang. What
    // call refers to in the caller stays valid: this function returns after call has finished, or
    // the program ends.
    std::thread([call, done] {
        call();
        done->set_value();
    }).detach();
    if (finished.wait_for(30s) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not return\n", what);
        std::fflush(stderr);
        // _Exit runs no destructors or exit handlers, which could wait on the stuck server again.
        // It need not flush open streams either, so the message is flushed by hand before it.
        std::_Exit(1);
    }
}

TEST(FakeServerShutdown, TheDestructorReturnsWithADisplayStillOpenAndInStepSeesTheLoss)
{
    DisplayPtr dpy;
    // The handler applies to the whole process, not to one display, so the former one is kept and
    // put back at the end for the tests that follow.
    XIOErrorHandler previous = XSetIOErrorHandler(ignore_io_error);
    auto server = std::make_unique<FakeXServer>();
    dpy.reset(server->open_display());
    ASSERT_TRUE(dpy);
    EXPECT_TRUE(in_step(dpy.get()));
    // Without this Xlib would end the program once the server is gone.
    XSetIOErrorExitHandler(dpy.get(), ignore_io_exit, nullptr);
    // The destructor runs on the helper's thread through a reference to the local pointer. This
    // thread only waits meanwhile, so the two do not touch server at the same time.
    expect_returns([&server] { server.reset(); }, "the server's destructor");
    if (kThreadSanitizer) {
        dpy.release();  // any further call would be reported
    } else {
        EXPECT_FALSE(in_step(dpy.get()));
        dpy.reset();
    }
    // Comes after the last use of the dead display: closing it can report the lost connection once
    // more, and the ignoring handler must still be in place then.
    XSetIOErrorHandler(previous);
}

TEST(FakeServerShutdown, TheDestructorReturnsWithClientsStuckMidRequestOrNotReading)
{
    auto server = std::make_unique<FakeXServer>();
    // A RawClient takes the display number from the server in its constructor and keeps no
    // reference, so it can be used after the server is gone.
    RawClient stuck(*server);
    RawClient not_reading(*server);
    ASSERT_TRUE(stuck.connected() && not_reading.connected());
    ASSERT_EQ(stuck.handshake().at(0), 1);
    ASSERT_EQ(not_reading.handshake().at(0), 1);
    Bytes head = request_head(kXI, 4, 3);
    head.resize(4);
    stuck.send(head);  // the head of 12 bytes

    // Far more replies than the socket holds: the server's thread ends up
    // blocked writing them.
    Bytes many;
    const Bytes get_input_focus = request_head(43, 0, 1);
    // The 20000 requests of 4 bytes each are just 80000 bytes to send, but each has a reply of 32
    // bytes, which makes 640000 bytes that this client leaves unread.
    for (int i = 0; i < 20000; ++i)
        many.insert(many.end(), get_input_focus.begin(), get_input_focus.end());
    not_reading.send(many);
    int queued = 0;
    // FIONREAD gives the number of bytes waiting to be read. A value above 0 shows that the server
    // has begun to write replies, so the shutdown does not run before it has even started. The
    // loop gives up after 1000 waits of 10 ms, about 10 seconds.
    for (int i = 0; i < 1000 && queued == 0; ++i) {
        ioctl(not_reading.fd(), FIONREAD, &queued);
        if (queued == 0)
            std::this_thread::sleep_for(10ms);
    }
    EXPECT_GT(queued, 0);
    expect_returns([&server] { server.reset(); }, "the server's destructor");
    // Both connections were shut down.
    EXPECT_TRUE(stuck.receive(1).empty());
}

}  // namespace
}  // namespace ostraxi::test
