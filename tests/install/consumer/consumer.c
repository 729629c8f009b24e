/* SPDX-License-Identifier: MIT */
/* A program built against an installed OstraXi: prints the extension
 * version, the number of devices and the file the library was loaded
 * from. Exit status 0 only when all three were had. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>

#include <OstraXi.h>

int main(int argc, char **argv)
{
    Display *dpy = XOpenDisplay(argc > 1 ? argv[1] : NULL);
    XExtensionVersion *version;
    XDeviceInfo *devices;
    Dl_info where;
    int count = 0;

    if (!dpy) {
        fprintf(stderr, "consumer: cannot open the display\n");
        return 2;
    }
    version = XGetExtensionVersion(dpy, INAME);
    if (!version || version == (XExtensionVersion *) NoSuchExtension || !version->present) {
        fprintf(stderr, "consumer: no X Input Extension\n");
        return 3;
    }
    printf("version %d.%d\n", version->major_version, version->minor_version);
    XFree(version);

    devices = XListInputDevices(dpy, &count);
    if (!devices) {
        fprintf(stderr, "consumer: no device list\n");
        return 4;
    }
    printf("devices %d\n", count);
    XFreeDeviceList(devices);
    XCloseDisplay(dpy);

    if (!dladdr((void *) XListInputDevices, &where) || !where.dli_fname) {
        fprintf(stderr, "consumer: cannot tell where the library came from\n");
        return 5;
    }
    printf("library %s\n", where.dli_fname);
    return 0;
}
