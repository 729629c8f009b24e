// SPDX-License-Identifier: MIT
#include "support/inputtest.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

#if __has_include(<xorg/xf86-input-inputtest-protocol.h>)
#include <xorg/xf86-input-inputtest-protocol.h>
#define OSTRAXI_HAVE_INPUTTEST_PROTOCOL 1
#else
#define OSTRAXI_HAVE_INPUTTEST_PROTOCOL 0
#endif

namespace ostraxi::test {

bool inputtest_protocol_built() { return OSTRAXI_HAVE_INPUTTEST_PROTOCOL != 0; }

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& what)
{
    throw std::runtime_error("inputtest " + path + ": " + what);
}

}  // namespace

#if OSTRAXI_HAVE_INPUTTEST_PROTOCOL

namespace {

constexpr std::chrono::seconds kAnswerTimeout{20};

// The messages are laid out as the driver inside this machine's X server
// reads them, whatever the test program's own platform: the driver takes
// the protocol header's records as its compiler laid them out, and the
// server here is a 64-bit build, where a double lies on 8 bytes (a 32-bit
// x86 build of the tests would place it on 4). Multi-byte fields are in
// the test program's byte order.
constexpr size_t kDoubleAlign = 8;
constexpr size_t kHeaderSize = 8;  // length, type
// has_unaccelerated, the mask, then the values and the unaccelerated ones.
constexpr size_t kMaskOffset = 4;
constexpr size_t kValuesOffset = (kMaskOffset + (XF86IT_MAX_VALUATORS + 7) / 8 + kDoubleAlign - 1) / kDoubleAlign * kDoubleAlign;
constexpr size_t kValuatorDataSize = kValuesOffset + 2 * 8 * XF86IT_MAX_VALUATORS;

constexpr size_t aligned(size_t offset) { return (offset + kDoubleAlign - 1) / kDoubleAlign * kDoubleAlign; }
// Where the valuator data starts behind words 32-bit fields after the
// header, and the message's size.
constexpr size_t valuators_at(size_t words) { return aligned(kHeaderSize + 4 * words); }
constexpr size_t with_valuators_size(size_t words) { return valuators_at(words) + kValuatorDataSize; }

// Where the program's own layout is the driver's, the two agree.
static_assert(alignof(xf86ITValuatorData) != kDoubleAlign ||
              (offsetof(xf86ITValuatorData, valuators) == kValuesOffset &&
               sizeof(xf86ITValuatorData) == kValuatorDataSize &&
               offsetof(xf86ITEventMotion, valuators) == valuators_at(1) &&
               sizeof(xf86ITEventMotion) == with_valuators_size(1) &&
               offsetof(xf86ITEventButton, valuators) == valuators_at(3) &&
               sizeof(xf86ITEventButton) == with_valuators_size(3)));

// One message of the driver's protocol, built field by field.
class Message {
public:
    Message(xf86ITEventType type, size_t size) : bytes_(size, 0)
    {
        put32(0, static_cast<uint32_t>(size));
        put32(4, static_cast<uint32_t>(type));
    }
    void put16(size_t offset, uint16_t v) { std::memcpy(bytes_.data() + offset, &v, sizeof v); }
    void put32(size_t offset, uint32_t v) { std::memcpy(bytes_.data() + offset, &v, sizeof v); }
    // The valuators named at offset; the mask tells the driver which ones
    // are given.
    void put_valuators(size_t offset, const Axes& axes, const std::string& path)
    {
        for (const auto& [axis, value] : axes) {
            if (axis < 0 || axis >= XF86IT_MAX_VALUATORS)
                fail(path, "no valuator " + std::to_string(axis));
            bytes_[offset + kMaskOffset + static_cast<size_t>(axis) / 8] |= static_cast<uint8_t>(1u << (axis % 8));
            std::memcpy(bytes_.data() + offset + kValuesOffset + 8 * static_cast<size_t>(axis), &value, 8);
        }
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace

InputFeeder::InputFeeder(const std::string& socket_path) : path_(socket_path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket_path.size() >= sizeof address.sun_path)
        fail(path_, "socket path too long");
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        fail(path_, std::string("socket: ") + std::strerror(errno));
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        close(fd_);
        fd_ = -1;
        fail(path_, std::string("connect: ") + std::strerror(error));
    }

