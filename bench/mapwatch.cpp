// pelrin-mapwatch: waits for a window with the given title to be mapped on the X display and
// prints the moment (CLOCK_REALTIME, nanoseconds), so that a benchmark can time a window from
// outside the program without polling.
//
//   pelrin-mapwatch TITLE [TIMEOUT_SECONDS]
//
// It prints "ready" once it listens, then the time of the first map of a top-level window (or of
// a window manager's frame holding it) titled TITLE, and exits 0; 1 on timeout (default 30 s).

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

std::string TitleOf(Display* display, Window window)
{
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success && data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

// The window itself or one of its descendants (a frame holds the client a level or two down).
bool HoldsTitle(Display* display, Window window, const std::string& title, int depth)
{
    if (TitleOf(display, window) == title)
        return true;
    if (depth == 0)
        return false;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = HoldsTitle(display, children[i], title, depth - 1);
    if (children)
        XFree(children);
    return found;
}

long long NowNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: pelrin-mapwatch TITLE [TIMEOUT_SECONDS]\n", stderr);
        return 2;
    }
    const std::string title = argv[1];
    const int timeoutMs = (argc > 2 ? std::atoi(argv[2]) : 30) * 1000;
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        std::fputs("pelrin-mapwatch: cannot open the display\n", stderr);
        return 2;
    }
    Display* d = display.get();
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    std::puts("ready");
    std::fflush(stdout);

    const long long deadline = NowNs() + static_cast<long long>(timeoutMs) * 1000000LL;
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    for (;;) {
        while (XPending(d)) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type != MapNotify)
                continue;
            const long long seen = NowNs();
            if (HoldsTitle(d, event.xmap.window, title, 2)) {
                std::printf("%lld\n", seen);
                return 0;
            }
        }
        const long long left = (deadline - NowNs()) / 1000000LL;
        if (left <= 0)
            return 1;
        ::poll(&fd, 1, static_cast<int>(left));
    }
}
