// SPDX-License-Identifier: MIT
// The request side: every request of the extension described once as data
// (the table at the end of this file), the one routine that writes any of
// them from its description and the caller's values, and the frame a
// request function runs in: the gate, the display lock, the reply and its
// data, then the unlock and the display's synchronisation handler.
//
//     extern "C" int XAllowDeviceEvents(Display* dpy, XDevice* dev, int mode, Time time)
//     {
//         return send_request<kAllowDeviceEvents>(dpy, {time, mode, dev->device_id});
//     }
#ifndef OSTRAXI_CORE_REQUEST_H
#define OSTRAXI_CORE_REQUEST_H

#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <type_traits>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "core/display.h"
#include "core/wire.h"

namespace ostraxi {

// Minor opcodes of the extension's requests.
namespace minor {
inline constexpr uint8_t GetExtensionVersion = 1;
inline constexpr uint8_t ListInputDevices = 2;
inline constexpr uint8_t OpenDevice = 3;
inline constexpr uint8_t CloseDevice = 4;
inline constexpr uint8_t SetDeviceMode = 5;
inline constexpr uint8_t SelectExtensionEvent = 6;
inline constexpr uint8_t GetSelectedExtensionEvents = 7;
inline constexpr uint8_t ChangeDeviceDontPropagateList = 8;
inline constexpr uint8_t GetDeviceDontPropagateList = 9;
inline constexpr uint8_t GetDeviceMotionEvents = 10;
inline constexpr uint8_t ChangeKeyboardDevice = 11;
inline constexpr uint8_t ChangePointerDevice = 12;
inline constexpr uint8_t GrabDevice = 13;
inline constexpr uint8_t UngrabDevice = 14;
inline constexpr uint8_t GrabDeviceKey = 15;
inline constexpr uint8_t UngrabDeviceKey = 16;
inline constexpr uint8_t GrabDeviceButton = 17;
inline constexpr uint8_t UngrabDeviceButton = 18;
inline constexpr uint8_t AllowDeviceEvents = 19;
inline constexpr uint8_t GetDeviceFocus = 20;
inline constexpr uint8_t SetDeviceFocus = 21;
inline constexpr uint8_t GetFeedbackControl = 22;
inline constexpr uint8_t ChangeFeedbackControl = 23;
inline constexpr uint8_t GetDeviceKeyMapping = 24;
inline constexpr uint8_t ChangeDeviceKeyMapping = 25;
inline constexpr uint8_t GetDeviceModifierMapping = 26;
inline constexpr uint8_t SetDeviceModifierMapping = 27;
inline constexpr uint8_t GetDeviceButtonMapping = 28;
inline constexpr uint8_t SetDeviceButtonMapping = 29;
inline constexpr uint8_t QueryDeviceState = 30;
inline constexpr uint8_t SendExtensionEvent = 31;
inline constexpr uint8_t DeviceBell = 32;
inline constexpr uint8_t SetDeviceValuators = 33;
inline constexpr uint8_t GetDeviceControl = 34;
inline constexpr uint8_t ChangeDeviceControl = 35;
inline constexpr uint8_t ListDeviceProperties = 36;
inline constexpr uint8_t ChangeDeviceProperty = 37;
inline constexpr uint8_t DeleteDeviceProperty = 38;
inline constexpr uint8_t GetDeviceProperty = 39;
}  // namespace minor

// Whether a count fits the one-byte field that carries it. A count that
// does not is refused, never cut: the request would disagree with its
// data.
inline bool fits_byte(int value) { return value >= 0 && value <= 0xFF; }

// The one-byte device id every device request carries.
inline uint8_t device_id_byte(XID device_id) { return static_cast<uint8_t>(device_id & 0xFF); }

// The longest request the 16-bit length field can describe, in words.
inline constexpr size_t kMaxRequestWords = 0xFFFF;

// The 32-byte head of a reply, read by offset.
class Reply {
public:
    Reply() { std::memset(&raw_, 0, sizeof raw_); }

    // Words of reply data that follow the 32 bytes.
    uint32_t length() const { return u32(4); }
    uint8_t u8(size_t offset) const { return wire::get8(bytes() + offset); }
    uint16_t u16(size_t offset) const { return wire::get16(bytes() + offset); }
    uint32_t u32(size_t offset) const { return wire::get32(bytes() + offset); }
    ByteView view() const { return ByteView(bytes(), sizeof raw_); }

    xReply* raw() { return &raw_; }

private:
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(&raw_); }
    xReply raw_;
};

// Reply data copied out of the connection into a scratch block, released
// when it goes out of scope.
class ReplyData {
public:
    ReplyData() = default;
    ReplyData(uint8_t* block, size_t size, bool complete) : block_(block), size_(size), complete_(complete) {}
    // Data read into the caller's own buffer, which is not released.
    static ReplyData borrowed(uint8_t* buffer, size_t size)
    {
        ReplyData data(buffer, size, true);
        data.owned_ = false;
        return data;
    }
    ReplyData(ReplyData&& other) noexcept { *this = static_cast<ReplyData&&>(other); }
    ReplyData& operator=(ReplyData&& other) noexcept;
    ReplyData(const ReplyData&) = delete;
    ReplyData& operator=(const ReplyData&) = delete;
    // Inline, so that data in the caller's buffer costs no call (see
    // read_data with a buffer).
    ~ReplyData()
    {
        if (owned_ && block_)
            release(block_);
    }

    // False when there was no memory for the data; it was then discarded,
    // so the connection stays in step.
    bool complete() const { return complete_; }
    ByteView view() const { return ByteView(block_, size_); }

private:
    static void release(uint8_t* block) noexcept;

