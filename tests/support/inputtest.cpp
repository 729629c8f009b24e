// SPDX-License-Identifier: MIT
#include "support/inputtest.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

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

// Sets the valuators named; the mask tells the driver which ones are given.
void fill(xf86ITValuatorData& data, const Axes& axes, const std::string& path)
{
    std::memset(&data, 0, sizeof data);
    for (const auto& [axis, value] : axes) {
        if (axis < 0 || axis >= XF86IT_MAX_VALUATORS)
            fail(path, "no valuator " + std::to_string(axis));
        data.mask[axis / 8] = static_cast<uint8_t>(data.mask[axis / 8] | (1u << (axis % 8)));
        data.valuators[axis] = value;
    }
}

template <class Message>
Message message_of(xf86ITEventType type)
{
    Message m;
    std::memset(&m, 0, sizeof m);
    m.header.length = sizeof m;
    m.header.type = type;
    return m;
}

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

    auto version = message_of<xf86ITEventClientVersion>(XF86IT_EVENT_CLIENT_VERSION);
    version.major = XF86IT_PROTOCOL_VERSION_MAJOR;
    version.minor = XF86IT_PROTOCOL_VERSION_MINOR;
    xf86ITResponseServerVersion answer;
    try {
        send(&version, sizeof version);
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
    auto m = message_of<xf86ITEventMotion>(XF86IT_EVENT_MOTION);
    m.is_absolute = absolute;
    fill(m.valuators, axes, path_);
    send(&m, sizeof m);
}

void InputFeeder::proximity(bool in, const Axes& axes)
{
    auto m = message_of<xf86ITEventProximity>(XF86IT_EVENT_PROXIMITY);
    m.is_prox_in = in;
    fill(m.valuators, axes, path_);
    send(&m, sizeof m);
}

void InputFeeder::button(int button, bool press, const Axes& axes)
{
    auto m = message_of<xf86ITEventButton>(XF86IT_EVENT_BUTTON);
    m.is_absolute = 1;
    m.button = button;
    m.is_press = press;
    fill(m.valuators, axes, path_);
    send(&m, sizeof m);
}

void InputFeeder::key(int keycode, bool press)
{
    auto m = message_of<xf86ITEventKey>(XF86IT_EVENT_KEY);
    m.key_code = keycode;
    m.is_press = press;
    send(&m, sizeof m);
}

void InputFeeder::sync()
{
    auto m = message_of<xf86ITEventWaitForSync>(XF86IT_EVENT_WAIT_FOR_SYNC);
    send(&m, sizeof m);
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
