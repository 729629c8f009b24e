// SPDX-License-Identifier: MIT
// Event selection and propagation lists: selecting event classes on a
// window, reading back the selections, and changing and reading a window's
// list of classes that do not propagate; the event type of presence
// events, with which a program selects them; and the parsers of the two
// lists' replies (declared in events/select.h).
#include "core/request.h"
#include "events/convert.h"
#include "events/select.h"
#include "platform/platform.h"

using namespace ostraxi::requests;

extern "C" {

int XSelectExtensionEvent(Display* dpy, Window window, XEventClass* event_list, int event_count)
{
    using namespace ostraxi;
    return send_request<kSelectExtensionEvent>(dpy, {window}, {.list = event_list, .count = event_count});
}

int XChangeDeviceDontPropagateList(Display* dpy, Window window, int event_count, XEventClass* event_list, int mode)
{
    using namespace ostraxi;
    return send_request<kChangeDeviceDontPropagateList>(dpy, {window, mode},
                                                        {.list = event_list, .count = event_count});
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
    if (!request.ask<kGetSelectedExtensionEvents>({window}, reply))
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
    if (!request.ask<kGetDeviceDontPropagateList>({window}, reply))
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

// The event type of presence events on a display, which the
// DevicePresence macro sets.
extern "C" int _XiGetDevicePresenceNotifyEvent(Display* dpy)
{
    using namespace ostraxi;
    // Passing the gate makes the version known, and with it the codes of
    // 1.4 taken; below 1.4 the code is another extension's, and no type is
    // better than one that would match its events.
    const XExtCodes* codes = pass_gate(dpy, kLevel1_4);
    return codes ? codes->first_event + events::kDevicePresenceNotify : 0;
}

// ---- The parsers of the two lists' replies ----

namespace ostraxi::events {
namespace {

// count classes read one 32-bit wire value at a time into a new block.
XEventClass* read_classes(WireReader& reader, size_t count)
{
    auto* list = static_cast<XEventClass*>(platform::allocate(count * sizeof(XEventClass)));
    if (!list)
        return nullptr;
    for (size_t i = 0; i < count; ++i)
        list[i] = reader.u32();
    return list;
}

}  // namespace

ParseStatus parse_selected_extension_events(ByteView head, ByteView data, SelectedEventLists& lists)
{
    lists = SelectedEventLists();
    if (!head.contains(8, 4))
        return ParseStatus::kMalformed;
    const size_t mine = wire::get16(head.data() + 8);
    const size_t all = wire::get16(head.data() + 10);
    // Each count is at most 65535, so the sum cannot wrap.
    if ((mine + all) * 4 > data.size())
        return ParseStatus::kMalformed;

    WireReader reader(data);
    SelectedEventLists parsed;
    parsed.this_client_count = static_cast<int>(mine);
    parsed.all_clients_count = static_cast<int>(all);
    if (mine > 0 && !(parsed.this_client_list = read_classes(reader, mine)))
        return ParseStatus::kNoMemory;
    if (all > 0 && !(parsed.all_clients_list = read_classes(reader, all))) {
        platform::release(parsed.this_client_list);
        return ParseStatus::kNoMemory;
    }
    lists = parsed;
    return mine + all > 0 ? ParseStatus::kBuilt : ParseStatus::kEmpty;
}

ParseStatus parse_dont_propagate_list(ByteView head, ByteView data, int& count, XEventClass*& list)
{
    count = 0;
    list = nullptr;
    if (!head.contains(8, 2))
        return ParseStatus::kMalformed;
    const size_t n = wire::get16(head.data() + 8);
    if (n * 4 > data.size())
        return ParseStatus::kMalformed;
    if (n == 0)
        return ParseStatus::kEmpty;
    WireReader reader(data);
    list = read_classes(reader, n);
    if (!list)
        return ParseStatus::kNoMemory;
    count = static_cast<int>(n);
    return ParseStatus::kBuilt;
}

}  // namespace ostraxi::events
