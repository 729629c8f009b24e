// SPDX-License-Identifier: MIT
//
// view: a window picturing one device, drawn with Xlib alone: a bar per
// valuator, a box per button, the last keys pressed, proximity, and for a
// device with two absolute axes the track they draw, as wide as the
// pressure is high.
//
// The device's events are selected on the root window, as watch does, so
// they come wherever the pointer is. Events only change the model; the
// window is redrawn from it at most kFramesPerSecond times a second, into a
// pixmap first and then copied (no flicker), so a device sending at full
// rate costs one drawing per frame however many events came.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>

#include "tool.h"

namespace ostraxi_tool {
namespace {

constexpr double kFramesPerSecond = 60;
// How long the device may be quiet before the view asks the server whether
// it is still there.
constexpr double kProbeSeconds = 1.0;
constexpr size_t kKeysShown = 10;
// The track keeps this many points; past it, the older half goes.
constexpr size_t kMaxTrackPoints = 1 << 18;
constexpr int kMaxStrokeWidth = 24;
constexpr int kPlainStrokeWidth = 3;

// The colours, as 24-bit RGB. The tests read them back from the window.
constexpr unsigned long kBackgroundRgb = 0xf0f0f0;
constexpr unsigned long kTextRgb = 0x202020;
constexpr unsigned long kFrameRgb = 0x808080;
constexpr unsigned long kFillRgb = 0x3c78d8;
constexpr unsigned long kMarkRgb = 0xd83c3c;
constexpr unsigned long kLitRgb = 0xffa000;
constexpr unsigned long kProximityInRgb = 0x2ca02c;
constexpr unsigned long kProximityOutRgb = 0xb4b4b4;
constexpr unsigned long kCanvasRgb = 0xffffff;
constexpr unsigned long kStrokeRgb = 0x1f3f9f;
constexpr unsigned long kGoneRgb = 0xb00000;

double now_seconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct Axis {
    int min = 0;
    int max = 0;
    bool absolute = false;
    std::string label;
    int value = 0;

    // A range the server gives as -1 to -1 (or any empty one) says nothing
    // about where the value lies: such an axis gets the moving mark.
    bool proportional() const { return absolute && max > min; }
    double fraction() const
    {
        const double f = (static_cast<double>(value) - min) / (static_cast<double>(max) - min);
        return std::clamp(f, 0.0, 1.0);
    }
};

struct TrackPoint {
    int x, y;
    int width;
    bool starts;  // a new stroke: not joined to the point before
};

// What the device's classes and events say, drawn by the View.
struct Model {
    std::string title;
    std::vector<Axis> axes;
    int num_buttons = 0;
    std::vector<bool> buttons;  // by button number; 0 unused
    bool has_keys = false;
    int min_keycode = 0;
    std::vector<KeySym> key_syms;  // from min_keycode on
    std::deque<std::string> last_keys;
    bool has_proximity = false;
    bool in_proximity = true;
    bool gone = false;
    bool removed = false;
    int pressure_axis = -1;  // -1: none
    std::vector<TrackPoint> track;
    bool track_restarted = false;  // points went from its start: draw it anew
    bool pen_was_down = false;

    bool has_canvas() const
    {
        return axes.size() >= 2 && axes[0].proportional() && axes[1].proportional();
    }

