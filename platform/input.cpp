// The wait for input: any key but Caps Lock, Kana and Kanji, any pad button or
// direction, a mouse button over the focused window.
#include "platform/input.h"
#include "platform/layer_state.h"
#include "platform/platform.h"
#include "platform/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <ctime>
#include <vector>

namespace {

struct Pad {
    SDL_Joystick* joystick;
    SDL_JoystickID id;
    std::vector<Sint16> rest;  // each axis's resting value: triggers rest at one end
};

std::vector<Pad> pads;

// A stick must leave its rest by over a third of its travel to count.
constexpr int axisDeadZone = 11000;

void openPad(int deviceIndex)
{
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (const Pad& pad : pads)
        if (pad.id == id) return;
    SDL_Joystick* joystick = SDL_JoystickOpen(deviceIndex);
    if (!joystick) return;
    Pad pad{joystick, SDL_JoystickInstanceID(joystick), {}};
    const int axes = std::max(SDL_JoystickNumAxes(joystick), 0);
    for (int axis = 0; axis < axes; ++axis) {
        Sint16 rest = 0;
        if (!SDL_JoystickGetAxisInitialState(joystick, axis, &rest)) rest = 0;
        pad.rest.push_back(rest);
    }
    pads.push_back(pad);
}

bool padHeld()
{
    if (pads.empty()) return false;
    SDL_JoystickUpdate();
    for (const Pad& pad : pads) {
        SDL_Joystick* joystick = pad.joystick;
        for (int b = 0, n = SDL_JoystickNumButtons(joystick); b < n; ++b)
            if (SDL_JoystickGetButton(joystick, b)) return true;
        for (int h = 0, n = SDL_JoystickNumHats(joystick); h < n; ++h)
            if (SDL_JoystickGetHat(joystick, h) != SDL_HAT_CENTERED) return true;
        for (std::size_t a = 0; a < pad.rest.size(); ++a) {
            const int away = SDL_JoystickGetAxis(joystick, static_cast<int>(a)) - pad.rest[a];
            if (away > axisDeadZone || away < -axisDeadZone) return true;
        }
    }
    return false;
}

// Keys held on the X server, followed through XInput 2 raw key events on a
// connection of the layer's own. Raw events come whichever window has the focus,
// so the 1 ms test reads a set kept up to date instead of asking the server.
class ServerKeys {
public:
    ServerKeys() = default;
    ServerKeys(const ServerKeys&) = delete;
    ServerKeys& operator=(const ServerKeys&) = delete;
    ~ServerKeys()
    {
        if (display_) XCloseDisplay(display_);
    }

    // False when the server lacks XInput 2.1.
    bool follow(const char* displayName)
    {
        display_ = XOpenDisplay(displayName);
        int event = 0, error = 0, major = 2, minor = 1;
        if (!display_ || !XQueryExtension(display_, "XInputExtension", &opcode_, &event, &error)
            || XIQueryVersion(display_, &major, &minor) != Success || major * 100 + minor < 201) {
            if (display_) XCloseDisplay(display_);
            display_ = nullptr;
            return false;
        }
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
        XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
        // Selected first, then asked: events queued meanwhile are applied after the
        // answer, in the server's order, so the set ends up right either way.
        char keys[32];
        XQueryKeymap(display_, keys);
        for (int code = 8; code < 256; ++code) down_.set(code, keys[code / 8] >> (code % 8) & 1);
        readEvents();
        return true;
    }

    int fd() const { return display_ ? ConnectionNumber(display_) : -1; }

    void readEvents()
    {
        while (XEventsQueued(display_, QueuedAfterReading) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            XGenericEventCookie& cookie = event.xcookie;
            if (cookie.type != GenericEvent || cookie.extension != opcode_ || !XGetEventData(display_, &cookie))
                continue;
            const int code = static_cast<const XIRawEvent*>(cookie.data)->detail;
            if (code >= 0 && code < 256) down_.set(code, cookie.evtype == XI_RawKeyPress);
            XFreeEventData(display_, &cookie);
        }
    }

