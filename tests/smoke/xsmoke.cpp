// The desktop's side of the smoke test: finds a program's windows on the X server
// by the process id they carry, photographs them, and asks them to close the way a
// window manager does when the user clicks the close button (WM_DELETE_WINDOW).
//
//   xsmoke wait PID SECONDS    exit 0 once a window of PID is shown, 1 if none in time
//   xsmoke shot PID FILE.png   the largest shown window of PID; exit 2 if it is one flat colour
//   xsmoke close PID           sends the close request to every shown window of PID
//   xsmoke click PID DX DY     a left click DX, DY pixels in from the right and bottom
//                              edges of the topmost shown window of PID (XTEST)
//   xsmoke top PID             prints the topmost shown window of PID: id, width, height
#include <QImage>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

long WindowPid(Display* d, Window w)
{
    Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
    if (pidAtom == None) return -1;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && count == 1 && format == 32)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
}

// Top-level windows of the process that are on the screen. Without a window
// manager the top-level windows are the root's children.
std::vector<Window> ShownWindows(Display* d, long pid)
{
    std::vector<Window> shown;
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return shown;
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        if (a.width < 2 || a.height < 2) continue;
        if (WindowPid(d, children[i]) == pid) shown.push_back(children[i]);
    }
    if (children) XFree(children);
    return shown;
}

int Wait(Display* d, long pid, double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        if (!ShownWindows(d, pid).empty()) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 1;
}

Window Largest(Display* d, long pid, XWindowAttributes& ba)
{
    Window best = 0;
    long bestArea = 0;
    for (Window w : ShownWindows(d, pid)) {
        XWindowAttributes a;
        XGetWindowAttributes(d, w, &a);
        if (static_cast<long>(a.width) * a.height > bestArea) {
            best = w;
            bestArea = static_cast<long>(a.width) * a.height;
            ba = a;
        }
    }
    return best;
}

int Shot(Display* d, long pid, const char* file)
{
    XWindowAttributes ba = {};
    Window best = Largest(d, pid, ba);
    if (!best) {
        std::fprintf(stderr, "xsmoke: no window of process %ld is shown\n", pid);
        return 1;
    }
    XImage* img = XGetImage(d, best, 0, 0, ba.width, ba.height, AllPlanes, ZPixmap);
    if (!img) {
        std::fprintf(stderr, "xsmoke: cannot read the window's picture\n");
        return 1;
    }
    QImage out(ba.width, ba.height, QImage::Format_RGB32);
    std::set<unsigned long> colours;
    for (int y = 0; y < ba.height; ++y)
        for (int x = 0; x < ba.width; ++x) {
            unsigned long p = XGetPixel(img, x, y);
            out.setPixel(x, y, static_cast<QRgb>(0xFF000000u | (p & 0xFFFFFFu)));
            if (colours.size() < 16) colours.insert(p & 0xFFFFFFu);
        }
    XDestroyImage(img);
    if (!out.save(QString::fromLocal8Bit(file), "PNG")) {
        std::fprintf(stderr, "xsmoke: cannot write %s\n", file);
        return 1;
    }
    std::printf("%dx%d, %zu%s colours\n", ba.width, ba.height, colours.size(), colours.size() >= 16 ? "+" : "");
    if (colours.size() < 2) {
        std::fprintf(stderr, "xsmoke: the window shows nothing (one flat colour)\n");
        return 2;
    }
    return 0;
}

int Close(Display* d, long pid)
{
    Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
    int sent = 0;
    for (Window w : ShownWindows(d, pid)) {
        XEvent e = {};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = protocols;
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(del);
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, w, False, NoEventMask, &e);
        ++sent;
    }
    XFlush(d);
    std::printf("close request sent to %d window(s)\n", sent);
    return 0;
}

// The children of the root come in stacking order, the topmost last.
Window Topmost(Display* d, long pid, XWindowAttributes& a)
{
    const std::vector<Window> shown = ShownWindows(d, pid);
    if (shown.empty()) return 0;
    XGetWindowAttributes(d, shown.back(), &a);
    return shown.back();
}

int Top(Display* d, long pid)
{
    XWindowAttributes a = {};
    const Window w = Topmost(d, pid, a);
    if (!w) return 1;
    std::printf("%lu %d %d\n", static_cast<unsigned long>(w), a.width, a.height);
    return 0;
}

// A real click, as the pointer makes it, through the X test extension (loaded when
// needed, so that the other commands run without it).
int Click(Display* d, long pid, int dx, int dy)
{
    XWindowAttributes a = {};
    Window w = Topmost(d, pid, a);
    if (!w) {
        std::fprintf(stderr, "xsmoke: no window of process %ld is shown\n", pid);
        return 1;
    }
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    using Motion = int (*)(Display*, int, int, int, unsigned long);
    using Button = int (*)(Display*, unsigned int, Bool, unsigned long);
    auto motion = xtst ? reinterpret_cast<Motion>(dlsym(xtst, "XTestFakeMotionEvent")) : nullptr;
    auto button = xtst ? reinterpret_cast<Button>(dlsym(xtst, "XTestFakeButtonEvent")) : nullptr;
    if (!motion || !button) {
        std::fprintf(stderr, "xsmoke: the X test extension library is missing\n");
        return 1;
    }
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), a.width - dx, a.height - dy, &x, &y, &child);
    motion(d, -1, x, y, 0);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    button(d, 1, True, 0);
    button(d, 1, False, 0);
    XSync(d, False);
    std::printf("clicked at %d,%d\n", x, y);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: xsmoke wait PID SECONDS | shot PID FILE.png | close PID | click PID DX DY | top PID\n");
        return 64;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "xsmoke: cannot open the display\n");
        return 1;
    }
    std::string cmd = argv[1];
    long pid = std::strtol(argv[2], nullptr, 10);
    int rc = 64;
    if (cmd == "wait" && argc == 4) rc = Wait(d, pid, std::atof(argv[3]));
    else if (cmd == "shot" && argc == 4) rc = Shot(d, pid, argv[3]);
    else if (cmd == "close" && argc == 3) rc = Close(d, pid);
    else if (cmd == "top" && argc == 3) rc = Top(d, pid);
    else if (cmd == "click" && argc == 5) rc = Click(d, pid, std::atoi(argv[3]), std::atoi(argv[4]));
    else std::fprintf(stderr, "xsmoke: unknown command\n");
    XCloseDisplay(d);
    return rc;
}