    KeySym key_sym(int keycode) const
    {
        const long i = static_cast<long>(keycode) - min_keycode;
        return i >= 0 && i < static_cast<long>(key_syms.size()) ? key_syms[static_cast<size_t>(i)] : NoSymbol;
    }
    std::string key_name(int keycode) const
    {
        const char* name = XKeysymToString(key_sym(keycode));
        return name ? std::string(name) : "#" + std::to_string(keycode);
    }
};

// What clears the track: a button of the device, or a key (of the device, or
// typed into the window).
struct ClearInput {
    int button = 0;
    KeySym key = NoSymbol;
};

ClearInput parse_clear(const std::string& text)
{
    ClearInput clear;
    if (text.empty()) {
        clear.key = XK_c;
    } else if (text.compare(0, 7, "button:") == 0) {
        clear.button = static_cast<int>(parse_number(text.substr(7), 1, 255, "--clear button"));
    } else if (text.compare(0, 4, "key:") == 0) {
        clear.key = parse_keysym(text.substr(4));
        if (clear.key == NoSymbol)
            fail(kExitUsage, "--clear key: give a key symbol");
    } else {
        fail(kExitUsage, "--clear: '" + printable(text) + "' is neither button:N nor key:KEYSYM");
    }
    return clear;
}

// The axis names of the device's "Axis Labels" property; empty names where
// it has none (a server older than 1.5, whose request the library refuses,
// or a driver that gives no labels).
std::vector<std::string> axis_labels(Session& session, XDevice* device, size_t count)
{
    std::vector<std::string> labels(count);
    Display* dpy = session.dpy();
    const Atom property = XInternAtom(dpy, "Axis Labels", True);
    if (property == None || count == 0)
        return labels;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const Status status = XGetDeviceProperty(dpy, device, property, 0, static_cast<long>(count), False, XA_ATOM,
                                             &type, &format, &items, &after, &data);
    session.clear_errors();
    if (status == Success && data && type == XA_ATOM && format == 32) {
        // 32-bit items come as longs, as from XGetWindowProperty.
        const auto* atoms = reinterpret_cast<const long*>(data);
        for (size_t k = 0; k < items && k < count; ++k) {
            if (atoms[k] == None)
                continue;
            char* name = XGetAtomName(dpy, static_cast<Atom>(atoms[k]));
            session.clear_errors();  // an atom the server does not know is no label
            if (name) {
                labels[k] = name;
                XFree(name);
            }
        }
    }
    if (data)
        XFree(data);
    return labels;
}

void read_classes(const XDeviceInfo& info, Model& model)
{
    const auto* record = reinterpret_cast<const char*>(info.inputclassinfo);
    for (int i = 0; record && i < info.num_classes; ++i) {
        const auto* any = reinterpret_cast<const XAnyClassInfo*>(record);
        if (any->c_class == KeyClass) {
            const auto* keys = reinterpret_cast<const XKeyInfo*>(any);
            model.has_keys = true;
            model.min_keycode = keys->min_keycode;
        } else if (any->c_class == ButtonClass) {
            const auto* buttons = reinterpret_cast<const XButtonInfo*>(any);
            model.num_buttons = std::clamp(static_cast<int>(buttons->num_buttons), 0, 255);
        } else if (any->c_class == ValuatorClass) {
            const auto* valuators = reinterpret_cast<const XValuatorInfo*>(any);
            for (int k = 0; k < valuators->num_axes; ++k) {
                Axis axis;
                axis.min = valuators->axes[k].min_value;
                axis.max = valuators->axes[k].max_value;
                axis.absolute = valuators->mode == Absolute;
                model.axes.push_back(axis);
            }
        }
        if (any->length <= 0)
            break;
        record += any->length;
    }
    model.buttons.assign(static_cast<size_t>(model.num_buttons) + 1, false);
}

// The key names of the device's own key map.
void read_key_names(Session& session, XDevice* device, const XDeviceInfo& info, Model& model)
{
    const auto* record = reinterpret_cast<const char*>(info.inputclassinfo);
    for (int i = 0; record && i < info.num_classes; ++i) {
        const auto* any = reinterpret_cast<const XAnyClassInfo*>(record);
        if (any->c_class == KeyClass) {
            const auto* keys = reinterpret_cast<const XKeyInfo*>(any);
            const int count = keys->max_keycode - keys->min_keycode + 1;
            int per_code = 0;
            KeySym* syms = count > 0 ? XGetDeviceKeyMapping(session.dpy(), device, keys->min_keycode, count, &per_code)
                                     : nullptr;
            // Without a map the keys are shown by code.
            session.clear_errors();
            if (syms && !is_refusal(syms)) {
                for (int k = 0; k < count && per_code > 0; ++k)
                    model.key_syms.push_back(syms[k * per_code]);
                XFree(syms);
            }
            return;
        }
        if (any->length <= 0)
            break;
        record += any->length;
    }
}

// The pressure: the axis labelled so, or else the first absolute axis past
// the first two with a range.
int find_pressure_axis(const Model& model)
{
    for (size_t k = 0; k < model.axes.size(); ++k) {
        if (model.axes[k].label == "Abs Pressure" && model.axes[k].proportional())
            return static_cast<int>(k);
    }
    for (size_t k = 2; k < model.axes.size(); ++k) {
        if (model.axes[k].label.empty() && model.axes[k].proportional())
            return static_cast<int>(k);
    }
    return -1;
}

void set_axes(Model& model, int first, int count, const int* values)
{
    for (int i = 0; i < count && i < 6; ++i) {
        const long k = static_cast<long>(first) + i;
        if (k >= 0 && k < static_cast<long>(model.axes.size()))
            model.axes[static_cast<size_t>(k)].value = values[i];
    }
}

// Extends the track with the position the first two axes now give. The pen
// is down while in proximity and, with a pressure axis, while it presses.
void extend_track(Model& model)
{
    if (!model.has_canvas())
        return;
    bool down = !model.has_proximity || model.in_proximity;
    int width = kPlainStrokeWidth;
    if (model.pressure_axis >= 0) {
        const Axis& pressure = model.axes[static_cast<size_t>(model.pressure_axis)];
        down = down && pressure.value > pressure.min;
        width = 1 + static_cast<int>(std::lround(pressure.fraction() * (kMaxStrokeWidth - 1)));
    }
    if (!down) {
        model.pen_was_down = false;
        return;
    }
    const TrackPoint point{model.axes[0].value, model.axes[1].value, width, !model.pen_was_down};
    if (!model.track.empty() && !point.starts) {
        const TrackPoint& last = model.track.back();
        if (last.x == point.x && last.y == point.y && last.width == point.width)
            return;
    }
    model.track.push_back(point);
    model.pen_was_down = true;
    if (model.track.size() > kMaxTrackPoints) {
        model.track.erase(model.track.begin(), model.track.begin() + kMaxTrackPoints / 2);
        model.track.front().starts = true;
        model.track_restarted = true;
    }
}

// Sets the model (where one is given) from the server's state of the
// device; throws as checked() does for a server error. A state of no
// records (no result) leaves the model as it is.
void read_state(Session& session, const OpenDevice& device, Model* model)
{
    XDeviceState* state = checked(session, XQueryDeviceState(session.dpy(), device.get()),
                                  "querying the state of " + device.label(), true);
    if (!state)
        return;
    const XInputClass* record = state->data;
    for (int i = 0; model && i < state->num_classes; ++i) {
        if (record->c_class == ButtonClass) {
            const auto* buttons = reinterpret_cast<const XButtonState*>(record);
            for (int b = 1; b <= model->num_buttons; ++b)
                model->buttons[static_cast<size_t>(b)] = (buttons->buttons[b / 8] >> (b % 8)) & 1;
        } else if (record->c_class == ValuatorClass) {
            const auto* valuators = reinterpret_cast<const XValuatorState*>(record);
            for (int k = 0; k < valuators->num_valuators && k < static_cast<int>(model->axes.size()); ++k)
                model->axes[static_cast<size_t>(k)].value = valuators->valuators[k];
            model->in_proximity = (valuators->mode & ProximityState) != OutOfProximity;
        }
        if (record->length == 0)
            break;
        record = next_state_record(record);
    }
    XFreeDeviceState(state);
}

struct EventTypes {
    int key_press = 0, key_release = 0, button_press = 0, button_release = 0, motion = 0, proximity_in = 0,
        proximity_out = 0, presence = 0;
};

// Selects the view's events and gives their types. Presence has none on a
// server older than 1.4: a device that goes away is then found by the
// error on the next request about it.
EventTypes select_events(Session& session, const OpenDevice& device)
{
    const std::vector<SelectedEvent> events = select_device_events(session, device, EventSet::kInput);
    const auto type = [&](EventKind kind) { return event_type(events, kind); };
    return {type(EventKind::kKeyPress),      type(EventKind::kKeyRelease),    type(EventKind::kButtonPress),
            type(EventKind::kButtonRelease), type(EventKind::kMotion),        type(EventKind::kProximityIn),
            type(EventKind::kProximityOut),  type(EventKind::kPresenceNotify)};
}

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The window and its drawing.
class View {
public:
    View(Display* dpy, Model& model) : dpy_(dpy), model_(model)
    {
        const int screen = DefaultScreen(dpy_);
        font_ = XLoadQueryFont(dpy_, "fixed");
        line_ = font_ ? font_->ascent + font_->descent + 4 : 16;
        width_ = 560;
        height_ = std::clamp(layout_height(width_) + (model_.has_canvas() ? 320 : 0), 160, 900);
        window_ = XCreateSimpleWindow(dpy_, RootWindow(dpy_, screen), 0, 0, static_cast<unsigned>(width_),
                                      static_cast<unsigned>(height_), 0, 0, pixel(kBackgroundRgb));
        // The window keeps its contents on a resize until the next drawing
        // covers them: no flash of the background.
        XSetWindowAttributes attributes{};
        attributes.bit_gravity = NorthWestGravity;
        attributes.background_pixmap = None;
        XChangeWindowAttributes(dpy_, window_, CWBitGravity | CWBackPixmap, &attributes);
        XStoreName(dpy_, window_, model_.title.c_str());
        XClassHint hint{};
        char name[] = "ostraxi", cls[] = "Ostraxi";
        hint.res_name = name;
        hint.res_class = cls;
        XSetClassHint(dpy_, window_, &hint);
        delete_window_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
        protocols_ = XInternAtom(dpy_, "WM_PROTOCOLS", False);
        XSetWMProtocols(dpy_, window_, &delete_window_, 1);
        XSelectInput(dpy_, window_, ExposureMask | StructureNotifyMask | KeyPressMask);
        gc_ = XCreateGC(dpy_, window_, 0, nullptr);
        if (font_)
            XSetFont(dpy_, gc_, font_->fid);
        XMapWindow(dpy_, window_);
    }

