/*
 * Finds windows by title, reads what they show and sends them input, all over the one X connection
 * that each session opens and closes. A search walks the window tree from the root, and the id it
 * returns feeds the calls that read geometry, hints, icon and pixels or that act on the window.
 * Input and changes end with XSync, or with a wait for the map event, so the server has handled
 * them before the caller goes on. Without a display the calls answer zero, false or an empty
 * value, and protocol errors are swallowed, so failures show only in return values.
 */
#include "tests/support/x_helpers.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace xhelpers {

namespace {

// Tries WM_NAME first, then _NET_WM_NAME. The text is copied before Xlib's buffer is freed, and a
// window with neither name gives an empty string.
std::string propertyTitle(Display* display, Window window)
{
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        std::string title(name);
        XFree(name);
        return title;
    }
    // Some toolkits only set the UTF-8 name.
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // The length counts 32-bit units, so 1024 reads at most 4096 bytes of title.
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data)
            == Success && data) {
        // When the property has another type, Xlib reports no items but may still hand out a
        // buffer. The type is therefore tested here, and the buffer is freed either way.
        if (type == utf8 && format == 8) title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

// IsViewable means that the window and its ancestors are mapped; a mapped window inside an
// unmapped parent does not count.
bool viewable(Display* display, Window window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Depth first, so that a client window inside a window manager's frame is found.
Window searchTree(Display* display, Window parent, const std::string& title)
{
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // A window that vanished since its parent was listed makes this query fail, which counts as no
    // match in that branch.
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        // A window with the right title that is not viewable is still searched, since a match may
        // sit below it.
        if (propertyTitle(display, children[i]) == title && viewable(display, children[i])) found = children[i];
        else found = searchTree(display, children[i], title);
    }
    if (children) XFree(children);
    return found;
}

// Errors about windows that went away meanwhile are expected while searching.
int ignoreErrors(Display*, XErrorEvent*)
{
    // Xlib's default handler ends the process. Returning instead lets the failed call report its
    // own failure, and Xlib ignores the value returned here.
    return 0;
}

// Spreads one colour field of a pixel over 0 to 255, whatever its width. With mask 0xF800 and
// pixel 0x8000 the shift is 11, the field is 16 of 31, and 16 * 255 / 31 gives 131.
unsigned channel(unsigned long pixel, unsigned long mask)
{
    // An empty mask has no set bit, so the loop below would never find one.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const unsigned long bits = mask >> shift;
    const unsigned long value = (pixel & mask) >> shift;
    return static_cast<unsigned>(value * 255 / bits);
}

} // namespace

XSession::XSession()
{
    // Has to come before the other Xlib calls, because sessions may be used from several threads.
    XInitThreads();
    display_ = XOpenDisplay(nullptr);
    // The handler belongs to the process, not to this connection, so it also covers other displays
    // opened in it.
    XSetErrorHandler(ignoreErrors);
}

XSession::~XSession()
{
    if (display_) XCloseDisplay(display_);
}

