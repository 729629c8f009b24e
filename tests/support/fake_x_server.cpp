// SPDX-License-Identifier: MIT
#include "support/fake_x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

namespace ostraxi::test {
namespace {

// Core opcodes the server answers itself.
constexpr uint8_t kInternAtom = 16;
constexpr uint8_t kGetAtomName = 17;
constexpr uint8_t kGetProperty = 20;
constexpr uint8_t kSetInputFocus = 42;
constexpr uint8_t kGetInputFocus = 43;
constexpr uint8_t kQueryExtension = 98;

// Error codes.
constexpr uint8_t kBadRequest = 1;
constexpr uint8_t kBadAtom = 5;
constexpr uint8_t kBadImplementation = 17;

constexpr uint32_t kRootWindow = 0x100;
constexpr uint32_t kDefaultColormap = 0x20;
constexpr uint32_t kRootVisual = 0x21;
// Atoms made up here start at 0x1000, well above the predefined atoms 1 to 68 of the core
// protocol, so an interned name cannot get one of their numbers.
constexpr uint32_t kFirstAtom = 0x1000;
constexpr const char* kExtensionName = "XInputExtension";

// Requests longer than this are taken for garbage and end the connection
// rather than make the server allocate without bound.
constexpr size_t kMaxRequestBytes = size_t{64} << 20;

// The core requests that have a reply.
bool core_has_reply(uint8_t opcode)
{
    // A request missing from this list would be treated as one without a reply, and a client
    // waiting for its answer would block. Opcodes that answer_core() handles itself, such as 16
    // and 98, are listed too but are caught by its own cases first.
    switch (opcode) {
    case 3: case 14: case 15: case 16: case 17: case 20: case 21: case 23: case 26: case 31:
    case 38: case 39: case 40: case 43: case 44: case 47: case 48: case 49: case 50: case 52:
    case 73: case 83: case 84: case 85: case 86: case 87: case 91: case 92: case 97: case 98:
    case 99: case 101: case 103: case 106: case 108: case 110: case 116: case 117: case 118:
    case 119:
        return true;
    default:
        return false;
    }
}

// Core opcodes are 1 to 119 and 127 (NoOperation).
bool core_opcode_exists(uint8_t opcode) { return (opcode >= 1 && opcode <= 119) || opcode == 127; }

// The extension requests that have a reply.
bool extension_has_reply(uint8_t minor)
{
    // These are minor opcodes of the input extension. The list matters only when neither a script
    // nor a standing answer exists: a listed minor then gets an error instead of silence. Minor 1
    // is answered before this check is reached.
    switch (minor) {
    case 1: case 2: case 3: case 5: case 7: case 9: case 10: case 11: case 12: case 13: case 20:
    case 22: case 24: case 26: case 27: case 28: case 29: case 30: case 33: case 34: case 35:
        return true;
    default:
        return false;
    }
}

// Rounds up to a multiple of four, the unit in which X counts lengths: 0 stays 0, 21 becomes 24
// and 24 stays 24.
size_t pad4(size_t n) { return (n + 3) & ~size_t{3}; }

Bytes padded_event(const Bytes& event, uint16_t sequence, bool patch_sequence, ByteOrder order)
{
    // The builder starts empty and takes the size of the event, so an event longer than 32 bytes
    // keeps its length. For a shorter one, writing a zero at offset 31 extends it to exactly 32
    // bytes.
    WireBuilder out(0, order);
    out.append(event);
    if (out.size() < 32)
        out.u8(31, 0);
    // The patch overwrites whatever the event held in bytes 2-3. KeymapNotify is the core event
    // that carries no sequence number there, so it has to be sent with patch_sequence false to
    // arrive intact.
    if (patch_sequence)
        out.u16(2, sequence);
    return out.build();
}

// The success answer to the connection set-up, in the client's byte order:
// one screen whose root has depth 24 with one TrueColor visual, and pixmap
// formats for depths 1 and 24.
Bytes setup_reply(ByteOrder order)
{
    const std::string vendor = "OstraXi fake X server";
    const size_t vendor_padded = pad4(vendor.size());

    // The screen is a fixed 40-byte part followed by its depths, each directly followed by its
    // visuals. The allowed depths count at offset 39 and the visual count in each depth entry must
    // match what is appended below, or Xlib misreads the rest.
    WireBuilder screen(40, order);
    screen.u32(0, kRootWindow)
        .u32(4, kDefaultColormap)
        .u32(8, 0xffffff)  // white pixel
        .u32(12, 0)        // black pixel
        .u32(16, 0)        // current input masks
        .u16(20, 1024)
        .u16(22, 768)
        .u16(24, 271)  // millimetres, about 96 dots per inch
        .u16(26, 203)
        .u16(28, 1)  // min installed maps
        .u16(30, 1)  // max installed maps
        .u32(32, kRootVisual)
        .u8(36, 0)  // backing stores: never
        .u8(37, 0)  // save unders
        .u8(38, 24)
        .u8(39, 2);  // allowed depths
    // Depth 24 with one visual.
    WireBuilder depth24(8, order);
    depth24.u8(0, 24).u16(2, 1);
    WireBuilder visual(24, order);
    // This id must equal the root visual named in the screen above, because a client finds the
    // root's visual by looking it up in this list.
    visual.u32(0, kRootVisual)
        .u8(4, 4)  // TrueColor
        .u8(5, 8)  // bits per RGB value
        .u16(6, 256)
        .u32(8, 0xff0000)
        .u32(12, 0x00ff00)
        .u32(16, 0x0000ff);
    // Depth 1 without visuals, as real servers list it.
    WireBuilder depth1(8, order);
    depth1.u8(0, 1).u16(2, 0);
    screen.append(depth24.build()).append(visual.build()).append(depth1.build());

    // Must equal the number of 8-byte pixmap formats appended after the vendor string.
    const uint8_t format_count = 2;
    WireBuilder reply(40, order);
    // Base and mask together give the client the ids 0x200000 to 0x3fffff, so the windows and
    // other resources it creates cannot collide with the root window, colormap and visual ids
    // above.
    reply.u8(0, 1)  // success
        .u16(2, 11)
        .u16(4, 0)
        .u32(8, 12101004)    // release
        .u32(12, 0x00200000)  // resource id base
        .u32(16, 0x001fffff)  // resource id mask
        .u32(20, 256)         // motion buffer size
        .u16(24, static_cast<uint16_t>(vendor.size()))
        .u16(26, 65535)  // maximum request length
        .u8(28, 1)       // screens
        .u8(29, format_count)
        .u8(30, order == ByteOrder::kMsbFirst ? 1 : 0)  // image byte order: the client's
        .u8(31, 0)  // bitmap bit order: LeastSignificant
        .u8(32, 32)
        .u8(33, 32)
        .u8(34, 8)
        .u8(35, 255);
    // The vendor string is 21 bytes and is padded to 24. The length field at offset 24 keeps the
    // unpadded 21, and the client works out the padding itself.
    Bytes vendor_bytes(vendor.begin(), vendor.end());
    vendor_bytes.resize(vendor_padded, 0);
    reply.append(vendor_bytes);
    // Pixmap formats: depth, bits per pixel, scanline pad, 5 unused bytes.
    reply.append({1, 1, 32, 0, 0, 0, 0, 0});
    reply.append({24, 32, 32, 0, 0, 0, 0, 0});
    // The order is fixed by the protocol: vendor, pixmap formats, then screens. The total length
    // can only be written after this append. Here it is 40 + 24 + 16 + 80 = 160 bytes, so the
    // field gets (160 - 8) / 4 = 38.
    reply.append(screen.build());
    // Bytes 6-7: the length of everything after the first 8 bytes, in words.
    reply.u16(6, static_cast<uint16_t>((reply.size() - 8) / 4));
    return reply.build();
}

Bytes setup_failure(const std::string& reason, ByteOrder order)
{
    // The buffer is made at its full size, so the copy below stays inside it and the padding is
    // zero. A reason of 34 bytes is padded to 36, giving a length field of 9 words and 44 bytes in
    // all. The reason's own length goes into a single byte, so it must not exceed 255.
    const size_t padded = pad4(reason.size());
    Bytes answer = WireBuilder(8 + padded, order)
                       .u8(0, 0)
                       .u8(1, static_cast<uint8_t>(reason.size()))
                       .u16(2, 11)
                       .u16(4, 0)
                       .u16(6, static_cast<uint16_t>(padded / 4))
                       .build();
    std::memcpy(answer.data() + 8, reason.data(), reason.size());
    return answer;
}

}  // namespace

// ---------------------------------------------------------------- Response

Response Response::reply(Bytes data) { return Response(Kind::Reply, std::move(data)); }

Response Response::error(uint8_t code, uint32_t resource_id)
{
    // The major and minor opcodes are not stored here. They are filled in by encode() from the
    // request being answered, so one error can serve several requests.
    Response response(Kind::Error, {});
    response.error_code_ = code;
    response.resource_id_ = resource_id;
    return response;
}

Response Response::none() { return Response(Kind::Nothing, {}); }

Response Response::raw(Bytes bytes) { return Response(Kind::Raw, std::move(bytes)); }

Response Response::keep_length() const
{
    // Like the other modifiers, this changes a copy and leaves the original alone, so calls can be
    // chained and one base response can be reused with different settings.
    Response copy = *this;
    copy.keep_length_ = true;
    return copy;
}

Response Response::with_events_before(std::vector<Bytes> events) const
{
    Response copy = *this;
    copy.events_before_ = std::move(events);
    return copy;
}

Response Response::with_events_after(std::vector<Bytes> events) const
{
    Response copy = *this;
    copy.events_after_ = std::move(events);
    return copy;
}

Response Response::keep_event_sequence() const
{
    Response copy = *this;
    copy.keep_event_sequence_ = true;
    return copy;
}

Bytes Response::encode(uint16_t sequence, uint8_t major, uint8_t minor, ByteOrder order) const
{
    // Everything for one request is gathered into one buffer: events before, the response, events
    // after. The caller writes it under one lock, so nothing else gets between the parts. Events
    // are written for every kind, so none() with events sends the events alone.
    Bytes out;
    for (const Bytes& event : events_before_) {
        const Bytes e = padded_event(event, sequence, !keep_event_sequence_, order);
        out.insert(out.end(), e.begin(), e.end());
    }
    switch (kind_) {
    case Kind::Reply: {
        Bytes data = data_;
        // A reply has at least 32 bytes. Data of 5 bytes grows to 32 and yields a length field of
        // 0; data of 33 bytes grows to 36 and yields (36 - 32) / 4 = 1.
        data.resize(data.size() < 32 ? 32 : pad4(data.size()), 0);
        WireBuilder builder(0, order);
        // The data goes in first and the header fields are laid over it; the other way round the
        // data would wipe them out. Byte 1 stays as the data has it, since many replies carry a
        // value there. With keep_length_ set, bytes 4-7 stay as given too, which lets a test send
        // a false length.
        builder.bytes(0, data).u8(0, 1).u16(2, sequence);
        if (!keep_length_)
            builder.u32(4, static_cast<uint32_t>((data.size() - 32) / 4));
        const Bytes built = builder.build();
        out.insert(out.end(), built.begin(), built.end());
        break;
    }
    case Kind::Error: {
        const Bytes built =
            WireBuilder(32, order).u8(0, 0).u8(1, error_code_).u16(2, sequence).u32(4, resource_id_).u16(8, minor).u8(10, major).build();
        out.insert(out.end(), built.begin(), built.end());
        break;
    }
    // Raw bytes get no padding, no sequence number and no length, so they may be malformed or cut
    // short on purpose. Only the events around them are still patched.
    case Kind::Raw:
        out.insert(out.end(), data_.begin(), data_.end());
        break;
    case Kind::Nothing:
        break;
    }
    for (const Bytes& event : events_after_) {
        const Bytes e = padded_event(event, sequence, !keep_event_sequence_, order);
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}

// ---------------------------------------------------------------- server

namespace {

// One accepted client. It lives on the heap until the server is destroyed, even after its client
// has gone, so raw pointers and references to it held by its own thread and by send_events() stay
// valid.
struct Connection {
    int id = 0;
    // Keeping the descriptor open after a hang-up stops the system from giving its number to
    // another file while send_events() or the destructor may still use it.
    int fd = -1;  // closed only when the server is destroyed
    std::thread thread;
    std::atomic<bool> open{true};
    // Announced by the client at set-up, before any other thread writes.
    ByteOrder order = kHostOrder;
    // Serialises writes by the connection's thread and by send_events(), and
    // guards last_sequence.
    std::mutex write_mutex;
    // The set-up answer counts as 0. Requests that get no reply advance it as well, because
    // write_response() is called for them with empty bytes.
    uint16_t last_sequence = 0;
};

}  // namespace

struct FakeXServer::State {
    // The options, display number and descriptors are set before the accept thread starts and are
    // not changed afterwards, so the threads read them without the mutex.
    Options options;
    int display = -1;
    int listen_fd = -1;
    int wake_read = -1;  // readable once the server shuts down
    int wake_write = -1;
    std::atomic<bool> stopping{false};
    std::thread accept_thread;

    // Not held together with a connection's write_mutex: each place releases one before taking the
    // other, so the two cannot deadlock, and a client that is slow to read does not block the
    // accessors.
    mutable std::mutex mutex;  // guards everything below
    mutable std::condition_variable recorded_cv;
    std::vector<std::unique_ptr<Connection>> connections;
    std::vector<RecordedRequest> extension_requests;
    std::vector<RecordedRequest> core_requests;
    // Responses waiting per minor opcode. A queue that has been used up stays in the map as an
    // empty deque, so a lookup must also test for emptiness.
    std::map<uint8_t, std::deque<Response>> scripts;
    std::map<uint8_t, std::function<Response(const RecordedRequest&)>> standing;
    std::map<std::string, uint32_t> atoms;
    std::map<uint32_t, std::string> atom_names;
    uint32_t focus = kRootWindow;
    uint8_t revert_to = 1;  // PointerRoot
    // -1 means no hang-up is pending, since no request has that major opcode. A hang_up_minor
    // below 0 matches every minor.
    int hang_up_major = -1;
    int hang_up_minor = -1;
    bool silent = false;

    void listen_on_free_display();
    void accept_loop();
    void serve(Connection& connection);
    bool read_exact(Connection& connection, uint8_t* destination, size_t count);
    bool write_all(Connection& connection, const Bytes& bytes);
    bool write_response(Connection& connection, uint16_t sequence, const Bytes& bytes);
    // Both answer functions return finished wire bytes in the client's order. An empty result
    // means the request gets nothing, which is the normal outcome for a request without a reply.
    Bytes answer_core(const RecordedRequest& request);
    Bytes answer_extension(const RecordedRequest& request);
};

void FakeXServer::State::listen_on_free_display()
{
    std::random_device seed;
    // The random start lies between 1000 and 30000, which makes it unlikely that test processes
    // running at the same time compete for the same number.
    const int first = 1000 + static_cast<int>(seed() % 29001);
    for (int i = 0; i <= 29000; ++i) {
        // Goes once through all 29001 numbers and wraps at the end. With first = 30000, i = 0
        // gives 30000 and i = 1 gives 1000 + 29001 % 29001 = 1000.
        const int n = 1000 + (first - 1000 + i) % 29001;
        // Leave alone display numbers a real server may be using through a
        // socket file or a lock file only.
        struct stat info;
        const std::string file = "/tmp/.X11-unix/X" + std::to_string(n);
        if (stat(file.c_str(), &info) == 0 || stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &info) == 0)
            continue;
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            throw std::runtime_error(std::string("fake X server: socket: ") + std::strerror(errno));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // An abstract name: a leading NUL byte, no file on disk.
        std::memcpy(address.sun_path + 1, file.data(), file.size());
        // The length must cover exactly the leading NUL and the name. In an abstract address every
        // byte counts, so passing the size of the whole struct would make trailing zeros part of
        // the name and clients would not find the socket.
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + file.size());
        // A successful bind is what claims the number. If another process took it after the checks
        // above, bind fails and the loop moves on to the next one.
        if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && listen(fd, 16) == 0) {
            listen_fd = fd;
            display = n;
            return;
        }
        close(fd);
    }
    throw std::runtime_error("fake X server: no free display number");
}

