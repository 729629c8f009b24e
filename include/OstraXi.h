/* SPDX-License-Identifier: MIT */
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
 * A typical program lists the devices with XListInputDevices, opens one by
 * its id with XOpenDevice, makes event classes for it with the macros
 * DeviceKeyPress, DeviceMotionNotify and the others, selects them on a
 * window with XSelectExtensionEvent, and casts the XEvent records it reads
 * to XDeviceKeyEvent, XDeviceMotionEvent and the other event records once
 * their type matches the type the macro gave. It closes the device with
 * XCloseDevice.
 *
 * Conventions shared by every function below:
 * - A request function returns Success (0) once its request is written, or
 *   the server's status byte where the reply carries one, and
 *   NoSuchExtension (1) when the display's server lacks the extension (or a
 *   version new enough for the request), with nothing sent. A missing
 *   extension is reported through XMissingExtension; a version too old for
 *   the request is refused without a report. XChangeKeyboardDevice,
 *   XChangePointerDevice, XSetDeviceMode and XSetDeviceValuators give the
 *   code of the server's error when their reply failed with one, and
 *   BadImplementation when it failed without an error reply (the
 *   connection was lost).
 * - A function that returns a pointer returns a new block on success, NULL
 *   when the server's reply failed (the error went through Xlib's error
 *   handler), when memory ran short or when the answer is empty, and the
 *   value 1 converted to the pointer type when the extension is missing
 *   (XListInputDevices gives NULL then). Test a result against both NULL
 *   and 1 before using it.
 * - Arguments a request cannot carry are refused before anything is
 *   written, with nothing sent, and the same way in every family: BadValue
 *   for a count or an array that cannot be right (a negative count, a
 *   missing array beside a positive count, a record whose length does not
 *   cover its head), BadLength only for a request too long for the
 *   protocol's 16-bit length field. The mapping functions say MappingFailed
 *   for both, XSendExtensionEvent 0; functions that return a pointer give
 *   NULL.
 * - A count written beside no list is 0: whenever a function that stores
 *   a count hands back no list (NULL, or the value 1 of a server without
 *   the extension), whatever the cause (a refusal, a failed or malformed
 *   reply, memory), the count it stores is 0, so a loop over the count
 *   never reaches the missing list. This holds for the device list, the
 *   feedbacks, the motion history, the selected and do-not-propagate event
 *   classes and the key mapping's symbols per key code.
 * - Results belong to the caller and are released with XFree or with the
 *   release function named beside each.
 * - Server errors reach the program through Xlib's error handler
 *   (XSetErrorHandler); the extension's own error codes on a display come
 *   from _xibaddevice and the other error-code functions.
 * - Callers that share a display between threads serialise their calls, as
 *   with Xlib itself.
 * - A call on a display that the library is still setting up on the same
 *   thread (an error handler that Xlib runs while the library registers
 *   the display or asks for its version), or on a display that
 *   XCloseDisplay is closing once the library has let it go (a later close
 *   hook), is refused as a version too old is: the refusal result,
 *   nothing sent, nothing reported.
 * - A call on a display whose connection has failed (Xlib has met an I/O
 *   error on it, and its I/O error handler left by longjmp) returns at
 *   once, waiting for nothing: refused as above, nothing sent, while the
 *   library has not finished setting the display up (the connection may
 *   have failed inside that setting up); afterwards with the result of a
 *   reply that failed, since Xlib reads nothing more from the connection.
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

/* The device argument of the class macros, cast the C way in C (where any
 * pointer to an XDevice serves) and used as it is in C++, whose warnings
 * about C casts would otherwise fire in every program that uses them. */
#if defined(__cplusplus) || defined(c_plusplus)
#define _OXI_DEVICE(d) (d)
#else
#define _OXI_DEVICE(d) ((XDevice *) (d))
#endif

