/* SPDX-License-Identifier: MIT */
/* The smallest useful client of the library, in plain C: prints the X
 * Input Extension version of a display (the one named on the command line,
 * or $DISPLAY) and the input devices with their keys, buttons and
 * valuators. */
#include <stdio.h>

#include <OstraXi.h>

static const char *use_name(int use)
{
    switch (use) {
    case IsXPointer: return "core pointer";
    case IsXKeyboard: return "core keyboard";
    case IsXExtensionKeyboard: return "extension keyboard";
    case IsXExtensionPointer: return "extension pointer";
    default: return "extension device";
    }
}

/* One line per device: its classes follow one another in the list, each
 * record length bytes long. */
static void print_devices(Display *dpy)
{
    int count = 0, i, k;
    XDeviceInfo *devices = XListInputDevices(dpy, &count);

    if (!devices) {
        printf("no input devices\n");
        return;
    }
    for (i = 0; i < count; i++) {
        XAnyClassInfo *any = devices[i].inputclassinfo;
        printf("  %2lu %-20s %s:", devices[i].id, use_name(devices[i].use), devices[i].name);
        for (k = 0; k < devices[i].num_classes; k++) {
            if (any->class == KeyClass) {
                XKeyInfo *keys = (XKeyInfo *) any;
                printf(" keys %u-%u", keys->min_keycode, keys->max_keycode);
            } else if (any->class == ButtonClass) {
                printf(" %d buttons", ((XButtonInfo *) any)->num_buttons);
            } else if (any->class == ValuatorClass) {
                printf(" %d valuators", ((XValuatorInfo *) any)->num_axes);
            }
            any = (XAnyClassInfo *) ((char *) any + any->length);
        }
        printf("\n");
    }
    XFreeDeviceList(devices);
}

int main(int argc, char **argv)
{
    const char *name = argc > 1 ? argv[1] : NULL;
    Display *dpy = XOpenDisplay(name);
    XExtensionVersion *version;
    int status = 0;

    if (!dpy) {
        fprintf(stderr, "ostraxi-demo: cannot open display %s\n", XDisplayName(name));
        return 2;
    }
    version = XGetExtensionVersion(dpy, INAME);
    if (version == (XExtensionVersion *) NoSuchExtension) {
        printf("%s: no X Input Extension\n", DisplayString(dpy));
        status = 3;
    } else if (!version) {
        printf("%s: the version query failed\n", DisplayString(dpy));
        status = 4;
    } else if (!version->present) {
        printf("%s: the server reports the X Input Extension absent\n", DisplayString(dpy));
        XFree(version);
        status = 3;
    } else {
        printf("%s: X Input Extension %d.%d\n", DisplayString(dpy), version->major_version,
               version->minor_version);
        XFree(version);
        print_devices(dpy);
    }
    XCloseDisplay(dpy);
    return status;
}