void FakeXServer::State::accept_loop()
{
    while (!stopping) {
        pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake_read, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake pipe is looked at before the listening socket, so a client that is waiting at
        // shutdown is not accepted any more.
        if (fds[1].revents != 0 || stopping)
            return;
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // The lock is held until the thread handle is stored. The id is the connection's index in
        // the vector, as entries are not removed.
        std::lock_guard<std::mutex> lock(mutex);
        auto connection = std::make_unique<Connection>();
        connection->id = static_cast<int>(connections.size());
        connection->fd = fd;
        // Points to the heap object, which does not move when the vector grows. The thread must
        // not be given a reference to the vector's element instead.
        Connection* raw = connection.get();
        connections.push_back(std::move(connection));
        raw->thread = std::thread([this, raw] { serve(*raw); });
    }
}

bool FakeXServer::State::read_exact(Connection& connection, uint8_t* destination, size_t count)
{
    size_t done = 0;
    while (done < count) {
        // Waiting in poll() rather than in recv() lets the destructor interrupt a thread whose
        // client sends nothing. The wake pipe takes precedence even when data is ready.
        pollfd fds[2] = {{connection.fd, POLLIN, 0}, {wake_read, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (fds[1].revents != 0)
            return false;
        const ssize_t got = recv(connection.fd, destination + done, count - done, 0);
        // The client closed its end. This counts as a failure even when part of the bytes has
        // arrived, so callers do not see a truncated request.
        if (got == 0)
            return false;
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

bool FakeXServer::State::write_all(Connection& connection, const Bytes& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE would end the test process. A short write continues from where it stopped, and
        // empty input sends nothing and succeeds. Callers hold the connection's write_mutex, so
        // two writers cannot mix their bytes.
        const ssize_t sent = send(connection.fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(sent);
    }
    return true;
}

bool FakeXServer::State::write_response(Connection& connection, uint16_t sequence, const Bytes& bytes)
{
    std::lock_guard<std::mutex> lock(connection.write_mutex);
    // Set under the same lock as the write and even when bytes is empty, so that events sent later
    // carry the number of the newest request processed.
    connection.last_sequence = sequence;
    return write_all(connection, bytes);
}

Bytes FakeXServer::State::answer_core(const RecordedRequest& request)
{
    const Bytes& bytes = request.bytes;
    const uint16_t sequence = request.sequence;
    const ByteOrder order = request.order;
    auto get16 = [order](const uint8_t* p) { return read_u16(p, order); };
    auto get32 = [order](const uint8_t* p) { return read_u32(p, order); };
    // The minor opcode in a core error is 0, because byte 1 of a core request is a data byte and
    // not an opcode.
    auto error = [&](uint8_t code, uint32_t resource = 0) {
        return Response::error(code, resource).encode(sequence, request.major, 0, order);
    };
    auto reply = [&](const WireBuilder& data) {
        return Response::reply(data.build()).encode(sequence, request.major, 0, order);
    };
    // Every request read has at least its 4-byte header; each case checks
    // the length of the fields it reads.
    switch (request.major) {
    case kQueryExtension: {
        if (bytes.size() < 8)
            return error(kBadImplementation);
        const size_t length = get16(&bytes[4]);
        if (bytes.size() < 8 + length)
            return error(kBadImplementation);
        const std::string name(bytes.begin() + 8, bytes.begin() + 8 + static_cast<std::ptrdiff_t>(length));
        const bool present = options.offer_extension && name == kExtensionName;
        // For an absent extension the reply stays all zero, so the present flag at byte 8 is 0.
        WireBuilder answer(32, order);
        if (present)
            answer.u8(8, 1).u8(9, options.major_opcode).u8(10, options.first_event).u8(11, options.first_error);
        return reply(answer);
    }
    case kGetProperty:
        // No property exists: type None, format 0, no data.
        return reply(WireBuilder(32, order));
    case kGetInputFocus: {
        std::lock_guard<std::mutex> lock(mutex);
        return reply(WireBuilder(32, order).u8(1, revert_to).u32(8, focus));
    }
    case kSetInputFocus: {
        // A request too short to hold the fields leaves the focus as it was. The new value is only
        // stored for GetInputFocus to report; no focus events are generated.
        if (bytes.size() >= 12) {
            std::lock_guard<std::mutex> lock(mutex);
            revert_to = bytes[1];
            focus = get32(&bytes[4]);
        }
        return {};
    }
    case kInternAtom: {
        if (bytes.size() < 8)
            return error(kBadImplementation);
        const size_t length = get16(&bytes[4]);
        if (bytes.size() < 8 + length)
            return error(kBadImplementation);
        const std::string name(bytes.begin() + 8, bytes.begin() + 8 + static_cast<std::ptrdiff_t>(length));
        const bool only_if_exists = bytes[1] != 0;
        // Stays 0, the value None, when the name is unknown and the client asked only for existing
        // atoms.
        uint32_t atom = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto found = atoms.find(name);
            if (found != atoms.end()) {
                atom = found->second;
            } else if (!only_if_exists) {
                // The first new name gets 0x1000 and the second 0x1001. Numbers stay unique
                // because atoms are not removed. Both maps must be updated together, since
                // GetAtomName looks in the other one. All connections share them.
                atom = kFirstAtom + static_cast<uint32_t>(atoms.size());
                atoms[name] = atom;
                atom_names[atom] = name;
            }
        }
        return reply(WireBuilder(32, order).u32(8, atom));
    }
    case kGetAtomName: {
        if (bytes.size() < 8)
            return error(kBadImplementation);
        const uint32_t atom = get32(&bytes[4]);
        std::string name;
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto found = atom_names.find(atom);
            if (found == atom_names.end())
                return error(kBadAtom, atom);
            name = found->second;
        }
        return reply(WireBuilder(32, order).u16(8, static_cast<uint16_t>(name.size())).append(Bytes(name.begin(), name.end())));
    }
    default:
        // What is left falls into three groups: numbers that are no request, such as 0 or 120, get
        // BadRequest; requests with a reply get BadImplementation, so that the client does not
        // wait forever; the others are accepted silently.
        if (!core_opcode_exists(request.major))
            return error(kBadRequest);
        if (core_has_reply(request.major))
            return error(kBadImplementation);
        return {};
    }
}

Bytes FakeXServer::State::answer_extension(const RecordedRequest& request)
{
    if (!options.offer_extension || request.major != options.major_opcode)
        return Response::error(kBadRequest).encode(request.sequence, request.major, request.minor, request.order);

    // A copy of the standing answer is taken under the lock and called after it is released. It
    // may therefore call script() or the accessors itself; run under the mutex, such a call would
    // deadlock.
    std::function<Response(const RecordedRequest&)> answer;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto queued = scripts.find(request.minor);
        if (queued != scripts.end() && !queued->second.empty()) {
            // A queued response is used up here, before the caller looks at hang-ups and silence.
            // A request that ends in either of those still consumes its script.
            Response response = std::move(queued->second.front());
            queued->second.pop_front();
            return response.encode(request.sequence, request.major, request.minor, request.order);
        }
        auto found = standing.find(request.minor);
        if (found != standing.end())
            answer = found->second;
    }
    if (answer)
        return answer(request).encode(request.sequence, request.major, request.minor, request.order);

    if (request.minor == 1) {
        return Response::reply(WireBuilder(32, request.order)
                                   .u16(8, options.version_major)
                                   .u16(10, options.version_minor)
                                   .u8(12, options.version_present ? 1 : 0)
                                   .build())
            .encode(request.sequence, request.major, request.minor, request.order);
    }
    if (extension_has_reply(request.minor))
        return Response::error(kBadImplementation).encode(request.sequence, request.major, request.minor, request.order);
    return {};
}

void FakeXServer::State::serve(Connection& connection)
{
    // Every normal way out of this function ends here. The flag is cleared first so that
    // send_events() stops choosing this connection; the descriptor itself is only shut down, and
    // the destructor closes it.
    auto finish = [&connection] {
        connection.open = false;
        shutdown(connection.fd, SHUT_RDWR);
    };

    // Connection set-up: byte order, protocol version, authorisation name
    // and data (ignored). Every multi-byte field from the client, and every
    // one the server writes, is in the order the client announces; an X
    // server closes a connection that announces neither.
    uint8_t prefix[12];
    if (!read_exact(connection, prefix, sizeof prefix))
        return finish();
    if (prefix[0] != order_byte(ByteOrder::kLsbFirst) && prefix[0] != order_byte(ByteOrder::kMsbFirst))
        return finish();
    const ByteOrder order = prefix[0] == order_byte(ByteOrder::kMsbFirst) ? ByteOrder::kMsbFirst : ByteOrder::kLsbFirst;
    connection.order = order;
    // Name and data are padded separately. A name of 18 bytes and data of 16 take 20 + 16 = 36
    // bytes, while padding the sum of 34 would only by chance give the same number. All of it must
    // be read, or the rest would be taken for the first request.
    const size_t auth_bytes = pad4(read_u16(prefix + 6, order)) + pad4(read_u16(prefix + 8, order));
    Bytes auth(auth_bytes);
    if (auth_bytes != 0 && !read_exact(connection, auth.data(), auth.size()))
        return finish();
    if (read_u16(prefix + 2, order) != 11) {
        // The refusal is sent in the client's own byte order, so XOpenDisplay can read it and fail
        // instead of waiting.
        write_response(connection, 0, setup_failure("only protocol version 11 is served", order));
        return finish();
    }
    if (!write_response(connection, 0, setup_reply(order)))
        return finish();

    // Counted in 32 bits and cut to 16 for the wire: request 65536 has sequence 0 and request
    // 65537 has sequence 1.
    uint32_t count = 0;
    for (;;) {
        uint8_t header[4];
        if (!read_exact(connection, header, sizeof header))
            return finish();
        // The length field counts words and includes the header. A value of 3 means 12 bytes, of
        // which 4 have been read and 8 are still to come.
        size_t size = size_t{read_u16(header + 2, order)} * 4;
        size_t have = sizeof header;
        uint8_t big[4] = {};
        if (size == 0) {
            // A big request: the length in words follows as 32 bits.
            if (!read_exact(connection, big, sizeof big))
                return finish();
            // This length includes the header and the length word itself, hence the minimum of 8
            // bytes. For 70000 words the size is 280000 bytes, with 279992 left to read.
            size = size_t{read_u32(big, order)} * 4;
            if (size < 8 || size > kMaxRequestBytes)
                return finish();
            have += sizeof big;
        }
        Bytes bytes(size);
        std::memcpy(bytes.data(), header, sizeof header);
        if (have > sizeof header)
            std::memcpy(bytes.data() + sizeof header, big, sizeof big);
        if (size > have && !read_exact(connection, bytes.data() + have, size - have))
            return finish();

        ++count;
        RecordedRequest request{connection.id, static_cast<uint16_t>(count), header[0], header[1], std::move(bytes), order};
        Bytes out;
        // Major opcodes from 128 up belong to extensions. Options::major_opcode must lie in that
        // range, or the extension's requests would end up in answer_core().
        if (request.major >= 128) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                // The request is recorded before it is answered. A test that has received the
                // reply therefore finds the request in the accessors without having to wait.
                extension_requests.push_back(request);
            }
            recorded_cv.notify_all();
            out = answer_extension(request);
        } else {
            {
                std::lock_guard<std::mutex> lock(mutex);
                core_requests.push_back(request);
            }
            recorded_cv.notify_all();
            out = answer_core(request);
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Checked after recording, so the fatal request still shows up in the accessors. For a
            // core request the minor compared is its data byte 1. Clearing the major makes the cut
            // happen once; later connections are served normally.
            if (request.major == hang_up_major && (hang_up_minor < 0 || request.minor == hang_up_minor)) {
                hang_up_major = -1;
                connection.open = false;
                shutdown(connection.fd, SHUT_RDWR);
                return;
            }
            // Goes on to read the next request, so the client's writes do not fill up the socket.
            // Because write_response() is skipped, last_sequence stays at the last request
            // answered.
            if (silent)
                continue;
        }
        if (!write_response(connection, request.sequence, out))
            return finish();
    }
}

