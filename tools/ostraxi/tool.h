// SPDX-License-Identifier: MIT
// The ostraxi command-line tool: shared declarations of its parts.
//
// Every command reads what it shows into a Value tree first; the tree is then
// printed either as JSON (--json) or as text by the command's own printer.
// Failures are thrown as ToolError and turned into a message on stderr and
// the error's exit status by main().
#ifndef OSTRAXI_TOOL_TOOL_H
#define OSTRAXI_TOOL_TOOL_H

#include <OstraXi.h>
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ostraxi_tool {

// Exit statuses, one per kind of failure, so that scripts can tell them
// apart.
enum Exit : int {
    kExitOk = 0,
    kExitFailure = 1,       // the library handed back no result (for instance no memory)
    kExitUsage = 2,         // bad command line
    kExitNoDisplay = 3,     // the display cannot be opened, or the connection was lost
    kExitNoExtension = 4,   // the server lacks the extension or a new enough version
    kExitNoDevice = 5,      // no device, or more than one, answers to the name given
    kExitServerError = 6,   // the server answered a request with an error
    kExitRefused = 7,       // the server refused a change (a status other than Success)
};

struct ToolError {
    int status;
    std::string message;
};

[[noreturn]] void fail(int status, std::string message);

// ---------------------------------------------------------------------
// Values: what a command found, printable as JSON or walked by a printer.

class Value {
public:
    enum class Kind { kNull, kBool, kInt, kString, kArray, kObject, kDecimal };

    Value() = default;
    Value(bool b) : kind_(Kind::kBool), int_(b ? 1 : 0) {}
    Value(int i) : kind_(Kind::kInt), int_(i) {}
    Value(unsigned int i) : kind_(Kind::kInt), int_(i) {}
    Value(long i) : kind_(Kind::kInt), int_(i) {}
    Value(unsigned long i) : kind_(Kind::kInt), int_(static_cast<long long>(i)) {}
    Value(long long i) : kind_(Kind::kInt), int_(i) {}
    Value(const char* s) : kind_(s ? Kind::kString : Kind::kNull), string_(s ? s : "") {}
    Value(std::string s) : kind_(Kind::kString), string_(std::move(s)) {}

    // A number that is not whole (a FLOAT property's value) as the decimal
    // text it is shown as; JSON carries it as a number.
    static Value decimal(std::string text) { Value v(std::move(text)); v.kind_ = Kind::kDecimal; return v; }
    static Value array() { Value v; v.kind_ = Kind::kArray; return v; }
    static Value object() { Value v; v.kind_ = Kind::kObject; return v; }

    Kind kind() const { return kind_; }
    bool is_null() const { return kind_ == Kind::kNull; }
    long long as_int() const { return int_; }
    bool as_bool() const { return int_ != 0; }
    const std::string& as_string() const { return string_; }

    // Arrays.
    Value& push(Value v);
    const std::vector<Value>& items() const { return items_; }
    size_t size() const { return items_.size(); }

    // Objects keep their keys in the order they were set.
    Value& set(const std::string& key, Value v);
    const Value& operator[](const std::string& key) const;  // Null when absent
    bool has(const std::string& key) const;
    const std::vector<std::pair<std::string, Value>>& members() const { return members_; }

    // Compact JSON on one line.
    std::string json() const;

private:
    Kind kind_ = Kind::kNull;
    long long int_ = 0;
    std::string string_;
    std::vector<Value> items_;
    std::vector<std::pair<std::string, Value>> members_;
};

// Text from the server made safe for a terminal: control characters (C0,
// DEL and the C1 controls U+0080 to U+009F, each of whose UTF-8 bytes is
// shown) and bytes that are not UTF-8 are shown as \xNN.
std::string printable(const std::string& text);

// "0x1f" style hexadecimal.
std::string hex(unsigned long value);

// ---------------------------------------------------------------------
// The standard streams and signals, the same for every command.

// Opens a closed descriptor 0, 1 or 2 on /dev/null before the display is
// opened, so that Xlib's socket never takes one and nothing written to the
// standard streams reaches the server; stdout and stderr are opened for
// reading only, so that writing there still fails as on the closed stream.
void keep_standard_streams_off_the_connection();

// Flushes stdout; output that cannot be written (a reader that has gone,
// a full disk) ends the tool with kExitFailure at once.
void flush_output();

// While it lives, SIGINT and SIGTERM end a command's loop instead of the
// tool: they are caught, and blocked except inside the waits that pass
// waiting() (ppoll), so that one cannot slip in between the test of
// stopped() and the wait. Afterwards they end the tool again, even inside
// the close of a display whose server no longer answers.
class LoopSignals {
public:
    LoopSignals();
    ~LoopSignals();
    LoopSignals(const LoopSignals&) = delete;
    LoopSignals& operator=(const LoopSignals&) = delete;

    bool stopped() const;
    const sigset_t* waiting() const { return &waiting_; }

private:
    struct sigaction old_int_ {};
    struct sigaction old_term_ {};
    sigset_t old_mask_{};
    sigset_t waiting_{};
};

// ---------------------------------------------------------------------
// The connection and its error handling.

// Names of the extension's requests by minor opcode, for messages.
const char* request_name(int minor);

class Session {
public:
    // Opens the display (nullptr: $DISPLAY), installs the tool's error
    // handlers and checks that the server offers the extension.
    explicit Session(const char* display_name);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Display* dpy() const { return dpy_; }
    Window root() const { return DefaultRootWindow(dpy_); }
    int first_event() const { return first_event_; }

    // Waits until the server has handled every request sent so far, then
    // throws the first server error since the last check, naming what was
    // being done.
    void check(const std::string& doing);
    // Forgets errors recorded so far (after a check that was not wanted).
    void clear_errors();

private:
    Display* dpy_ = nullptr;
    int major_opcode_ = 0;
    int first_event_ = 0;
    int first_error_ = 0;
};

// The server's device list, released on destruction.
class DeviceList {
public:
    explicit DeviceList(Session& session);
    ~DeviceList();
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    int size() const { return count_; }
    const XDeviceInfo& operator[](int i) const { return list_[i]; }

    // The device named by wanted: a number is an id; anything else is a
    // name, matched exactly, or else without regard to case when only one
    // device matches so. Throws kExitNoDevice otherwise.
    const XDeviceInfo& find(const std::string& wanted) const;

private:
    XDeviceInfo* list_ = nullptr;
    int count_ = 0;
};

// An open device, closed on destruction.
class OpenDevice {
public:
    OpenDevice(Session& session, const XDeviceInfo& info);
    ~OpenDevice();
    OpenDevice(const OpenDevice&) = delete;
    OpenDevice& operator=(const OpenDevice&) = delete;

    XDevice* get() const { return device_; }
    XID id() const { return info_id_; }
    const std::string& name() const { return name_; }
    // "device 4 (Virtual core XTEST pointer)" for messages.
    std::string label() const;

private:
    Session& session_;
    XDevice* device_ = nullptr;
    XID info_id_ = 0;
    std::string name_;
};

// The events of an open device that view and watch select, each chosen
// with the header's class macro of its kind.
enum class EventKind {
    kKeyPress, kKeyRelease, kButtonPress, kButtonRelease, kMotion, kProximityIn, kProximityOut,
    kFocusIn, kFocusOut, kStateNotify, kMappingNotify, kChangeNotify, kPropertyNotify, kPresenceNotify,
};

struct SelectedEvent {
    EventKind kind;
    const char* name;  // as watch shows it
    int type;
};

// What a command selects: the input events alone (keys, buttons, motion,
// proximity) or all the device's (its focus, state, mapping, change and
// property events too). The presence events of every device come with
// both, from servers of 1.4 on.
enum class EventSet { kInput, kAll };

// Selects on the root window the events of set the device can send (an
// event of an input class it lacks is left out) and gives them, in the
// order of EventKind. Throws kExitFailure when the device itself sends none
// of them, else as check_sent() and session.check() do.
std::vector<SelectedEvent> select_device_events(Session& session, const OpenDevice& device, EventSet set);

// The type of the event of the given kind among events; 0 when it is not
// there.
int event_type(const std::vector<SelectedEvent>& events, EventKind kind);

// The input classes of a device from the list, as values.
Value device_value(Session& session, const XDeviceInfo& info, bool with_classes);
const char* use_name(int use);

// The state records of a device lie one after another, each length bytes
// long with what trails it (a valuator record's values).
inline const XInputClass* next_state_record(const XInputClass* record)
{
    return reinterpret_cast<const XInputClass*>(reinterpret_cast<const char*>(record) + record->length);
}

// The numbers whose bits are set in a bit array of 32 bytes, below count
// (key codes of a key state, button numbers of a button state).
Value set_bits(const char* bits, int count);

// ---------------------------------------------------------------------
// Commands. Each takes the session, its positional arguments and the
// options, and returns the value it shows (Null for commands that change
// something and show nothing).

struct Options {
    std::string display;
    bool has_display = false;
    bool json = false;
    bool long_form = false;
    long count = -1;        // watch: stop after this many events
    double seconds = -1;    // watch: stop after this long
    int ready_fd = -1;      // watch, view: where to say that the events are selected
    std::string clear;      // view: what clears the track (button:N or key:KEYSYM)
    bool has_clear = false;
    std::vector<std::string> args;  // positional arguments after the command
};

using Printer = void (*)(const Value& value, const Options& options, std::FILE* out);

struct Command {
    const char* name;
    const char* synopsis;
    const char* summary;
    size_t min_args;
    size_t max_args;  // SIZE_MAX for any number
    Value (*run)(Session& session, const Options& options);
    Printer print;  // nullptr: the command prints nothing (or prints as it goes)
};

// The table of commands, ending with an entry whose name is nullptr.
extern const Command kCommands[];

Value cmd_version(Session&, const Options&);
Value cmd_list(Session&, const Options&);
Value cmd_state(Session&, const Options&);
Value cmd_watch(Session&, const Options&);
Value cmd_feedbacks(Session&, const Options&);
Value cmd_set_feedback(Session&, const Options&);
Value cmd_button_map(Session&, const Options&);
Value cmd_set_button_map(Session&, const Options&);
Value cmd_key_map(Session&, const Options&);
Value cmd_set_key_map(Session&, const Options&);
Value cmd_modifier_map(Session&, const Options&);
Value cmd_set_modifier_map(Session&, const Options&);
Value cmd_set_mode(Session&, const Options&);
Value cmd_fake(Session&, const Options&);
Value cmd_props(Session&, const Options&);
Value cmd_set_prop(Session&, const Options&);
Value cmd_delete_prop(Session&, const Options&);
Value cmd_view(Session&, const Options&);

void print_version(const Value&, const Options&, std::FILE*);
void print_list(const Value&, const Options&, std::FILE*);
void print_state(const Value&, const Options&, std::FILE*);
void print_feedbacks(const Value&, const Options&, std::FILE*);
void print_button_map(const Value&, const Options&, std::FILE*);
void print_key_map(const Value&, const Options&, std::FILE*);
void print_modifier_map(const Value&, const Options&, std::FILE*);
void print_props(const Value&, const Options&, std::FILE*);

// Parsing of numbers on the command line; throws kExitUsage with what when
// the text is not a whole number within [low, high].
long long parse_number(const std::string& text, long long low, long long high, const std::string& what);

// A key symbol by name, NoSymbol, or a number given as 0x text within the
// key symbol range; throws kExitUsage for anything else.
KeySym parse_keysym(const std::string& text);

// Checks the status of a request written without a reply: throws
// kExitNoExtension for NoSuchExtension, and kExitUsage for BadValue and
// BadLength, arguments the library would not send (nothing was).
void check_sent(int status, const std::string& doing);

// The value 1 that the library returns as a pointer when the server lacks
// the extension.
template <typename T>
bool is_refusal(T* result)
{
    return reinterpret_cast<std::uintptr_t>(result) == NoSuchExtension;
}

// Checks a pointer result of the library: throws for the refusal value,
// then runs session.check(doing) so that a server error is reported as such,
// then throws kExitFailure for a NULL result when null_ok is false.
template <typename T>
T* checked(Session& session, T* result, const std::string& doing, bool null_ok = false)
{
    if (is_refusal(result))
        fail(kExitNoExtension, doing + ": the server lacks the X Input Extension (or a new enough version of it)");
    session.check(doing);
    if (!result && !null_ok)
        fail(kExitFailure, doing + ": the library returned no result");
    return result;
}

}  // namespace ostraxi_tool

#endif
