// SPDX-License-Identifier: MIT
// The request frame every request function of the library is built on:
// pass the gate, take the display lock, start the request in the display's
// output buffer, append its data, await the reply, read or discard the
// reply data, release the lock and run the display's synchronisation
// handler. Request functions read like their request tables:
//
//     Request request(dpy, kLevel1_0);
//     if (!request.passed())
//         return NoSuchExtension;
//     request.start_device(minor::CloseDevice, 2, device->device_id);
//     return Success;
#ifndef OSTRAXI_CORE_REQUEST_H
#define OSTRAXI_CORE_REQUEST_H

#include <cstdint>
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
    ~ReplyData();

    // False when there was no memory for the data; it was then discarded,
    // so the connection stays in step.
    bool complete() const { return complete_; }
    ByteView view() const { return ByteView(block_, size_); }

private:
    uint8_t* block_ = nullptr;
    size_t size_ = 0;
    bool complete_ = true;
    bool owned_ = true;
};

// Counts a request in the display's request number. Where unsigned long
// has 32 bits, Xlib keeps the number's upper half in a field of its own,
// which the count carries into when the lower half wraps (as Xlib's own
// requests do); elsewhere the display has no such field.
template <class D>
inline void count_request(D* dpy)
{
    if (++dpy->request == 0) {
        if constexpr (requires { dpy->request_upper32bit; })
            ++dpy->request_upper32bit;
    }
}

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

    // Starts a request of fixed_words words (zeroed, with the opcodes and
    // the length set) that carries nothing behind them: it always fits.
    void start(uint8_t minor_opcode, size_t fixed_words)
    {
        begin(minor_opcode, 4 * fixed_words, fixed_words);
    }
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
    // Starts a request that names one device, whose id byte every such
    // request carries at offset 4; appended_words words of data, bounded by
    // the caller's checks so that the request always fits (a one-byte count
    // of at most 255 key codes of 255 symbols is 65025 words), follow.
    void start_device(uint8_t minor_opcode, size_t fixed_words, XID device_id, size_t appended_words = 0)
    {
        begin(minor_opcode, 4 * fixed_words, fixed_words + appended_words);
        put_device(device_id);
    }
    // The device's id byte at offset 4 of a request that start_in_place
    // began.
    void put_device(XID device_id) { put8(4, device_id_byte(device_id)); }

    // Starts a request whose fixed part is followed directly by extra_bytes
    // written in place; returns where the extra bytes go. nullptr, with
    // nothing written, when the request would not fit an empty output
    // buffer or its length field.
    uint8_t* start_in_place(uint8_t minor_opcode, size_t fixed_words, size_t extra_bytes);

    void put8(size_t offset, uint8_t v) { wire::put8(request_ + offset, v); }
    void put16(size_t offset, uint16_t v) { wire::put16(request_ + offset, v); }
    void put32(size_t offset, uint32_t v) { wire::put32(request_ + offset, v); }

    // Appends n bytes: copied behind the request when they fit the output
    // buffer (padded with zeros to a whole word), else sent with _XSend.
    void append(const void* data, size_t n);
    // Appends values cut to 32 bits each, as the wire carries XIDs, atoms,
    // event classes and key symbols.
    void append_card32(const unsigned long* values, size_t count)
    {
        if (count <= static_cast<size_t>(dpy_->bufmax - dpy_->bufptr) / 4) {
            put_card32s(reinterpret_cast<uint8_t*>(dpy_->bufptr), values, count);
            dpy_->bufptr += 4 * count;
            return;
        }
        send_card32(dpy_, values, count);
        request_ = nullptr;
    }

    // start() and append_card32() together, for a request of fixed_words
    // words followed by count values cut to 32 bits: fill(*this) writes the
    // fixed fields. When the whole request fits the output buffer its room
    // is checked once and everything is written there; otherwise the
    // values go out as append_card32 sends them, after the fields. False,
    // with nothing written, when the total does not fit the length field.
    template <class Fill>
    [[gnu::always_inline]] bool start_with_card32(uint8_t minor_opcode, size_t fixed_words, const unsigned long* values, size_t count,
                           Fill fill)
    {
        if (count > kMaxRequestWords - fixed_words)
            return false;
        // Both sizes are within the length field's, so the sum cannot wrap.
        const size_t fixed_bytes = 4 * fixed_words;
        if (fixed_bytes + 4 * count <= static_cast<size_t>(dpy_->bufmax - dpy_->bufptr)) {
            place(minor_opcode, fixed_bytes, 4 * count, fixed_words + count);
            fill(*this);
            put_card32s(request_ + fixed_bytes, values, count);
            return true;
        }
        begin(minor_opcode, fixed_bytes, fixed_words + count);
        fill(*this);
        append_card32(values, count);
        return true;
    }
    // Sends n bytes with _XSend whether or not they would fit.
    void send(const void* data, size_t n);

    // Awaits the reply (no extra words). With discard_data, Xlib drops any
    // reply data; otherwise the caller consumes reply.length() words with
    // read_data() or discard(). False when the request failed; the error
    // went through Xlib's error handling.
    bool await_reply(Reply& reply, bool discard_data);
    // Reads all of the reply's data into a scratch block.
    ReplyData read_data(const Reply& reply);
    // The same into buffer (size bytes, which outlive the result) when the
    // data fits there, so that a small reply takes no block.
    ReplyData read_data(const Reply& reply, uint8_t* buffer, size_t size);
    // Reads and drops n bytes of reply data.
    void discard(size_t n);