    uint8_t* block_ = nullptr;
    size_t size_ = 0;
    bool complete_ = true;
    bool owned_ = true;
};

// For a status request's on_failure: a failed request gives the code of
// the error Xlib reported, so that a failure never reads as a status (the
// reply record's offset 8 holds the error's minor opcode then), or
// BadImplementation when the reply failed without an error.
inline constexpr int kErrorCodeOnFailure = INT_MIN;

// A request's description, as data: one row per request (the table at
// the end of this file).
//
// The fixed part is fixed_words words: the 4-byte head (major opcode,
// minor opcode, length in words), then the named fields, each written from
// one of the caller's values cut to its width. What follows the fixed part
// (the body) is an optional block the function built, a whole number of
// words (a record head, wire events), then the caller's list, padded with
// zeros to a whole word. A count field, when the description has one,
// carries the list's element count and is written from it, so the two
// never disagree.
struct Field {
    const char* name = nullptr;
    uint8_t offset = 0;
    uint8_t width = 0;  // 1, 2 or 4; 0 for no field
};

enum class ListKind : uint8_t {
    kNoList,
    kBytes,   // bytes as the caller holds them
    kCard16,  // 16-bit values as the caller holds them
    kInt32,   // 32-bit values as the caller holds them
    kCard32,  // unsigned longs cut to 32 bits (XIDs, atoms, classes, key symbols)
};

enum class Answer : uint8_t {
    kNoReply,  // no reply
    kStatus,   // a reply whose answer is its status byte
    kHead,     // a reply whose head is all the answer (Xlib drops any data)
    kReply,    // a reply whose head and data the function reads itself
};

// What a request function gives when the routine refuses or writes, after
// the header's conventions.
struct Results {
    int bad_value = BadValue;    // a count that cannot be right, a missing list
    int bad_length = BadLength;  // too long for the 16-bit length field
    int written = Success;
    int on_failure = kErrorCodeOnFailure;  // a status request's failed reply
};

// The keyboard feedback control's row has the most: its request's 3 and
// its record's 10.
inline constexpr size_t kMaxFields = 13;

struct RequestDescription {
    uint8_t minor_opcode = 0;
    int level = 0;
    uint8_t fixed_words = 0;
    std::array<Field, kMaxFields> fields = {};
    ListKind list = ListKind::kNoList;
    Field count = {};
    Answer answer = Answer::kNoReply;
    Results results = {};
    // True for a request that goes out only whole from the output buffer:
    // refused (bad_length) when it would not fit even an empty one.
    bool in_buffer = false;
    // For a request that carries a record behind its own fields (see
    // carrying()): the record's length field, written, as the count field
    // is, from the list: the bytes from record_start to the list's end,
    // its pad not counted.
    Field record_length = {};
    uint8_t record_start = 0;

    constexpr size_t field_count() const
    {
        size_t n = 0;
        while (n < kMaxFields && fields[n].width != 0)
            ++n;
        return n;
    }
    constexpr size_t element_size() const
    {
        return list == ListKind::kBytes ? 1 : list == ListKind::kCard16 ? 2 : list == ListKind::kNoList ? 0 : 4;
    }
    // The longest list the length field, and the count field, can describe
    // behind the fixed part.
    constexpr uint64_t max_count() const
    {
        const size_t room = 4 * (kMaxRequestWords - fixed_words);
        const size_t longest = element_size() == 0 ? 0 : room / element_size();
        const size_t field = count.width == 1 ? 0xFF : count.width == 2 ? 0xFFFF : longest;
        const size_t record_field = record_length.width == 1 ? 0xFF : record_length.width == 2 ? 0xFFFF : 0;
        const size_t record_head = 4 * size_t{fixed_words} - record_start;
        const size_t record = record_field == 0 || element_size() == 0 ? longest
                                                                        : (record_field - record_head) / element_size();
        const size_t shorter = field < longest ? field : longest;
        return record < shorter ? record : shorter;
    }
    // The value of the record's length field for a list of n elements.
    constexpr size_t record_bytes(size_t n) const { return 4 * size_t{fixed_words} - record_start + element_size() * n; }
    // Every field inside the fixed part, behind the head, of a width the
    // writer knows, and none overlapping another: a mistyped row fails to
    // compile.
    constexpr bool well_formed() const
    {
        uint64_t covered = 0xF;  // the head
        const size_t n = field_count();
        for (size_t i = 0; i <= n + 1; ++i) {
            const Field& f = i < n ? fields[i] : i == n ? count : record_length;
            if (f.width == 0)
                continue;
            if ((f.width != 1 && f.width != 2 && f.width != 4) || f.offset % f.width != 0 ||
                f.offset + f.width > 4 * size_t{fixed_words} || f.offset + f.width > 64)
                return false;
            const uint64_t bits = ((uint64_t{1} << f.width) - 1) << f.offset;
            if (covered & bits)
                return false;
            covered |= bits;
        }
        return fixed_words >= 1 && (list != ListKind::kNoList || count.width == 0) &&
               (record_length.width == 0 || (record_start >= 4 && record_start <= record_length.offset));
    }
};

// One of the caller's values for a field: any integer, cut to 32 bits here
// and to the field's width when written.
struct Value {
    uint32_t bits;
    template <class T>
        requires std::is_integral_v<T> || std::is_enum_v<T>
    constexpr Value(T v) : bits(static_cast<uint32_t>(v))
    {
    }
};