void FakeXServer::hang_up_at(uint8_t major, int minor)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->hang_up_major = major;
    state_->hang_up_minor = minor;
}

void FakeXServer::stop_answering()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->silent = true;
}

FakeXServer::FakeXServer() : FakeXServer(Options()) {}

FakeXServer::FakeXServer(Options options) : state_(std::make_unique<State>())
{
    state_->options = options;
    int wake[2];
    if (pipe2(wake, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("fake X server: pipe: ") + std::strerror(errno));
    state_->wake_read = wake[0];
    state_->wake_write = wake[1];
    // The destructor does not run for an object whose constructor threw, so the pipe has to be
    // closed by hand here.
    try {
        state_->listen_on_free_display();
    } catch (...) {
        close(wake[0]);
        close(wake[1]);
        throw;
    }
    // Started last, because from here on another thread uses the state.
    state_->accept_thread = std::thread([state = state_.get()] { state->accept_loop(); });
}

FakeXServer::~FakeXServer()
{
    State& s = *state_;
    // The order below matters: stop the accept thread, shut down the sockets, join each
    // connection's thread, and only then close its descriptor. Closing earlier could leave a
    // thread polling a number that has been reused.
    s.stopping = true;
    // The pipe is never read, so it wakes every poll from now on.
    const char byte = 1;
    while (write(s.wake_write, &byte, 1) < 0 && errno == EINTR) {
    }
    s.accept_thread.join();
    // No connection is added any more. Shutting the sockets down also wakes
    // a thread blocked writing to a client that does not read.
    for (auto& connection : s.connections)
        shutdown(connection->fd, SHUT_RDWR);
    for (auto& connection : s.connections) {
        connection->thread.join();
        close(connection->fd);
    }
    close(s.listen_fd);
    close(s.wake_read);
    close(s.wake_write);
}

const FakeXServer::Options& FakeXServer::options() const { return state_->options; }

int FakeXServer::display_number() const { return state_->display; }

std::string FakeXServer::display_name() const { return ":" + std::to_string(state_->display); }

Display* FakeXServer::open_display() const { return XOpenDisplay(display_name().c_str()); }

void FakeXServer::script(uint8_t minor, Response response)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->scripts[minor].push_back(std::move(response));
}

