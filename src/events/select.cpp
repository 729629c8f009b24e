// SPDX-License-Identifier: MIT
// Event selection and propagation lists: selecting event classes on a
// window, reading back the selections, and changing and reading a window's
// list of classes that do not propagate.
#include "core/request.h"
#include "events/parse.h"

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