// What follows a request's fixed part: head_bytes (a whole number of
// words) the function built, then count elements of the description's
// list.
struct Body {
    const void* head = nullptr;
    size_t head_bytes = 0;
    const void* list = nullptr;
    int64_t count = 0;
};

template <const RequestDescription& D>
using Values = std::array<Value, D.field_count()>;

// Writes one request into a display's output buffer and reads its reply.
// The caller holds the display lock for the writer's whole use; fixed
// fields are written before any data is appended (an append that goes out
// with _XSend writes the buffer, request head included, out).
class RequestWriter {
public:
    RequestWriter(Display* dpy, const XExtCodes* codes) : dpy_(dpy), codes_(codes) {}
    RequestWriter(const RequestWriter&) = delete;
    RequestWriter& operator=(const RequestWriter&) = delete;

    Display* display() const { return dpy_; }
    const XExtCodes* codes() const { return codes_; }

    // Writes the request D describes from the caller's values and body:
    // refuses, with nothing written, what the request cannot carry (a
    // negative count, a missing list beside a positive count, a count its
    // one-byte field cannot hold: the description's bad_value; a request
    // too long for the length field or a count too large for its 16-bit
    // field or for its record's length field: bad_length), else writes the
    // head,
    // the fields, the body and its zeroed pad and gives D's written value.
    // When the whole request fits the output buffer its room is checked
    // once and everything is written there; otherwise the fixed part goes
    // into the buffer and the body out behind it.
    template <const RequestDescription& D>
    int write(const Values<D>& values, const Body& body = {})
    {
        static_assert(D.well_formed());
        constexpr size_t fixed_bytes = 4 * size_t{D.fixed_words};
        size_t n = 0;  // the list's elements
        if constexpr (D.list != ListKind::kNoList) {
            // A missing list is BadValue whatever its count; tested first,
            // the range's refusal needs no test of its own for it (4
            // instructions less per XSelectExtensionEvent).
            if (!body.list) {
                if (body.count != 0)
                    return D.results.bad_value;
            }
            // One compare on the way through: a negative count, a count its
            // one-byte field cannot hold (refused, never cut: the request
            // would disagree with its data) and a list too long for the
            // length field or its 16-bit count field all lie above the
            // longest list the request can carry.
            if (static_cast<uint64_t>(body.count) > D.max_count())
                return body.count < 0 || D.count.width == 1 ? D.results.bad_value : D.results.bad_length;
            n = static_cast<size_t>(body.count);
        }
        const size_t list_words = D.element_size() == 4 ? n : wire::words(D.element_size() * n);
        // The list alone fits; a head of the function's adds its words.
        const size_t body_bytes = body.head_bytes + 4 * list_words;
        if (body.head_bytes > 0 && body_bytes / 4 > kMaxRequestWords - D.fixed_words)
            return D.results.bad_length;
        const size_t length_words = D.fixed_words + body.head_bytes / 4 + list_words;
        if constexpr (D.in_buffer) {
            if (fixed_bytes + body_bytes > static_cast<size_t>(dpy_->bufmax - dpy_->buffer))
                return D.results.bad_length;
        }
        // One look at the room when the whole request fits, as it mostly
        // does.
        if (fixed_bytes + body_bytes > room())
            return write_behind<D>(values, body, n, length_words);
        place(D.minor_opcode, fixed_bytes, body_bytes, length_words);
        put_fields<D>(values, n);
        uint8_t* out = request_ + fixed_bytes;
        if (body.head_bytes > 0)
            std::memcpy(out, body.head, body.head_bytes);
        put_list<D.list>(out + body.head_bytes, body.list, n);
        return D.results.written;
    }

    // write() for a request with a reply, then the reply's head. False when
    // the row refused the values (nothing was written) or the request
    // failed (the error went through Xlib's error handling). For a reply
    // with data the caller consumes reply.length() words with read_data()
    // or discard().
    template <const RequestDescription& D>
    bool ask(const Values<D>& values, Reply& reply, const Body& body = {})
    {
        static_assert(D.answer == Answer::kHead || D.answer == Answer::kReply);
        if (write<D>(values, body) != D.results.written)
            return false;
        return await_reply(reply, D.answer == Answer::kHead);
    }

    // The writer's primitives, which write() is made of.
    //
    // Starts a request of fixed_words words (zeroed, with the opcodes and
    // the length set) that carries nothing behind them: it always fits.
    void start(uint8_t minor_opcode, size_t fixed_words) { begin(minor_opcode, 4 * fixed_words, fixed_words); }
    // The same, for a request that appended_words words of data of the
    // caller's will follow. The length field covers both. False, with
    // nothing written, when the total does not fit the 16-bit length field.
    bool start(uint8_t minor_opcode, size_t fixed_words, size_t appended_words)
    {
        if (appended_words > kMaxRequestWords - fixed_words)
            return false;
        begin(minor_opcode, 4 * fixed_words, fixed_words + appended_words);
        return true;
    }
    void put8(size_t offset, uint8_t v) { wire::put8(request_ + offset, v); }
    void put16(size_t offset, uint16_t v) { wire::put16(request_ + offset, v); }
    void put32(size_t offset, uint32_t v) { wire::put32(request_ + offset, v); }
    // Appends n bytes: copied behind the request when they fit the output
    // buffer (padded with zeros to a whole word), else sent with _XSend.
    void append(const void* data, size_t n)
    {
        if (append_bytes(dpy_, data, n))
            request_ = nullptr;
    }
    // Appends values cut to 32 bits each.
    void append_card32(const unsigned long* values, size_t count)
    {
        if (count <= room() / 4) {
            put_card32s(reinterpret_cast<uint8_t*>(dpy_->bufptr), values, count);
            dpy_->bufptr += 4 * count;
            return;
        }
        send_card32(dpy_, values, count);
        request_ = nullptr;
    }

