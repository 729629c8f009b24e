// SPDX-License-Identifier: MIT
// Event selection and propagation lists: selecting event classes on a
// window, reading back the selections, and changing and reading a window's
// list of classes that do not propagate.
#include "core/request.h"
#include "events/parse.h"

namespace ostraxi {
namespace {

// SelectExtensionEvent and ChangeDeviceDontPropagateList share one layout:
// the window, the count, one byte the second uses for its mode (the first
// has it 0), and the classes. A negative count, or a missing list of
// classes, sends nothing and gives BadValue; a list too long for one
// request gives BadLength. Inline in both, so that each writes its own
// request with what it knows (called, XSelectExtensionEvent costs 14
// instructions more, measured).
[[gnu::always_inline]] inline int send_class_list(Display* dpy, uint8_t minor_opcode, Window window,
                                                  const XEventClass* list, int count, int mode)
{
    Request request(dpy, kLevel1_0);
    if (!request.passed())
        return NoSuchExtension;
    if (count < 0 || (count > 0 && !list))
        return BadValue;
    auto fields = [window, count, mode](RequestWriter& r) {
        r.put32(4, static_cast<uint32_t>(window));
        r.put16(8, static_cast<uint16_t>(count));
        r.put8(10, static_cast<uint8_t>(mode));
    };
    if (!request.start_with_card32(minor_opcode, 3, list, static_cast<size_t>(count), fields))
        return BadLength;
    return Success;
}

// Sends a two-word request naming a window and awaits its reply; false
// when the reply failed.
bool query_window(Request& request, uint8_t minor_opcode, Window window, Reply& reply)
{
    request.start(minor_opcode, 2);
    request.put32(4, static_cast<uint32_t>(window));
    return request.await_reply(reply, false);
}

}  // namespace
}  // namespace ostraxi

extern "C" {

int XSelectExtensionEvent(Display* dpy, Window window, XEventClass* event_list, int event_count)
{
    using namespace ostraxi;
    return send_class_list(dpy, minor::SelectExtensionEvent, window, event_list, event_count, 0);
}

int XChangeDeviceDontPropagateList(Display* dpy, Window window, int event_count, XEventClass* event_list, int mode)
{
    using namespace ostraxi;
    return send_class_list(dpy, minor::ChangeDeviceDontPropagateList, window, event_list, event_count, mode);
}

int XGetSelectedExtensionEvents(Display* dpy, Window window, int* this_client_count, XEventClass** this_client_list,
                                int* all_clients_count, XEventClass** all_clients_list)
{
    using namespace ostraxi;
    // Whatever the cause, no lists come with counts of 0: callers loop over
    // the counts.
    *this_client_count = 0;
    *all_clients_count = 0;
    Request request(dpy, kLevel1_0);
    if (!request.passed())
        return NoSuchExtension;
    Reply reply;
    if (!query_window(request, minor::GetSelectedExtensionEvents, window, reply))
        return Success;

    ReplyData data = request.read_data(reply);
    events::SelectedEventLists lists;
    const ParseStatus status = data.complete()
                                   ? events::parse_selected_extension_events(reply.view(), data.view(), lists)
                                   : ParseStatus::kNoMemory;
    *this_client_count = lists.this_client_count;
    *all_clients_count = lists.all_clients_count;
    // An empty answer leaves the caller's list pointers as they were.
    if (status == ParseStatus::kEmpty && reply.length() == 0)
        return Success;
    *this_client_list = lists.this_client_list;
    *all_clients_list = lists.all_clients_list;
    return Success;
}

XEventClass* XGetDeviceDontPropagateList(Display* dpy, Window window, int* count)
{
    using namespace ostraxi;
    // Whatever the cause, no list comes with a count of 0: callers loop
    // over the count.
    *count = 0;
    Request request(dpy, kLevel1_0);
    if (!request.passed())
        return refused_result<XEventClass>();
    Reply reply;
    if (!query_window(request, minor::GetDeviceDontPropagateList, window, reply))
        return nullptr;

    ReplyData data = request.read_data(reply);
    XEventClass* list = nullptr;
    int n = 0;
    if (data.complete())
        events::parse_dont_propagate_list(reply.view(), data.view(), n, list);
    *count = n;
    return list;
}

}  // extern "C"
