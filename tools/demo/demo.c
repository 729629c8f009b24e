/* Prints the X Input Extension version of a display: the one named on the
 * command line, or $DISPLAY. */
#include <stdio.h>

#include <OstraXi.h>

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
    }
    XCloseDisplay(dpy);
    return status;
}