    // Awaits the reply (no extra words). With discard_data, Xlib drops any
    // reply data; otherwise the caller consumes reply.length() words with
    // read_data() or discard(). False when the request failed; the error
    // went through Xlib's error handling.
    bool await_reply(Reply& reply, bool discard_data);
    // Reads all of the reply's data into a scratch block.
    ReplyData read_data(const Reply& reply);
    // The same into buffer (size bytes, which outlive the result) when the
    // data fits there, so that a small reply takes no block. Inline, with
    // the result's destructor: out of line, the calls and the result
    // returned through memory cost XQueryDeviceState 22 instructions.
    ReplyData read_data(const Reply& reply, uint8_t* buffer, size_t size)
    {
        const size_t length = size_t{reply.length()} * 4;
        if (length == 0 || length > size)
            return read_data(reply);
        _XRead(dpy_, reinterpret_cast<char*>(buffer), static_cast<long>(length));
        return ReplyData::borrowed(buffer, length);
    }
    // Reads and drops n bytes of reply data.
    void discard(size_t n);

private:
    size_t room() const { return static_cast<size_t>(dpy_->bufmax - dpy_->bufptr); }

    // Reserves bytes at the end of the output buffer (flushing it first
    // when they do not fit), zeroes them and writes the request head.
    void begin(uint8_t minor_opcode, size_t bytes, size_t length_words)
    {
        if (room() < bytes)
            flush(dpy_);
        place(minor_opcode, bytes, 0, length_words);
    }
    // begin() in room known to be there, with reserved_bytes more behind
    // the fixed part left for the caller to fill. The head's fields are in
    // the client's byte order, which is the connection's; the request
    // number carries into Xlib's upper half where long is 32 bits.
    void place(uint8_t minor_opcode, size_t bytes, size_t reserved_bytes, size_t length_words)
    {
        Display* dpy = dpy_;
        auto* request = reinterpret_cast<uint8_t*>(dpy->bufptr);
        request_ = request;
        dpy->last_req = dpy->bufptr;
        dpy->bufptr += bytes + reserved_bytes;
        count_request(dpy);
        std::memset(request + 4, 0, bytes - 4);
        // One store, its bytes placed for the processor's order: the
        // opcodes first, then the length in the client's order (plain
        // byte stores cost two instructions more per request here).
        const uint32_t major = static_cast<uint8_t>(codes_->major_opcode);
        const uint32_t length = static_cast<uint16_t>(length_words);
        if constexpr (std::endian::native == std::endian::little)
            wire::put32(request, major | uint32_t{minor_opcode} << 8 | length << 16);
        else
            wire::put32(request, major << 24 | uint32_t{minor_opcode} << 16 | length);
    }
    // Xlib's own increment, which carries into request_upper32bit where
    // long is 32 bits.
    static void count_request(Display* dpy)
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
        X_DPY_REQUEST_INCREMENT(dpy);
#pragma GCC diagnostic pop
    }
    // write() for a request that does not fit the buffer's room: the fixed
    // part goes into the buffer (after a flush when even it does not fit)
    // and the body out behind it.
    template <const RequestDescription& D>
    int write_behind(const Values<D>& values, const Body& body, size_t n, size_t length_words)
    {
        begin(D.minor_opcode, 4 * size_t{D.fixed_words}, length_words);
        put_fields<D>(values, n);
        if (body.head_bytes > 0)
            append(body.head, body.head_bytes);
        if constexpr (D.list == ListKind::kCard32)
            append_card32(static_cast<const unsigned long*>(body.list), n);
        else if constexpr (D.list != ListKind::kNoList)
            append(body.list, D.element_size() * n);
        return D.results.written;
    }
    template <const RequestDescription& D>
    void put_fields(const Values<D>& values, size_t count)
    {
        [&]<size_t... I>(std::index_sequence<I...>) {
            (put_field(D.fields[I], values[I].bits), ...);
        }(std::make_index_sequence<D.field_count()>{});
        if constexpr (D.count.width != 0)
            put_field(D.count, static_cast<uint32_t>(count));
        if constexpr (D.record_length.width != 0)
            put_field(D.record_length, static_cast<uint32_t>(D.record_bytes(count)));
    }
    void put_field(const Field& field, uint32_t v)
    {
        if (field.width == 1)
            put8(field.offset, static_cast<uint8_t>(v));
        else if (field.width == 2)
            put16(field.offset, static_cast<uint16_t>(v));
        else
            put32(field.offset, v);
    }
    // Writes the list's n elements at out, then zeros to a whole word.
    template <ListKind Kind>
    static void put_list(uint8_t* out, const void* list, size_t n)
    {
        if constexpr (Kind == ListKind::kCard32) {
            put_card32s(out, static_cast<const unsigned long*>(list), n);
        } else if constexpr (Kind != ListKind::kNoList) {
            const size_t list_bytes = (Kind == ListKind::kBytes ? 1 : Kind == ListKind::kCard16 ? 2 : 4) * n;
            if (list_bytes > 0)
                std::memcpy(out, list, list_bytes);
            if constexpr (Kind == ListKind::kBytes || Kind == ListKind::kCard16)
                std::memset(out + list_bytes, 0, wire::pad4(list_bytes) - list_bytes);
        }
    }
    static void put_card32s(uint8_t* out, const unsigned long* values, size_t count)
    {
        size_t i = 0;
#if defined(__SSE2__)
        // Four 8-byte values cut to 32 bits with one shuffle: the plain
        // loop alone costs an XSelectExtensionEvent of four classes 50
        // instructions more.
        if constexpr (sizeof(unsigned long) == 8) {
            for (; i + 4 <= count; i += 4) {
                const __m128 low = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i)));
                const __m128 high = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i + 2)));
                _mm_storeu_ps(reinterpret_cast<float*>(out + 4 * i),
                              _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
            }
        }