    const std::bitset<256>& down() const { return down_; }

private:
    Display* display_ = nullptr;
    int opcode_ = 0;
    std::bitset<256> down_;
};

// What the input test looks at, fixed for one wait.
struct InputSources {
    SDL_Window* window = nullptr;
    Display* display = nullptr;       // X11 only: SDL's connection, for the pointer and focus
    Window xwindow = 0;
    ServerKeys keys;                  // X11 with XInput 2.1
    bool followingKeys = false;
    std::bitset<256> exemptKeycodes;  // under the current layout
    int quietSteps = 0;               // steps since SDL's pump last ran
};

void findExemptKeycodes(Display* display, std::bitset<256>& exempt)
{
    exempt.reset();
    // Xkb lists every group and level of each key; the core map only the first two groups.
    if (XkbDescPtr desc = XkbGetMap(display, XkbKeySymsMask, XkbUseCoreKbd)) {
        for (int code = desc->min_key_code; code <= desc->max_key_code && code < 256; ++code)
            if (isExemptKey(XkbKeySymsPtr(desc, code), XkbKeyNumSyms(desc, code))) exempt.set(code);
        XkbFreeKeyboard(desc, 0, True);
        return;
    }
    int first = 0, last = 0, perCode = 0;
    XDisplayKeycodes(display, &first, &last);
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &perCode);
    if (!map) return;
    for (int code = first; code <= last && code < 256; ++code)
        if (isExemptKey(map + (code - first) * perCode, perCode)) exempt.set(code);
    XFree(map);
}

void findInputSources(InputSources& sources)
{
    sources.window = layerWindow();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (sources.window && SDL_GetWindowWMInfo(sources.window, &info) && info.subsystem == SDL_SYSWM_X11) {
        sources.display = info.info.x11.display;
        sources.xwindow = info.info.x11.window;
        findExemptKeycodes(sources.display, sources.exemptKeycodes);
        sources.followingKeys = sources.keys.follow(DisplayString(sources.display));
    }
}

bool isExemptScancode(int scancode)
{
    switch (scancode) {
    case SDL_SCANCODE_CAPSLOCK:
    case SDL_SCANCODE_LANG3:           // Katakana
    case SDL_SCANCODE_LANG4:           // Hiragana
    case SDL_SCANCODE_LANG5:           // Zenkaku/Hankaku
    case SDL_SCANCODE_INTERNATIONAL2:  // Katakana/Hiragana
        return true;
    default:
        return SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode)) == SDLK_CAPSLOCK;
    }
}

// SDL sees no keys without the focus, so on X11 the server's key map is read:
// keys count whether or not the window is active.
bool keyHeld(InputSources& sources)
{
    if (sources.followingKeys) return (sources.keys.down() & ~sources.exemptKeycodes).any();
    if (sources.display) {
        char keys[32];
        XQueryKeymap(sources.display, keys);
        for (int code = 8; code < 256; ++code)
            if ((keys[code / 8] >> (code % 8) & 1) && !sources.exemptKeycodes.test(code)) return true;
        return false;
    }
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (int scancode = 0; scancode < count; ++scancode)
        if (state[scancode] && !isExemptScancode(scancode)) return true;
    return false;
}

bool insideClientArea(SDL_Window* window, int x, int y)
{
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    return x >= 0 && y >= 0 && x < width && y < height;
}

