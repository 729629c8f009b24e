/*
 * OstraXi: client library of the X Input Extension, protocol versions 1.0
 * to 1.3.
 *
 * Programs link it beside Xlib to list and open the input devices an X
 * server offers besides its core keyboard and pointer; to select, receive,
 * grab and send their events; to read and change their mappings, feedbacks,
 * mode, valuators and resolution; to query their state and motion history;
 * and to make one of them the core keyboard or pointer.
 *
 * Conventions shared by every function below:
 *  - A request function returns Success (0) once its request is written, or
 *    the server's status byte where the reply carries one, and
 *    NoSuchExtension (1) when the display's server lacks the extension (or a
 *    version new enough for the request); the missing extension is then
 *    reported through XMissingExtension and nothing is sent.
 *  - A function that returns a pointer returns a new block on success, NULL
 *    when the server's reply failed (the error went through Xlib's error
 *    handler), when memory ran short or when the answer is empty, and the
 *    value 1 converted to the pointer type when the extension is missing
 *    (XListInputDevices gives NULL then). Test a result against both NULL
 *    and 1 before using it.
 *  - Results belong to the caller and are released with XFree or with the
 *    release function named beside each.
 *
 * The header needs only Xlib's public headers and compiles as C89, C99 and
 * C++.
 */
#ifndef OSTRAXI_H
#define OSTRAXI_H

#include <X11/Xlib.h>
#include <X11/Xfuncproto.h>

/* Extension name and presence. */
#define INAME "XInputExtension"
#define XI_Absent 0
#define XI_Present 1
#define NoSuchExtension 1

/* Protocol versions that added requests. */
#define XI_Initial_Release_Major 1
#define XI_Initial_Release_Minor 0
#define XI_Add_XDeviceBell_Major 1
#define XI_Add_XDeviceBell_Minor 1
#define XI_Add_XSetDeviceValuators_Major 1
#define XI_Add_XSetDeviceValuators_Minor 2
#define XI_Add_XChangeDeviceControl_Major 1
#define XI_Add_XChangeDeviceControl_Minor 3

/* Version levels a request needs (0: the extension's presence alone). */
#define Dont_Check 0
#define XInput_Initial_Release 1
#define XInput_Add_XDeviceBell 2
#define XInput_Add_XSetDeviceValuators 3
#define XInput_Add_XChangeDeviceControl 4

/* Device type atom names. */
#define XI_KEYBOARD "KEYBOARD"
#define XI_MOUSE "MOUSE"
#define XI_TABLET "TABLET"
#define XI_TOUCHSCREEN "TOUCHSCREEN"
#define XI_TOUCHPAD "TOUCHPAD"
#define XI_BARCODE "BARCODE"
#define XI_BUTTONBOX "BUTTONBOX"
#define XI_KNOB_BOX "KNOB_BOX"
#define XI_ONE_KNOB "ONE_KNOB"
#define XI_NINE_KNOB "NINE_KNOB"
#define XI_TRACKBALL "TRACKBALL"
#define XI_QUADRATURE "QUADRATURE"
#define XI_ID_MODULE "ID_MODULE"
#define XI_SPACEBALL "SPACEBALL"
#define XI_DATAGLOVE "DATAGLOVE"
#define XI_EYETRACKER "EYETRACKER"
#define XI_CURSORKEYS "CURSORKEYS"
#define XI_FOOTMOUSE "FOOTMOUSE"

/* Input classes. */
#define KeyClass 0
#define ButtonClass 1
#define ValuatorClass 2
#define FeedbackClass 3
#define ProximityClass 4
#define FocusClass 5
#define OtherClass 6

/* Feedback classes. */
#define KbdFeedbackClass 0
#define PtrFeedbackClass 1
#define StringFeedbackClass 2
#define IntegerFeedbackClass 3
#define LedFeedbackClass 4
#define BellFeedbackClass 5