#endif
        for (; i < count; ++i)
            wire::put32(out + 4 * i, static_cast<uint32_t>(values[i]));
    }
    // Out of line and given the display only, so that the writer itself
    // never escapes and its fields stay in registers.
    static void flush(Display* dpy) noexcept;
    // append()'s work; true when the bytes went out with _XSend.
    static bool append_bytes(Display* dpy, const void* data, size_t n) noexcept;
    // append_card32 for a list longer than the output buffer's room.
    static void send_card32(Display* dpy, const unsigned long* values, size_t count) noexcept;

    Display* dpy_;
    const XExtCodes* codes_;
    uint8_t* request_ = nullptr;
};

// A request function's frame: the gate, the display lock and, on leaving,
// the unlock and the synchronisation handler.
class Request : public RequestWriter {
public:
    Request(Display* dpy, int level) : RequestWriter(dpy, enter(dpy, level)) {}
    ~Request()
    {
        if (!passed())
            return;
        Display* dpy = display();
        UnlockDisplay(dpy);
        if (dpy->synchandler)
            (*dpy->synchandler)(dpy);
    }

    // False when the gate refused: the function returns its refusal value
    // at once, with nothing written.
    bool passed() const { return codes() != nullptr; }

    // write(), then, for a request answered with a status, the status (or
    // the description's on_failure when the request failed).
    template <const RequestDescription& D>
    int send(const Values<D>& values, const Body& body = {})
    {
        static_assert(D.answer == Answer::kNoReply || D.answer == Answer::kStatus,
                      "the function reads its reply itself");
        const int written = write<D>(values, body);
        if constexpr (D.answer == Answer::kStatus) {
            if (written == D.results.written)
                return await_status(D.results.on_failure);
        }
        return written;
    }

    // Awaits a reply whose answer is its status byte, Xlib dropping any
    // data behind the head, and gives the status; on_failure when the
    // request failed (Xlib has reported the error), or with
    // kErrorCodeOnFailure the code of that error.
    int await_status(int on_failure);

private:
    // Nothing the frame calls throws, so a request of fixed size needs no
    // clean-up path that would keep the frame in memory.
    static void lock(Display* dpy) noexcept { LockDisplay(dpy); }
    // The gate, then the display lock when it passes. Each way takes the
    // lock itself, so that a request that passes in its slot goes on with
    // no test of the codes (4 instructions a request).
    static const XExtCodes* enter(Display* dpy, int level) noexcept
    {
        if (const XExtCodes* codes = detail::fast_gate(dpy, level)) {
            lock(dpy);
            return codes;
        }
        return enter_slowly(dpy, level);
    }
    static const XExtCodes* enter_slowly(Display* dpy, int level) noexcept;
};

// The whole of a request function whose request has no reply, or a status
// one: the gate (NoSuchExtension on refusal), the write and the status.
template <const RequestDescription& D>
inline int send_request(Display* dpy, const Values<D>& values, const Body& body = {})
{
    Request request(dpy, D.level);
    if (!request.passed())
        return NoSuchExtension;
    const int written = request.write<D>(values, body);
    if constexpr (D.answer == Answer::kStatus) {
        if (written == D.results.written)
            return request.await_status(D.results.on_failure);
    }
    return written;
}

// The status byte at offset 8 of a reply head, zero-extended; 0 for a head
// too short to hold it.
int parse_status(ByteView head);