    ~View()
    {
        if (back_)
            XFreePixmap(dpy_, back_);
        if (canvas_)
            XFreePixmap(dpy_, canvas_);
        XFreeGC(dpy_, gc_);
        if (font_)
            XFreeFont(dpy_, font_);
        XDestroyWindow(dpy_, window_);
        XFlush(dpy_);
    }
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    Window window() const { return window_; }
    bool is_close_request(const XEvent& event) const
    {
        return event.type == ClientMessage && event.xclient.window == window_ &&
               event.xclient.message_type == protocols_ && event.xclient.format == 32 &&
               static_cast<Atom>(event.xclient.data.l[0]) == delete_window_;
    }
    void resized(int width, int height)
    {
        if (width == width_ && height == height_)
            return;
        width_ = width;
        height_ = height;
        if (back_)
            XFreePixmap(dpy_, back_);
        back_ = None;
    }
    void clear_track()
    {
        model_.track.clear();
        model_.pen_was_down = false;
        model_.track_restarted = true;
    }

    void draw();

private:
    unsigned long pixel(unsigned long rgb)
    {
        XColor color{};
        color.red = static_cast<unsigned short>(((rgb >> 16) & 0xff) * 0x101);
        color.green = static_cast<unsigned short>(((rgb >> 8) & 0xff) * 0x101);
        color.blue = static_cast<unsigned short>((rgb & 0xff) * 0x101);
        color.flags = DoRed | DoGreen | DoBlue;
        if (!XAllocColor(dpy_, DefaultColormap(dpy_, DefaultScreen(dpy_)), &color))
            return rgb == kBackgroundRgb || rgb == kCanvasRgb ? WhitePixel(dpy_, DefaultScreen(dpy_))
                                                               : BlackPixel(dpy_, DefaultScreen(dpy_));
        return color.pixel;
    }
    unsigned long colour(unsigned long rgb)
    {
        const auto found = pixels_.find(rgb);
        if (found != pixels_.end())
            return found->second;
        return pixels_[rgb] = pixel(rgb);
    }
    void fill(Drawable d, const Rect& r, unsigned long rgb)
    {
        if (r.width <= 0 || r.height <= 0)
            return;
        XSetForeground(dpy_, gc_, colour(rgb));
        XFillRectangle(dpy_, d, gc_, r.x, r.y, static_cast<unsigned>(r.width), static_cast<unsigned>(r.height));
    }
    void frame(const Rect& r)
    {
        XSetForeground(dpy_, gc_, colour(kFrameRgb));
        XSetLineAttributes(dpy_, gc_, 1, LineSolid, CapButt, JoinMiter);
        gc_width_ = -1;
        XDrawRectangle(dpy_, back_, gc_, r.x, r.y, static_cast<unsigned>(std::max(r.width - 1, 0)),
                       static_cast<unsigned>(std::max(r.height - 1, 0)));
    }
    int text_width(const std::string& text) const
    {
        return font_ ? XTextWidth(font_, text.data(), static_cast<int>(text.size())) : 6 * static_cast<int>(text.size());
    }
    // Text with its top at y.
    void text(int x, int y, const std::string& s, unsigned long rgb = kTextRgb)
    {
        // Without the font, the GC's own (the server's default) draws it,
        // measured as the usual 6x13.
        XSetForeground(dpy_, gc_, colour(rgb));
        XDrawString(dpy_, back_, gc_, x, y + 2 + (font_ ? font_->ascent : 11), s.data(), static_cast<int>(s.size()));
    }
    int layout_height(int width) const
    {
        constexpr int margin = 8;
        int h = margin + line_ + 4;  // the title line
        h += static_cast<int>(model_.axes.size()) * line_;
        if (model_.num_buttons > 0)
            h += 4 + button_rows(width) * (line_ + 4);
        if (model_.has_keys)
            h += 4 + line_;
        return h + margin;
    }
    int buttons_per_row(int width) const { return std::max(1, (width - 16 - button_label_width()) / kButtonStep); }
    int button_rows(int width) const
    {
        const int per_row = buttons_per_row(width);
        return (model_.num_buttons + per_row - 1) / per_row;
    }
    int button_label_width() const { return text_width("buttons ") ; }
    void draw_track(bool from_start);

