// Starts a program and waits, without polling, for an X window whose title
// begins with a given text; prints the milliseconds from just before the
// exec to that title, and the program's process id.
//   title_wait [--hold] PREFIX PROGRAM [ARGS...]
// Without --hold the program is ended at once; with it, title_wait keeps it
// running until its own standard input closes (for memory readings).
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// Points into argv; it is set in main before the first call to title_matches.
static const char* prefix;
// Both atoms are interned once in main, and title_matches and the event loop compare against them.
static Atom net_wm_name;
static Atom utf8_string;

// Uses the monotonic clock, so changes to the wall clock do not skew the measurement.
static double now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Xlib's default handler exits on an error; returning 0 lets a request on a window that is already
// gone simply fail, so the scan goes on.
static int ignore_errors(Display* display, XErrorEvent* event)
{
    // Windows come and go while they are looked at.
    (void)display;
    (void)event;
    return 0;
}

// A window matches when either its UTF-8 _NET_WM_NAME or its older WM_NAME begins with the prefix;
// the second is read only when the first does not match.
static int title_matches(Display* display, Window window)
{
    int matched = 0;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    // The length is counted in 32-bit units, so at most 16384 bytes are read; only the start of
    // the title matters. Xlib ends the returned data with a zero byte, which is where strncmp
    // stops.
    if (XGetWindowProperty(
            display, window, net_wm_name, 0, 4096, False, utf8_string, &type, &format, &count, &after, &data)
            == Success
        && data) {
        matched = strncmp((const char*)data, prefix, strlen(prefix)) == 0;
        XFree(data);
    }
    if (!matched) {
        char* name = NULL;
        if (XFetchName(display, window, &name) && name) {
            matched = strncmp(name, prefix, strlen(prefix)) == 0;
            XFree(name);
        }
    }
    return matched;
}

// Selects events before checking the title, so a title set right after the check still arrives as
// a PropertyNotify. SubstructureNotifyMask makes later children arrive as CreateNotify events. The
// walk stops at the first match.
static int watch_tree(Display* display, Window window)
{
    XSelectInput(display, window, PropertyChangeMask | SubstructureNotifyMask);
    if (title_matches(display, window))
        return 1;
    Window root, parent, *children = NULL;
    unsigned int count = 0;
    int matched = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !matched; i++)
            matched = watch_tree(display, children[i]);
        if (children)
            XFree(children);
    }
    return matched;
}

int main(int argc, char** argv)
{
    // hold is 0 or 1 and moves every argument index along by one: with "--hold", the prefix is
    // argv[2] and the program argv[3].
    int hold = argc > 1 && strcmp(argv[1], "--hold") == 0;
    if (argc < 3 + hold) {
        fprintf(stderr, "usage: title_wait [--hold] PREFIX PROGRAM [ARGS...]\n");
        return 2;
    }
    prefix = argv[1 + hold];
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "title_wait: no display\n");
        return 2;
    }
    XSetErrorHandler(ignore_errors);
    net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    utf8_string = XInternAtom(display, "UTF8_STRING", False);
    Window root = DefaultRootWindow(display);
    // XSync makes sure the root selection is in place on the server before the fork, so no
    // top-level window the program creates goes unseen.
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    double started = now_ms();
    pid_t child = fork();
    if (child == 0) {
        // argv + 2 + hold is the program's own argument list, still ended by main's NULL; status
        // 127 marks a failed exec.
        execvp(argv[2 + hold], argv + 2 + hold);
        _exit(127);
    }
    // Checks windows that already exist first; one of them with a matching title ends the wait at
    // once.
    int matched = watch_tree(display, root);
    while (!matched) {
        XEvent event;
        // XNextEvent blocks until an event arrives, so the loop never polls; the check for the
        // child's exit runs once after each event.
        XNextEvent(display, &event);
        if (event.type == CreateNotify)
            matched = watch_tree(display, event.xcreatewindow.window);
        else if (event.type == PropertyNotify
            && (event.xproperty.atom == net_wm_name || event.xproperty.atom == XA_WM_NAME))
            matched = title_matches(display, event.xproperty.window);
        int status;
        if (!matched && waitpid(child, &status, WNOHANG) == child) {
            fprintf(stderr, "title_wait: the program ended before its title appeared\n");
            return 1;
        }
    }
    // Prints the elapsed milliseconds and the process id on one line, such as "412.3 12345"; the
    // flush lets a reader see it before the hold.
    printf("%.1f %d\n", now_ms() - started, (int)child);
    fflush(stdout);
    if (hold) {
        char buffer[256];
        // Reads and throws away input until end of file or an error, then ends the program as in
        // the case without --hold.
        while (fread(buffer, 1, sizeof buffer, stdin) > 0) { }
    }
    // SIGTERM, then a blocking waitpid that reaps the child so it is not left as a zombie.
    kill(child, SIGTERM);
    waitpid(child, NULL, 0);
    XCloseDisplay(display);
    return 0;
}
