#pragma once
// Small Xlib helpers for tests that drive a real window under Xvfb: find it, read
// what it shows, close it, and send key presses and clicks through XTEST.
//
// Each XSession is a connection of its own to $DISPLAY; a thread that injects
// input while another waits uses its own session. Xlib's headers are kept out of
// here (their macros clash with test code); windows are plain X ids, keysyms the
// XK_ values of <X11/keysym.h>.
#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;

namespace xhelpers {

using WindowId = unsigned long;

// A picture read off the screen, 8 bits per channel, top row first.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // width * height * 3
    std::uint8_t r(int x, int y) const { return rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
    std::uint8_t g(int x, int y) const { return rgb[(static_cast<std::size_t>(y) * width + x) * 3 + 1]; }
    std::uint8_t b(int x, int y) const { return rgb[(static_cast<std::size_t>(y) * width + x) * 3 + 2]; }
};

struct Geometry {
    int x = 0;       // client area's top-left corner on the screen
    int y = 0;
    int width = 0;   // client area
    int height = 0;
};

// WM_NORMAL_HINTS aspect limits; present false when the window sets none.
struct AspectHint {
    bool present = false;
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
};

class XSession {
public:
    XSession();  // opens $DISPLAY; ok() tells whether it worked
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool ok() const { return display_ != nullptr; }
    _XDisplay* display() const { return display_; }

    // The mapped top-level window with this title, waiting up to timeoutMs for it; 0 if none.
    WindowId findWindow(const std::string& title, int timeoutMs = 2000);
    std::string title(WindowId window);
    bool geometry(WindowId window, Geometry* out);
    AspectHint aspectHint(WindowId window);
    // The first image of _NET_WM_ICON as 0xAARRGGBB values, top row first; false if none.
    bool icon(WindowId window, int* width, int* height, std::vector<std::uint32_t>* argb);
    bool exists(WindowId window);

    // What the client area shows now.
    bool readClientArea(WindowId window, RgbImage* out);

    // A close request as a window manager's close button sends it (WM_DELETE_WINDOW).
    bool sendCloseRequest(WindowId window);

    // Keys by raw keycode or by keysym (0 when the keymap lacks it).
    unsigned int keycodeOf(unsigned long keysym);
    bool key(unsigned int keycode, bool press);
    bool keysym(unsigned long keysym, bool press);

    // Pointer moves in screen coordinates or relative to a window's client area;
    // button 1 is the left one.
    bool movePointer(int x, int y);
    bool movePointerInto(WindowId window, int x, int y);
    bool mouseButton(unsigned int button, bool press);

    // A plain extra window, mapped, to take the focus away from the one under test.
    WindowId createWindow(const std::string& title, int x, int y, int width, int height);
    void destroyWindow(WindowId window);
    bool setFocus(WindowId window);
    WindowId focus();

    // Paints the window's client area from outside, then asks it to repaint itself.
    bool paintOver(WindowId window, unsigned long pixel);
    bool expose(WindowId window);

    bool resize(WindowId window, int width, int height);

    // Waits until the server has handled everything sent so far.
    void sync();

private:
    _XDisplay* display_ = nullptr;
};

} // namespace xhelpers