/* Device use. */
#define IsXPointer 0
#define IsXKeyboard 1
#define IsXExtensionDevice 2
#define IsXExtensionKeyboard 3
#define IsXExtensionPointer 4

/* Device modes and the mode byte of valuator state. */
#define Relative 0
#define Absolute 1
#define DeviceMode (1L << 0)
#define ProximityState (1L << 1)
#define InProximity (0L << 1)
#define OutOfProximity (1L << 1)

/* Modes of XChangeDeviceDontPropagateList. */
#define AddToList 0
#define DeleteFromList 1

/* Release modes of XAllowDeviceEvents. */
#define AsyncThisDevice 0
#define SyncThisDevice 1
#define ReplayThisDevice 2
#define AsyncOtherDevices 3
#define AsyncAll 4
#define SyncAll 5

/* Device focus. */
#define FollowKeyboard 3
#define RevertToFollowKeyboard 3
#define UseXKeyboard 0xFF

/* Masks of XChangeFeedbackControl. */
#define DvAccelNum (1L << 0)
#define DvAccelDenom (1L << 1)
#define DvThreshold (1L << 2)

#define DvKeyClickPercent (1L << 0)
#define DvPercent (1L << 1)
#define DvPitch (1L << 2)
#define DvDuration (1L << 3)
#define DvLed (1L << 4)
#define DvLedMode (1L << 5)
#define DvKey (1L << 6)
#define DvAutoRepeatMode (1L << 7)

#define DvString (1L << 0)
#define DvInteger (1L << 0)

/* Device controls. */
#define DEVICE_RESOLUTION 1

/* Error codes, as offsets from the extension's first error. */
#define XI_BadDevice 0
#define XI_BadEvent 1
#define XI_BadMode 2
#define XI_DeviceBusy 3
#define XI_BadClass 4

/*
 * Event classes. A class names one event of one device: the device id
 * shifted left by 8, or-ed with the event code (or with a fixed number for
 * the classes that are not events). Each macro below is used as a
 * statement, NAME(device, type, cls); with device an XDevice pointer and
 * type (int) and cls (XEventClass) lvalues. The macros with a class base
 * set type and cls to 0 when the device lacks the input class.
 */
typedef unsigned long XEventClass;

#define FindTypeAndClass(d, type, cls, classid, offset)                       \
    do {                                                                      \
        int _oxi_i;                                                           \
        XInputClassInfo *_oxi_ip = ((XDevice *) (d))->classes;                \
        (type) = 0;                                                           \
        (cls) = 0;                                                            \
        for (_oxi_i = 0; _oxi_i < ((XDevice *) (d))->num_classes;             \
             _oxi_i++, _oxi_ip++) {                                           \
            if (_oxi_ip->input_class == (classid)) {                          \
                (type) = _oxi_ip->event_type_base + (offset);                 \
                (cls) = ((XDevice *) (d))->device_id << 8 | (type);           \
                break;                                                        \
            }                                                                 \
        }                                                                     \
    } while (0)

#define DeviceKeyPress(d, type, cls) FindTypeAndClass(d, type, cls, KeyClass, 0)
#define DeviceKeyRelease(d, type, cls) FindTypeAndClass(d, type, cls, KeyClass, 1)
#define DeviceButtonPress(d, type, cls) FindTypeAndClass(d, type, cls, ButtonClass, 0)
#define DeviceButtonRelease(d, type, cls) FindTypeAndClass(d, type, cls, ButtonClass, 1)
#define DeviceMotionNotify(d, type, cls) FindTypeAndClass(d, type, cls, ValuatorClass, 0)
#define ProximityIn(d, type, cls) FindTypeAndClass(d, type, cls, ProximityClass, 0)
#define ProximityOut(d, type, cls) FindTypeAndClass(d, type, cls, ProximityClass, 1)
#define DeviceFocusIn(d, type, cls) FindTypeAndClass(d, type, cls, FocusClass, 0)
#define DeviceFocusOut(d, type, cls) FindTypeAndClass(d, type, cls, FocusClass, 1)
#define DeviceStateNotify(d, type, cls) FindTypeAndClass(d, type, cls, OtherClass, 0)
#define DeviceMappingNotify(d, type, cls) FindTypeAndClass(d, type, cls, OtherClass, 1)
#define ChangeDeviceNotify(d, type, cls) FindTypeAndClass(d, type, cls, OtherClass, 2)