// SDL hands clicks to an unfocused window too, so focus and position are checked here.
bool mouseHeld(const InputSources& sources)
{
    if (sources.display) {
        // SDL sees every press over its window, focused or not; only then is the server asked.
        if (!(SDL_GetMouseState(nullptr, nullptr) & (SDL_BUTTON_LMASK | SDL_BUTTON_MMASK | SDL_BUTTON_RMASK)))
            return false;
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(sources.display, sources.xwindow, &root, &child, &rootX, &rootY, &x, &y, &mask))
            return false;
        if (!(mask & (Button1Mask | Button2Mask | Button3Mask)) || !insideClientArea(sources.window, x, y))
            return false;
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(sources.display, &focus, &revert);
        // PointerRoot: keys go to the window under the pointer, which is ours.
        return focus == sources.xwindow || focus == PointerRoot;
    }
    if (SDL_GetKeyboardFocus() != sources.window || SDL_GetMouseFocus() != sources.window) return false;
    int x = 0, y = 0;
    return SDL_GetMouseState(&x, &y) != 0 && insideClientArea(sources.window, x, y);
}

bool inputHeld(InputSources& sources)
{
    return keyHeld(sources) || padHeld() || mouseHeld(sources);
}

// One step of the wait: 1 ms of sleep, handling the window's messages. On X11 the
// sleep watches both connections: SDL's pump runs when its server has sent
// something (and now and then for pads that come and go), key events are read as
// they come. Pumping a thousand times a second for nothing costs more than the test.
void pauseAndHandleMessages(InputSources& sources)
{
    if (!sources.display) {
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
        handleWindowEvents();
        return;
    }
    if (++sources.quietSteps >= 16 || XEventsQueued(sources.display, QueuedAlready) > 0) {
        sources.quietSteps = 0;
        handleWindowEvents();
    }
    const std::int64_t deadline = monotonicNanoseconds() + 1000000;
    for (std::int64_t left; !layerWindowClosed() && (left = deadline - monotonicNanoseconds()) > 0;) {
        pollfd connections[2] = {{ConnectionNumber(sources.display), POLLIN, 0}, {sources.keys.fd(), POLLIN, 0}};
        const timespec timeout{0, static_cast<long>(left)};
        if (ppoll(connections, 2, &timeout, nullptr) <= 0) break;
        if (connections[0].revents) {
            sources.quietSteps = 0;
            handleWindowEvents();
        }
        if (connections[1].revents) sources.keys.readEvents();
    }
}

} // namespace

bool isExemptKeysym(unsigned long keysym)
{
    switch (keysym) {
    case XK_Caps_Lock:
    case XK_Eisu_toggle:
    case XK_Kana_Lock:
    case XK_Kana_Shift:
    case XK_Hiragana_Katakana:
    case XK_Hiragana:
    case XK_Katakana:
    case XK_Kanji:
    case XK_Zenkaku_Hankaku:
    case XK_Zenkaku:
    case XK_Hankaku:
        return true;
    default:
        return false;
    }
}

bool isExemptKey(const unsigned long* keysyms, int count)
{
    for (int i = 0; i < count; ++i)
        if (isExemptKeysym(keysyms[i])) return true;
    return false;
}

void openPads()
{
    if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return;
    for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i) openPad(i);
}

void closePads()
{
    for (const Pad& pad : pads) SDL_JoystickClose(pad.joystick);
    pads.clear();
}

void padEvent(const SDL_Event& event)
{
    if (event.type == SDL_JOYDEVICEADDED) {
        openPad(event.jdevice.which);
        return;
    }
    for (auto pad = pads.begin(); pad != pads.end(); ++pad)
        if (pad->id == event.jdevice.which) {
            SDL_JoystickClose(pad->joystick);
            pads.erase(pad);
            return;
        }
}

int WaitAnyInput()
{
    if (!layerStarted()) return 0;
    handleWindowEvents();
    if (layerWindowClosed()) return 0;
    InputSources sources;
    findInputSources(sources);
    // What is still held from before does not count: it has to be let go first.
    while (inputHeld(sources)) {
        pauseAndHandleMessages(sources);
        if (layerWindowClosed()) return 0;
    }
    for (;;) {
        if (inputHeld(sources)) return 1;
        pauseAndHandleMessages(sources);
        if (layerWindowClosed()) return 0;
    }
}