private:
    // Reserves bytes at the end of the output buffer (flushing it first
    // when they do not fit), zeroes them and writes the request head. Inline,
    // so that a request of fixed size is zeroed with a few stores and its
    // head written as one word.
    void begin(uint8_t minor_opcode, size_t bytes, size_t length_words)
    {
        if (static_cast<size_t>(dpy_->bufmax - dpy_->bufptr) < bytes)
            flush(dpy_);
        place(minor_opcode, bytes, 0, length_words);
    }
    // begin() in room known to be there, with reserved_bytes more behind
    // the fixed part left for the caller to fill.
    [[gnu::always_inline]] void place(uint8_t minor_opcode, size_t bytes, size_t reserved_bytes, size_t length_words)
    {
        Display* dpy = dpy_;
        auto* request = reinterpret_cast<uint8_t*>(dpy->bufptr);
        request_ = request;
        dpy->last_req = dpy->bufptr;
        dpy->bufptr += bytes + reserved_bytes;
        count_request(dpy);
        std::memset(request + 4, 0, bytes - 4);
        // Field by field: the 16-bit length is in the client's byte order,
        // the opcodes are single bytes.
        wire::put8(request, static_cast<uint8_t>(codes_->major_opcode));
        wire::put8(request + 1, minor_opcode);
        wire::put16(request + 2, static_cast<uint16_t>(length_words));
    }
    // Writes count values cut to 32 bits at out: four at a time with a
    // shuffle where the processor has one.
    [[gnu::always_inline]] static void put_card32s(uint8_t* out, const unsigned long* values, size_t count)
    {
        size_t i = 0;
#if defined(__SSE2__)
        // The shuffle takes the low halves of 64-bit values.
        if constexpr (sizeof(unsigned long) == 8) {
            for (; i + 4 <= count; i += 4) {
                const __m128 low = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i)));
                const __m128 high = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i + 2)));
                _mm_storeu_ps(reinterpret_cast<float*>(out + 4 * i), _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
            }
        }
#endif
        for (; i < count; ++i)
            wire::put32(out + 4 * i, static_cast<uint32_t>(values[i]));
    }
    // Out of line and given the display only, so that the writer itself
    // never escapes and its fields stay in registers.
    static void flush(Display* dpy) noexcept;
    // append_card32 for a list longer than the output buffer's room.
    static void send_card32(Display* dpy, const unsigned long* values, size_t count) noexcept;

private:
    Display* dpy_;
    const XExtCodes* codes_;
    uint8_t* request_ = nullptr;
};

// A request function's frame: the gate, the display lock and, on leaving,
// the unlock and the synchronisation handler.
class Request : public RequestWriter {
public:
    Request(Display* dpy, int level) : RequestWriter(dpy, pass_gate(dpy, level))
    {
        if (passed())
            lock(dpy);
    }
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

private:
    // Nothing the frame calls throws, so a request of fixed size needs no
    // clean-up path that would keep the frame in memory.
    static void lock(Display* dpy) noexcept { LockDisplay(dpy); }
};

// The value a pointer function returns when the gate refuses: 1 converted
// to the pointer type, never to be dereferenced.
template <class T>
T* refused_result()
{
    return reinterpret_cast<T*>(uintptr_t{1});
}

}  // namespace ostraxi

#endif