#define FindTypeAndClass(d, type, cls, classid, offset)                       \
    do {                                                                      \
        int _oxi_i;                                                           \
        XInputClassInfo *_oxi_ip = _OXI_DEVICE(d)->classes;                \
        (type) = 0;                                                           \
        (cls) = 0;                                                            \
        for (_oxi_i = 0; _oxi_i < _OXI_DEVICE(d)->num_classes;             \
             _oxi_i++, _oxi_ip++) {                                           \
            if (_oxi_ip->input_class == (classid)) {                          \
                (type) = _oxi_ip->event_type_base + (offset);                 \
                (cls) = _OXI_DEVICE(d)->device_id << 8 | (type);           \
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
        (cls) = _OXI_DEVICE(d)->device_id << 8 | (n);                      \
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

/*
 * XExtensionVersion - the answer of XGetExtensionVersion.
 *
 * Says whether the server has the extension asked for and, when it has,
 * which version of it the server speaks.
 *
 * Fields:
 *   present        nonzero when the server has the extension.
 *   major_version  the server's major version; set only when present is
 *                  nonzero.
 *   minor_version  the server's minor version; set only when present is
 *                  nonzero.
 *
 * The protocol carries both numbers as unsigned 16-bit values: a number
 * from 32768 up reads negative in these fields, so compare them as
 * unsigned short. The library's own checks do.
 */
typedef struct {
    int present;
    short major_version;
    short minor_version;
} XExtensionVersion;

/* ------------------------------------------------------------------ */
/* Events. */

/*
 * XDeviceKeyEvent - a key of an extension device went down or up.
 *
 * The event of the types DeviceKeyPress and DeviceKeyRelease (the type
 * numbers come from the DeviceKeyPress and DeviceKeyRelease macros for an
 * open device). It arrives in the XEvent that XNextEvent fills; cast the
 * XEvent to this record once its type matches. The valuator fields are
 * filled when the server sends the device's valuators with the event, and
 * are 0 otherwise. An event sent with valuators is delivered with each
 * block of six that follows it, so a device with more than six valuators
 * gives the event once per block, each with its own first_axis (as
 * XDeviceMotionEvent does); button and proximity events do the same.
 *
 * Fields:
 *   type          the event type (the extension's event code; bit 7 cleared).
 *   serial        the serial number of the last request the server had
 *                 handled.
 *   send_event    True when a client sent the event with
 *                 XSendExtensionEvent.
 *   display       the display the event was read from.
 *   window        the window the event is reported relative to.
 *   deviceid      the id of the device that sent the event.
 *   root          the root window of the event's screen.
 *   subwindow     the child of window that holds the pointer, or None.
 *   time          the server time of the event, in milliseconds.
 *   x, y          the pointer position relative to window.
 *   x_root, y_root  the pointer position relative to root.
 *   state         the core key and button mask before the event.
 *   keycode       the key code of the key.
 *   same_screen   True when window lies on the pointer's screen.
 *   device_state  the device's own key and button mask, from the valuator
 *                 part of the event.
 *   axes_count    the number of valuators the server reported; at most six
 *                 of them stand in axis_data.
 *   first_axis    the number of the valuator in axis_data[0].
 *   axis_data     the values of the valuators first_axis onward.
 */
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

/*
 * XDeviceButtonEvent - a button of an extension device went down or up.
 *
 * The event of the types DeviceButtonPress and DeviceButtonRelease. It has
 * the layout of XDeviceKeyEvent with the button in place of the key code.
 *
 * Fields:
 *   type          the event type.
 *   serial        the serial number of the last request the server had
 *                 handled.
 *   send_event    True when a client sent the event.
 *   display       the display the event was read from.
 *   window        the window the event is reported relative to.
 *   deviceid      the id of the device that sent the event.
 *   root          the root window of the event's screen.
 *   subwindow     the child of window that holds the pointer, or None.
 *   time          the server time of the event.
 *   x, y          the pointer position relative to window.
 *   x_root, y_root  the pointer position relative to root.
 *   state         the core key and button mask before the event.
 *   button        the number of the button.
 *   same_screen   True when window lies on the pointer's screen.
 *   device_state  the device's own key and button mask.
 *   axes_count    the number of valuators the server reported (at most six
 *                 stand in axis_data).
 *   first_axis    the number of the valuator in axis_data[0].
 *   axis_data     the values of the valuators first_axis onward.
 */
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

/*
 * XDeviceMotionEvent - the valuators of an extension device moved.
 *
 * The event of the type DeviceMotionNotify. The server sends a motion as
 * two wire events, the motion and its valuators; the library delivers the
 * event once the valuators have come. A device with more than six
 * valuators gives one event per block of six, each with its own
 * first_axis.
 *
 * Fields:
 *   type          the event type.
 *   serial        the serial number of the last request the server had
 *                 handled.
 *   send_event    True when a client sent the event.
 *   display       the display the event was read from.
 *   window        the window the event is reported relative to.
 *   deviceid      the id of the device that sent the event.
 *   root          the root window of the event's screen.
 *   subwindow     the child of window that holds the pointer, or None.
 *   time          the server time of the event.
 *   x, y          the pointer position relative to window.
 *   x_root, y_root  the pointer position relative to root.
 *   state         the core key and button mask.
 *   is_hint       nonzero for a motion hint (DevicePointerMotionHint
 *                 selected).
 *   same_screen   True when window lies on the pointer's screen.
 *   device_state  the device's own key and button mask.
 *   axes_count    the number of valuators the server reported (at most six
 *                 stand in axis_data).
 *   first_axis    the number of the valuator in axis_data[0].
 *   axis_data     the values of the valuators first_axis onward.
 */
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

/*
 * XDeviceFocusChangeEvent - an extension device's focus moved.
 *
 * The event of the types DeviceFocusIn and DeviceFocusOut, for devices with
 * a focus class.
 *
 * Fields:
 *   type        the event type.
 *   serial      the serial number of the last request the server had
 *               handled.
 *   send_event  True when a client sent the event.
 *   display     the display the event was read from.
 *   window      the window that got or lost the focus.
 *   deviceid    the id of the device.
 *   mode        NotifyNormal, NotifyGrab, NotifyUngrab or NotifyWhileGrabbed,
 *               as for core focus events.
 *   detail      NotifyAncestor and the other details of core focus events.
 *   time        the server time of the change.
 */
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

/*
 * XProximityNotifyEvent - a device came into or went out of proximity.
 *
 * The event of the types ProximityIn and ProximityOut, sent for example by a
 * tablet whose stylus nears or leaves its surface. It has the layout of
 * XDeviceKeyEvent without a key code.
 *
 * Fields:
 *   type          the event type.
 *   serial        the serial number of the last request the server had
 *                 handled.
 *   send_event    True when a client sent the event.
 *   display       the display the event was read from.
 *   window        the window the event is reported relative to.
 *   deviceid      the id of the device.
 *   root          the root window of the event's screen.
 *   subwindow     the child of window that holds the pointer, or None.
 *   time          the server time of the event.
 *   x, y          the pointer position relative to window.
 *   x_root, y_root  the pointer position relative to root.
 *   state         the core key and button mask.
 *   same_screen   True when window lies on the pointer's screen.
 *   device_state  the device's own key and button mask.
 *   axes_count    the number of valuators the server reported (at most six
 *                 stand in axis_data).
 *   first_axis    the number of the valuator in axis_data[0].
 *   axis_data     the values of the valuators first_axis onward.
 */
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

/*
 * XInputClass - the head of every status record and state record.
 *
 * The records of a DeviceStateNotify event (XKeyStatus, XButtonStatus,
 * XValuatorStatus) and of a device state (XKeyState, XButtonState,
 * XValuatorState) begin with these two bytes; test class before casting.
 *
 * Fields:
 *   class   KeyClass, ButtonClass or ValuatorClass. The field is named
 *           c_class when the header is compiled as C++.
 *   length  the number of bytes from this record to the next, what trails
 *           it (the values of a valuator record) included.
 */
typedef struct {
    unsigned char _OXI_CLASS_FIELD;
    unsigned char length;
} XInputClass;

/*
 * XDeviceStateNotifyEvent - the state of a device, at focus or grab changes.
 *
 * The event of the type DeviceStateNotify. data holds num_classes status
 * records one after another, each length bytes from the start of the
 * previous one: XKeyStatus, XButtonStatus and XValuatorStatus, for the
 * classes the device has. The 64 bytes of data hold one record, or a key or
 * button record together with a valuator record; a device with both keys
 * and buttons reports the records that fit.
 *
 * Fields:
 *   type         the event type.
 *   serial       the serial number of the last request the server had
 *                handled.
 *   send_event   True when a client sent the event.
 *   display      the display the event was read from.
 *   window       0: the event names no window.
 *   deviceid     the id of the device.
 *   time         the server time of the event.
 *   num_classes  the number of status records in data.
 *   data         the status records.
 */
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

/*
 * XValuatorStatus - the valuators of a device in a DeviceStateNotify event.
 *
 * Fields:
 *   class          ValuatorClass (c_class in C++).
 *   length         the size of this record in bytes.
 *   num_valuators  the number of values in valuators (at most six).
 *   mode           the device's mode: Absolute or Relative in bit 0
 *                  (DeviceMode), the proximity state in bit 1
 *                  (ProximityState).
 *   valuators      the values.
 */
typedef struct {
    unsigned char _OXI_CLASS_FIELD;
    unsigned char length;
    unsigned char num_valuators;
    unsigned char mode;
    int valuators[6];
} XValuatorStatus;

/*
 * XKeyStatus - the keys of a device in a DeviceStateNotify event.
 *
 * Fields:
 *   class     KeyClass (c_class in C++).
 *   length    the size of this record in bytes.
 *   num_keys  the number of keys the bits cover.
 *   keys      one bit per key code, set while the key is down: bit k%8 of
 *             byte k/8 for key code k.
 */
typedef struct {
    unsigned char _OXI_CLASS_FIELD;
    unsigned char length;
    short num_keys;
    char keys[32];
} XKeyStatus;

/*
 * XButtonStatus - the buttons of a device in a DeviceStateNotify event.
 *
 * Fields:
 *   class        ButtonClass (c_class in C++).
 *   length       the size of this record in bytes.
 *   num_buttons  the number of buttons the bits cover.
 *   buttons      one bit per button, set while it is down: bit b%8 of byte
 *                b/8 for button b.
 */
typedef struct {
    unsigned char _OXI_CLASS_FIELD;
    unsigned char length;
    short num_buttons;
    char buttons[32];
} XButtonStatus;

/*
 * XDeviceMappingEvent - a device's key, modifier or button mapping changed.
 *
 * The event of the type DeviceMappingNotify, sent to every client that
 * selected it when any client changes one of the device's mappings.
 *
 * Fields:
 *   type           the event type.
 *   serial         the serial number of the last request the server had
 *                  handled.
 *   send_event     True when a client sent the event.
 *   display        the display the event was read from.
 *   window         0: the event names no window.
 *   deviceid       the id of the device.
 *   time           the server time of the change.
 *   request        MappingModifier, MappingKeyboard or MappingPointer.
 *   first_keycode  the first key code changed (MappingKeyboard).
 *   count          the number of key codes changed (MappingKeyboard).
 */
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

/*
 * XChangeDeviceNotifyEvent - another device became the core keyboard or
 * pointer.
 *
 * The event of the type ChangeDeviceNotify, sent after
 * XChangeKeyboardDevice or XChangePointerDevice.
 *
 * Fields:
 *   type        the event type.
 *   serial      the serial number of the last request the server had
 *               handled.
 *   send_event  True when a client sent the event.
 *   display     the display the event was read from.
 *   window      0: the event names no window.
 *   deviceid    the id of the device that became a core device.
 *   time        the server time of the change.
 *   request     NewKeyboard (0) or NewPointer (1).
 */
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

/*
 * XFeedbackState - the head of every record of a feedback list.
 *
 * XGetFeedbackControl hands back the device's feedbacks as records one
 * after another in one block; every record begins with this head. Test
 * class, cast to the record of the class (XKbdFeedbackState and so on), and
 * step to the next record by adding length to the record's address.
 *
 * Fields:
 *   class   KbdFeedbackClass, PtrFeedbackClass, StringFeedbackClass,
 *           IntegerFeedbackClass, LedFeedbackClass or BellFeedbackClass
 *           (c_class in C++); another number for a class this header does
 *           not know.
 *   length  the number of bytes from this record to the next, its arrays
 *           included.
 *   id      the feedback's id, 0 to 255: the id to name in a control
 *           record.
 */
typedef struct {
    XID _OXI_CLASS_FIELD;
    int length;
    XID id;
} XFeedbackState;

/*
 * XKbdFeedbackState - the state of a keyboard feedback.
 *
 * Fields:
 *   class               KbdFeedbackClass (c_class in C++).
 *   length              the number of bytes to the next record.
 *   id                  the feedback's id.
 *   click               the key click volume, 0 to 100.
 *   percent             the bell volume, 0 to 100.
 *   pitch               the bell pitch, in hertz.
 *   duration            the bell duration, in milliseconds.
 *   led_mask            the LEDs that are on, one bit per LED.
 *   global_auto_repeat  nonzero when keys repeat at all.
 *   auto_repeats        one bit per key code, set for the keys that repeat.
 */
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

/*
 * XPtrFeedbackState - the state of a pointer feedback: its acceleration.
 *
 * The pointer moves accelNum/accelDenom times as fast once it moves more
 * than threshold pixels at a time.
 *
 * Fields:
 *   class       PtrFeedbackClass (c_class in C++).
 *   length      the number of bytes to the next record.
 *   id          the feedback's id.
 *   accelNum    the numerator of the acceleration.
 *   accelDenom  the denominator of the acceleration.
 *   threshold   the motion, in pixels, from which on acceleration applies.
 */
typedef struct {
    XID _OXI_CLASS_FIELD;
    int length;
    XID id;
    int accelNum;
    int accelDenom;
    int threshold;
} XPtrFeedbackState;

/*
 * XIntegerFeedbackState - the state of an integer feedback (a numeric
 * display).
 *
 * Fields:
 *   class       IntegerFeedbackClass (c_class in C++).
 *   length      the number of bytes to the next record.
 *   id          the feedback's id.
 *   resolution  the steps the display can show.
 *   minVal      the least value it can show.
 *   maxVal      the greatest value it can show.
 */
typedef struct {
    XID _OXI_CLASS_FIELD;
    int length;
    XID id;
    int resolution;
    int minVal;
    int maxVal;
} XIntegerFeedbackState;

/*
 * XStringFeedbackState - the state of a string feedback (a text display).
 *
 * The key symbols it can show follow the record inside the list block.
 *
 * Fields:
 *   class               StringFeedbackClass (c_class in C++).
 *   length              the number of bytes to the next record, the key
 *                       symbols included.
 *   id                  the feedback's id.
 *   max_symbols         the most symbols the display shows at once.
 *   num_syms_supported  the number of entries in syms_supported.
 *   syms_supported      the key symbols the display can show, inside the
 *                       list block.
 */
typedef struct {
    XID _OXI_CLASS_FIELD;
    int length;
    XID id;
    int max_symbols;
    int num_syms_supported;
    KeySym *syms_supported;
} XStringFeedbackState;

/*
 * XBellFeedbackState - the state of a bell feedback.
 *
 * Fields:
 *   class     BellFeedbackClass (c_class in C++).
 *   length    the number of bytes to the next record.
 *   id        the feedback's id.
 *   percent   the bell volume, 0 to 100.
 *   pitch     the bell pitch, in hertz.
 *   duration  the bell duration, in milliseconds.
 */
typedef struct {
    XID _OXI_CLASS_FIELD;
    int length;
    XID id;
    int percent;
    int pitch;
    int duration;
} XBellFeedbackState;

/*
 * XLedFeedbackState - the state of an LED feedback.
 *
 * Fields:
 *   class       LedFeedbackClass (c_class in C++).
 *   length      the number of bytes to the next record.
 *   id          the feedback's id.
 *   led_values  the LEDs that are on, one bit per LED.
 *   led_mask    the LEDs the feedback has.
 */
typedef struct {
    XID _OXI_CLASS_FIELD;
    int length;
    XID id;
    int led_values;
    int led_mask;
} XLedFeedbackState;

/*
 * XFeedbackControl - the head of every feedback control record.
 *
 * XChangeFeedbackControl takes one of the control records below, cast to
 * this head. Set class and id; length is read only for a class this header
 * does not know.
 *
 * Fields:
 *   class   the feedback class of the record (c_class in C++).
 *   length  the size of the record in bytes, for a class this header does
 *           not know: the bytes behind the head are sent as they stand.
 *   id      the id of the feedback to change, from its XFeedbackState.
 */
typedef struct {
    XID _OXI_CLASS_FIELD;
    int length;
    XID id;
} XFeedbackControl;

/*
 * XPtrFeedbackControl - new acceleration for a pointer feedback.
 *
 * Fields:
 *   class       PtrFeedbackClass (c_class in C++).
 *   length      not read.
 *   id          the feedback's id.
 *   accelNum    the new numerator (mask bit DvAccelNum); -1 restores the
 *               default.
 *   accelDenom  the new denominator (DvAccelDenom); -1 restores the default.
 *   threshold   the new threshold (DvThreshold); -1 restores the default.
 */
typedef struct {
    XID _OXI_CLASS_FIELD;
    int length;
    XID id;
    int accelNum;
    int accelDenom;
    int threshold;
} XPtrFeedbackControl;

/*
 * XKbdFeedbackControl - new settings for a keyboard feedback.
 *
 * Each field is sent when its mask bit is set in the mask given to
 * XChangeFeedbackControl.
 *
 * Fields:
 *   class             KbdFeedbackClass (c_class in C++).
 *   length            not read.
 *   id                the feedback's id.
 *   click             the key click volume, 0 to 100, or -1 for the default
 *                     (DvKeyClickPercent).
 *   percent           the bell volume, 0 to 100, or -1 (DvPercent).
 *   pitch             the bell pitch in hertz, or -1 (DvPitch).
 *   duration          the bell duration in milliseconds, or -1 (DvDuration).
 *   led_mask          the LEDs to change (DvLed).
 *   led_value         the new state of the LEDs in led_mask (DvLedMode).
 *   key               the key code that auto_repeat_mode applies to (DvKey).
 *   auto_repeat_mode  AutoRepeatModeOff, AutoRepeatModeOn or
 *                     AutoRepeatModeDefault (DvAutoRepeatMode), for key when
 *                     DvKey is set, for all keys otherwise.
 */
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

/*
 * XStringFeedbackControl - a string to show on a string feedback.
 *
 * Fields:
 *   class            StringFeedbackClass (c_class in C++).
 *   length           not read.
 *   id               the feedback's id.
 *   num_keysyms      the number of key symbols to show.
 *   syms_to_display  the key symbols, owned by the caller (mask bit
 *                    DvString).
 */
typedef struct {
    XID _OXI_CLASS_FIELD;
    int length;
    XID id;
    int num_keysyms;
    KeySym *syms_to_display;
} XStringFeedbackControl;

/*
 * XIntegerFeedbackControl - a number to show on an integer feedback.
 *
 * Fields:
 *   class           IntegerFeedbackClass (c_class in C++).
 *   length          not read.
 *   id              the feedback's id.
 *   int_to_display  the number (mask bit DvInteger).
 */
typedef struct {
    XID _OXI_CLASS_FIELD;
    int length;
    XID id;
    int int_to_display;
} XIntegerFeedbackControl;

/*
 * XBellFeedbackControl - new settings for a bell feedback.
 *
 * Fields:
 *   class     BellFeedbackClass (c_class in C++).
 *   length    not read.
 *   id        the feedback's id.
 *   percent   the volume, 0 to 100, or -1 for the default (DvPercent).
 *   pitch     the pitch in hertz, or -1 (DvPitch).
 *   duration  the duration in milliseconds, or -1 (DvDuration).
 */
typedef struct {
    XID _OXI_CLASS_FIELD;
    int length;
    XID id;
    int percent;
    int pitch;
    int duration;
} XBellFeedbackControl;

/*
 * XLedFeedbackControl - new states for the LEDs of an LED feedback.
 *
 * Fields:
 *   class       LedFeedbackClass (c_class in C++).
 *   length      not read.
 *   id          the feedback's id.
 *   led_mask    the LEDs to change (mask bit DvLed).
 *   led_values  their new states, one bit per LED (DvLedMode).
 */
typedef struct {
    XID _OXI_CLASS_FIELD;
    int length;
    XID id;
    int led_mask;
    int led_values;
} XLedFeedbackControl;

/* ------------------------------------------------------------------ */
/* Device controls (XGetDeviceControl, XChangeDeviceControl). */

/*
 * XDeviceControl - the head of device control and device state records.
 *
 * XGetDeviceControl hands back a state record and XChangeDeviceControl
 * takes a control record; both begin with this head. The one control this
 * header describes is DEVICE_RESOLUTION. A record of any other control
 * (the enable control of later protocol versions, say, as
 * {XID control; int length; int enable;}) is the head's two fields and
 * then the control's bytes as the protocol lays them out after its 4-byte
 * header, from offset 12 on, where the head's fields end (not from
 * sizeof(XDeviceControl), which counts the head's padding); length is
 * then 12 plus those bytes. XChangeDeviceControl sends such a record so,
 * and XGetDeviceControl hands one back so.
 *
 * Fields:
 *   control  the control's number (DEVICE_RESOLUTION).
 *   length   the size of the record in bytes, without the arrays it points
 *            to.
 */
typedef struct {
    XID control;
    int length;
} XDeviceControl;

/*
 * XDeviceResolutionControl - new resolutions for a run of valuators.
 *
 * Fields:
 *   control         DEVICE_RESOLUTION; the library takes the control from
 *                   the argument of XChangeDeviceControl.
 *   length          not read.
 *   first_valuator  the first valuator to change.
 *   num_valuators   how many valuators to change, 0 to 255.
 *   resolutions     their new resolutions, owned by the caller.
 */
typedef struct {
    XID control;
    int length;
    int first_valuator;
    int num_valuators;
    int *resolutions;
} XDeviceResolutionControl;

/*
 * XDeviceResolutionState - the resolutions of a device's valuators.
 *
 * One block with the record and its three arrays behind it.
 *
 * Fields:
 *   control          DEVICE_RESOLUTION.
 *   length           the size of the record alone.
 *   num_valuators    the number of valuators: the length of each array.
 *   resolutions      the current resolution of each valuator.
 *   min_resolutions  the least resolution of each valuator.
 *   max_resolutions  the greatest resolution of each valuator.
 */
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

/*
 * XAnyClassInfo - the head of every input class record of a device list.
 *
 * The records of a device (XDeviceInfo.inputclassinfo) follow one another:
 * test class, cast to XKeyInfo, XButtonInfo or XValuatorInfo, and step to
 * the next record by adding length to the record's address, num_classes
 * times.
 *
 * Fields:
 *   class   KeyClass, ButtonClass or ValuatorClass (c_class in C++).
 *   length  the number of bytes from this record to the next, the axes of
 *           a valuator record included.
 */
typedef struct _XAnyClassinfo {
    XID _OXI_CLASS_FIELD;
    int length;
} XAnyClassInfo;

typedef struct _XDeviceInfo *XDeviceInfoPtr;

/*
 * XDeviceInfo - one input device of the list XListInputDevices returns.
 *
 * Fields:
 *   id              the device's id, 0 to 255: the id to give XOpenDevice.
 *   type            an atom naming the kind of device (the names XI_MOUSE,
 *                   XI_KEYBOARD and so on; XGetAtomName gives it), or None.
 *   name            the device's name, NUL-terminated, inside the list.
 *   num_classes     the number of input class records at inputclassinfo.
 *   use             IsXPointer or IsXKeyboard for the core devices,
 *                   IsXExtensionPointer, IsXExtensionKeyboard or
 *                   IsXExtensionDevice for the others.
 *   inputclassinfo  the first of the device's input class records.
 */
typedef struct _XDeviceInfo {
    XID id;
    Atom type;
    char *name;
    int num_classes;
    int use;
    XAnyClassPtr inputclassinfo;
} XDeviceInfo;

typedef struct _XKeyInfo *XKeyInfoPtr;

/*
 * XKeyInfo - the keys of a device in a device list.
 *
 * Fields:
 *   class        KeyClass (c_class in C++).
 *   length       the number of bytes to the next record.
 *   min_keycode  the device's least key code.
 *   max_keycode  the device's greatest key code.
 *   num_keys     the number of keys.
 */
typedef struct _XKeyInfo {
    XID _OXI_CLASS_FIELD;
    int length;
    unsigned short min_keycode;
    unsigned short max_keycode;
    unsigned short num_keys;
} XKeyInfo;

typedef struct _XButtonInfo *XButtonInfoPtr;

/*
 * XButtonInfo - the buttons of a device in a device list.
 *
 * Fields:
 *   class        ButtonClass (c_class in C++).
 *   length       the number of bytes to the next record.
 *   num_buttons  the number of buttons.
 */
typedef struct _XButtonInfo {
    XID _OXI_CLASS_FIELD;
    int length;
    short num_buttons;
} XButtonInfo;

typedef struct _XAxisInfo *XAxisInfoPtr;

/*
 * XAxisInfo - the range of one valuator of a device.
 *
 * Fields:
 *   resolution  the valuator's resolution, in counts per meter.
 *   min_value   the least value the valuator reports.
 *   max_value   the greatest value the valuator reports.
 */
typedef struct _XAxisInfo {
    int resolution;
    int min_value;
    int max_value;
} XAxisInfo;

typedef struct _XValuatorInfo *XValuatorInfoPtr;

/*
 * XValuatorInfo - the valuators of a device in a device list.
 *
 * Fields:
 *   class          ValuatorClass (c_class in C++).
 *   length         the number of bytes to the next record, the axes
 *                  included.
 *   num_axes       the number of valuators.
 *   mode           Absolute or Relative: how the valuators report motion.
 *   motion_buffer  the number of entries the server keeps in the device's
 *                  motion history (XGetDeviceMotionEvents).
 *   axes           num_axes ranges, directly behind the record.
 */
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

/*
 * XInputClassInfo - one input class of an open device.
 *
 * Fields:
 *   input_class      KeyClass, ButtonClass, ValuatorClass, FeedbackClass,
 *                    ProximityClass, FocusClass or OtherClass.
 *   event_type_base  the event type of the first event of the class for
 *                    this device; the event class macros add the event's
 *                    offset to it.
 */
typedef struct {
    unsigned char input_class;
    unsigned char event_type_base;
} XInputClassInfo;

/*
 * XDevice - an open input device.
 *
 * The handle that XOpenDevice returns and every device request takes.
 *
 * Fields:
 *   device_id    the device's id, 0 to 255.
 *   num_classes  the number of entries in classes.
 *   classes      the device's input classes with their first event types,
 *                inside the handle's block.
 */
typedef struct {
    XID device_id;
    int num_classes;
    XInputClassInfo *classes;
} XDevice;

/* ------------------------------------------------------------------ */
/* Device state (XQueryDeviceState). */

/*
 * XDeviceState - the state of an open device, from XQueryDeviceState.
 *
 * One block: this head, then num_classes state records (XKeyState,
 * XButtonState, XValuatorState) one after another.
 *
 * Fields:
 *   device_id    the id of the device queried.
 *   num_classes  the number of state records at data.
 *   data         the first state record.
 */
typedef struct {
    XID device_id;
    int num_classes;
    XInputClass *data;
} XDeviceState;

/*
 * XValuatorState - the valuators of a device in a device state.
 *
 * The values follow the record directly, inside its length.
 *
 * Fields:
 *   class          ValuatorClass (c_class in C++).
 *   length         the number of bytes to the next record, the values
 *                  included.
 *   num_valuators  the number of values.
 *   mode           Absolute or Relative in bit 0 (DeviceMode), the
 *                  proximity state in bit 1 (ProximityState).
 *   valuators      the values, directly behind the record.
 */
typedef struct {
    unsigned char _OXI_CLASS_FIELD;
    unsigned char length;
    unsigned char num_valuators;
    unsigned char mode;
    int *valuators;
} XValuatorState;

/*
 * XKeyState - the keys of a device in a device state.
 *
 * Fields:
 *   class     KeyClass (c_class in C++).
 *   length    the number of bytes to the next record.
 *   num_keys  the number of keys the bits cover.
 *   keys      one bit per key code, set while the key is down: bit k%8 of
 *             byte k/8 for key code k.
 */
typedef struct {
    unsigned char _OXI_CLASS_FIELD;
    unsigned char length;
    short num_keys;
    char keys[32];
} XKeyState;

/*
 * XButtonState - the buttons of a device in a device state.
 *
 * Fields:
 *   class        ButtonClass (c_class in C++).
 *   length       the number of bytes to the next record.
 *   num_buttons  the number of buttons.
 *   buttons      one bit per button, set while it is down: bit b%8 of byte
 *                b/8 for button b.
 */
typedef struct {
    unsigned char _OXI_CLASS_FIELD;
    unsigned char length;
    short num_buttons;
    char buttons[32];
} XButtonState;

/* ------------------------------------------------------------------ */
/* Motion history (XGetDeviceMotionEvents). */

/*
 * XDeviceTimeCoord - one entry of a device's motion history.
 *
 * Fields:
 *   time  the server time of the entry.
 *   data  the valuator values at that time, as many as the axis count
 *         XGetDeviceMotionEvents gave.
 */
typedef struct {
    Time time;
    int *data;
} XDeviceTimeCoord;

/* ------------------------------------------------------------------ */
/* Functions. */

_XFUNCPROTOBEGIN

/* Version and error codes. */

/*
 * XGetExtensionVersion - asks the server for an extension's version.
 *
 * Asks whether the display's server has the extension called name and
 * which version of it the server speaks. With INAME ("XInputExtension") it
 * tells which requests of this library the server answers: version 1.0 for
 * most, 1.1 for XDeviceBell, 1.2 for XSetDeviceValuators, 1.3 for the
 * device controls.
 *
 * Arguments:
 *   display  the connection.
 *   name     the extension's name, for example INAME; NULL sends an empty
 *            name.
 *
 * Result: a new XExtensionVersion; its version fields hold a value only
 * when present is nonzero.
 * Failure: NULL when the reply failed (the error went through Xlib's error
 * handler) or memory ran short, and NULL with nothing sent for a name
 * longer than 65535 bytes, which the request cannot carry; the value 1
 * converted to the pointer type when the display's server lacks the X
 * Input Extension itself, which is then reported through
 * XMissingExtension.
 * Release: XFree.
 */
extern XExtensionVersion *XGetExtensionVersion(Display *display, _Xconst char *name);

/*
 * _xibaddevice, _xibadevent, _xibadmode, _xidevicebusy, _xibadclass - the
 * display's codes of the extension's errors.
 *
 * Each stores the error code that the extension's error has on this
 * display, to compare with the error_code of an XErrorEvent: BadDevice
 * (an invalid or unknown device), BadEvent (an invalid event type),
 * BadMode (an invalid mode), DeviceBusy (the device is busy) and BadClass
 * (an invalid event class). The macros BadDevice(display, error) and the
 * others call them. They send no request, so they may be called from an
 * error handler: they take the codes Xlib already knows on the display,
 * from the library's first call there (any call of this library, for
 * example XGetExtensionVersion or XListInputDevices) or from the program's
 * own XInitExtension(display, INAME).
 *
 * Arguments:
 *   display  the connection.
 *   error    where the code is stored.
 *
 * Result: none; the code goes to *error.
 * Failure: they store 0, which no error event carries, on a display whose
 * server lacks the extension, and on a display where nothing is known of
 * the extension yet (no call of this library has been made there and the
 * program has not initialised the extension with XInitExtension): call
 * them after the library's first call on the display.
 */
extern void _xibaddevice(Display *display, int *error);
extern void _xibadevent(Display *display, int *error);
extern void _xibadmode(Display *display, int *error);
extern void _xidevicebusy(Display *display, int *error);
extern void _xibadclass(Display *display, int *error);

/* Devices. */

/*
 * XListInputDevices - lists the server's input devices.
 *
 * Asks the server for every input device it knows, the core pointer and
 * keyboard included, and returns one block with a record per device, each
 * device's input class records (keys, buttons, valuators with their axes)
 * and the names. Pick a device by its id or name, then open it with
 * XOpenDevice.
 *
 * Arguments:
 *   display   the connection.
 *   ndevices  receives the number of devices.
 *
 * Result: an array of *ndevices XDeviceInfo records.
 * Failure: NULL with *ndevices 0 when the server reports no devices, when
 * the reply failed (Xlib's error handler has been called), could not be
 * read whole or does not describe the devices it counts, when memory ran
 * short, and when the server lacks the extension (reported through
 * XMissingExtension).
 * Release: XFreeDeviceList, which releases the whole block at once.
 */
extern XDeviceInfo *XListInputDevices(Display *display, int *ndevices);
/*
 * XFreeDeviceList - releases a device list.
 *
 * Releases the block that XListInputDevices returned, names and class
 * records included.
 *
 * Arguments:
 *   list  the list, or NULL.
 *
 * Result: none.
 * Failure: none; NULL is ignored.
 */
extern void XFreeDeviceList(XDeviceInfo *list);
/*
 * XOpenDevice - opens an input device for this client.
 *
 * Asks the server to open the device and returns the handle that every
 * device request takes, with the device's input classes and the first
 * event type of each. The core pointer and keyboard cannot be opened on
 * servers that have master devices: they answer BadDevice.
 *
 * Arguments:
 *   display    the connection.
 *   device_id  the device's id, as XListInputDevices reports it; only its
 *              low 8 bits are sent, so the handle's device_id is 0 to 255.
 *
 * Result: a new XDevice.
 * Failure: NULL when the server refused (the error went through Xlib's
 * error handler; BadDevice for an unknown id), when the reply could not be
 * read, or when memory ran short; the value 1 converted to the pointer type
 * when the server lacks the extension.
 * Release: XCloseDevice.
 */
extern XDevice *XOpenDevice(Display *display, XID device_id);
/*
 * XCloseDevice - closes an open device and releases its handle.
 *
 * Tells the server that this client no longer uses the device and releases
 * the handle; the handle must not be used afterwards. The request has no
 * reply: it leaves with Xlib's next flush.
 *
 * Arguments:
 *   display  the connection.
 *   device   the handle from XOpenDevice.
 *
 * Result: Success (0); the handle is released.
 * Failure: NoSuchExtension (1) when the server lacks the extension; the
 * handle is then kept. Server errors come later through Xlib's error
 * handler.
 */
extern int XCloseDevice(Display *display, XDevice *device);
/*
 * XQueryDeviceState - the keys and buttons held down and the valuators of a
 * device.
 *
 * Asks the server for the current state of an open device: one record per
 * input class that has state. Walk num_classes records from data, each
 * length bytes from the previous one, and cast each by its class to
 * XKeyState, XButtonState or XValuatorState.
 *
 * Arguments:
 *   display  the connection.
 *   device   an open device.
 *
 * Result: a new XDeviceState block.
 * Failure: NULL when the reply failed (Xlib's error handler has been
 * called), when it carried no state or could not be read whole, or when
 * memory ran short; the value 1 converted to the pointer type when the
 * server lacks the extension.
 * Release: XFreeDeviceState.
 */
extern XDeviceState *XQueryDeviceState(Display *display, XDevice *device);
/*
 * XFreeDeviceState - releases a device state.
 *
 * Passes the block on to XFree, as XFreeDeviceControl, XFreeFeedbackList
 * and XFreeDeviceMotionEvents do; they are one routine.
 *
 * Arguments:
 *   state  the block from XQueryDeviceState.
 *
 * Result: none.
 * Failure: none; NULL is passed on to XFree, which ignores it.
 */
extern void XFreeDeviceState(XDeviceState *state);

/* Events. */

/*
 * XSelectExtensionEvent - selects device events on a window.
 *
 * Asks the server to send this client the events that the classes name
 * when they happen on window (or propagate to it). Make the classes with
 * the macros DeviceKeyPress, DeviceMotionNotify and so on for an open
 * device. The selection replaces this client's earlier one on the window.
 * The request has no reply: it leaves with Xlib's next flush.
 *
 * Arguments:
 *   display      the connection.
 *   window       the window.
 *   event_list   the event classes.
 *   event_count  the number of classes in event_list.
 *
 * Result: Success (0) once the request is written.
 * Failure: NoSuchExtension (1) when the server lacks the extension;
 * BadValue for a negative count or a missing list and BadLength for a list
 * too long for one request, with nothing sent. Server errors (a bad window
 * or class) come later through Xlib's error handler.
 * See also: XGetSelectedExtensionEvents.
 */
extern int XSelectExtensionEvent(Display *display, Window window, XEventClass *event_list,
                                 int event_count);
/*
 * XGetSelectedExtensionEvents - the event classes selected on a window.
 *
 * Asks the server which event classes this client, and all clients
 * together, have selected on window.
 *
 * Arguments:
 *   display            the connection.
 *   window             the window.
 *   this_client_count  receives the number of classes this client selected.
 *   this_client_list   receives a new list of them, or NULL when there are
 *                      none.
 *   all_clients_count  receives the number of classes all clients selected.
 *   all_clients_list   receives a new list of them, or NULL when there are
 *                      none.
 *
 * Result: Success (0). When the reply carries no data (no classes at
 * all), the two counts are 0 and the list pointers keep what they held; a
 * list of 0 classes in a reply with data is stored as NULL.
 * Failure: NoSuchExtension (1) when the server lacks the extension. When
 * the reply failed (Xlib's error handler has been called) or memory ran
 * short the result is still Success. Every failure stores counts of 0;
 * the list pointers are then left as they were (refusal, failed reply) or
 * NULL. Set the lists to NULL before the call to tell.
 * Release: XFree on each list that is not NULL.
 */
extern int XGetSelectedExtensionEvents(Display *display, Window window, int *this_client_count,
                                       XEventClass **this_client_list, int *all_clients_count,
                                       XEventClass **all_clients_list);
/*
 * XChangeDeviceDontPropagateList - changes which device events stop at a
 * window.
 *
 * Adds event classes to, or removes them from, the list of events that do
 * not propagate from window to its ancestors. The request has no reply.
 *
 * Arguments:
 *   display      the connection.
 *   window       the window.
 *   event_count  the number of classes in event_list.
 *   event_list   the event classes.
 *   mode         AddToList or DeleteFromList.
 *
 * Result: Success (0) once the request is written.
 * Failure: NoSuchExtension (1) when the server lacks the extension;
 * BadValue for a negative count or a missing list and BadLength for a list
 * too long for one request, with nothing sent. Server errors come later
 * through Xlib's error handler.
 */
extern int XChangeDeviceDontPropagateList(Display *display, Window window, int event_count,
                                          XEventClass *event_list, int mode);
/*
 * XGetDeviceDontPropagateList - the device events that stop at a window.
 *
 * Asks the server for window's list of event classes that do not
 * propagate to its ancestors.
 *
 * Arguments:
 *   display  the connection.
 *   window   the window.
 *   count    receives the number of classes.
 *
 * Result: a new list of *count event classes.
 * Failure: NULL when the list is empty, when the reply failed (Xlib's
 * error handler has been called) or could not be read whole, or when memory
 * ran short; the value 1 converted to the pointer type when the server
 * lacks the extension. *count is 0 in every case.
 * Release: XFree.
 */
extern XEventClass *XGetDeviceDontPropagateList(Display *display, Window window, int *count);
/*
 * XSendExtensionEvent - sends a device event to a window.
 *
 * Converts the event into the wire events that carry it (a device event
 * with its valuators, a state event with its continuation events) and asks
 * the server to send them to destination, for the clients that selected
 * one of the classes. The request has no reply. Send device events with
 * this function rather than Xlib's XSendEvent, which carries only the
 * first wire event of one: the valuators are lost that way, and a motion
 * sent so never reaches the receiver, which waits for its valuators.
 *
 * Arguments:
 *   display      the connection.
 *   device       the open device the event names.
 *   destination  the window, or PointerWindow or InputFocus.
 *   propagate    whether the event propagates to ancestors that selected it.
 *   event_count  the number of classes in event_list.
 *   event_list   the event classes the event is sent for.
 *   event        the event: one of the extension's event records, its type
 *                set to the event's type number.
 *
 * Result: nonzero when the request was written.
 * Failure: 0 when the event could not be converted (not one of the
 * extension's events), with nothing sent; NoSuchExtension (1)
 * when the server lacks the extension, which is the same number as
 * success: check the extension first. Server errors come later through
 * Xlib's error handler.
 */
extern Status XSendExtensionEvent(Display *display, XDevice *device, Window destination,
                                  Bool propagate, int event_count, XEventClass *event_list,
                                  XEvent *event);

/* Grabs, focus and event release. */

/*
 * XGrabDevice - grabs a device for this client.
 *
 * Asks the server to send all of the device's events to this client,
 * relative to grab_window, until XUngrabDevice.
 *
 * Arguments:
 *   display             the connection.
 *   device              the open device.
 *   grab_window         the window the events are reported relative to.
 *   owner_events        whether events are reported normally to this
 *                       client's windows.
 *   event_count         the number of classes in event_list.
 *   event_list          the event classes to report.
 *   this_device_mode    GrabModeAsync or GrabModeSync for this device.
 *   other_devices_mode  GrabModeAsync or GrabModeSync for the other devices.
 *   time                a server time, or CurrentTime.
 *
 * Result: the server's status: GrabSuccess (0), AlreadyGrabbed,
 * GrabInvalidTime, GrabNotViewable or GrabFrozen.
 * Failure: NoSuchExtension (1) when the server lacks the extension (the
 * number of AlreadyGrabbed: check the extension first); BadValue for a
 * negative count or a missing list beside a positive count and BadLength
 * for a list too long for one request, with nothing sent; -1 when the
 * reply failed (Xlib's error handler has been called).
 */
extern int XGrabDevice(Display *display, XDevice *device, Window grab_window, Bool owner_events,
                       int event_count, XEventClass *event_list, int this_device_mode,
                       int other_devices_mode, Time time);
/*
 * XUngrabDevice - releases a grab of a device.
 *
 * Ends this client's active grab of the device, which XGrabDevice took,
 * when time is not earlier than the time of the grab.
 *
 * Arguments:
 *   display  the connection.
 *   device   the grabbed device.
 *   time     a server time, or CurrentTime.
 *
 * Result: Success (0) once the request is written; it leaves with Xlib's
 * next flush.
 * Failure: NoSuchExtension (1) when the server lacks the extension.
 * Server errors come later through Xlib's error handler.
 */
extern int XUngrabDevice(Display *display, XDevice *device, Time time);
/*
 * XGrabDeviceKey - grabs a key of a device passively.
 *
 * From now on, when the key goes down with the modifiers held on
 * grab_window, the device is grabbed for this client as by XGrabDevice.
 * The request has no reply.
 *
 * Arguments:
 *   display             the connection.
 *   device              the open device.
 *   key                 the key code, or AnyKey.
 *   modifiers           the modifier mask, or AnyModifier.
 *   modifier_device     the device whose modifiers count, or NULL for the
 *                       core keyboard.
 *   grab_window         the grab window.
 *   owner_events        whether events are reported normally to this
 *                       client's windows.
 *   event_count         the number of classes in event_list.
 *   event_list          the event classes to report during the grab.
 *   this_device_mode    GrabModeAsync or GrabModeSync for this device.
 *   other_devices_mode  GrabModeAsync or GrabModeSync for the other devices.
 *
 * Result: Success (0) once the request is written.
 * Failure: NoSuchExtension (1) when the server lacks the extension;
 * BadValue for a missing list beside a positive count and BadLength for a
 * list too long for one request, with nothing sent. Server errors
 * (BadAccess when another client holds the grab) come later through Xlib's
 * error handler.
 */
extern int XGrabDeviceKey(Display *display, XDevice *device, unsigned int key,
                          unsigned int modifiers, XDevice *modifier_device, Window grab_window,
                          Bool owner_events, unsigned int event_count, XEventClass *event_list,
                          int this_device_mode, int other_devices_mode);
/*
 * XUngrabDeviceKey - releases a passive key grab.
 *
 * Removes the passive grab that XGrabDeviceKey made with the same key,
 * modifiers, modifier device and window.
 *
 * Arguments:
 *   display          the connection.
 *   device           the open device.
 *   key              the key code, or AnyKey.
 *   modifiers        the modifier mask, or AnyModifier.
 *   modifier_device  the device whose modifiers count, or NULL for the core
 *                    keyboard.
 *   grab_window      the grab window.
 *
 * Result: Success (0) once the request is written.
 * Failure: NoSuchExtension (1) when the server lacks the extension. Server
 * errors come later through Xlib's error handler.
 */
extern int XUngrabDeviceKey(Display *display, XDevice *device, unsigned int key,
                            unsigned int modifiers, XDevice *modifier_device, Window grab_window);
/*
 * XGrabDeviceButton - grabs a button of a device passively.
 *
 * From now on, when the button goes down with the modifiers held on
 * grab_window, the device is grabbed for this client as by XGrabDevice.
 * The request has no reply.
 *
 * Arguments:
 *   display             the connection.
 *   device              the open device.
 *   button              the button, or AnyButton.
 *   modifiers           the modifier mask, or AnyModifier.
 *   modifier_device     the device whose modifiers count, or NULL for the
 *                       core keyboard.
 *   grab_window         the grab window.
 *   owner_events        whether events are reported normally to this
 *                       client's windows.
 *   event_count         the number of classes in event_list.
 *   event_list          the event classes to report during the grab.
 *   this_device_mode    GrabModeAsync or GrabModeSync for this device.
 *   other_devices_mode  GrabModeAsync or GrabModeSync for the other devices.
 *
 * Result: Success (0) once the request is written.
 * Failure: NoSuchExtension (1) when the server lacks the extension;
 * BadValue for a missing list beside a positive count and BadLength for a
 * list too long for one request, with nothing sent. Server errors come
 * later through Xlib's error handler.
 */
extern int XGrabDeviceButton(Display *display, XDevice *device, unsigned int button,
                             unsigned int modifiers, XDevice *modifier_device, Window grab_window,
                             Bool owner_events, unsigned int event_count, XEventClass *event_list,
                             int this_device_mode, int other_devices_mode);
/*
 * XUngrabDeviceButton - releases a passive button grab.
 *
 * Removes the passive grab that XGrabDeviceButton made with the same
 * button, modifiers, modifier device and window.
 *
 * Arguments:
 *   display          the connection.
 *   device           the open device.
 *   button           the button, or AnyButton.
 *   modifiers        the modifier mask, or AnyModifier.
 *   modifier_device  the device whose modifiers count, or NULL for the core
 *                    keyboard.
 *   grab_window      the grab window.
 *
 * Result: Success (0) once the request is written.
 * Failure: NoSuchExtension (1) when the server lacks the extension. Server
 * errors come later through Xlib's error handler.
 */
extern int XUngrabDeviceButton(Display *display, XDevice *device, unsigned int button,
                               unsigned int modifiers, XDevice *modifier_device,
                               Window grab_window);
/*
 * XAllowDeviceEvents - releases device events that a grab froze.
 *
 * When a grab in GrabModeSync froze a device's events, tells the server
 * how to go on: thaw them, let one more through, replay the event that
 * started the grab, and so on, as event_mode says. The request has no
 * reply.
 *
 * Arguments:
 *   display     the connection.
 *   device      the grabbed device.
 *   event_mode  AsyncThisDevice, SyncThisDevice, ReplayThisDevice,
 *               AsyncOtherDevices, AsyncAll or SyncAll.
 *   time        a server time, or CurrentTime.
 *
 * Result: Success (0) once the request is written.
 * Failure: NoSuchExtension (1) when the server lacks the extension. Server
 * errors come later through Xlib's error handler.
 */
extern int XAllowDeviceEvents(Display *display, XDevice *device, int event_mode, Time time);
/*
 * XGetDeviceFocus - the focus of a device.
 *
 * Asks the server which window has the focus of a device with a focus
 * class.
 *
 * Arguments:
 *   display    the connection.
 *   device     the open device.
 *   focus      receives the focus window, None, PointerRoot or
 *              FollowKeyboard.
 *   revert_to  receives what the focus reverts to: RevertToNone,
 *              RevertToPointerRoot, RevertToParent or
 *              RevertToFollowKeyboard.
 *   time       receives the server time of the last focus change.
 *
 * Result: Success (0), with the three values stored.
 * Failure: NoSuchExtension (1) when the server lacks the extension, with
 * nothing stored. When the reply failed (Xlib's error handler has been
 * called) the result is Success with None, RevertToNone and CurrentTime
 * stored.
 */
extern int XGetDeviceFocus(Display *display, XDevice *device, Window *focus, int *revert_to,
                           Time *time);
/*
 * XSetDeviceFocus - moves the focus of a device.
 *
 * Gives the focus of a device with a focus class to a window: the
 * device's key events are reported there.
 *
 * Arguments:
 *   display    the connection.
 *   device     the open device.
 *   focus      the window, None, PointerRoot or FollowKeyboard.
 *   revert_to  what the focus reverts to when the window becomes
 *              unviewable.
 *   time       a server time, or CurrentTime.
 *
 * Result: Success (0) once the request is written; it leaves with Xlib's
 * next flush.
 * Failure: NoSuchExtension (1) when the server lacks the extension. Server
 * errors come later through Xlib's error handler.
 */
extern int XSetDeviceFocus(Display *display, XDevice *device, Window focus, int revert_to,
                           Time time);

/* Mappings. */

/*
 * XGetDeviceKeyMapping - the key symbols of a device's key codes.
 *
 * Asks the server for the key symbols bound to keycount key codes from
 * first: *syms_per_code symbols per key code, key code after key code.
 *
 * Arguments:
 *   display        the connection.
 *   device         the open device.
 *   first          the first key code.
 *   keycount       the number of key codes, 0 to 255.
 *   syms_per_code  receives the number of symbols per key code.
 *
 * Result: a new array of keycount times *syms_per_code key symbols;
 * NoSymbol marks an empty place.
 * Failure: NULL when keycount is outside 0 to 255, when the reply failed
 * (Xlib's error handler has been called), carried no symbols or could not
 * be read whole, or when memory ran short; the value 1 converted to the
 * pointer type when the server lacks the extension. *syms_per_code is 0
 * in every case.
 * Release: XFree.
 */
extern KeySym *XGetDeviceKeyMapping(Display *display, XDevice *device,
#if NeedWidePrototypes
                                    unsigned int first,
#else
                                    KeyCode first,
#endif
                                    int keycount, int *syms_per_code);
/*
 * XChangeDeviceKeyMapping - binds key symbols to a device's key codes.
 *
 * Replaces the key symbols of count key codes from first, syms_per_code
 * symbols each. The request has no reply.
 *
 * Arguments:
 *   display        the connection.
 *   device         the open device.
 *   first          the first key code to change.
 *   syms_per_code  the number of symbols per key code, 0 to 255.
 *   keysyms        count times syms_per_code key symbols, key code after key
 *                  code.
 *   count          the number of key codes, 0 to 255.
 *
 * Result: Success (0) once the request is written; it leaves with Xlib's
 * next flush, and every client that selected DeviceMappingNotify hears of
 * the change.
 * Failure: NoSuchExtension (1) when the server lacks the extension;
 * BadValue for counts outside 0 to 255 or missing key symbols beside a
 * positive count, with nothing sent (the largest change the counts allow,
 * 255 key codes of 255 symbols, fits one request). Server errors come
 * later through Xlib's error handler.
 */
extern int XChangeDeviceKeyMapping(Display *display, XDevice *device, int first,
                                   int syms_per_code, KeySym *keysyms, int count);
/*
 * XGetDeviceModifierMapping - the key codes that act as a device's modifiers.
 *
 * Asks the server which of the device's key codes act as Shift, Lock,
 * Control and Mod1 to Mod5.
 *
 * Arguments:
 *   display  the connection.
 *   device   the open device.
 *
 * Result: a new XModifierKeymap: max_keypermod key codes for each of the
 * eight modifiers (Shift, Lock, Control, Mod1 to Mod5), 0 for an unused
 * place.
 * Failure: NULL when the reply failed (Xlib's error handler has been
 * called) or memory for the record ran short; a record whose modifiermap
 * is NULL when the table could not be read or memory for it ran short; the
 * value 1 converted to the pointer type when the server lacks the
 * extension.
 * Release: XFreeModifiermap, which releases the table and the record.
 */
extern XModifierKeymap *XGetDeviceModifierMapping(Display *display, XDevice *device);
/*
 * XSetDeviceModifierMapping - sets the key codes that act as a device's
 * modifiers.
 *
 * Replaces the key codes that act as the device's eight modifiers and
 * waits for the server's answer. Clients that selected DeviceMappingNotify
 * hear of the change.
 *
 * Arguments:
 *   display  the connection.
 *   device   the open device.
 *   modmap   the new map: max_keypermod (0 to 255) key codes for each of the
 *            eight modifiers, 0 for an unused place.
 *
 * Result: the server's status: MappingSuccess (0), MappingBusy when a key
 * of the new or old map is held down, or MappingFailed when the server
 * does not accept the keys as modifiers.
 * Failure: NoSuchExtension (1) when the server lacks the extension (the
 * number of MappingBusy: check the extension first); MappingFailed when
 * modmap is NULL, when max_keypermod is outside 0 to 255 or its table is
 * missing (nothing is sent for these) or when the reply failed (Xlib's
 * error handler has been called).
 */
extern int XSetDeviceModifierMapping(Display *display, XDevice *device, XModifierKeymap *modmap);
/*
 * XSetDeviceButtonMapping - sets the map from a device's physical to its
 * logical buttons.
 *
 * Replaces the device's button map, which says which logical button each
 * physical button reports, and waits for the server's answer.
 *
 * Arguments:
 *   display  the connection.
 *   device   the open device.
 *   map      map[i] is the logical button of physical button i + 1; 0
 *            disables it.
 *   nmap     the number of entries in map, 0 to 255.
 *
 * Result: the server's status: MappingSuccess (0), or MappingBusy when a
 * button whose mapping changes is held down.
 * Failure: NoSuchExtension (1) when the server lacks the extension (the
 * number of MappingBusy: check the extension first); MappingFailed when
 * nmap is outside 0 to 255 or map is missing beside a positive nmap
 * (nothing is sent for these) or when the reply failed (Xlib's error
 * handler has been called).
 */
extern int XSetDeviceButtonMapping(Display *display, XDevice *device, unsigned char map[],
                                   int nmap);
/*
 * XGetDeviceButtonMapping - the map from a device's physical to its logical
 * buttons.
 *
 * Copies up to nmap entries of the device's button map into map.
 *
 * Arguments:
 *   display  the connection.
 *   device   the open device.
 *   map      receives the map: map[i] is the logical button of physical
 *            button i + 1.
 *   nmap     the room in map.
 *
 * Result: the number of buttons in the device's map, also when it is
 * larger than nmap (then only nmap entries were copied).
 * Failure: 0 when the reply failed (Xlib's error handler has been called),
 * with map untouched, and 0 with nothing sent when map is NULL beside a
 * positive nmap; NoSuchExtension (1) when the server lacks the
 * extension, which is the count of a one-button map: check the extension
 * first.
 */
extern int XGetDeviceButtonMapping(Display *display, XDevice *device, unsigned char map[],
                                   unsigned int nmap);

/* Feedbacks and bell. */

/*
 * XGetFeedbackControl - the feedbacks of a device.
 *
 * Asks the server for the state of every feedback of the device (keyboard
 * click, bell and LEDs, pointer acceleration, string and integer displays,
 * LEDs, bells) and returns them as records one after another in one block.
 * Step from one to the next by each record's length.
 *
 * Arguments:
 *   display        the connection.
 *   device         the open device.
 *   num_feedbacks  receives the number of feedbacks.
 *
 * Result: a new list of *num_feedbacks feedback state records, the first
 * at the returned address.
 * Failure: NULL when the device has no feedbacks, when the reply failed
 * (Xlib's error handler has been called), could not be read whole or does
 * not hold the feedbacks it counts, or when memory ran short; the value 1
 * converted to the pointer type when the server lacks the extension.
 * *num_feedbacks is 0 in every case.
 * Release: XFreeFeedbackList.
 */
extern XFeedbackState *XGetFeedbackControl(Display *display, XDevice *device,
                                           int *num_feedbacks);
/*
 * XFreeFeedbackList - releases a feedback list.
 *
 * Passes the block on to XFree; no record of it may be released on its
 * own.
 *
 * Arguments:
 *   list  the list from XGetFeedbackControl.
 *
 * Result: none.
 * Failure: none; NULL is passed on to XFree, which ignores it.
 */
extern void XFreeFeedbackList(XFeedbackState *list);
/*
 * XChangeFeedbackControl - changes one feedback of a device.
 *
 * Sends the fields of the control record that mask names to the feedback
 * whose class and id the record gives. The request has no reply.
 *
 * Arguments:
 *   display  the connection.
 *   device   the open device.
 *   mask     the fields to change: DvAccelNum and the other Dv masks of the
 *            record's class.
 *   control  one of the control records (XPtrFeedbackControl and the
 *            others) cast to XFeedbackControl, its class and id set.
 *
 * Result: Success (0) once the request is written.
 * Failure: NoSuchExtension (1) when the server lacks the extension;
 * BadValue for a missing record or one the library cannot send (a
 * negative count of key symbols, a missing array, a length that does not
 * cover the head) and BadLength for a record too long for the request,
 * with nothing sent. Server errors (BadMatch for an unknown feedback,
 * BadValue for a value out of range) come later through Xlib's error
 * handler.
 */
extern int XChangeFeedbackControl(Display *display, XDevice *device, unsigned long mask,
                                  XFeedbackControl *control);
/*
 * XDeviceBell - rings a bell of a device.
 *
 * Needs protocol version 1.1.
 *
 * Arguments:
 *   display          the connection.
 *   device           the open device.
 *   feedback_class   KbdFeedbackClass or BellFeedbackClass.
 *   feedback_id      the id of the feedback.
 *   percent          the volume, -100 to 100, relative to the feedback's
 *                    own.
 *
 * Result: Success (0) once the request is written.
 * Failure: NoSuchExtension (1) when the server lacks the extension or
 * version 1.1. Server errors come later through Xlib's error handler.
 */
extern int XDeviceBell(Display *display, XDevice *device, XID feedback_class, XID feedback_id,
                       int percent);

/* Device controls. */

/*
 * XGetDeviceControl - the state of a device control.
 *
 * Needs protocol version 1.3. For DEVICE_RESOLUTION the result is an
 * XDeviceResolutionState.
 *
 * Arguments:
 *   display  the connection.
 *   device   the open device.
 *   control  the control, DEVICE_RESOLUTION.
 *
 * Result: a new state block, to cast to the record of the control.
 * Failure: NULL when the reply failed (Xlib's error handler has been
 * called), carried no state or could not be read whole, or when memory ran
 * short; the value 1 converted to the pointer type when the server lacks
 * the extension or version 1.3.
 * Release: XFreeDeviceControl.
 */
extern XDeviceControl *XGetDeviceControl(Display *display, XDevice *device, int control);
/*
 * XFreeDeviceControl - releases a device control state.
 *
 * Passes the block on to XFree.
 *
 * Arguments:
 *   control  the block from XGetDeviceControl.
 *
 * Result: none.
 * Failure: none; NULL is passed on to XFree, which ignores it.
 */
extern void XFreeDeviceControl(XDeviceControl *control);
/*
 * XChangeDeviceControl - changes a device control.
 *
 * Needs protocol version 1.3. Waits for the server's answer.
 *
 * Arguments:
 *   display  the connection.
 *   device   the open device.
 *   control  the control, DEVICE_RESOLUTION.
 *   value    the new value: an XDeviceResolutionControl cast to
 *            XDeviceControl.
 *
 * Result: the server's status: Success (0), DeviceBusy or another status
 * byte.
 * Failure: NoSuchExtension (1) when the server lacks the extension or
 * version 1.3, and 1 also when the reply failed (Xlib's error handler has
 * been called); BadValue for a missing record or one the library cannot
 * send (a negative count or more than 255 valuators, a missing array, a
 * length that does not cover the head) and BadLength for a record too long
 * for the request, with nothing sent.
 */
extern int XChangeDeviceControl(Display *display, XDevice *device, int control,
                                XDeviceControl *value);

/* Core devices, mode and valuators. */

/*
 * XChangeKeyboardDevice - makes a device the core keyboard.
 *
 * Servers with master devices refuse it with BadDevice.
 *
 * Arguments:
 *   display  the connection.
 *   device   the open device.
 *
 * Result: the server's status: Success (0), AlreadyGrabbed, GrabFrozen or
 * another status byte.
 * Failure: NoSuchExtension (1) when the server lacks the extension; the
 * code of the server's error (BadDevice, BadMatch and so on, above 1) when
 * the reply failed, after Xlib's error handler has been called;
 * BadImplementation when it failed without an error reply (the connection
 * was lost).
 */
extern int XChangeKeyboardDevice(Display *display, XDevice *device);
/*
 * XChangePointerDevice - makes a device the core pointer.
 *
 * Servers with master devices refuse it with BadDevice.
 *
 * Arguments:
 *   display  the connection.
 *   device   the open device, with at least two valuators.
 *   xaxis    the valuator that becomes the pointer's x.
 *   yaxis    the valuator that becomes the pointer's y.
 *
 * Result: the server's status: Success (0), AlreadyGrabbed, GrabFrozen or
 * another status byte.
 * Failure: NoSuchExtension (1) when the server lacks the extension; the
 * code of the server's error when the reply failed, after Xlib's error
 * handler has been called; BadImplementation when it failed without an
 * error reply (the connection was lost).
 */
extern int XChangePointerDevice(Display *display, XDevice *device, int xaxis, int yaxis);
/*
 * XSetDeviceMode - sets whether a device's valuators report absolute or
 * relative values.
 *
 * The valuators of an Absolute device report positions, those of a
 * Relative one motion. Many servers do not let a device's mode change.
 *
 * Arguments:
 *   display  the connection.
 *   device   the open device.
 *   mode     Absolute or Relative.
 *
 * Result: the server's status: Success (0) or AlreadyGrabbed.
 * Failure: NoSuchExtension (1) when the server lacks the extension (the
 * number of AlreadyGrabbed: check the extension first); the code of the
 * server's error when the reply failed (BadMatch for a device whose mode
 * cannot change), after Xlib's error handler has been called;
 * BadImplementation when it failed without an error reply (the connection
 * was lost).
 */
extern int XSetDeviceMode(Display *display, XDevice *device, int mode);
/*
 * XSetDeviceValuators - sets a run of a device's valuators.
 *
 * Needs protocol version 1.2.
 *
 * Arguments:
 *   display         the connection.
 *   device          the open device.
 *   valuators       the new values.
 *   first_valuator  the first valuator to set.
 *   num_valuators   the number of values, 0 to 255.
 *
 * Result: the server's status: Success (0), AlreadyGrabbed or another
 * status byte.
 * Failure: NoSuchExtension (1) when the server lacks the extension or
 * version 1.2; BadValue for a count outside 0 to 255 or a missing array,
 * with nothing sent; the code of the server's error when the reply failed,
 * after Xlib's error handler has been called; BadImplementation when it
 * failed without an error reply (the connection was lost).
 */
extern int XSetDeviceValuators(Display *display, XDevice *device, int *valuators,
                               int first_valuator, int num_valuators);

/* Motion history. */

/*
 * XGetDeviceMotionEvents - a device's motion history between two times.
 *
 * Asks the server for the valuator values it kept for the device between
 * start and stop; the size of the history is the motion_buffer of the
 * device's XValuatorInfo.
 *
 * Arguments:
 *   display     the connection.
 *   device      the open device.
 *   start       the first server time, or CurrentTime.
 *   stop        the last server time, or CurrentTime.
 *   nEvents     receives the number of entries.
 *   mode        receives the device's mode, Absolute or Relative.
 *   axis_count  receives the number of values per entry.
 *
 * Result: a new array of *nEvents entries, each with its time and
 * *axis_count values.
 * Failure: NULL with *nEvents 0 when the history is empty, when the reply
 * failed (Xlib's error handler has been called) or could not be read
 * whole, or when memory ran short; the value 1 converted to the pointer
 * type when the server lacks the extension, with *nEvents 0 and nothing
 * else stored.
 * Release: XFreeDeviceMotionEvents.
 */
extern XDeviceTimeCoord *XGetDeviceMotionEvents(Display *display, XDevice *device, Time start,
                                                Time stop, int *nEvents, int *mode,
                                                int *axis_count);
/*
 * XFreeDeviceMotionEvents - releases a motion history.
 *
 * Passes the block on to XFree; the values lie inside it.
 *
 * Arguments:
 *   events  the array from XGetDeviceMotionEvents.
 *
 * Result: none.
 * Failure: none; NULL is passed on to XFree, which ignores it.
 */
extern void XFreeDeviceMotionEvents(XDeviceTimeCoord *events);

_XFUNCPROTOEND

#endif /* OSTRAXI_H */