    static constexpr int kButtonStep = 28;

    Display* dpy_;
    Model& model_;
    XFontStruct* font_ = nullptr;
    int line_ = 16;
    int width_ = 0, height_ = 0;
    Window window_ = None;
    GC gc_ = nullptr;
    Pixmap back_ = None;
    Pixmap canvas_ = None;
    Rect canvas_rect_;
    size_t track_drawn_ = 0;
    int last_x_ = 0, last_y_ = 0, last_width_ = 0;  // the last point drawn
    int gc_width_ = -1;                             // the line width set in gc_
    bool canvas_stale_ = true;
    Atom delete_window_ = None, protocols_ = None;
    std::map<unsigned long, unsigned long> pixels_;
};

void View::draw()
{
    constexpr int margin = 8;
    const int screen = DefaultScreen(dpy_);
    if (!back_)
        back_ = XCreatePixmap(dpy_, window_, static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                              static_cast<unsigned>(DefaultDepth(dpy_, screen)));
    fill(back_, {0, 0, width_, height_}, kBackgroundRgb);

    int y = margin;
    // The title line: the device, then its proximity or that it is gone.
    text(margin, y, model_.title);
    int right = width_ - margin;
    if (model_.gone) {
        const std::string gone = "device gone";
        const Rect banner{right - text_width(gone) - 8, y, text_width(gone) + 8, line_};
        fill(back_, banner, kGoneRgb);
        text(banner.x + 4, y, gone, kCanvasRgb);
        right = banner.x - 8;
    }
    if (model_.has_proximity) {
        const std::string label = model_.in_proximity ? "in proximity" : "out of proximity";
        const int w = text_width(label);
        const Rect lamp{right - w - line_ - 4, y + 2, line_ - 4, line_ - 4};
        fill(back_, lamp, model_.in_proximity ? kProximityInRgb : kProximityOutRgb);
        text(right - w, y, label);
    }
    y += line_ + 4;

    // One bar per valuator: number, name, range, value.
    std::vector<std::string> captions;
    int caption_width = 0;
    for (size_t k = 0; k < model_.axes.size(); ++k) {
        const Axis& a = model_.axes[k];
        std::string caption = std::to_string(k);
        if (!a.label.empty())
            caption += " " + printable(a.label);
        caption += "  " + std::to_string(a.min) + ".." + std::to_string(a.max) + (a.absolute ? "" : " rel") + "  " +
                   std::to_string(a.value);
        caption_width = std::max(caption_width, text_width(caption));
        captions.push_back(std::move(caption));
    }
    for (size_t k = 0; k < model_.axes.size(); ++k) {
        const Axis& a = model_.axes[k];
        text(margin, y, captions[k]);
        const Rect bar{margin + caption_width + 10, y + 3, width_ - 2 * margin - caption_width - 10, line_ - 6};
        if (bar.width > 4) {
            fill(back_, bar, kCanvasRgb);
            const int inner = bar.width - 2;
            if (a.proportional()) {
                fill(back_, {bar.x + 1, bar.y + 1, static_cast<int>(std::lround(a.fraction() * inner)), bar.height - 2},
                     kFillRgb);
            } else {
                // A relative axis (or one without a range): a mark that
                // moves with the value, wrapping around the bar.
                const long at = ((static_cast<long>(a.value) % inner) + inner) % inner;
                fill(back_, {bar.x + 1 + static_cast<int>(at) - 1, bar.y + 1, 3, bar.height - 2}, kMarkRgb);
            }
            frame(bar);
        }
        y += line_;
    }

    // The buttons, lit while held.
    if (model_.num_buttons > 0) {
        y += 4;
        text(margin, y + 2, "buttons");
        const int per_row = buttons_per_row(width_);
        const int x0 = margin + button_label_width();
        for (int b = 1; b <= model_.num_buttons; ++b) {
            const int row = (b - 1) / per_row, column = (b - 1) % per_row;
            const Rect box{x0 + column * kButtonStep, y + row * (line_ + 4), kButtonStep - 4, line_ + 2};
            fill(back_, box, model_.buttons[static_cast<size_t>(b)] ? kLitRgb : kCanvasRgb);
            frame(box);
            const std::string number = std::to_string(b);
            text(box.x + (box.width - text_width(number)) / 2, box.y, number);
        }
        y += button_rows(width_) * (line_ + 4);
    }

    // The last keys pressed, newest first.
    if (model_.has_keys) {
        y += 4;
        std::string keys = "keys";
        for (const std::string& k : model_.last_keys)
            keys += "  " + printable(k);
        text(margin, y, keys);
        y += line_;
    }

    // The track, kept in a pixmap of its own so that only new points are
    // drawn from one frame to the next.
    if (model_.has_canvas()) {
        y += 4;
        const Rect area{margin, y, width_ - 2 * margin, height_ - y - margin};
        if (area.width > 2 && area.height > 2) {
            if (!canvas_ || area.width != canvas_rect_.width || area.height != canvas_rect_.height) {
                if (canvas_)
                    XFreePixmap(dpy_, canvas_);
                canvas_ = XCreatePixmap(dpy_, window_, static_cast<unsigned>(area.width),
                                        static_cast<unsigned>(area.height),
                                        static_cast<unsigned>(DefaultDepth(dpy_, screen)));
                canvas_stale_ = true;
            }
            canvas_rect_ = area;
            draw_track(canvas_stale_ || model_.track_restarted);
            canvas_stale_ = false;
            model_.track_restarted = false;
            XCopyArea(dpy_, canvas_, back_, gc_, 0, 0, static_cast<unsigned>(area.width),
                      static_cast<unsigned>(area.height), area.x, area.y);
            frame(area);
        }
    }
    XCopyArea(dpy_, back_, window_, gc_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_), 0, 0);
}

void View::draw_track(bool from_start)
{
    const Rect& area = canvas_rect_;
    if (from_start) {
        fill(canvas_, {0, 0, area.width, area.height}, kCanvasRgb);
        track_drawn_ = 0;
    }
    const Axis& ax = model_.axes[0];
    const Axis& ay = model_.axes[1];
    const auto map = [](int value, const Axis& a, int size) {
        const double f = (static_cast<double>(value) - a.min) / (static_cast<double>(a.max) - a.min);
        return static_cast<int>(std::lround(std::clamp(f, 0.0, 1.0) * (size - 1)));
    };
    XSetForeground(dpy_, gc_, colour(kStrokeRgb));
    const std::vector<TrackPoint>& track = model_.track;
    // A pen sends far more points than the canvas has pixels: a point on
    // the pixel last drawn, no wider, adds nothing and is passed over, so
    // that a frame's cost follows the pixels crossed, not the events.
    for (size_t i = track_drawn_; i < track.size(); ++i) {
        const TrackPoint& p = track[i];
        const int x = map(p.x, ax, area.width), y = map(p.y, ay, area.height);
        const bool joined = !p.starts && i > 0;
        if (joined && x == last_x_ && y == last_y_ && p.width <= last_width_)
            continue;
        if (p.width != gc_width_) {
            XSetLineAttributes(dpy_, gc_, static_cast<unsigned>(p.width), LineSolid, CapRound, JoinRound);
            gc_width_ = p.width;
        }
        XDrawLine(dpy_, canvas_, gc_, joined ? last_x_ : x, joined ? last_y_ : y, x, y);
        last_x_ = x;
        last_y_ = y;
        last_width_ = p.width;
    }
    track_drawn_ = track.size();
}

void say_ready(int fd)
{
    if (fd < 0)
        return;
    static const char ready[] = "ready\n";
    if (write(fd, ready, sizeof ready - 1) < 0) {
        // The reader went away; the view goes on all the same.
    }
    if (fd > STDERR_FILENO)
        close(fd);
}

}  // namespace

