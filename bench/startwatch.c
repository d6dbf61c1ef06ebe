/* Starts a program and prints the milliseconds from its start until the X
 * server maps its first real window (one that is not override-redirect, is
 * larger than a placeholder, and whose _NET_WM_PID names the program).
 * Watches the root window's map events, so no polling blurs the figure.
 * The program is left running; its pid is printed after the time.
 *
 *   startwatch PROGRAM [ARG]...      prints "MILLISECONDS PID"
 *
 * Exits 1 when no window appears within 30 s (the program is killed then).
 */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static long window_pid(Display* d, Window w)
{
    static Atom pid_atom = None;
    if (pid_atom == None)
        pid_atom = XInternAtom(d, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    long pid = -1;
    if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success
        && data && count == 1 && format == 32)
        pid = *(long*)data;
    if (data)
        XFree(data);
    return pid;
}

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: startwatch PROGRAM [ARG]...\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "startwatch: cannot open the display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);

    const double start = now_ms();
    const pid_t child = fork();
    if (child == 0) {
        // Our output is the figure alone; the caller waits for it to close.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execvp(argv[1], argv + 1);
        perror("startwatch: exec");
        _exit(127);
    }
    if (child < 0) {
        perror("startwatch: fork");
        return 2;
    }

    struct pollfd fd = {ConnectionNumber(d), POLLIN, 0};
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != MapNotify || e.xmap.override_redirect)
                continue;
            XWindowAttributes a;
            if (!XGetWindowAttributes(d, e.xmap.window, &a) || a.width <= 10 || a.height <= 10)
                continue;
            if (window_pid(d, e.xmap.window) == child) {
                printf("%.1f %d\n", now_ms() - start, (int)child);
                return 0;
            }
        }
        const double left = start + 30000 - now_ms();
        if (left <= 0 || poll(&fd, 1, (int)left + 1) < 0)
            break;
    }
    fprintf(stderr, "startwatch: no window within 30 s\n");
    kill(child, SIGKILL);
    return 1;
}
