// SPDX-License-Identifier: MIT
// ostraxi: lists, watches and configures the input devices of an X server
// through the X Input Extension.
#include <fcntl.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tool.h"

namespace ostraxi_tool {

const Command kCommands[] = {
    {"version", "version", "the server's X Input Extension version", 0, 0, cmd_version, print_version},
    {"list", "list [--long] [DEVICE]",
     "the devices, or the one named; --long adds their keys, buttons and valuators", 0, 1, cmd_list, print_list},
    {"state", "state DEVICE", "the keys and buttons held down and the valuators", 1, 1, cmd_state, print_state},
    {"watch", "watch DEVICE [--count N] [--time SECONDS] [--ready-fd FD]",
     "the device's events as they come, until interrupted, N events or SECONDS; with --ready-fd, a line on FD "
     "(open when ostraxi starts) once they are selected",
     1, 1, cmd_watch, nullptr},
    {"feedbacks", "feedbacks DEVICE", "the device's feedbacks", 1, 1, cmd_feedbacks, print_feedbacks},
    {"set-feedback", "set-feedback DEVICE CLASS ID FIELD=VALUE...",
     "change a feedback (classes and fields below)", 4, SIZE_MAX, cmd_set_feedback, nullptr},
    {"button-map", "button-map DEVICE", "the button map", 1, 1, cmd_button_map, print_button_map},
    {"set-button-map", "set-button-map DEVICE BUTTON...", "set the button map", 1, SIZE_MAX, cmd_set_button_map,
     nullptr},
    {"key-map", "key-map DEVICE [FIRST [COUNT]]", "the key symbols of the key codes", 1, 3, cmd_key_map,
     print_key_map},
    {"set-key-map", "set-key-map DEVICE KEYCODE KEYSYM...", "set the key symbols of one key code", 3, SIZE_MAX,
     cmd_set_key_map, nullptr},
    {"modifier-map", "modifier-map DEVICE", "the keys of each modifier", 1, 1, cmd_modifier_map,
     print_modifier_map},
    {"set-modifier-map", "set-modifier-map DEVICE MODIFIER=KEYCODE,...",
     "set the keys of the modifiers named (shift, lock, control, mod1 to mod5)", 2, SIZE_MAX, cmd_set_modifier_map,
     nullptr},
    {"set-mode", "set-mode DEVICE relative|absolute", "set the mode of the device's valuators", 2, 2, cmd_set_mode,
     nullptr},
    {"fake", "fake DEVICE INPUT [VALUES]",
     "make input as the device through XTEST: motion V0 V1... (at most 255 values), button N, button-press N, button-release N, key K, "
     "key-press K, key-release K",
     2, SIZE_MAX, cmd_fake, nullptr},
    {"view", "view DEVICE [--clear button:N|key:KEYSYM] [--ready-fd FD]",
     "a window picturing the device: valuators, buttons, keys, proximity and the track of two absolute axes "
     "(cleared by --clear's input, by default the key c); q, Escape or closing it ends it",
     1, 1, cmd_view, nullptr},
    {nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr},
};

namespace {

void usage(std::FILE* out)
{
    std::fprintf(out,
                 "usage: ostraxi [--display DISPLAY] [--json] COMMAND [ARGUMENTS]\n"
                 "\n"
                 "Lists, watches and configures the input devices of an X server through the\n"
                 "X Input Extension. DEVICE is a device id or name (ostraxi list shows both).\n"
                 "\n"
                 "commands:\n");
    for (const Command* c = kCommands; c->name; ++c)
        std::fprintf(out, "  %s\n      %s\n", c->synopsis, c->summary);
    std::fprintf(out,
                 "\n"
                 "options:\n"
                 "  -d, --display DISPLAY  the X display (default: $DISPLAY)\n"
                 "  --json                 machine-readable output: one JSON document, or one\n"
                 "                         JSON object per line for watch\n"
                 "  -l, --long             list: the long form\n"
                 "  -h, --help             this text\n"
                 "  --version              the tool's version\n"
                 "\n"
                 "feedback fields (set-feedback DEVICE CLASS ID FIELD=VALUE...):\n"
                 "  keyboard  click percent pitch duration led-mask led-values key auto-repeat=on|off|default\n"
                 "  pointer   accel-num accel-denom threshold\n"
                 "  integer   value\n"
                 "  string    symbols=KEYSYM,KEYSYM...\n"
                 "  led       mask values\n"
                 "  bell      percent pitch duration\n"
                 "\n"
                 "exit status: 0 done, 1 no result from the library, 2 bad command line,\n"
                 "3 display not opened or lost, 4 no X Input Extension (or too old),\n"
                 "5 unknown or ambiguous device, 6 server error, 7 change refused by the server\n");
}

double parse_seconds(const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(value >= 0) || value > 1e7)
        fail(kExitUsage, "--time: '" + printable(text) + "' is not a number of seconds");
    return value;
}

// Options may stand anywhere; "--" ends them.
const Command* parse(int argc, char** argv, Options& options)
{
    std::vector<std::string> positional;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](const char* name) -> std::string {
            const std::string prefix = std::string(name) + "=";
            if (arg.compare(0, prefix.size(), prefix) == 0)
                return arg.substr(prefix.size());
            if (i + 1 >= argc)
                fail(kExitUsage, std::string(name) + " needs a value");
            return argv[++i];
        };
        const auto is = [&](const char* name) {
            const size_t n = std::strlen(name);
            return arg == name || (arg.compare(0, n, name) == 0 && arg.size() > n && arg[n] == '=');
        };
        if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "-h" || arg == "--help") {
            usage(stdout);
            std::exit(kExitOk);
        } else if (arg == "--version") {
            std::printf("ostraxi %s\n", OSTRAXI_TOOL_VERSION);
            std::exit(kExitOk);
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "-l" || arg == "--long") {
            options.long_form = true;
        } else if (arg == "-d" || is("--display")) {
            options.display = arg == "-d" ? value("-d") : value("--display");
            options.has_display = true;
        } else if (is("--count")) {
            options.count = parse_number(value("--count"), 1, 0x7fffffff, "--count");
        } else if (is("--time")) {
            options.seconds = parse_seconds(value("--time"));
        } else if (is("--clear")) {
            options.clear = value("--clear");
            options.has_clear = true;
        } else if (is("--ready-fd")) {
            options.ready_fd = static_cast<int>(parse_number(value("--ready-fd"), 0, 1 << 20, "--ready-fd"));
            // Checked before the display is opened: a descriptor free now
            // would be Xlib's socket by the time the line is written.
            if (fcntl(options.ready_fd, F_GETFD) < 0)
                fail(kExitUsage, "--ready-fd: " + std::to_string(options.ready_fd) + " is not an open file descriptor");
        } else if (arg.size() > 1 && arg[1] >= '0' && arg[1] <= '9') {
            positional.push_back(arg);  // a negative number, as in a valuator value
        } else {
            fail(kExitUsage, "unknown option " + printable(arg) + " (ostraxi --help lists them)");
        }
    }
    if (positional.empty())
        fail(kExitUsage, "no command given (ostraxi --help lists them)");
    const Command* command = nullptr;
    for (const Command* c = kCommands; c->name; ++c) {
        if (positional[0] == c->name)
            command = c;
    }
    if (!command)
        fail(kExitUsage, "unknown command '" + printable(positional[0]) + "' (ostraxi --help lists them)");
    options.args.assign(positional.begin() + 1, positional.end());
    if (options.args.size() < command->min_args || options.args.size() > command->max_args)
        fail(kExitUsage, std::string("usage: ostraxi ") + command->synopsis);
    if (command->run != cmd_watch && (options.count >= 0 || options.seconds >= 0))
        fail(kExitUsage, "--count and --time belong to watch");
    if (command->run != cmd_watch && command->run != cmd_view && options.ready_fd >= 0)
        fail(kExitUsage, "--ready-fd belongs to watch and view");
    if (command->run != cmd_view && options.has_clear)
        fail(kExitUsage, "--clear belongs to view");
    if (command->run != cmd_list && options.long_form)
        fail(kExitUsage, "--long belongs to list");
    return command;
}

int run(int argc, char** argv)
{
    keep_standard_streams_off_the_connection();
    Options options;
    const Command* command = parse(argc, argv, options);
    Session session(options.has_display ? options.display.c_str() : nullptr);
    const Value result = command->run(session, options);
    if (command->print) {
        if (options.json)
            std::printf("%s\n", result.json().c_str());
        else
            command->print(result, options, stdout);
    }
    flush_output();
    return kExitOk;
}

}  // namespace
}  // namespace ostraxi_tool

int main(int argc, char** argv)
{
    try {
        return ostraxi_tool::run(argc, argv);
    } catch (const ostraxi_tool::ToolError& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "ostraxi: %s\n", error.message.c_str());
        return error.status;
    }
}