#define _OXI_FixedClass(d, cls, n)                                            \
    do {                                                                      \
        (cls) = ((XDevice *) (d))->device_id << 8 | (n);                      \
    } while (0)

#define DevicePointerMotionHint(d, type, cls) _OXI_FixedClass(d, cls, 0)
#define DeviceButton1Motion(d, type, cls) _OXI_FixedClass(d, cls, 1)
#define DeviceButton2Motion(d, type, cls) _OXI_FixedClass(d, cls, 2)
#define DeviceButton3Motion(d, type, cls) _OXI_FixedClass(d, cls, 3)
#define DeviceButton4Motion(d, type, cls) _OXI_FixedClass(d, cls, 4)
#define DeviceButton5Motion(d, type, cls) _OXI_FixedClass(d, cls, 5)
#define DeviceButtonMotion(d, type, cls) _OXI_FixedClass(d, cls, 6)
#define DeviceButtonPressGrab(d, type, cls) _OXI_FixedClass(d, cls, 7)
#define DeviceOwnerGrabButton(d, type, cls) _OXI_FixedClass(d, cls, 8)
#define NoExtensionEvent(d, type, cls) _OXI_FixedClass(d, cls, 9)

/* The display's codes of the extension's errors, as statements. */
#define BadDevice(dpy, error) _xibaddevice(dpy, &(error))
#define BadEvent(dpy, error) _xibadevent(dpy, &(error))
#define BadMode(dpy, error) _xibadmode(dpy, &(error))
#define DeviceBusy(dpy, error) _xidevicebusy(dpy, &(error))
#define BadClass(dpy, error) _xibadclass(dpy, &(error))

/* A field named class is spelled c_class in C++. */
#if defined(__cplusplus) || defined(c_plusplus)
#define _OXI_CLASS_FIELD c_class
#else
#define _OXI_CLASS_FIELD class
#endif

/* The answer of XGetExtensionVersion; the two versions are set only when
 * present is nonzero. */
typedef struct {
    int present;
    short major_version;
    short minor_version;
} XExtensionVersion;

/* ------------------------------------------------------------------ */
/* Events. */

/* DeviceKeyPress and DeviceKeyRelease. */
typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display *display;
    Window window;
    XID deviceid;
    Window root;
    Window subwindow;
    Time time;
    int x, y;
    int x_root, y_root;
    unsigned int state;
    unsigned int keycode;
    Bool same_screen;
    unsigned int device_state;
    unsigned char axes_count;
    unsigned char first_axis;
    int axis_data[6];
} XDeviceKeyEvent;

typedef XDeviceKeyEvent XDeviceKeyPressedEvent;
typedef XDeviceKeyEvent XDeviceKeyReleasedEvent;

/* DeviceButtonPress and DeviceButtonRelease. */
typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display *display;
    Window window;
    XID deviceid;
    Window root;
    Window subwindow;
    Time time;
    int x, y;
    int x_root, y_root;
    unsigned int state;
    unsigned int button;
    Bool same_screen;
    unsigned int device_state;
    unsigned char axes_count;
    unsigned char first_axis;
    int axis_data[6];
} XDeviceButtonEvent;

typedef XDeviceButtonEvent XDeviceButtonPressedEvent;
typedef XDeviceButtonEvent XDeviceButtonReleasedEvent;

