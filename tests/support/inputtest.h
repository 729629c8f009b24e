// SPDX-License-Identifier: MIT
// Input for the X.Org server's test input driver (inputtest): each of its
// devices reads events from a UNIX socket of its own.
//
//   InputFeeder tablet(server.socket_path(XorgDevice::kTablet));
//   tablet.proximity(true, {{0, 32768}, {1, 16384}, {4, 500}});
//   tablet.button(1, true);
//   tablet.sync();      // the server has handled all of the above
//
// Axes name the valuators to set by number; those left out keep their
// value. The messages are those of the driver's protocol header
// (xf86-input-inputtest-protocol.h of the server's development package),
// laid out as the machine's X server reads them.
// Every failure (the socket refused, the driver gone, a short write, an
// unexpected answer) throws std::runtime_error.
#ifndef OSTRAXI_TESTS_SUPPORT_INPUTTEST_H
#define OSTRAXI_TESTS_SUPPORT_INPUTTEST_H

#include <string>
#include <utility>
#include <vector>

namespace ostraxi::test {

using Axes = std::vector<std::pair<int, double>>;

class InputFeeder {
public:
    // Connects and exchanges the protocol versions.
    explicit InputFeeder(const std::string& socket_path);
    ~InputFeeder();
    InputFeeder(const InputFeeder&) = delete;
    InputFeeder& operator=(const InputFeeder&) = delete;

    void motion(const Axes& axes, bool absolute = true);
    void proximity(bool in, const Axes& axes = {});
    void button(int button, bool press, const Axes& axes = {});
    // A key code of the server (8 to 255).
    void key(int keycode, bool press);
    // Waits for the driver's answer that the server has processed every
    // event sent before (deadline: 20 seconds).
    void sync();

    // The protocol version the driver answered with.
    int server_major() const { return major_; }
    int server_minor() const { return minor_; }

private:
    void send(const void* message, size_t length);
    void receive(void* response, size_t length);

    int fd_ = -1;
    std::string path_;
    int major_ = 0;
    int minor_ = 0;
};

// Whether the protocol header was there when the tests were built; without
// it every InputFeeder throws.
bool inputtest_protocol_built();

}  // namespace ostraxi::test

#endif
