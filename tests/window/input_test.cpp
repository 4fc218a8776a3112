// WaitAnyInput against real input: XTEST keys and clicks, SDL's virtual pad.
#include "platform/platform.h"
#include "tests/support/x_helpers.h"
#include "tests/window/window_fixture.h"

#include <SDL.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using xhelpers::XSession;

void pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// What happened to one WaitAnyInput while a script injected input.
struct WaitOutcome {
    int result = -1;
    bool endedByInput = false;      // not by the watchdog's close request
    bool endedAfterMark = false;    // not before the input that should end it
};

// Runs WaitAnyInput on this thread while `script` runs on another with an X
// connection of its own. The script calls `mark` right before sending the input
// that should end the wait. Should the wait not end within a few seconds of the
// script's end, a close request ends it and the outcome says so.
WaitOutcome waitDuring(xhelpers::WindowId window,
                       const std::function<void(XSession&, const std::function<void()>& mark)>& script)
{
    std::atomic<bool> waitEnded{false};
    std::atomic<bool> watchdogFired{false};
    std::atomic<bool> marked{false};
    Clock::time_point markedAt = Clock::time_point::max();
    std::thread injector([&] {
        XSession session;
        pause(200);  // the wait is under way
        script(session, [&] {
            markedAt = Clock::now();
            marked = true;
        });
        const auto giveUp = Clock::now() + std::chrono::seconds(4);
        while (!waitEnded && Clock::now() < giveUp) pause(10);
        if (!waitEnded) {
            watchdogFired = true;
            session.sendCloseRequest(window);
        }
    });
    WaitOutcome outcome;
    outcome.result = WaitAnyInput();
    const auto endedAt = Clock::now();
    waitEnded = true;
    injector.join();
    outcome.endedByInput = !watchdogFired;
    outcome.endedAfterMark = marked && endedAt >= markedAt;
    return outcome;
}

void tap(XSession& session, unsigned long keysym, int holdMs = 200)
{
    session.keysym(keysym, true);
    pause(holdMs);
    session.keysym(keysym, false);
}

void click(XSession& session, int holdMs = 200)
{
    session.mouseButton(1, true);
    pause(holdMs);
    session.mouseButton(1, false);
}

#define EXPECT_ENDED_BY_MARKED_INPUT(outcome)  \
    do {                                       \
        EXPECT_TRUE((outcome).endedByInput);   \
        EXPECT_TRUE((outcome).endedAfterMark); \
        EXPECT_EQ((outcome).result, 1);        \
    } while (0)

using InputWaitTest = WindowTest;

TEST_F(InputWaitTest, KeyHeldFromBeforeCountsOnlyOnceReleasedAndPressedAgain)
{
    ASSERT_TRUE(x.keysym(XK_a, true));
    const WaitOutcome outcome = waitDuring(window, [](XSession& s, const auto& mark) {
        pause(300);
        s.keysym(XK_a, false);
        pause(300);
        mark();
        tap(s, XK_a);
    });
    EXPECT_ENDED_BY_MARKED_INPUT(outcome);
}

TEST_F(InputWaitTest, CapsLockDoesNotEndTheWaitAnotherKeyDoes)
{
    ASSERT_NE(x.keycodeOf(XK_Caps_Lock), 0u);
    const WaitOutcome outcome = waitDuring(window, [](XSession& s, const auto& mark) {
        tap(s, XK_Caps_Lock, 300);
        pause(300);
        mark();
        tap(s, XK_b);
    });
    EXPECT_ENDED_BY_MARKED_INPUT(outcome);
    tap(x, XK_Caps_Lock);  // the lock back off
}

class OrdinaryKeyTest : public WindowTest, public ::testing::WithParamInterface<unsigned long> {};

// Keys count while another window has the focus; the key left of 1 is an ordinary
// key under this US layout, and F10 is a key like any other.
TEST_P(OrdinaryKeyTest, EndsTheWaitAlsoWithAnotherWindowFocused)
{
    const xhelpers::WindowId other = x.createWindow("focus thief", 600, 400, 100, 100);
    ASSERT_TRUE(x.setFocus(other));
    const unsigned long keysym = GetParam();
    ASSERT_NE(x.keycodeOf(keysym), 0u);
    const WaitOutcome outcome = waitDuring(window, [keysym](XSession& s, const auto& mark) {
        mark();
        tap(s, keysym);
    });
    EXPECT_ENDED_BY_MARKED_INPUT(outcome);
    EXPECT_EQ(x.focus(), other);
}

INSTANTIATE_TEST_SUITE_P(Keys, OrdinaryKeyTest, ::testing::Values(XK_c, XK_F10, XK_grave, XK_Shift_L));

TEST_F(InputWaitTest, ClickCountsOverTheFocusedClientAreaOnly)
{
    ASSERT_TRUE(x.setFocus(window));
    const xhelpers::WindowId target = window;
    const WaitOutcome outcome = waitDuring(window, [target](XSession& s, const auto& mark) {
        s.movePointerInto(target, 226 + 30, 60);  // right of the client area
        click(s);
        pause(200);
        s.movePointerInto(target, 0, 130 + 5);    // just below it
        click(s);
        pause(200);
        s.movePointerInto(target, 113, 65);
        mark();
        click(s);
    });
    EXPECT_ENDED_BY_MARKED_INPUT(outcome);
}

TEST_F(InputWaitTest, ClickOverTheWindowDoesNotCountWhileAnotherHasTheFocus)
{
    const xhelpers::WindowId other = x.createWindow("focus thief", 600, 400, 100, 100);
    ASSERT_TRUE(x.setFocus(other));
    const xhelpers::WindowId target = window;
    const WaitOutcome outcome = waitDuring(window, [target](XSession& s, const auto& mark) {
        s.movePointerInto(target, 113, 65);
        click(s);
        pause(300);
        mark();
        tap(s, XK_d);
    });
    EXPECT_ENDED_BY_MARKED_INPUT(outcome);
}

// Pads count while another window has the focus.
TEST_F(InputWaitTest, PadButtonEndsTheWaitAStickInsideItsDeadZoneDoesNot)
{
    ASSERT_TRUE(x.setFocus(x.createWindow("focus thief", 600, 400, 100, 100)));
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 1);
    ASSERT_GE(device, 0) << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(device);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    const WaitOutcome outcome = waitDuring(window, [pad](XSession&, const auto& mark) {
        SDL_JoystickSetVirtualAxis(pad, 0, 3000);  // a worn stick's drift
        pause(300);
        mark();
        SDL_JoystickSetVirtualButton(pad, 2, 1);
    });
    EXPECT_ENDED_BY_MARKED_INPUT(outcome);
    SDL_JoystickClose(pad);
}

TEST_F(InputWaitTest, PadHatAndStickEndTheWait)
{
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 1);
    ASSERT_GE(device, 0) << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(device);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    const WaitOutcome byHat = waitDuring(window, [pad](XSession&, const auto& mark) {
        mark();
        SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_LEFT);
        pause(100);
        SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_CENTERED);
    });
    EXPECT_ENDED_BY_MARKED_INPUT(byHat);
    const WaitOutcome byStick = waitDuring(window, [pad](XSession&, const auto& mark) {
        mark();
        SDL_JoystickSetVirtualAxis(pad, 1, -30000);
    });
    EXPECT_ENDED_BY_MARKED_INPUT(byStick);
    SDL_JoystickClose(pad);
}

} // namespace