/* DeviceMotionNotify. */
typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display *display;
    Window window;
    XID deviceid;
    Window root;
    Window subwindow;
    Time time;
    int x, y;
    int x_root, y_root;
    unsigned int state;
    char is_hint;
    Bool same_screen;
    unsigned int device_state;
    unsigned char axes_count;
    unsigned char first_axis;
    int axis_data[6];
} XDeviceMotionEvent;

/* DeviceFocusIn and DeviceFocusOut. */
typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display *display;
    Window window;
    XID deviceid;
    int mode;
    int detail;
    Time time;
} XDeviceFocusChangeEvent;

typedef XDeviceFocusChangeEvent XDeviceFocusInEvent;
typedef XDeviceFocusChangeEvent XDeviceFocusOutEvent;

/* ProximityIn and ProximityOut. */
typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display *display;
    Window window;
    XID deviceid;
    Window root;
    Window subwindow;
    Time time;
    int x, y;
    int x_root, y_root;
    unsigned int state;
    Bool same_screen;
    unsigned int device_state;
    unsigned char axes_count;
    unsigned char first_axis;
    int axis_data[6];
} XProximityNotifyEvent;

typedef XProximityNotifyEvent XProximityInEvent;
typedef XProximityNotifyEvent XProximityOutEvent;

/* The head shared by the status records of a DeviceStateNotify event. */
typedef struct {
    unsigned char _OXI_CLASS_FIELD;
    unsigned char length;
} XInputClass;

/* DeviceStateNotify: num_classes status records packed into data. */
typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display *display;
    Window window;
    XID deviceid;
    Time time;
    int num_classes;
    char data[64];
} XDeviceStateNotifyEvent;

typedef struct {
    unsigned char _OXI_CLASS_FIELD;
    unsigned char length;
    unsigned char num_valuators;
    unsigned char mode;
    int valuators[6];
} XValuatorStatus;

typedef struct {
    unsigned char _OXI_CLASS_FIELD;
    unsigned char length;
    short num_keys;
    char keys[32];
} XKeyStatus;

typedef struct {
    unsigned char _OXI_CLASS_FIELD;
    unsigned char length;
    short num_buttons;
    char buttons[32];
} XButtonStatus;

/* DeviceMappingNotify. */
typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display *display;
    Window window;
    XID deviceid;
    Time time;
    int request;
    int first_keycode;
    int count;
} XDeviceMappingEvent;

/* ChangeDeviceNotify. */
typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display *display;
    Window window;
    XID deviceid;
    Time time;
    int request;
} XChangeDeviceNotifyEvent;

/* ------------------------------------------------------------------ */
/* Feedback state (XGetFeedbackControl) and control records. */

typedef struct {
    XID _OXI_CLASS_FIELD;
    int length;
    XID id;
} XFeedbackState;

typedef struct {
    XID _OXI_CLASS_FIELD;
    int length;
    XID id;
    int click;
    int percent;
    int pitch;
    int duration;
    int led_mask;
    int global_auto_repeat;
    char auto_repeats[32];
} XKbdFeedbackState;

typedef struct {
    XID _OXI_CLASS_FIELD;
    int length;
    XID id;
    int accelNum;
    int accelDenom;
    int threshold;
} XPtrFeedbackState;

typedef struct {
    XID _OXI_CLASS_FIELD;
    int length;
    XID id;
    int resolution;
    int minVal;
    int maxVal;
} XIntegerFeedbackState;

typedef struct {
    XID _OXI_CLASS_FIELD;
    int length;
    XID id;
    int max_symbols;
    int num_syms_supported;
    KeySym *syms_supported;
} XStringFeedbackState;

typedef struct {
    XID _OXI_CLASS_FIELD;
    int length;
    XID id;
    int percent;
    int pitch;
    int duration;
} XBellFeedbackState;

typedef struct {
    XID _OXI_CLASS_FIELD;
    int length;
    XID id;
    int led_values;
    int led_mask;
} XLedFeedbackState;

typedef struct {
    XID _OXI_CLASS_FIELD;
    int length;
    XID id;
} XFeedbackControl;