// The extension's requests, by minor opcode. A row names the fields in the
// order the function passes its values.
namespace requests {

using enum ListKind;
using enum Answer;

inline constexpr Results kMappingResults = {MappingFailed, MappingFailed, Success, MappingFailed};

inline constexpr RequestDescription kGetExtensionVersion = {
    minor::GetExtensionVersion, kLevelPresence, 2, {}, kBytes, {"name_length", 4, 2}, kHead};
inline constexpr RequestDescription kListInputDevices = {
    minor::ListInputDevices, kLevel1_0, 1, {}, kNoList, {}, kReply};
inline constexpr RequestDescription kOpenDevice = {
    minor::OpenDevice, kLevel1_0, 2, {{{"device", 4, 1}}}, kNoList, {}, kReply};
inline constexpr RequestDescription kCloseDevice = {minor::CloseDevice, kLevel1_0, 2, {{{"device", 4, 1}}}};
inline constexpr RequestDescription kSetDeviceMode = {
    minor::SetDeviceMode, kLevel1_0, 2, {{{"device", 4, 1}, {"mode", 5, 1}}}, kNoList, {}, kStatus};
inline constexpr RequestDescription kSelectExtensionEvent = {
    minor::SelectExtensionEvent, kLevel1_0, 3, {{{"window", 4, 4}}}, kCard32, {"count", 8, 2}};
inline constexpr RequestDescription kGetSelectedExtensionEvents = {
    minor::GetSelectedExtensionEvents, kLevel1_0, 2, {{{"window", 4, 4}}}, kNoList, {}, kReply};
inline constexpr RequestDescription kChangeDeviceDontPropagateList = {
    minor::ChangeDeviceDontPropagateList, kLevel1_0, 3, {{{"window", 4, 4}, {"mode", 10, 1}}},
    kCard32, {"count", 8, 2}};
inline constexpr RequestDescription kGetDeviceDontPropagateList = {
    minor::GetDeviceDontPropagateList, kLevel1_0, 2, {{{"window", 4, 4}}}, kNoList, {}, kReply};
inline constexpr RequestDescription kGetDeviceMotionEvents = {
    minor::GetDeviceMotionEvents, kLevel1_0, 4, {{{"start", 4, 4}, {"stop", 8, 4}, {"device", 12, 1}}},
    kNoList, {}, kReply};
inline constexpr RequestDescription kChangeKeyboardDevice = {
    minor::ChangeKeyboardDevice, kLevel1_0, 2, {{{"device", 4, 1}}}, kNoList, {}, kStatus};
inline constexpr RequestDescription kChangePointerDevice = {
    minor::ChangePointerDevice, kLevel1_0, 2, {{{"x_axis", 4, 1}, {"y_axis", 5, 1}, {"device", 6, 1}}},
    kNoList, {}, kStatus};
// A failed grab reply gives -1: no grab status (0 would say GrabSuccess).
inline constexpr RequestDescription kGrabDevice = {minor::GrabDevice,
                                                   kLevel1_0,
                                                   5,
                                                   {{{"window", 4, 4},
                                                     {"time", 8, 4},
                                                     {"this_device_mode", 14, 1},
                                                     {"other_devices_mode", 15, 1},
                                                     {"owner_events", 16, 1},
                                                     {"device", 17, 1}}},
                                                   kCard32,
                                                   {"count", 12, 2},
                                                   kStatus,
                                                   {BadValue, BadLength, Success, -1}};
inline constexpr RequestDescription kUngrabDevice = {
    minor::UngrabDevice, kLevel1_0, 3, {{{"time", 4, 4}, {"device", 8, 1}}}};
// GrabDeviceKey and GrabDeviceButton carry the same fields in different
// orders; the functions pass them in the same order.
inline constexpr RequestDescription kGrabDeviceKey = {minor::GrabDeviceKey,
                                                      kLevel1_0,
                                                      5,
                                                      {{{"window", 4, 4},
                                                        {"modifiers", 10, 2},
                                                        {"modifier_device", 12, 1},
                                                        {"device", 13, 1},
                                                        {"key", 14, 1},
                                                        {"this_device_mode", 15, 1},
                                                        {"other_devices_mode", 16, 1},
                                                        {"owner_events", 17, 1}}},
                                                      kCard32,
                                                      {"count", 8, 2}};
inline constexpr RequestDescription kUngrabDeviceKey = {minor::UngrabDeviceKey,
                                                        kLevel1_0,
                                                        4,
                                                        {{{"window", 4, 4},
                                                          {"modifiers", 8, 2},
                                                          {"modifier_device", 10, 1},
                                                          {"device", 12, 1},
                                                          {"key", 11, 1}}}};
inline constexpr RequestDescription kGrabDeviceButton = {minor::GrabDeviceButton,
                                                         kLevel1_0,
                                                         5,
                                                         {{{"window", 4, 4},
                                                           {"modifiers", 12, 2},
                                                           {"modifier_device", 9, 1},
                                                           {"device", 8, 1},
                                                           {"button", 16, 1},
                                                           {"this_device_mode", 14, 1},
                                                           {"other_devices_mode", 15, 1},
                                                           {"owner_events", 17, 1}}},
                                                         kCard32,
                                                         {"count", 10, 2}};
inline constexpr RequestDescription kUngrabDeviceButton = {minor::UngrabDeviceButton,
                                                           kLevel1_0,
                                                           4,
                                                           {{{"window", 4, 4},
                                                             {"modifiers", 8, 2},
                                                             {"modifier_device", 10, 1},
                                                             {"device", 12, 1},
                                                             {"button", 11, 1}}}};
inline constexpr RequestDescription kAllowDeviceEvents = {
    minor::AllowDeviceEvents, kLevel1_0, 3, {{{"time", 4, 4}, {"event_mode", 8, 1}, {"device", 9, 1}}}};
inline constexpr RequestDescription kGetDeviceFocus = {
    minor::GetDeviceFocus, kLevel1_0, 2, {{{"device", 4, 1}}}, kNoList, {}, kHead};
inline constexpr RequestDescription kSetDeviceFocus = {
    minor::SetDeviceFocus, kLevel1_0, 4, {{{"focus", 4, 4}, {"time", 8, 4}, {"revert_to", 12, 1}, {"device", 13, 1}}}};
inline constexpr RequestDescription kGetFeedbackControl = {
    minor::GetFeedbackControl, kLevel1_0, 2, {{{"device", 4, 1}}}, kNoList, {}, kReply};
// A feedback control travels as a record, bytes here; the rows of each
// class's record are at the end (kChangeFeedbackControlKbd and on).
inline constexpr RequestDescription kChangeFeedbackControl = {
    minor::ChangeFeedbackControl, kLevel1_0, 3, {{{"mask", 4, 4}, {"device", 8, 1}, {"feedback_class", 9, 1}}}, kBytes};
inline constexpr RequestDescription kGetDeviceKeyMapping = {minor::GetDeviceKeyMapping,
                                                            kLevel1_0,
                                                            2,
                                                            {{{"device", 4, 1}, {"first", 5, 1}, {"count", 6, 1}}},
                                                            kNoList,
                                                            {},
                                                            kReply};
inline constexpr RequestDescription kChangeDeviceKeyMapping = {
    minor::ChangeDeviceKeyMapping,
    kLevel1_0,
    2,
    {{{"device", 4, 1}, {"first", 5, 1}, {"syms_per_code", 6, 1}, {"count", 7, 1}}},
    kCard32};
inline constexpr RequestDescription kGetDeviceModifierMapping = {
    minor::GetDeviceModifierMapping, kLevel1_0, 2, {{{"device", 4, 1}}}, kNoList, {}, kReply};
inline constexpr RequestDescription kSetDeviceModifierMapping = {minor::SetDeviceModifierMapping,
                                                                 kLevel1_0,
                                                                 2,
                                                                 {{{"device", 4, 1}, {"keys_per_modifier", 5, 1}}},
                                                                 kBytes,
                                                                 {},
                                                                 kStatus,
                                                                 kMappingResults,
                                                                 true};
inline constexpr RequestDescription kGetDeviceButtonMapping = {
    minor::GetDeviceButtonMapping, kLevel1_0, 2, {{{"device", 4, 1}}}, kNoList, {}, kReply};
inline constexpr RequestDescription kSetDeviceButtonMapping = {
    minor::SetDeviceButtonMapping, kLevel1_0, 2, {{{"device", 4, 1}}}, kBytes, {"map_length", 5, 1}, kStatus,
    kMappingResults};
inline constexpr RequestDescription kQueryDeviceState = {
    minor::QueryDeviceState, kLevel1_0, 2, {{{"device", 4, 1}}}, kNoList, {}, kReply};
// Written as a request of its own: 0 for what it cannot carry, 1 once written.
inline constexpr RequestDescription kSendExtensionEvent = {
    minor::SendExtensionEvent,
    kLevel1_0,
    4,
    {{{"destination", 4, 4}, {"device", 8, 1}, {"propagate", 9, 1}, {"num_events", 12, 1}}},
    kCard32,
    {"count", 10, 2},
    kNoReply,
    {0, 0, 1, 0}};
// The wire carries the feedback's id before its class.
inline constexpr RequestDescription kDeviceBell = {
    minor::DeviceBell,
    kLevel1_1,
    2,
    {{{"device", 4, 1}, {"feedback_id", 5, 1}, {"feedback_class", 6, 1}, {"percent", 7, 1}}}};
inline constexpr RequestDescription kSetDeviceValuators = {minor::SetDeviceValuators,
                                                           kLevel1_2,
                                                           2,
                                                           {{{"device", 4, 1}, {"first_valuator", 5, 1}}},
                                                           kInt32,
                                                           {"count", 6, 1},
                                                           kStatus};
inline constexpr RequestDescription kGetDeviceControl = {
    minor::GetDeviceControl, kLevel1_3, 2, {{{"control", 4, 2}, {"device", 6, 1}}}, kNoList, {}, kReply};
// A control travels as a record, bytes here; the rows of each control's
// record are at the end (kChangeDeviceControlResolution and on). The
// server answers every control with a status; 1 when it answered with an
// error instead.
inline constexpr RequestDescription kChangeDeviceControl = {minor::ChangeDeviceControl,
                                                            kLevel1_3,
                                                            2,
                                                            {{{"control", 4, 2}, {"device", 6, 1}}},
                                                            kBytes,
                                                            {},
                                                            kStatus,
                                                            {BadValue, BadLength, Success, 1}};
inline constexpr RequestDescription kListDeviceProperties = {
    minor::ListDeviceProperties, kLevel1_5, 2, {{{"device", 4, 1}}}, kNoList, {}, kReply};
// A property's items travel in the format's width: one row per format,
// the count field carrying the items, not the bytes. Items of 8 and 16
// bits lie in memory as the wire carries them (in the client's byte
// order); those of 32 are longs, each cut to 32 bits.
inline constexpr std::array<Field, kMaxFields> kChangeDevicePropertyFields = {{{"property", 4, 4},
                                                                              {"type", 8, 4},
                                                                              {"device", 12, 1},
                                                                              {"format", 13, 1},
                                                                              {"mode", 14, 1}}};
inline constexpr RequestDescription kChangeDeviceProperty8 = {
    minor::ChangeDeviceProperty, kLevel1_5, 5, kChangeDevicePropertyFields, kBytes, {"num_items", 16, 4}};
inline constexpr RequestDescription kChangeDeviceProperty16 = {
    minor::ChangeDeviceProperty, kLevel1_5, 5, kChangeDevicePropertyFields, kCard16, {"num_items", 16, 4}};
inline constexpr RequestDescription kChangeDeviceProperty32 = {
    minor::ChangeDeviceProperty, kLevel1_5, 5, kChangeDevicePropertyFields, kCard32, {"num_items", 16, 4}};
inline constexpr RequestDescription kDeleteDeviceProperty = {
    minor::DeleteDeviceProperty, kLevel1_5, 3, {{{"property", 4, 4}, {"device", 8, 1}}}};
inline constexpr RequestDescription kGetDeviceProperty = {minor::GetDeviceProperty,
                                                          kLevel1_5,
                                                          6,
                                                          {{{"property", 4, 4},
                                                            {"type", 8, 4},
                                                            {"offset", 12, 4},
                                                            {"length", 16, 4},
                                                            {"device", 20, 1},
                                                            {"delete", 21, 1}}},
                                                          kNoList,
                                                          {},
                                                          kReply};

// A record a request carries behind its own fields (a feedback control, a
// device control), described as a row is: its size in words, its fields
// at offsets from its start, its length field, and the list behind it with
// its count field.
struct RecordDescription {
    uint8_t words = 0;
    std::array<Field, kMaxFields> fields = {};
    Field length = {};
    ListKind list = kNoList;
    Field count = {};
};

// The row of row's request carrying record: the record's fields follow the
// request's, in the row and in the caller's values, and its list is the
// request's.
constexpr RequestDescription carrying(RequestDescription row, const RecordDescription& record)
{
    const auto start = static_cast<uint8_t>(4 * row.fixed_words);
    const auto at = [start](Field f) {
        return f.width == 0 ? f : Field{f.name, static_cast<uint8_t>(start + f.offset), f.width};
    };
    size_t n = row.field_count();
    for (const Field& f : record.fields) {
        if (f.width != 0)
            row.fields[n++] = at(f);
    }
    row.fixed_words = static_cast<uint8_t>(row.fixed_words + record.words);
    row.list = record.list;
    row.count = at(record.count);
    row.record_length = at(record.length);
    row.record_start = start;
    return row;
}

// ChangeFeedbackControl with the record of each feedback class: the
// feedback's class and id, then its fields. A class without a layout of
// its own carries the caller's bytes.
inline constexpr RequestDescription kChangeFeedbackControlKbd = carrying(
    kChangeFeedbackControl,
    {5,
     {{{"class", 0, 1}, {"id", 1, 1}, {"key", 4, 1}, {"auto_repeat_mode", 5, 1}, {"click", 6, 1}, {"percent", 7, 1},
       {"pitch", 8, 2}, {"duration", 10, 2}, {"led_mask", 12, 4}, {"led_value", 16, 4}}},
     {"length", 2, 2}});
inline constexpr RequestDescription kChangeFeedbackControlPtr = carrying(
    kChangeFeedbackControl,
    {3,
     {{{"class", 0, 1}, {"id", 1, 1}, {"accel_num", 6, 2}, {"accel_denom", 8, 2}, {"threshold", 10, 2}}},
     {"length", 2, 2}});
inline constexpr RequestDescription kChangeFeedbackControlString = carrying(
    kChangeFeedbackControl, {2, {{{"class", 0, 1}, {"id", 1, 1}}}, {"length", 2, 2}, kCard32, {"num_keysyms", 6, 2}});
inline constexpr RequestDescription kChangeFeedbackControlInteger = carrying(
    kChangeFeedbackControl, {2, {{{"class", 0, 1}, {"id", 1, 1}, {"int_to_display", 4, 4}}}, {"length", 2, 2}});
inline constexpr RequestDescription kChangeFeedbackControlLed = carrying(
    kChangeFeedbackControl,
    {3, {{{"class", 0, 1}, {"id", 1, 1}, {"led_mask", 4, 4}, {"led_values", 8, 4}}}, {"length", 2, 2}});
inline constexpr RequestDescription kChangeFeedbackControlBell = carrying(
    kChangeFeedbackControl,
    {3, {{{"class", 0, 1}, {"id", 1, 1}, {"percent", 4, 1}, {"pitch", 8, 2}, {"duration", 10, 2}}}, {"length", 2, 2}});
inline constexpr RequestDescription kChangeFeedbackControlOther = carrying(
    kChangeFeedbackControl, {1, {{{"class", 0, 1}, {"id", 1, 1}}}, {"length", 2, 2}, kBytes});

// ChangeDeviceControl with the record of each control: the control, then
// its fields. A control without a layout of its own carries the caller's
// bytes.
inline constexpr RequestDescription kChangeDeviceControlResolution = carrying(
    kChangeDeviceControl,
    {2, {{{"control", 0, 2}, {"first_valuator", 4, 1}}}, {"length", 2, 2}, kInt32, {"num_valuators", 5, 1}});
inline constexpr RequestDescription kChangeDeviceControlAbsCalib = carrying(
    kChangeDeviceControl,
    {9,
     {{{"control", 0, 2}, {"min_x", 4, 4}, {"max_x", 8, 4}, {"min_y", 12, 4}, {"max_y", 16, 4}, {"flip_x", 20, 4},
       {"flip_y", 24, 4}, {"rotation", 28, 4}, {"button_threshold", 32, 4}}},
     {"length", 2, 2}});
inline constexpr RequestDescription kChangeDeviceControlAbsArea = carrying(
    kChangeDeviceControl,
    {7,
     {{{"control", 0, 2}, {"offset_x", 4, 4}, {"offset_y", 8, 4}, {"width", 12, 4}, {"height", 16, 4},
       {"screen", 20, 4}, {"following", 24, 4}}},
     {"length", 2, 2}});
inline constexpr RequestDescription kChangeDeviceControlCore = carrying(
    kChangeDeviceControl, {2, {{{"control", 0, 2}, {"status", 4, 1}}}, {"length", 2, 2}});
inline constexpr RequestDescription kChangeDeviceControlEnable = carrying(
    kChangeDeviceControl, {2, {{{"control", 0, 2}, {"enable", 4, 1}}}, {"length", 2, 2}});
inline constexpr RequestDescription kChangeDeviceControlOther = carrying(
    kChangeDeviceControl, {1, {{{"control", 0, 2}}}, {"length", 2, 2}, kBytes});

}  // namespace requests

// The value a pointer function returns when the gate refuses: 1 converted
// to the pointer type, never to be dereferenced.
template <class T>
T* refused_result()
{
    return reinterpret_cast<T*>(uintptr_t{1});
}

}  // namespace ostraxi

#endif