    Message version(XF86IT_EVENT_CLIENT_VERSION, kHeaderSize + 4);
    version.put16(kHeaderSize, XF86IT_PROTOCOL_VERSION_MAJOR);
    version.put16(kHeaderSize + 2, XF86IT_PROTOCOL_VERSION_MINOR);
    xf86ITResponseServerVersion answer;
    try {
        send(version.bytes().data(), version.bytes().size());
        receive(&answer, sizeof answer);
    } catch (...) {
        close(fd_);
        throw;
    }
    if (answer.header.type != XF86IT_RESPONSE_SERVER_VERSION) {
        close(fd_);
        fail(path_, "answered the version with response type " + std::to_string(answer.header.type));
    }
    major_ = answer.major;
    minor_ = answer.minor;
}

InputFeeder::~InputFeeder()
{
    if (fd_ >= 0)
        close(fd_);
}

void InputFeeder::motion(const Axes& axes, bool absolute)
{
    Message m(XF86IT_EVENT_MOTION, with_valuators_size(1));
    m.put32(kHeaderSize, absolute);
    m.put_valuators(valuators_at(1), axes, path_);
    send(m.bytes().data(), m.bytes().size());
}

void InputFeeder::proximity(bool in, const Axes& axes)
{
    Message m(XF86IT_EVENT_PROXIMITY, with_valuators_size(1));
    m.put32(kHeaderSize, in);
    m.put_valuators(valuators_at(1), axes, path_);
    send(m.bytes().data(), m.bytes().size());
}

void InputFeeder::button(int button, bool press, const Axes& axes)
{
    Message m(XF86IT_EVENT_BUTTON, with_valuators_size(3));
    m.put32(kHeaderSize, 1);  // is_absolute
    m.put32(kHeaderSize + 4, static_cast<uint32_t>(button));
    m.put32(kHeaderSize + 8, press);
    m.put_valuators(valuators_at(3), axes, path_);
    send(m.bytes().data(), m.bytes().size());
}

void InputFeeder::key(int keycode, bool press)
{
    Message m(XF86IT_EVENT_KEY, kHeaderSize + 8);
    m.put32(kHeaderSize, static_cast<uint32_t>(keycode));
    m.put32(kHeaderSize + 4, press);
    send(m.bytes().data(), m.bytes().size());
}

void InputFeeder::sync()
{
    Message m(XF86IT_EVENT_WAIT_FOR_SYNC, kHeaderSize);
    send(m.bytes().data(), m.bytes().size());
    xf86ITResponseSyncFinished answer;
    receive(&answer, sizeof answer);
    if (answer.header.type != XF86IT_RESPONSE_SYNC_FINISHED)
        fail(path_, "answered the sync with response type " + std::to_string(answer.header.type));
}

void InputFeeder::send(const void* message, size_t length)
{
    const auto* bytes = static_cast<const char*>(message);
    while (length > 0) {
        const ssize_t sent = ::send(fd_, bytes, length, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            fail(path_, std::string("send: ") + (sent < 0 ? std::strerror(errno) : "nothing written"));
        bytes += sent;
        length -= static_cast<size_t>(sent);
    }
}

// Reads one response of exactly the expected length.
void InputFeeder::receive(void* response, size_t length)
{
    auto* bytes = static_cast<char*>(response);
    size_t have = 0;
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTimeout;
    while (have < length) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            fail(path_, "no answer within 20 seconds");
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            fail(path_, std::string("poll: ") + std::strerror(errno));
        if (ready <= 0)
            continue;
        const ssize_t got = recv(fd_, bytes + have, length - have, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            fail(path_, got == 0 ? "the driver closed the connection" : std::string("recv: ") + std::strerror(errno));
        have += static_cast<size_t>(got);
        // The header says how long the response is; one of another length
        // is not the one waited for.
        if (have >= sizeof(xf86ITResponseHeader)) {
            xf86ITResponseHeader header;
            std::memcpy(&header, bytes, sizeof header);
            if (header.length != length)
                fail(path_, "a response of " + std::to_string(header.length) + " bytes where " +
                                std::to_string(length) + " were expected");
        }
    }
}

#else  // the protocol header was missing at build time

InputFeeder::InputFeeder(const std::string& socket_path) : path_(socket_path)
{
    fail(path_, "built without xorg/xf86-input-inputtest-protocol.h (package xserver-xorg-dev)");
}
InputFeeder::~InputFeeder() = default;
void InputFeeder::motion(const Axes&, bool) {}
void InputFeeder::proximity(bool, const Axes&) {}
void InputFeeder::button(int, bool, const Axes&) {}
void InputFeeder::key(int, bool) {}
void InputFeeder::sync() {}
void InputFeeder::send(const void*, size_t) {}
void InputFeeder::receive(void*, size_t) {}

#endif

}  // namespace ostraxi::test