void FakeXServer::script_every(uint8_t minor, std::function<Response(const RecordedRequest&)> answer)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (answer)
        state_->standing[minor] = std::move(answer);
    else
        state_->standing.erase(minor);
}

bool FakeXServer::send_events(const std::vector<Bytes>& events, int connection)
{
    Connection* target = nullptr;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        for (auto& c : state_->connections) {
            // Ids start at 0, so a negative argument cannot match one and selects the first open
            // connection, which is the oldest.
            if ((connection < 0 && c->open) || c->id == connection) {
                target = c.get();
                break;
            }
        }
    }
    if (!target || !target->open)
        return false;
    // Taking the write lock keeps the events from landing in the middle of a reply and holds
    // last_sequence steady while it is copied into them. If the connection is cut after the check
    // above, the write fails and the result is false.
    std::lock_guard<std::mutex> lock(target->write_mutex);
    Bytes out;
    for (const Bytes& event : events) {
        const Bytes e = padded_event(event, target->last_sequence, true, target->order);
        out.insert(out.end(), e.begin(), e.end());
    }
    return state_->write_all(*target, out);
}

std::vector<RecordedRequest> FakeXServer::extension_requests() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->extension_requests;
}

std::vector<RecordedRequest> FakeXServer::extension_requests(uint8_t minor) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::vector<RecordedRequest> out;
    for (const RecordedRequest& request : state_->extension_requests)
        if (request.major == state_->options.major_opcode && request.minor == minor)
            out.push_back(request);
    return out;
}

std::vector<RecordedRequest> FakeXServer::core_requests() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->core_requests;
}

void FakeXServer::clear_recorded()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->extension_requests.clear();
    state_->core_requests.clear();
}

bool FakeXServer::wait_for_extension_requests(size_t n, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    // Counts every recorded request with a major opcode of 128 or more since the last
    // clear_recorded(), not just those of one minor. The condition is tested before waiting, so
    // requests that came earlier count, and on a timeout the result is its final value.
    return state_->recorded_cv.wait_for(lock, timeout, [&] { return state_->extension_requests.size() >= n; });
}

bool FakeXServer::wait_for_core_request(uint8_t major, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->recorded_cv.wait_for(lock, timeout, [&] {
        for (const RecordedRequest& request : state_->core_requests) {
            if (request.major == major)
                return true;
        }
        return false;
    });
}

int FakeXServer::connection_count() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Connections that have ended are included, so the valid ids for send_events() run from 0 to
    // this count minus 1.
    return static_cast<int>(state_->connections.size());
}

}  // namespace ostraxi::test