typedef struct {
    XID _OXI_CLASS_FIELD;
    int length;
    XID id;
    int accelNum;
    int accelDenom;
    int threshold;
} XPtrFeedbackControl;

typedef struct {
    XID _OXI_CLASS_FIELD;
    int length;
    XID id;
    int click;
    int percent;
    int pitch;
    int duration;
    int led_mask;
    int led_value;
    int key;
    int auto_repeat_mode;
} XKbdFeedbackControl;

typedef struct {
    XID _OXI_CLASS_FIELD;
    int length;
    XID id;
    int num_keysyms;
    KeySym *syms_to_display;
} XStringFeedbackControl;

typedef struct {
    XID _OXI_CLASS_FIELD;
    int length;
    XID id;
    int int_to_display;
} XIntegerFeedbackControl;

typedef struct {
    XID _OXI_CLASS_FIELD;
    int length;
    XID id;
    int percent;
    int pitch;
    int duration;
} XBellFeedbackControl;

typedef struct {
    XID _OXI_CLASS_FIELD;
    int length;
    XID id;
    int led_mask;
    int led_values;
} XLedFeedbackControl;

/* ------------------------------------------------------------------ */
/* Device controls (XGetDeviceControl, XChangeDeviceControl). */

typedef struct {
    XID control;
    int length;
} XDeviceControl;

typedef struct {
    XID control;
    int length;
    int first_valuator;
    int num_valuators;
    int *resolutions;
} XDeviceResolutionControl;

typedef struct {
    XID control;
    int length;
    int num_valuators;
    int *resolutions;
    int *min_resolutions;
    int *max_resolutions;
} XDeviceResolutionState;

/* ------------------------------------------------------------------ */
/* Device list (XListInputDevices). */

typedef struct _XAnyClassinfo *XAnyClassPtr;

/* The head of every input class record; length is the record's size. */
typedef struct _XAnyClassinfo {
    XID _OXI_CLASS_FIELD;
    int length;
} XAnyClassInfo;

typedef struct _XDeviceInfo *XDeviceInfoPtr;

typedef struct _XDeviceInfo {
    XID id;
    Atom type;
    char *name;
    int num_classes;
    int use;
    XAnyClassPtr inputclassinfo;
} XDeviceInfo;

typedef struct _XKeyInfo *XKeyInfoPtr;

typedef struct _XKeyInfo {
    XID _OXI_CLASS_FIELD;
    int length;
    unsigned short min_keycode;
    unsigned short max_keycode;
    unsigned short num_keys;
} XKeyInfo;

typedef struct _XButtonInfo *XButtonInfoPtr;

typedef struct _XButtonInfo {
    XID _OXI_CLASS_FIELD;
    int length;
    short num_buttons;
} XButtonInfo;

typedef struct _XAxisInfo *XAxisInfoPtr;

typedef struct _XAxisInfo {
    int resolution;
    int min_value;
    int max_value;
} XAxisInfo;

typedef struct _XValuatorInfo *XValuatorInfoPtr;

typedef struct _XValuatorInfo {
    XID _OXI_CLASS_FIELD;
    int length;
    unsigned char num_axes;
    unsigned char mode;
    unsigned long motion_buffer;
    XAxisInfoPtr axes;
} XValuatorInfo;

/* ------------------------------------------------------------------ */
/* Open devices (XOpenDevice). */

typedef struct {
    unsigned char input_class;
    unsigned char event_type_base;
} XInputClassInfo;

typedef struct {
    XID device_id;
    int num_classes;
    XInputClassInfo *classes;
} XDevice;

/* ------------------------------------------------------------------ */
/* Device state (XQueryDeviceState). */

typedef struct {
    XID device_id;
    int num_classes;
    XInputClass *data;
} XDeviceState;

typedef struct {
    unsigned char _OXI_CLASS_FIELD;
    unsigned char length;
    unsigned char num_valuators;
    unsigned char mode;
    int *valuators;
} XValuatorState;