// Searches at least once, even with a timeout of 0, then again every 20 ms or so until the
// deadline has passed.
WindowId XSession::findWindow(const std::string& title, int timeoutMs)
{
    if (!display_) return 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (Window found = searchTree(display_, DefaultRootWindow(display_), title)) return found;
        if (std::chrono::steady_clock::now() >= until) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string XSession::title(WindowId window)
{
    return display_ ? propertyTitle(display_, window) : std::string();
}

bool XSession::geometry(WindowId window, Geometry* out)
{
    XWindowAttributes attributes;
    if (!display_ || !XGetWindowAttributes(display_, window, &attributes)) return false;
    Window child = 0;
    int x = 0, y = 0;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame. Translating the window's own origin to the root gives the place on the screen.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    *out = Geometry{x, y, attributes.width, attributes.height};
    return true;
}

AspectHint XSession::aspectHint(WindowId window)
{
    AspectHint hint;
    XSizeHints sizeHints;
    long supplied = 0;
    // The aspect fields mean something only when PAspect is set, so a window with other size hints
    // alone still counts as having none.
    if (display_ && XGetWMNormalHints(display_, window, &sizeHints, &supplied) && (sizeHints.flags & PAspect)) {
        hint.present = true;
        hint.minX = sizeHints.min_aspect.x;
        hint.minY = sizeHints.min_aspect.y;
        hint.maxX = sizeHints.max_aspect.x;
        hint.maxY = sizeHints.max_aspect.y;
    }
    return hint;
}

bool XSession::icon(WindowId window, int* width, int* height, std::vector<std::uint32_t>* argb)
{
    if (!display_) return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_ICON", False), 0, 1 << 20, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) != Success || !data)
        return false;
    // Format 32 properties come as longs, whatever their width.
    const long* values = reinterpret_cast<const long*>(data);
    // The first two values are the width and height, so a shorter property cannot describe an
    // image.
    bool found = type == XA_CARDINAL && format == 32 && count >= 2;
    if (found) {
        *width = static_cast<int>(values[0]);
        *height = static_cast<int>(values[1]);
        const unsigned long pixels = static_cast<unsigned long>(*width) * static_cast<unsigned long>(*height);
        // A 16 x 16 icon needs 2 + 256 = 258 values. More are accepted, since further sizes may
        // follow the first image. Width and height are already written when this test fails.
        found = *width > 0 && *height > 0 && count >= 2 + pixels;
        if (found) {
            argb->resize(pixels);
            for (unsigned long i = 0; i < pixels; ++i) (*argb)[i] = static_cast<std::uint32_t>(values[2 + i]);
        }
    }
    XFree(data);
    return found;
}

bool XSession::exists(WindowId window)
{
    XWindowAttributes attributes;
    return display_ && XGetWindowAttributes(display_, window, &attributes);
}

bool XSession::readClientArea(WindowId window, RgbImage* out)
{
    XWindowAttributes attributes;
    if (!display_ || !XGetWindowAttributes(display_, window, &attributes)) return false;
    // The server refuses this for a window that is not viewable or reaches beyond the screen, and
    // the result is then null.
    XImage* image = XGetImage(display_, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return false;
    out->width = attributes.width;
    out->height = attributes.height;
    out->rgb.assign(static_cast<std::size_t>(out->width) * out->height * 3, 0);
    std::uint8_t* at = out->rgb.data();
    for (int y = 0; y < out->height; ++y)
        for (int x = 0; x < out->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            *at++ = static_cast<std::uint8_t>(channel(pixel, image->red_mask));
            *at++ = static_cast<std::uint8_t>(channel(pixel, image->green_mask));
            *at++ = static_cast<std::uint8_t>(channel(pixel, image->blue_mask));
        }
    XDestroyImage(image);
    return true;
}

bool XSession::sendCloseRequest(WindowId window)
{
    if (!display_) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask the message goes to the client that created the window. A nonzero result
    // says that the event could be encoded, not that the client acted on it.
    const bool sent = XSendEvent(display_, window, False, NoEventMask, &event) != 0;
    XSync(display_, False);
    return sent;
}

unsigned int XSession::keycodeOf(unsigned long keysym)
{
    return display_ ? XKeysymToKeycode(display_, keysym) : 0;
}

bool XSession::key(unsigned int keycode, bool press)
{
    // Keycode 0 is what keycodeOf gives for a keysym missing from the keymap, so keysym() reports
    // such a key as false.
    if (!display_ || keycode == 0) return false;
    const bool sent = XTestFakeKeyEvent(display_, keycode, press ? True : False, CurrentTime) != 0;
    XSync(display_, False);
    return sent;
}

bool XSession::keysym(unsigned long keysym, bool press)
{
    return key(keycodeOf(keysym), press);
}

bool XSession::movePointer(int x, int y)
{
    if (!display_) return false;
    // Screen -1 stands for the screen the pointer is on.
    const bool sent = XTestFakeMotionEvent(display_, -1, x, y, CurrentTime) != 0;
    XSync(display_, False);
    return sent;
}

// With the client area at (100, 50), the point (10, 20) becomes (110, 70) on the screen.
bool XSession::movePointerInto(WindowId window, int x, int y)
{
    Geometry where;
    return geometry(window, &where) && movePointer(where.x + x, where.y + y);
}

bool XSession::mouseButton(unsigned int button, bool press)
{
    if (!display_) return false;
    const bool sent = XTestFakeButtonEvent(display_, button, press ? True : False, CurrentTime) != 0;
    XSync(display_, False);
    return sent;
}

WindowId XSession::createWindow(const std::string& title, int x, int y, int width, int height)
{
    if (!display_) return 0;
    const int screen = DefaultScreen(display_);
    Window window = XCreateSimpleWindow(display_, RootWindow(display_, screen), x, y, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 0, BlackPixel(display_, screen),
                                        WhitePixel(display_, screen));
    XStoreName(display_, window, title.c_str());
    // Must be selected before mapping, or the MapNotify awaited below could be missed and the wait
    // would never end.
    XSelectInput(display_, window, StructureNotifyMask);
    XMapWindow(display_, window);
    XEvent event;
    do XWindowEvent(display_, window, StructureNotifyMask, &event);
    while (event.type != MapNotify);
    return window;
}

void XSession::destroyWindow(WindowId window)
{
    if (!display_) return;
    XDestroyWindow(display_, window);
    XSync(display_, False);
}

bool XSession::setFocus(WindowId window)
{
    if (!display_) return false;
    // Focusing a window that is not viewable is an error that the handler swallows, so the result
    // is judged by reading the focus back.
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
    return focus() == window;
}

WindowId XSession::focus()
{
    if (!display_) return 0;
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(display_, &focused, &revert);
    return focused;
}

bool XSession::paintOver(WindowId window, unsigned long pixel)
{
    XWindowAttributes attributes;
    if (!display_ || !XGetWindowAttributes(display_, window, &attributes)) return false;
    // Drawing from another client sends the owner no Expose event, so the colour stays until the
    // window repaints.
    GC gc = XCreateGC(display_, window, 0, nullptr);
    XSetForeground(display_, gc, pixel);
    XFillRectangle(display_, window, gc, 0, 0, static_cast<unsigned>(attributes.width),
                   static_cast<unsigned>(attributes.height));
    XFreeGC(display_, gc);
    XSync(display_, False);
    return true;
}

bool XSession::expose(WindowId window)
{
    if (!display_) return false;
    // Zero width and height reach to the window's far edges, and True asks for the Expose event
    // that makes the owner repaint.
    XClearArea(display_, window, 0, 0, 0, 0, True);
    XSync(display_, False);
    return true;
}

bool XSession::resize(WindowId window, int width, int height)
{
    if (!display_) return false;
    // A window manager may intercept or adjust the request, so true does not promise the new size.
    XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display_, False);
    return true;
}

void XSession::sync()
{
    if (display_) XSync(display_, False);
}

} // namespace xhelpers
