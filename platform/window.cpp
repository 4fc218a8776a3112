// The window: start and end of the layer, presenting, timed waits, window messages.
#include "platform/font.h"
#include "platform/icon.h"
#include "platform/input.h"
#include "platform/layer_state.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "platform/surface.h"
#include "platform/window.h"
#include "resources/resources.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

struct WindowState {
    bool sdlStarted = false;
    bool started = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;  // holds the last presented screen
    Display* x11 = nullptr;          // the window's X connection, when on X11
    bool presented = false;
    bool repaintPending = false;
};

WindowState state;

// Drivers that show a window to a person. SDL falls back to its invisible
// "offscreen" driver when no display is reachable; that only counts when asked for.
// Wayland's socket lives in XDG_RUNTIME_DIR; without one libwayland only prints a
// complaint of its own, so it is not tried.
const char* visibleDrivers()
{
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    const bool waylandReachable = (runtimeDir && *runtimeDir) || (waylandDisplay && *waylandDisplay == '/');
    return waylandReachable ? "x11,wayland" : "x11";
}

bool isVisibleDriver(const char* name)
{
    return name && (std::strcmp(name, "x11") == 0 || std::strcmp(name, "wayland") == 0);
}

void sleepUntil(std::int64_t deadline)
{
    timespec at;
    at.tv_sec = static_cast<time_t>(deadline / 1000000000);
    at.tv_nsec = static_cast<long>(deadline % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

Uint32 textureFormat(int depth)
{
    switch (depth) {
    case 8: return SDL_PIXELFORMAT_RGB332;
    case 32: return SDL_PIXELFORMAT_RGB888;  // X8R8G8B8: the top byte is ignored
    default: return SDL_PIXELFORMAT_RGB565;
    }
}

// Shows what the texture holds, letterboxed: the last presented screen, or black.
void showTexture()
{
    SDL_SetRenderDrawColor(state.renderer, 0, 0, 0, 255);
    SDL_RenderClear(state.renderer);
    if (state.presented) SDL_RenderCopy(state.renderer, state.texture, nullptr, nullptr);
    SDL_RenderPresent(state.renderer);
}

// Texture, renderer and window go at once; everything later sees null.
void destroyWindow()
{
    if (state.texture) SDL_DestroyTexture(state.texture);
    if (state.renderer) SDL_DestroyRenderer(state.renderer);
    if (state.window) SDL_DestroyWindow(state.window);
    state.texture = nullptr;
    state.renderer = nullptr;
    state.window = nullptr;
    state.x11 = nullptr;
    state.presented = false;
    state.repaintPending = false;
}

void handleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        destroyWindow();
        break;
    case SDL_WINDOWEVENT:
        if (!state.window || event.window.windowID != SDL_GetWindowID(state.window)) break;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: destroyWindow(); break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: state.repaintPending = true; break;
        default: break;
        }
        break;
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
        padEvent(event);
        break;
    default:
        break;
    }
}

// A window manager that honours it keeps the client area in the drawing area's
// proportions while the frame is dragged; the letterbox covers the others.
void keepAspect(Display* display, Window window, int width, int height)
{
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    long supplied = 0;
    if (!XGetWMNormalHints(display, window, hints, &supplied)) hints->flags = 0;
    hints->flags |= PAspect;
    hints->min_aspect.x = hints->max_aspect.x = width;
    hints->min_aspect.y = hints->max_aspect.y = height;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
    XFlush(display);
}

void setWindowIcon(SDL_Window* window, int resource)
{
    if (resource < 0) return;
    std::size_t size = 0;
    const unsigned char* image = FindIconResource(resource, &size);
    std::uint8_t rgba[32 * 32 * 4];
    if (!image || !decodeIconImage(image, size, rgba)) return;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(rgba, 32, 32, 32, 32 * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

const char* programName()
{
    return program_invocation_short_name && *program_invocation_short_name ? program_invocation_short_name
                                                                            : "quillmere";
}

// One line that tells a person why no window opened; everything is released.
int failStart(const char* what, const char* reason)
{
    std::fprintf(stderr, "%s: %s: %s\n", programName(), what, reason && *reason ? reason : "unknown reason");
    EndLibrary();
    return -1;
}

int startSdl()
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Measured under Xvfb: the software renderer on the plain X framebuffer shows
    // the first frame in well under half the time of SDL's default OpenGL path.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    if (!requested || !*requested) SDL_SetHint(SDL_HINT_VIDEODRIVER, visibleDrivers());

    state.sdlStarted = true;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        const char* display = std::getenv("DISPLAY");
        char reason[512];
        std::snprintf(reason, sizeof reason, "%s (DISPLAY is %s%s%s)", SDL_GetError(),
                      display ? "\"" : "not set", display ? display : "", display ? "\"" : "");
        return failStart("cannot open a window", reason);
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!isVisibleDriver(driver) && (!requested || !*requested))
        return failStart("cannot open a window", "no display, only an invisible video driver");
    // Without pads the program still works: keys and the mouse remain.
    SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    return 0;
}