typedef struct {
    unsigned char _OXI_CLASS_FIELD;
    unsigned char length;
    short num_keys;
    char keys[32];
} XKeyState;

typedef struct {
    unsigned char _OXI_CLASS_FIELD;
    unsigned char length;
    short num_buttons;
    char buttons[32];
} XButtonState;

/* ------------------------------------------------------------------ */
/* Motion history (XGetDeviceMotionEvents). */

typedef struct {
    Time time;
    int *data;
} XDeviceTimeCoord;

/* ------------------------------------------------------------------ */
/* Functions. */

_XFUNCPROTOBEGIN

/* Version and error codes. */

/* Asks the server for the version of the extension called name (NULL
 * sends an empty name). Release the result with XFree. NULL when the reply
 * failed or memory ran short; the value 1 when the extension is missing. */
extern XExtensionVersion *XGetExtensionVersion(Display *display, _Xconst char *name);

/* Store the display's code of one extension error into *error. On a
 * display whose server lacks the extension they store 0, which no error
 * event carries. */
extern void _xibaddevice(Display *display, int *error);
extern void _xibadevent(Display *display, int *error);
extern void _xibadmode(Display *display, int *error);
extern void _xidevicebusy(Display *display, int *error);
extern void _xibadclass(Display *display, int *error);

/* Devices. */

/* Lists the server's input devices; *ndevices receives their number.
 * One block, released with XFreeDeviceList. NULL when there are none, on
 * failure, and when the extension is missing. */
extern XDeviceInfo *XListInputDevices(Display *display, int *ndevices);
/* Releases a device list; does nothing for NULL. */
extern void XFreeDeviceList(XDeviceInfo *list);
/* Opens the device with the given id (0 to 255). Released by
 * XCloseDevice. */
extern XDevice *XOpenDevice(Display *display, XID device_id);
/* Closes an open device and releases its handle. */
extern int XCloseDevice(Display *display, XDevice *device);
/* The device's key, button and valuator state, one block released with
 * XFreeDeviceState. */
extern XDeviceState *XQueryDeviceState(Display *display, XDevice *device);
/* Releases a device state block (passes it on to XFree). */
extern void XFreeDeviceState(XDeviceState *state);

/* Events. */

/* Selects the given event classes on window for this client. */
extern int XSelectExtensionEvent(Display *display, Window window, XEventClass *event_list,
                                 int event_count);
/* Reads back the classes selected on window by this client and by all
 * clients; each list is released with XFree (NULL when empty). */
extern int XGetSelectedExtensionEvents(Display *display, Window window, int *this_client_count,
                                       XEventClass **this_client_list, int *all_clients_count,
                                       XEventClass **all_clients_list);
/* Adds (AddToList) or removes (DeleteFromList) classes from window's list
 * of events that do not propagate to its ancestors. */
extern int XChangeDeviceDontPropagateList(Display *display, Window window, int event_count,
                                          XEventClass *event_list, int mode);
/* The window's do-not-propagate list, released with XFree. */
extern XEventClass *XGetDeviceDontPropagateList(Display *display, Window window, int *count);
/* Sends an extension event to destination. Nonzero when sent, 0 when the
 * event could not be converted. */
extern Status XSendExtensionEvent(Display *display, XDevice *device, Window destination,
                                  Bool propagate, int event_count, XEventClass *event_list,
                                  XEvent *event);

/* Grabs, focus and event release. */

extern int XGrabDevice(Display *display, XDevice *device, Window grab_window, Bool owner_events,
                       int event_count, XEventClass *event_list, int this_device_mode,
                       int other_devices_mode, Time time);
extern int XUngrabDevice(Display *display, XDevice *device, Time time);
extern int XGrabDeviceKey(Display *display, XDevice *device, unsigned int key,
                          unsigned int modifiers, XDevice *modifier_device, Window grab_window,
                          Bool owner_events, unsigned int event_count, XEventClass *event_list,
                          int this_device_mode, int other_devices_mode);
