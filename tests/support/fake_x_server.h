// SPDX-License-Identifier: MIT
// A scripted fake X server for tests that need exact control over what the
// client receives.
//
//   FakeXServer server;                           // listens on a free display
//   DisplayPtr dpy(server.open_display());        // plain XOpenDisplay
//   ASSERT_TRUE(dpy);
//   server.script(2, Response::reply(WireBuilder().u8(1, 1).build()));
//   ... the code under test sends extension request minor 2 and reads ...
//   std::vector<RecordedRequest> sent = server.extension_requests();
//   EXPECT_TRUE(in_step(dpy.get()));
//
// The server speaks enough of the core protocol for Xlib to open, use and
// close a display: a connection set-up in the byte order the client
// announces (little- or big-endian, as an X server serves either; the
// server's own bytes and its reading of the client's follow that order) with
// one 1024x768 TrueColor screen, answers to the core requests Xlib sends by itself
// (QueryExtension, GetProperty, GetInputFocus, SetInputFocus, InternAtom,
// GetAtomName), and an error BadImplementation for every other core request
// that has a reply, so that no client waits forever. The input extension is
// offered or not as Options say; its requests are recorded byte for byte and
// answered from the scripts (or from the defaults described at script()).
// Requests of any other major opcode from 128 up, and the extension's own
// while it is not offered, are recorded too and get BadRequest, as from a
// real server.
//
// Each client connection is served by its own thread; every accessor is
// safe to call from the test thread at any time.
#ifndef OSTRAXI_TESTS_SUPPORT_FAKE_X_SERVER_H
#define OSTRAXI_TESTS_SUPPORT_FAKE_X_SERVER_H

#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/wire_builder.h"

namespace ostraxi::test {

// One request as the server read it. connection counts the server's
// connections from 0 in the order they were accepted; sequence is the low
// 16 bits of the request's number on its connection (the first request after
// the set-up is 1); bytes holds the whole request, header included, as the
// client wrote it in the connection's byte order.
struct RecordedRequest {
    int connection;
    uint16_t sequence;
    uint8_t major;
    uint8_t minor;
    Bytes bytes;
    ByteOrder order = kHostOrder;
};

// What the server writes for one extension request.
//   reply(data)   a reply: byte 0 becomes 1, bytes 2-3 the sequence number and
//                 bytes 4-7 the number of 4-byte words past the first 32
//                 bytes (unless keep_length()); data is zero-padded to at
//                 least 32 bytes and to a whole number of words.
//   error(code)   an error of that absolute code (add first_error for the
//                 extension's own codes) naming the request's major and
//                 minor opcodes and resource_id.
//   none()        nothing.
//   raw(bytes)    exactly these bytes.
// Events (32 bytes each: shorter ones are zero-padded, longer ones written
// whole) may go before or after the response; their bytes 2-3 become the
// sequence number unless keep_event_sequence().
class Response {
public:
    static Response reply(Bytes data);
    static Response error(uint8_t code, uint32_t resource_id = 0);
    static Response none();
    static Response raw(Bytes bytes);

    [[nodiscard]] Response keep_length() const;
    [[nodiscard]] Response with_events_before(std::vector<Bytes> events) const;
    [[nodiscard]] Response with_events_after(std::vector<Bytes> events) const;
    [[nodiscard]] Response keep_event_sequence() const;

    // The bytes written for a request of the given sequence number and
    // opcodes on a connection of the given byte order (the fields the
    // server sets are written in it; the data stays as given).
    Bytes encode(uint16_t sequence, uint8_t major, uint8_t minor, ByteOrder order = kHostOrder) const;

private:
    enum class Kind { Reply, Error, Nothing, Raw };
    Response(Kind kind, Bytes data) : kind_(kind), data_(std::move(data)) {}

