/*
 * Starts the program under test as a child process, follows it until it ends, and uses X to find
 * its windows and tell which expected picture is on show. startProgram fills in the pid, start
 * time and stderr path that the other calls rely on. watchScreens polls hasEnded between captures,
 * so the child may already be reaped when it returns; the kept status then serves a later
 * waitForEnd.
 */
#include "tests/support/program_run.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/screen_frames.h"

extern char** environ;

double ProgramRun::millisecondsSinceStart() const
{
    return std::chrono::duration<double, std::milli>(RunClock::now() - start).count();
}

bool ProgramRun::hasEnded()
{
    // A child can be reaped only once, so after that the stored result must answer and wait4 must
    // not run again.
    if (ended) return true;
    int wstatus = 0;
    rusage usage {};
    // With WNOHANG, wait4 returns 0 while the child still runs, so this never blocks.
    if (wait4(pid, &wstatus, WNOHANG, &usage) != pid) return false;
    ended = true;
    peakMemoryKb = usage.ru_maxrss;
    // Exit codes lie in 0 to 255, so a negative status always means a signal: SIGKILL (9) gives
    // -1009.
    status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1000 - WTERMSIG(wstatus);
    return true;
}

int ProgramRun::waitForEnd(int timeoutMs)
{
    const auto until = RunClock::now() + std::chrono::milliseconds(timeoutMs);
    while (!hasEnded()) {
        if (RunClock::now() >= until) {
            // The blocking wait after the kill reaps the child so that no zombie stays behind.
            // waitpid reports no resource usage, so peakMemoryKb stays at 0 on this path.
            kill(pid, SIGKILL);
            int wstatus = 0;
            waitpid(pid, &wstatus, 0);
            ended = true;
            status = -1000 - SIGKILL;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return status;
}

std::string ProgramRun::standardError() const
{
    std::ifstream in(stderrPath);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void copySamplePair(const std::string& folder)
{
    for (const char* name : {"1.jpg", "2.jpg"})
        writeBytes(folder + "/" + name, readBytes(std::string(QUILLMERE_SOURCE_DIR) + "/samples/" + name));
}

ProgramRun startProgram(const std::string& executable, const std::string& folder, const RunOptions& options)
{
    ProgramRun run;
    static int runs = 0;
    run.stderrPath = makeTempDir() + "/stderr-" + std::to_string(++runs) + ".txt";

    // Everything the child needs is made before the fork.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // rfind with position 0 matches only at the start of the entry, so a variable such as
        // MY_DISPLAY=1 is kept.
        if (options.withoutDisplay && (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("SDL_VIDEODRIVER=", 0) == 0))
            continue;
        environment.push_back(entry);
    }
    // envp and argv point into the strings of environment and arguments, so both vectors must be
    // complete before the pointers are taken and must not change afterwards.
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments{executable};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    // O_CLOEXEC closes this descriptor at exec, while the copy that dup2 puts at 2 does not carry
    // the flag and stays open in the program.
    const int errorFile = open(run.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    // Taken before the fork, so every time measured from it includes process creation and loading.
    run.start = RunClock::now();
    run.pid = fork();
    if (run.pid == 0) {
        // The folder changes before the exec, so a relative executable path would be looked up
        // inside folder. Status 120 means the chdir failed and 121 the exec; _exit keeps the child
        // from running the parent's exit handlers, which clean up temporary directories.
        if (chdir(folder.c_str()) != 0) _exit(120);
        const int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, 0);
        dup2(nothing, 1);
        dup2(errorFile, 2);
        execve(executable.c_str(), argv.data(), envp.data());
        _exit(121);
    }
    close(errorFile);
    return run;
}

namespace {

// Searches the window tree depth first. A viewable window with the title is taken and its children
// are not searched; any other window, even a titled one that is not viewable, is searched further.
void collectTitled(Display* display, Window parent, const std::string& title, std::vector<xhelpers::WindowId>& out)
{
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes;
        const bool titled = XFetchName(display, children[i], &name) && name && title == name;
        if (name) XFree(name);
        if (titled && XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable)
            out.push_back(children[i]);
        else
            collectTitled(display, children[i], title, out);
    }
    if (children) XFree(children);
}

bool allBlack(const RgbPicture& picture)
{
    // A picture with no pixels counts as black too.
    for (std::uint8_t c : picture.rgb)
        if (c) return false;
    return true;
}

} // namespace

std::vector<xhelpers::WindowId> windowsTitled(xhelpers::XSession& x, const std::string& title)
{
    std::vector<xhelpers::WindowId> found;
    if (x.ok()) collectTitled(x.display(), DefaultRootWindow(x.display()), title, found);
    return found;
}

void moveWindow(xhelpers::XSession& x, xhelpers::WindowId window, int left, int top)
{
    if (!x.ok()) return;
    XMoveWindow(x.display(), window, left, top);
    // XMoveWindow only queues the request; XSync waits until the server has handled it, so a later
    // capture finds the window moved.
    XSync(x.display(), False);
}

std::vector<unsigned long> windowIcon(xhelpers::XSession& x, xhelpers::WindowId window)
{
    std::vector<unsigned long> icon;
    if (!x.ok()) return icon;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom property = XInternAtom(x.display(), "_NET_WM_ICON", False);
    // The length is counted in 32-bit units, so at most 65536 items are read.
    if (XGetWindowProperty(x.display(), window, property, 0, 1 << 16, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success && data) {
        // Xlib hands 32-bit items over as longs, which may come sign-extended.
        const long* items = reinterpret_cast<const long*>(data);
        // The mask drops the extension: 0xFFFFFFFFFF102030 becomes 0xFF102030 again. Other formats
        // are packed differently and leave the icon empty.
        if (format == 32)
            for (unsigned long i = 0; i < count; ++i) icon.push_back(static_cast<unsigned long>(items[i]) & 0xFFFFFFFFul);
        XFree(data);
    }
    return icon;
}

RgbPicture toPicture(const xhelpers::RgbImage& image)
{
    RgbPicture picture;
    picture.width = image.width;
    picture.height = image.height;
    picture.rgb = image.rgb;
    return picture;
}

WatchResult watchScreens(ProgramRun& run, xhelpers::XSession& x, const std::string& title,
                         const std::vector<RgbPicture>& screens, int depth,
                         const std::function<bool(int screen)>& onScreen, int timeoutMs)
{
    WatchResult result;
    xhelpers::WindowId window = 0;
    int current = -1;
    double previousCapture = 0;
    while (!run.hasEnded() && run.millisecondsSinceStart() < timeoutMs) {
        if (!window) window = x.findWindow(title, 0);
        // Both ends of the capture are timed to bracket a change. If one capture begins at 100 ms
        // and the next, running from 112 to 125, is the first to show screen 2, the sighting is
        // {2, 125, 100}.
        const double captureStart = run.millisecondsSinceStart();
        xhelpers::RgbImage image;
        const bool read = window && x.readClientArea(window, &image);
        const double captured = run.millisecondsSinceStart();
        if (!read) {
            // Forgetting the window makes the next round look it up again, which covers one that
            // is not open yet or has been replaced.
            window = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const RgbPicture frame = toPicture(image);
        int screen = -1;
        // The first match wins, so of two expected screens equal at this depth only the lower
        // index is ever reported.
        for (std::size_t i = 0; i < screens.size() && screen < 0; ++i)
            if (looksLike(screens[i], frame, depth)) screen = static_cast<int>(i);
        // An unknown or black frame leaves current alone, so the same screen seen again after it
        // is not a new sighting.
        if (screen < 0 && !allBlack(frame)) {
            ++result.unknownFrames;
            result.lastUnknown = frame;
        }
        if (!allBlack(frame)) ++result.nonBlackFrames;
        if (screen >= 0 && screen != current) {
            current = screen;
            result.sightings.push_back({screen, captured, previousCapture});
            // The sighting is stored before the callback runs, so the screen that stops the watch
            // is in the result. The process itself is left running.
            if (!onScreen(screen)) break;
        }
        previousCapture = captureStart;
    }
    return result;
}

std::vector<int> screenOrder(const WatchResult& watch)
{
    std::vector<int> order;
    // A screen that returns after another is listed again, as in 0, 1, 0.
    for (const Sighting& s : watch.sightings) order.push_back(s.screen);
    return order;
}