extern int XUngrabDeviceKey(Display *display, XDevice *device, unsigned int key,
                            unsigned int modifiers, XDevice *modifier_device, Window grab_window);
extern int XGrabDeviceButton(Display *display, XDevice *device, unsigned int button,
                             unsigned int modifiers, XDevice *modifier_device, Window grab_window,
                             Bool owner_events, unsigned int event_count, XEventClass *event_list,
                             int this_device_mode, int other_devices_mode);
extern int XUngrabDeviceButton(Display *display, XDevice *device, unsigned int button,
                               unsigned int modifiers, XDevice *modifier_device,
                               Window grab_window);
extern int XAllowDeviceEvents(Display *display, XDevice *device, int event_mode, Time time);
extern int XGetDeviceFocus(Display *display, XDevice *device, Window *focus, int *revert_to,
                           Time *time);
extern int XSetDeviceFocus(Display *display, XDevice *device, Window focus, int revert_to,
                           Time time);

/* Mappings. */

/* keycount key codes from first, *syms_per_code symbols each; release
 * with XFree. */
extern KeySym *XGetDeviceKeyMapping(Display *display, XDevice *device,
#if NeedWidePrototypes
                                    unsigned int first,
#else
                                    KeyCode first,
#endif
                                    int keycount, int *syms_per_code);
extern int XChangeDeviceKeyMapping(Display *display, XDevice *device, int first,
                                   int syms_per_code, KeySym *keysyms, int count);
/* Release with XFreeModifiermap. */
extern XModifierKeymap *XGetDeviceModifierMapping(Display *display, XDevice *device);
extern int XSetDeviceModifierMapping(Display *display, XDevice *device, XModifierKeymap *modmap);
extern int XSetDeviceButtonMapping(Display *display, XDevice *device, unsigned char map[],
                                   int nmap);
/* Copies up to nmap entries of the button map into map; returns the
 * number of buttons in the device's map. */
extern int XGetDeviceButtonMapping(Display *display, XDevice *device, unsigned char map[],
                                   unsigned int nmap);

/* Feedbacks and bell. */

/* The device's feedbacks, *num_feedbacks records stepped by their length;
 * release with XFreeFeedbackList. */
extern XFeedbackState *XGetFeedbackControl(Display *display, XDevice *device,
                                           int *num_feedbacks);
extern void XFreeFeedbackList(XFeedbackState *list);
extern int XChangeFeedbackControl(Display *display, XDevice *device, unsigned long mask,
                                  XFeedbackControl *control);
extern int XDeviceBell(Display *display, XDevice *device, XID feedback_class, XID feedback_id,
                       int percent);

/* Device controls. */

/* Release with XFreeDeviceControl. */
extern XDeviceControl *XGetDeviceControl(Display *display, XDevice *device, int control);
extern void XFreeDeviceControl(XDeviceControl *control);
extern int XChangeDeviceControl(Display *display, XDevice *device, int control,
                                XDeviceControl *value);

/* Core devices, mode and valuators. */

extern int XChangeKeyboardDevice(Display *display, XDevice *device);
extern int XChangePointerDevice(Display *display, XDevice *device, int xaxis, int yaxis);
extern int XSetDeviceMode(Display *display, XDevice *device, int mode);
extern int XSetDeviceValuators(Display *display, XDevice *device, int *valuators,
                               int first_valuator, int num_valuators);

/* Motion history. */

/* The device's motion history between start and stop; release with
 * XFreeDeviceMotionEvents. */
extern XDeviceTimeCoord *XGetDeviceMotionEvents(Display *display, XDevice *device, Time start,
                                                Time stop, int *nEvents, int *mode,
                                                int *axis_count);
extern void XFreeDeviceMotionEvents(XDeviceTimeCoord *events);

_XFUNCPROTOEND

#endif /* OSTRAXI_H */