    Kind kind_;
    Bytes data_;
    uint8_t error_code_ = 0;
    uint32_t resource_id_ = 0;
    bool keep_length_ = false;
    bool keep_event_sequence_ = false;
    std::vector<Bytes> events_before_;
    std::vector<Bytes> events_after_;
};

class FakeXServer {
public:
    struct Options {
        bool offer_extension = true;
        uint8_t major_opcode = 131;
        uint8_t first_event = 80;
        uint8_t first_error = 150;
        // The answer to GetExtensionVersion when nothing else is scripted.
        bool version_present = true;
        uint16_t version_major = 1;
        uint16_t version_minor = 3;
    };

    // Listens on a free display number; throws std::runtime_error when no
    // socket can be had.
    FakeXServer();
    explicit FakeXServer(Options options);
    // Shuts down every connection, open or not, and joins all threads.
    ~FakeXServer();
    FakeXServer(const FakeXServer&) = delete;
    FakeXServer& operator=(const FakeXServer&) = delete;

    const Options& options() const;
    int display_number() const;
    std::string display_name() const;  // ":N"

    // XOpenDisplay on this server; nullptr when it fails.
    Display* open_display() const;

    // Queues the response to the next extension request of this minor
    // opcode; each queued response answers one request, in order. When the
    // queue of a minor is empty, the standing answer from script_every()
    // decides (it runs on the server thread); without one, GetExtensionVersion
    // (minor 1) gets the version from Options, every other minor whose
    // request has a reply gets an error BadImplementation, and the rest get
    // nothing. script_every(minor, nullptr) removes the standing answer.
    void script(uint8_t minor, Response response);
    void script_every(uint8_t minor, std::function<Response(const RecordedRequest&)> answer);

    // Writes events to a connection now (connection -1: the oldest one still
    // open), their sequence fields set to the last request processed there.
    // False when there is no such connection or it is gone.
    bool send_events(const std::vector<Bytes>& events, int connection = -1);

    // Requests received so far, in arrival order: those with a major opcode
    // of 128 or more (the extension's, or any other a client should not have
    // sent), the extension's of one minor opcode, and the core ones.
    std::vector<RecordedRequest> extension_requests() const;
    std::vector<RecordedRequest> extension_requests(uint8_t minor) const;
    std::vector<RecordedRequest> core_requests() const;
    void clear_recorded();

    // Waits until at least n extension requests are recorded.
    bool wait_for_extension_requests(size_t n, std::chrono::milliseconds timeout) const;
    // Waits until a core request of this major opcode is recorded (since
    // the last clear_recorded()).
    bool wait_for_core_request(uint8_t major, std::chrono::milliseconds timeout) const;

    // Connections accepted so far.
    int connection_count() const;

    // Cuts the connection that sends the next request of this major opcode
    // (and minor opcode, unless minor is -1) instead of answering it: the
    // client's connection dies in the middle of that round trip.
    void hang_up_at(uint8_t major, int minor = -1);
    // From now on requests are read and recorded but nothing is written: a
    // server that no longer answers.
    void stop_answering();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Server options for a server that lacks the extension, and for one whose
// GetExtensionVersion answers "not present".
inline FakeXServer::Options without_extension()
{
    FakeXServer::Options options;
    options.offer_extension = false;
    return options;
}
inline FakeXServer::Options version_absent()
{
    FakeXServer::Options options;
    options.version_present = false;
    return options;
}
// A server of protocol version 1.minor.
inline FakeXServer::Options version_1(uint16_t minor)
{
    FakeXServer::Options options;
    options.version_major = 1;
    options.version_minor = minor;
    return options;
}

// Closes the display when it goes out of scope.
struct DisplayCloser {
    void operator()(Display* dpy) const
    {
        if (dpy)
            XCloseDisplay(dpy);
    }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Makes a round trip whose answer only the request itself can bring: it
// interns a name never used before and asks for the name of the atom it got,
// bypassing Xlib's atom cache. True when both answers came back and match,
// that is when the connection is in step with the server. Works against the
// fake server and a real one.
bool in_step(Display* dpy);

}  // namespace ostraxi::test

#endif