int createWindow()
{
    const PlatformSettings& settings = platformSettings();
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (settings.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (!settings.windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    const char* title = settings.caption[0] ? settings.caption : programName();
    state.window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                    settings.width, settings.height, flags);
    if (!state.window) return failStart("cannot create the window", SDL_GetError());
    setWindowIcon(state.window, settings.iconResource);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(state.window, &info) && info.subsystem == SDL_SYSWM_X11) {
        state.x11 = info.info.x11.display;
        if (settings.resizable && settings.keepAspect)
            keepAspect(state.x11, info.info.x11.window, settings.width, settings.height);
    }

    state.renderer = SDL_CreateRenderer(state.window, -1, 0);
    if (!state.renderer) return failStart("cannot draw in the window", SDL_GetError());
    SDL_RenderSetLogicalSize(state.renderer, settings.width, settings.height);
    state.texture = SDL_CreateTexture(state.renderer, textureFormat(settings.depth), SDL_TEXTUREACCESS_STREAMING,
                                      settings.width, settings.height);
    if (!state.texture) return failStart("cannot draw in the window", SDL_GetError());
    SDL_SetTextureScaleMode(state.texture, SDL_ScaleModeNearest);

    SDL_ShowWindow(state.window);
    showTexture();
    return 0;
}

} // namespace

bool layerStarted()
{
    return state.started;
}

bool layerWindowClosed()
{
    return state.window == nullptr;
}

std::int64_t monotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

SDL_Window* layerWindow()
{
    return state.window;
}

void handleWindowEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) handleEvent(event);
    if (state.repaintPending && state.window) showTexture();
    state.repaintPending = false;
}

int InitLibrary()
{
    if (state.started) return 0;
    if (startSdl() != 0 || createWindow() != 0) return -1;
    const PlatformSettings& settings = platformSettings();
    createBackBuffer(settings.width, settings.height, settings.depth);
    openPads();
    state.started = true;
    handleWindowEvents();
    return 0;
}

int EndLibrary()
{
    destroyWindow();
    closePads();
    if (state.sdlStarted) SDL_Quit();
    destroyBackBuffer();
    releaseDefaultFont();
    state = WindowState();
    return 0;
}

int PresentScreen()
{
    if (!state.started || !state.window) return -1;
    const BackBuffer& buffer = backBuffer();
    if (buffer.pixels.empty()) return -1;
    if (SDL_UpdateTexture(state.texture, nullptr, buffer.pixels.data(), buffer.width * buffer.bytesPerPixel) != 0)
        return -1;
    state.presented = true;
    showTexture();
    return 0;
}

int WaitMilliseconds(int milliseconds)
{
    const std::int64_t deadline =
        monotonicNanoseconds() + static_cast<std::int64_t>(milliseconds > 0 ? milliseconds : 0) * 1000000;
    for (;;) {
        if (state.window) handleWindowEvents();
        const std::int64_t left = deadline - monotonicNanoseconds();
        if (left <= 0) break;
        // The last stretch, and every wait once the window is gone, is plain sleep.
        if (!state.window || left < 2000000) {
            sleepUntil(deadline);
            break;
        }
        if (state.x11) {
            // SDL's own wait polls every millisecond while a pad is connected; the X
            // connection alone tells when a message has come.
            if (XEventsQueued(state.x11, QueuedAlready) > 0) continue;
            pollfd connection{ConnectionNumber(state.x11), POLLIN, 0};
            const std::int64_t until = left - 1000000;
            const timespec timeout{static_cast<time_t>(until / 1000000000), static_cast<long>(until % 1000000000)};
            ppoll(&connection, 1, &timeout, nullptr);
            continue;
        }
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(left / 1000000) - 1)) handleEvent(event);
    }
    return 0;
}
