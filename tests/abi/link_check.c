/* SPDX-License-Identifier: MIT */
/* A C program built against the installed interface: it takes the address
 * of every exported function through the shared library, checks that the
 * four release names are one routine, and calls the functions that need no
 * display. */
#include <dlfcn.h>
#include <stdio.h>

#include <OstraXi.h>

typedef void (*any_function)(void);

#define ENTRY(f) { #f, (any_function) (f) }

static const struct {
    const char *name;
    any_function address;
} entries[] = {
    ENTRY(XGetExtensionVersion), ENTRY(XListInputDevices), ENTRY(XFreeDeviceList),
    ENTRY(XOpenDevice), ENTRY(XCloseDevice), ENTRY(XQueryDeviceState), ENTRY(XFreeDeviceState),
    ENTRY(XSelectExtensionEvent), ENTRY(XGetSelectedExtensionEvents),
    ENTRY(XChangeDeviceDontPropagateList), ENTRY(XGetDeviceDontPropagateList),
    ENTRY(XSendExtensionEvent), ENTRY(XGrabDevice), ENTRY(XUngrabDevice), ENTRY(XGrabDeviceKey),
    ENTRY(XUngrabDeviceKey), ENTRY(XGrabDeviceButton), ENTRY(XUngrabDeviceButton),
    ENTRY(XAllowDeviceEvents), ENTRY(XGetDeviceFocus), ENTRY(XSetDeviceFocus),
    ENTRY(XGetDeviceKeyMapping), ENTRY(XChangeDeviceKeyMapping), ENTRY(XGetDeviceModifierMapping),
    ENTRY(XSetDeviceModifierMapping), ENTRY(XGetDeviceButtonMapping), ENTRY(XSetDeviceButtonMapping),
    ENTRY(XGetFeedbackControl), ENTRY(XFreeFeedbackList), ENTRY(XChangeFeedbackControl),
    ENTRY(XDeviceBell), ENTRY(XGetDeviceControl), ENTRY(XFreeDeviceControl),
    ENTRY(XChangeDeviceControl), ENTRY(XChangeKeyboardDevice), ENTRY(XChangePointerDevice),
    ENTRY(XSetDeviceMode), ENTRY(XSetDeviceValuators), ENTRY(XGetDeviceMotionEvents),
    ENTRY(XFreeDeviceMotionEvents), ENTRY(_xibaddevice), ENTRY(_xibadevent), ENTRY(_xibadmode),
    ENTRY(_xidevicebusy), ENTRY(_xibadclass),
};

int main(void)
{
    size_t i;
    int failures = 0;
    const size_t count = sizeof entries / sizeof entries[0];

    for (i = 0; i < count; i++) {
        if (!entries[i].address) {
            printf("%s has no address\n", entries[i].name);
            failures++;
        }
    }
    /* Distinct functions have distinct addresses as far as the compiler
     * knows, so the addresses are asked of the dynamic linker. */
    {
        void *state = dlsym(RTLD_DEFAULT, "XFreeDeviceState");
        if (!state || dlsym(RTLD_DEFAULT, "XFreeDeviceControl") != state ||
            dlsym(RTLD_DEFAULT, "XFreeFeedbackList") != state ||
            dlsym(RTLD_DEFAULT, "XFreeDeviceMotionEvents") != state) {
            printf("the four release names are not one routine\n");
            failures++;
        }
    }
    /* Release functions given NULL: the list release ignores it, the shared
     * routine passes it on to XFree, which accepts it. */
    XFreeDeviceList(NULL);
    XFreeDeviceState(NULL);

    if (count != 45) {
        printf("%lu entries, not 45\n", (unsigned long) count);
        failures++;
    }
    if (failures == 0)
        printf("linked: %lu functions\n", (unsigned long) count);
    return failures != 0;
}