Value cmd_view(Session& session, const Options& options)
{
    const ClearInput clear = parse_clear(options.clear);
    DeviceList devices(session);
    const XDeviceInfo& info = devices.find(options.args[0]);
    OpenDevice device(session, info);
    Model model;
    model.title = info.name ? info.name : device.label();
    read_classes(info, model);
    for (int i = 0; i < device.get()->num_classes; ++i) {
        if (device.get()->classes[i].input_class == ProximityClass)
            model.has_proximity = true;
    }
    const std::vector<std::string> labels = axis_labels(session, device.get(), model.axes.size());
    for (size_t k = 0; k < model.axes.size() && k < labels.size(); ++k)
        model.axes[k].label = labels[k];
    model.pressure_axis = find_pressure_axis(model);
    read_key_names(session, device.get(), info, model);
    const EventTypes types = select_events(session, device);
    read_state(session, device, &model);

    const LoopSignals signals;
    Display* dpy = session.dpy();
    View view(dpy, model);
    XSync(dpy, False);
    say_ready(options.ready_fd);

    const double period = 1.0 / kFramesPerSecond;
    const double start = now_seconds();
    double next_frame = start, last_event = start;
    bool dirty = true, quit = false;
    long events = 0, frames = 0;
    while (!signals.stopped() && !quit) {
        // Everything queued is taken in before a frame, but never for longer
        // than a frame: a device sending without pause still gets drawn.
        const double batch_end = now_seconds() + period;
        while (!quit && XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            const int type = event.type;
            if (type == Expose) {
                dirty = true;
            } else if (type == ConfigureNotify && event.xconfigure.window == view.window()) {
                view.resized(event.xconfigure.width, event.xconfigure.height);
                dirty = true;
            } else if (view.is_close_request(event)) {
                quit = true;
            } else if (type == KeyPress && event.xkey.window == view.window()) {
                const KeySym sym = XLookupKeysym(&event.xkey, 0);
                if (sym == XK_q || sym == XK_Escape)
                    quit = true;
                else if (clear.key != NoSymbol && sym == clear.key)
                    view.clear_track(), dirty = true;
            } else if (type != 0 && (type == types.key_press || type == types.key_release)) {
                XDeviceKeyEvent key_event;
                std::memcpy(&key_event, &event, sizeof key_event);
                if (type == types.key_press) {
                    const int code = static_cast<int>(key_event.keycode);
                    model.last_keys.push_front(model.key_name(code));
                    if (model.last_keys.size() > kKeysShown)
                        model.last_keys.pop_back();
                    if (clear.key != NoSymbol && model.key_sym(code) == clear.key)
                        view.clear_track();
                }
                set_axes(model, key_event.first_axis, key_event.axes_count, key_event.axis_data);
                ++events, dirty = true;
            } else if (type != 0 && (type == types.button_press || type == types.button_release)) {
                XDeviceButtonEvent e;
                std::memcpy(&e, &event, sizeof e);
                if (e.button >= 1 && e.button <= static_cast<unsigned>(model.num_buttons))
                    model.buttons[e.button] = type == types.button_press;
                // The track follows motion only: a button pressed to clear
                // it leaves no dot behind.
                set_axes(model, e.first_axis, e.axes_count, e.axis_data);
                if (type == types.button_press && static_cast<int>(e.button) == clear.button)
                    view.clear_track();
                ++events, dirty = true;
            } else if (type != 0 && type == types.motion) {
                XDeviceMotionEvent e;
                std::memcpy(&e, &event, sizeof e);
                set_axes(model, e.first_axis, e.axes_count, e.axis_data);
                extend_track(model);
                ++events, dirty = true;
            } else if (type != 0 && (type == types.proximity_in || type == types.proximity_out)) {
                XProximityNotifyEvent e;
                std::memcpy(&e, &event, sizeof e);
                set_axes(model, e.first_axis, e.axes_count, e.axis_data);
                model.in_proximity = type == types.proximity_in;
                extend_track(model);
                ++events, dirty = true;
            } else if (type != 0 && type == types.presence) {
                XDevicePresenceNotifyEvent e;
                std::memcpy(&e, &event, sizeof e);
                if (e.deviceid == device.id()) {
                    // A device disabled sends nothing until enabled again; one
                    // removed is gone for good.
                    if (e.devchange == DeviceRemoved || e.devchange == DeviceUnrecoverable)
                        model.removed = true;
                    if (e.devchange == DeviceEnabled || e.devchange == DeviceDisabled ||
                        e.devchange == DeviceRemoved || e.devchange == DeviceUnrecoverable)
                        model.gone = model.removed || e.devchange == DeviceDisabled;
                    dirty = true;
                }
            }
            if (type >= session.first_event())
                last_event = now_seconds();
            if (now_seconds() >= batch_end)
                break;
        }
        if (quit)
            break;
        double now = now_seconds();
        if (!model.gone && now - last_event >= kProbeSeconds) {
            // A quiet device may have gone: a request about it tells. Its
            // answer is not shown: what is drawn comes from the events. An
            // error left from before (a colour or font the server refused)
            // is not the device's.
            session.clear_errors();
            try {
                read_state(session, device, nullptr);
            } catch (const ToolError&) {
                model.gone = dirty = true;
            }
            last_event = now;
        }
        if (dirty && now >= next_frame) {
            view.draw();
            ++frames;
            dirty = false;
            next_frame = now + period;
        }
        if (XPending(dpy) > 0)
            continue;
        now = now_seconds();
        // Until the next frame is due, or the next question to a quiet
        // device; with neither, until something comes. A moment already
        // past is a wait of 0, never one without end.
        const bool bounded = dirty || !model.gone;
        const double wait = std::max(0.0, dirty ? next_frame - now : last_event + kProbeSeconds - now);
        const double whole = std::floor(wait);
        timespec timeout{static_cast<time_t>(whole), static_cast<long>((wait - whole) * 1e9)};
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        if (ppoll(&fd, 1, bounded ? &timeout : nullptr, signals.waiting()) < 0 && errno != EINTR)
            fail(kExitFailure, std::string("waiting for events: ") + std::strerror(errno));
    }
    const double seconds = std::max(now_seconds() - start, 1e-9);
    std::fprintf(stderr, "ostraxi: viewed %s: %ld events in %.1f s (%.0f a second), %ld redraws (%.0f a second)\n",
                 device.label().c_str(), events, seconds, static_cast<double>(events) / seconds, frames,
                 static_cast<double>(frames) / seconds);
    return Value();
}

}  // namespace ostraxi_tool
