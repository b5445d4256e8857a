/*
 * Runs the application in one GLFW window with an OpenGL 3.2 core context. ofSetupOpenGL opens the
 * window and hooks its callbacks, and ofRunApp drives the frame loop: pacing, measuring, update,
 * draw, swap and event polling, until the window is asked to close. All state lives in one Runner
 * reached through R(), which the window callbacks, the frame clock queries and the window
 * functions share. Key callbacks pass through ofKeyTranslator, which turns GLFW key and character
 * events into kit key codes with matching releases. SIGINT, SIGTERM and SIGHUP only set a flag
 * that the loop reads after each frame, and ofRunApp puts the previous handlers back on its way
 * out.
 */
#include "kit/ofAppRunner.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <thread>
#include <utility>

#include "kit/ofDrawLog.h"
#include "kit/ofFileUtils.h"
#include "kit/ofGraphics.h"
#include "kit/ofMath.h"
#include "kit/ofMemory.h"
#include "kit/ofMovieLibraries.h"
#include "kit/ofPixels.h"
#include "kit/ofShader.h"
#include "kit/ofUtils.h"

// Turns a drop's path list into absolute, lexically normalised file names at the given position. A
// null list or a null entry is skipped, and a path that cannot be made absolute is kept as given.
// Example: "img/../a.png" dropped while the working folder is /work becomes "/work/a.png".
ofDragInfo ofMakeDragInfo(int count, const char** paths, ofPoint position) {
    ofDragInfo info;
    for (int i = 0; i < count && paths; ++i) {
        if (!paths[i]) continue;
        std::error_code ec;
        std::filesystem::path p = std::filesystem::absolute(paths[i], ec);
        info.files.push_back(ec ? std::string(paths[i]) : p.lexically_normal().string());
    }
    info.position = position;
    return info;
}

namespace {

using Clock = std::chrono::steady_clock;

// The single set of runner state for the process. window points at the caller's window object or
// at defaultWindow, and glfw is non-null only while a window is open.
struct Runner {
    ofAppGLFWWindow defaultWindow;
    ofAppGLFWWindow* window = nullptr;
    GLFWwindow* glfw = nullptr;
    ofBaseApp* app = nullptr;
    bool escQuits = true;
    bool fullscreen = false;
    ofWindowRect savedRect;
    ofPoint position;
    int mouseX = 0, mouseY = 0;
    // Bit b is set while mouse button b is held; onMouseButton admits only buttons 0 to 7, the
    // range firstButton scans.
    unsigned buttonsDown = 0;
    int exitStatus = 0;
    bool windowFailed = false;  // ofSetupOpenGL was tried and could not open a window

    uint64_t frameNum = 0;
    float measuredRate = 60;
    int measuredFrames = 0;
    // When positive, ofGetFrameRate reports this value instead of the measured rate.
    float rateOverride = 0;
    // Zero leaves frames unpaced, because limitFrame then returns at once.
    int targetFps = 60;
    Clock::time_point nextFrame = Clock::now();
    Clock::time_point lastFrameStart;
    double lastFrameTime = 0;

    int stopAfter = 0;
    // The two Set flags mark values given through ofSetStopAfterFrames and ofSetFrameDumpPath,
    // which the environment variables must not overwrite.
    bool stopAfterSet = false;
    std::string dumpPath;
    bool dumpPathSet = false;
    // Filled from the window after each draw, but only while a dump path is set, so that the last
    // drawn frame can be written at exit.
    ofPixels lastFrame;

    ofKeyTranslator keys;
};

// A function-local static, so the state exists before any callback or setter touches it, whatever
// order static initialisation runs in.
Runner& R() {
    static Runner r;
    return r;
}

// ---- close requests by signal ------------------------------------------------------------------

volatile std::sig_atomic_t closeRequestedBySignal = 0;

// These three signals only request a close; their previous handlers are kept at the same indices
// in previousCloseHandlers.
const int kCloseSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousCloseHandlers[3];
struct sigaction previousPipeHandler;
bool closeHandlersInstalled = false;

// The first signal of any of the three only sets the flag, which ofRunApp reads after the frame.
void onCloseSignal(int sig) {
    if (sig == SIGINT && closeRequestedBySignal) {
        // control-C after a request: stop now, the way the signal would have without the handler
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    closeRequestedBySignal = 1;
}

// Puts back the handlers saved at install time, SIGPIPE's included. It also clears a pending
// request, so a later ofRunApp starts without one.
void restoreCloseRequestHandlers() {
    if (!closeHandlersInstalled) return;
    for (size_t i = 0; i < 3; ++i) sigaction(kCloseSignals[i], &previousCloseHandlers[i], nullptr);
    sigaction(SIGPIPE, &previousPipeHandler, nullptr);
    closeHandlersInstalled = false;
    closeRequestedBySignal = 0;
}

// Each distinct message once (a failing call may be repeated every frame), and at most ten in all.
void onGlfwError(int code, const char* text) {
    static std::set<std::pair<int, std::string>> printed;
    const std::string message = text ? text : "";
    // The set keys on code and text together, so the same text under another code prints again.
    if (printed.size() >= 10 || !printed.insert({code, message}).second) return;
    std::cerr << "[kit] window system error 0x" << std::hex << code << std::dec << ": " << message << std::endl;
}

// /proc/self/exe names the running binary on Linux. When it cannot be read, the name falls back to
// "window".
std::string executableName() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("window") : exe.filename().string();
}

// glfwInit is called every time; once the library is up, further calls only report success, so the
// monitor queries can use this before any window opens.
bool ensureGlfw() {
    glfwSetErrorCallback(onGlfwError);
    return glfwInit() == GLFW_TRUE;
}

// Keeps a window edge between 1 and the largest texture edge: 0 becomes 1, and anything above
// maxTextureSize becomes that limit.
int clampWindowEdge(int v) {
    return std::min(std::max(v, 1), ofgl::maxTextureSize());
}

// ---- event delivery -------------------------------------------------------------------------------------

void deliverKeys(const std::vector<ofKeyEvent>& events) {
    Runner& r = R();
    for (const ofKeyEvent& e : events) {
        // Escape closes the window when escQuits is set, and in the same pass it still reaches the
        // app as a key press.
        if (e.pressed && e.code == OF_KEY_ESC && r.escQuits && r.glfw) glfwSetWindowShouldClose(r.glfw, GLFW_TRUE);
        if (!r.app) continue;
        if (e.pressed)
            r.app->keyPressed(e.code);
        else
            r.app->keyReleased(e.code);
    }
}

void onKey(GLFWwindow*, int key, int /*scancode*/, int action, int mods) {
    deliverKeys(R().keys.onKey(key, action, mods));
}

void onChar(GLFWwindow*, unsigned int codepoint) { deliverKeys(R().keys.onChar(codepoint)); }

// Gives the lowest held button. Mask 0b110 (buttons 1 and 2) gives 1; an empty mask gives 0.
int firstButton(unsigned mask) {
    for (int b = 0; b < 8; ++b)
        if (mask & (1u << b)) return b;
    return 0;
}

void onCursor(GLFWwindow*, double x, double y) {
    Runner& r = R();
    // The position is stored even without an app, so button and drop events always carry the
    // latest cursor position.
    r.mouseX = static_cast<int>(x);
    r.mouseY = static_cast<int>(y);
    if (!r.app) return;
    if (r.buttonsDown)
        r.app->mouseDragged(r.mouseX, r.mouseY, firstButton(r.buttonsDown));
    else
        r.app->mouseMoved(r.mouseX, r.mouseY);
}

void onMouseButton(GLFWwindow*, int button, int action, int /*mods*/) {
    Runner& r = R();
    // Buttons outside 0 to 7 are ignored, which keeps the mask within the bits firstButton scans.
    if (button < 0 || button > 7) return;
    if (action == GLFW_PRESS) {
        r.buttonsDown |= 1u << button;
        if (r.app) r.app->mousePressed(r.mouseX, r.mouseY, button);
    } else {
        r.buttonsDown &= ~(1u << button);
        if (r.app) r.app->mouseReleased(r.mouseX, r.mouseY, button);
    }
}

void onDrop(GLFWwindow*, int count, const char** paths) {
    Runner& r = R();
    ofDragInfo info = ofMakeDragInfo(count, paths, ofPoint(static_cast<float>(r.mouseX), static_cast<float>(r.mouseY)));
    // A drop whose entries were all null reaches the app as nothing.
    if (r.app && !info.files.empty()) r.app->dragEvent(info);
}

void onWindowSize(GLFWwindow*, int w, int h) {
    if (w <= 0 || h <= 0) return;  // minimised
    // The kit's size is updated before the app is told, so windowResized already sees the new
    // ofGetWidth and ofGetHeight.
    ofgl::setWindowSize(w, h);
    if (R().app) R().app->windowResized(w, h);
}

void onWindowPos(GLFWwindow*, int x, int y) {
    R().position = ofPoint(static_cast<float>(x), static_cast<float>(y));
}

// ---- frame pacing -------------------------------------------------------------------------------------------

void limitFrame() {
    Runner& r = R();
    if (r.targetFps <= 0) return;
    // Example: targetFps 60 gives a period of about 16.7 ms.
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / r.targetFps));
    auto now = Clock::now();
    if (now < r.nextFrame) {
        std::this_thread::sleep_until(r.nextFrame);
        // now is taken as the due time rather than the actual wake-up, so sleep overshoot does not
        // push later deadlines back.
        now = r.nextFrame;
    }
    r.nextFrame += period;
    if (r.nextFrame < now) r.nextFrame = now;  // running late: no burst to catch up
}

// The frame rate is an exponential average of the time between frame starts: the first interval
// sets it directly, and later ones weigh in at a tenth. Example: a rate of 60 and a 20 ms interval
// (50 fps) give 0.9 × 60 + 0.1 × 50 = 59.
void measureFrame() {
    Runner& r = R();
    const auto now = Clock::now();
    if (r.measuredFrames > 0) {
        const double dt = std::chrono::duration<double>(now - r.lastFrameStart).count();
        r.lastFrameTime = dt;
        // A zero interval leaves the rate as it was instead of dividing by zero.
        if (dt > 0) {
            const float fps = static_cast<float>(1.0 / dt);
            r.measuredRate = r.measuredFrames == 1 ? fps : 0.9f * r.measuredRate + 0.1f * fps;
        }
    }
    ++r.measuredFrames;
    r.lastFrameStart = now;
}

// What a start-up left for after its first frame: the movie libraries (once, after the first frame),
// and the programs still to link, in the time this frame leaves before the next is due. The heap's
// request for huge pages served the start-up alone: it ends with the first frame.
void startWorkAfterTheFrame() {
    Runner& r = R();
    // frameNum is already 1 after the first swap here, because the loop increments it before
    // calling this.
    if (r.frameNum == 1) {
        ofWithdrawHugePageAdvice();
        ofHoldMovieLibraries(false);
        ofPreloadMovieLibraries();
    }
    // Linking is bounded by nextFrame, the deadline that limitFrame set for the coming frame.
    if (ofPendingProgramCount() > 0) ofLinkPendingPrograms(r.nextFrame);
}

// Environment values only fill what the setters left unset. A negative or unreadable
// TVX_STOP_AFTER_FRAMES becomes 0, which means no stop.
void readHookEnvironment() {
    Runner& r = R();
    if (!r.stopAfterSet) {
        if (const char* v = std::getenv("TVX_STOP_AFTER_FRAMES")) r.stopAfter = std::max(0, std::atoi(v));
    }
    if (!r.dumpPathSet) {
        if (const char* v = std::getenv("TVX_DUMP_FRAME")) r.dumpPath = v;
    }
}

// Writes the frame captured after the last draw. With no capture, for example when the loop never
// drew, it only reports.
void writeFrameDump() {
    Runner& r = R();
    if (r.dumpPath.empty()) return;
    if (!r.lastFrame.isAllocated()) {
        std::cerr << "[kit] no frame to write to " << r.dumpPath << std::endl;
        return;
    }
    if (!ofSaveImage(r.lastFrame, r.dumpPath)) std::cerr << "[kit] cannot write " << r.dumpPath << std::endl;
}

}  // namespace

// ---- set-up and loop ------------------------------------------------------------------------------------------

void ofSetupOpenGL(ofAppGLFWWindow* window, int w, int h, int mode) {
    Runner& r = R();
    if (r.glfw) return;  // one window per run
    r.window = window ? window : &r.defaultWindow;
    // windowFailed is set first, so every early return below leaves it set, and ofRunApp then does
    // not try a default window again.
    r.windowFailed = true;  // until the window stands
    if (!ensureGlfw()) {
        std::cerr << "[kit] cannot start the window system (no display?)" << std::endl;
        return;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
    const std::string title = r.window->getWindowTitle().empty() ? executableName() : r.window->getWindowTitle();
    // The title also becomes the window's X11 class and instance name.
    glfwWindowHintString(GLFW_X11_CLASS_NAME, title.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, title.c_str());
    w = clampWindowEdge(w);
    h = clampWindowEdge(h);
    r.glfw = glfwCreateWindow(w, h, title.c_str(), nullptr, nullptr);
    if (!r.glfw) {
        std::cerr << "[kit] cannot open a " << w << "x" << h << " OpenGL 3.2 window" << std::endl;
        return;
    }
    r.window->window = r.glfw;
    glfwMakeContextCurrent(r.glfw);
    glewExperimental = GL_TRUE;
    const GLenum glewStatus = glewInit();
    glGetError();  // GLEW's probing leaves GL_INVALID_ENUM on core contexts
    if (glewStatus != GLEW_OK) {
        std::cerr << "[kit] GLEW: " << reinterpret_cast<const char*>(glewGetErrorString(glewStatus)) << std::endl;
        glfwDestroyWindow(r.glfw);
        r.glfw = nullptr;
        r.window->window = nullptr;
        return;
    }
    // With a swap interval of 0, buffer swaps do not wait for vertical sync; limitFrame paces the
    // loop instead, and ofSetVerticalSync does nothing.
    glfwSwapInterval(0);
    glfwSetKeyCallback(r.glfw, onKey);
    glfwSetCharCallback(r.glfw, onChar);
    glfwSetCursorPosCallback(r.glfw, onCursor);
    glfwSetMouseButtonCallback(r.glfw, onMouseButton);
    glfwSetDropCallback(r.glfw, onDrop);
    glfwSetWindowSizeCallback(r.glfw, onWindowSize);
    glfwSetWindowPosCallback(r.glfw, onWindowPos);
    int ww = w, wh = h;
    // The window system may grant another size than the one asked for, so the kit starts from the
    // size it reports.
    glfwGetWindowSize(r.glfw, &ww, &wh);
    ofgl::contextCreated(ww, wh);
    r.windowFailed = false;
    // Fullscreen is entered only after the context and the window size are known.
    if (mode == OF_FULLSCREEN || mode == OF_GAME_MODE) ofSetFullscreen(true);
}

// Uses the runner's own default window object.
void ofSetupOpenGL(int w, int h, int mode) { ofSetupOpenGL(nullptr, w, h, mode); }

bool ofWindowIsOpen() { return R().glfw != nullptr; }

// Installs the handlers at most once until they are restored, saving the current ones for
// restoreCloseRequestHandlers.
void ofInstallCloseRequestHandlers() {
    if (closeHandlersInstalled) return;
    for (size_t i = 0; i < 3; ++i) {
        sigaction(kCloseSignals[i], nullptr, &previousCloseHandlers[i]);
        // a signal the caller chose to ignore (nohup, a background job) stays ignored
        if (previousCloseHandlers[i].sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = onCloseSignal;
        sigemptyset(&sa.sa_mask);
        // SA_RESTART lets system calls interrupted by the signal resume instead of failing.
        sa.sa_flags = SA_RESTART;
        sigaction(kCloseSignals[i], &sa, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // With SIGPIPE ignored, writing to a closed pipe or socket returns an error instead of ending
    // the process.
    sigaction(SIGPIPE, &ignore, &previousPipeHandler);
    closeHandlersInstalled = true;
}

bool ofCloseRequested() { return closeRequestedBySignal != 0; }

// Returns 1 without running, after putting the signal handlers back, when no window could be
// opened or app is null. Otherwise it returns the status given to ofExit, which defaults to 0.
int ofRunApp(ofBaseApp* app) {
    Runner& r = R();
    ofInstallCloseRequestHandlers();
    // A window that is already open, or that already failed, is not tried again; otherwise a
    // 1024×768 window is opened.
    if (!r.glfw && !r.windowFailed) ofSetupOpenGL(nullptr, 1024, 768, OF_WINDOW);
    if (!r.glfw || !app) {
        restoreCloseRequestHandlers();
        return 1;
    }
    r.app = app;

    const std::string base = ofGetBaseFolder();
    // The app's relative paths then resolve against the base folder; a failed change only reports.
    if (!base.empty() && chdir(base.c_str()) != 0) std::cerr << "[kit] cannot enter " << base << std::endl;
    readHookEnvironment();

    ofSeedRandom();
    ofResetElapsedTimeCounter();
    r.frameNum = 0;
    r.measuredFrames = 0;
    r.measuredRate = 60;
    // nextFrame is set before setup, so a long setup leaves the first frame due at once.
    r.nextFrame = Clock::now();

    // the movie libraries load after the first frame: their load would hold up the start-up's own
    ofHoldMovieLibraries(true);
    app->setup();

    while (true) {
        if (glfwWindowShouldClose(r.glfw)) break;
        limitFrame();
        measureFrame();
        app->update();
        ofgl::prepareWindowFrame();
        app->draw();
        // The pixels are read before the swap, while the back buffer still holds the frame just
        // drawn.
        if (!r.dumpPath.empty()) ofGetWindowPixels(r.lastFrame, 0, 0, ofGetWidth(), ofGetHeight());
        glfwSwapBuffers(r.glfw);
        if (ofDrawLogIsEnabled()) ofDrawLogDetail::add(ofDrawLogEntry{ofDrawLogKind::Swap, "", "", "", {}, 0, 0, 0});
        ++r.frameNum;
        glfwPollEvents();
        // looked at after the frame, so that a request made during start-up still lets one frame run
        if (closeRequestedBySignal) glfwSetWindowShouldClose(r.glfw, GLFW_TRUE);
        // Example: a stopAfter of 3 closes the window after the third frame has been swapped.
        if (r.stopAfter > 0 && r.frameNum >= static_cast<uint64_t>(r.stopAfter))
            glfwSetWindowShouldClose(r.glfw, GLFW_TRUE);
        // Post-frame work runs only when another frame follows.
        if (!glfwWindowShouldClose(r.glfw)) startWorkAfterTheFrame();
    }

    // exit runs while the context still exists; contextDestroying and the window's destruction
    // come after it.
    app->exit();
    writeFrameDump();
    ofgl::contextDestroying();
    glfwDestroyWindow(r.glfw);
    // Clearing the pointers makes ofWindowIsOpen report false and lets callbacks that arrive late
    // find no app.
    r.glfw = nullptr;
    if (r.window) r.window->window = nullptr;
    r.app = nullptr;
    glfwTerminate();
    restoreCloseRequestHandlers();
    return r.exitStatus;
}

// The loop finishes its current frame before it stops. Without a window, only the status is
// stored.
void ofExit(int status) {
    R().exitStatus = status;
    if (R().glfw) glfwSetWindowShouldClose(R().glfw, GLFW_TRUE);
}

ofBaseApp* ofGetAppPtr() { return R().app; }
ofAppGLFWWindow* ofGetWindowPtr() { return R().window; }

// ---- window -------------------------------------------------------------------------------------------------

void ofSetWindowPosition(int x, int y) {
    // The position is stored even without a window, so ofGetWindowPosition still reports it.
    R().position = ofPoint(static_cast<float>(x), static_cast<float>(y));
    if (R().glfw) glfwSetWindowPos(R().glfw, x, y);
}

void ofSetWindowShape(int w, int h) {
    // A size out of range is refused outright, not clamped the way clampWindowEdge clamps.
    if (w < 1 || h < 1 || w > ofgl::maxTextureSize() || h > ofgl::maxTextureSize()) {
        std::cerr << "[kit] window size " << w << "x" << h << " refused" << std::endl;
        return;
    }
    if (!R().glfw) return;
    glfwSetWindowSize(R().glfw, w, h);
    ofgl::setWindowSize(w, h);
}

void ofSetWindowTitle(const std::string& title) {
    if (R().glfw) glfwSetWindowTitle(R().glfw, title.c_str());
}

// One rect per monitor. A monitor without a video mode keeps the width and height that
// ofWindowRect starts with.
std::vector<ofWindowRect> ofGetMonitorRects() {
    std::vector<ofWindowRect> rects;
    if (!ensureGlfw()) return rects;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; i < count && monitors; ++i) {
        ofWindowRect rect;
        glfwGetMonitorPos(monitors[i], &rect.x, &rect.y);
        if (const GLFWvidmode* mode = glfwGetVideoMode(monitors[i])) {
            rect.width = mode->width;
            rect.height = mode->height;
        }
        rects.push_back(rect);
    }
    return rects;
}

// Returns the bounding box of all monitors with a positive size. long keeps x + width from
// overflowing. Example: (0,0,1920×1080) and (1920,0,1280×1024) give (0,0,3200×1080).
ofWindowRect ofMultiDisplayFullscreenRect(const std::vector<ofWindowRect>& monitors) {
    bool any = false;
    long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const ofWindowRect& m : monitors) {
        if (m.width <= 0 || m.height <= 0) continue;
        const long mx1 = static_cast<long>(m.x) + m.width, my1 = static_cast<long>(m.y) + m.height;
        if (!any) {
            x0 = m.x;
            y0 = m.y;
            x1 = mx1;
            y1 = my1;
            any = true;
        } else {
            x0 = std::min<long>(x0, m.x);
            y0 = std::min<long>(y0, m.y);
            x1 = std::max(x1, mx1);
            y1 = std::max(y1, my1);
        }
    }
    ofWindowRect r;
    // With no usable monitor, a default-constructed rect is returned.
    if (!any) return r;
    r.x = static_cast<int>(x0);
    r.y = static_cast<int>(y0);
    r.width = static_cast<int>(x1 - x0);
    r.height = static_cast<int>(y1 - y0);
    return r;
}

// Without a window, only the flag changes. Entering saves the window's position and size in
// savedRect, which leaving restores. Multi-display mode uses a borderless floating window over
// every monitor; otherwise the window takes the primary monitor at its current video mode.
void ofSetFullscreen(bool on) {
    Runner& r = R();
    if (on == r.fullscreen) return;
    if (!r.glfw) {
        r.fullscreen = on;
        return;
    }
    const bool multi = r.window && r.window->getMultiDisplayFullscreen();
    if (on) {
        glfwGetWindowPos(r.glfw, &r.savedRect.x, &r.savedRect.y);
        glfwGetWindowSize(r.glfw, &r.savedRect.width, &r.savedRect.height);
        if (multi) {
            const ofWindowRect all = ofMultiDisplayFullscreenRect(ofGetMonitorRects());
            // When no monitor is usable, the function returns with the flag still off.
            if (all.width <= 0 || all.height <= 0) return;
            glfwSetWindowAttrib(r.glfw, GLFW_DECORATED, GLFW_FALSE);
            glfwSetWindowAttrib(r.glfw, GLFW_FLOATING, GLFW_TRUE);
            glfwSetWindowPos(r.glfw, all.x, all.y);
            glfwSetWindowSize(r.glfw, clampWindowEdge(all.width), clampWindowEdge(all.height));
            ofgl::setWindowSize(clampWindowEdge(all.width), clampWindowEdge(all.height));
        } else {
            GLFWmonitor* monitor = glfwGetPrimaryMonitor();
            const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
            if (!mode || mode->width <= 0 || mode->height <= 0) return;
            glfwSetWindowMonitor(r.glfw, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
            ofgl::setWindowSize(mode->width, mode->height);
        }
    } else {
        const ofWindowRect& s = r.savedRect;
        if (multi) {
            glfwSetWindowAttrib(r.glfw, GLFW_DECORATED, GLFW_TRUE);
            glfwSetWindowAttrib(r.glfw, GLFW_FLOATING, GLFW_FALSE);
            glfwSetWindowPos(r.glfw, s.x, s.y);
            glfwSetWindowSize(r.glfw, clampWindowEdge(s.width), clampWindowEdge(s.height));
        } else {
            // GLFW_DONT_CARE leaves the refresh rate to the window system when the window leaves
            // the monitor.
            glfwSetWindowMonitor(r.glfw, nullptr, s.x, s.y, clampWindowEdge(s.width), clampWindowEdge(s.height),
                                 GLFW_DONT_CARE);
        }
        ofgl::setWindowSize(clampWindowEdge(s.width), clampWindowEdge(s.height));
    }
    r.fullscreen = on;
}

void ofToggleFullscreen() { ofSetFullscreen(!R().fullscreen); }
bool ofIsFullscreen() { return R().fullscreen; }
int ofGetWidth() { return ofgl::windowWidth(); }
int ofGetHeight() { return ofgl::windowHeight(); }
int ofGetWindowWidth() { return ofgl::windowWidth(); }
int ofGetWindowHeight() { return ofgl::windowHeight(); }
ofPoint ofGetWindowPosition() { return R().position; }

// Returns 0 when the window system cannot start or there is no primary monitor; the same holds for
// ofGetScreenHeight.
int ofGetScreenWidth() {
    if (!ensureGlfw()) return 0;
    GLFWmonitor* m = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = m ? glfwGetVideoMode(m) : nullptr;
    return mode ? mode->width : 0;
}

int ofGetScreenHeight() {
    if (!ensureGlfw()) return 0;
    GLFWmonitor* m = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = m ? glfwGetVideoMode(m) : nullptr;
    return mode ? mode->height : 0;
}

void ofSetEscapeQuitsApp(bool quits) { R().escQuits = quits; }
void ofShowCursor() {
    if (R().glfw) glfwSetInputMode(R().glfw, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
}
void ofHideCursor() {
    if (R().glfw) glfwSetInputMode(R().glfw, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
}
int ofGetMouseX() { return R().mouseX; }
int ofGetMouseY() { return R().mouseY; }
void ofSetVerticalSync(bool) {}

int ofGetMonitorCount() {
    if (!ensureGlfw()) return 0;
    int count = 0;
    glfwGetMonitors(&count);
    return count;
}

// ---- frame clock and hooks ------------------------------------------------------------------------------------

uint64_t ofGetFrameNum() { return R().frameNum; }
// A set override wins over the measured rate.
float ofGetFrameRate() { return R().rateOverride > 0 ? R().rateOverride : R().measuredRate; }
float ofGetTargetFrameRate() { return static_cast<float>(R().targetFps); }
double ofGetLastFrameTime() { return R().lastFrameTime; }

// A negative rate is read as 0, meaning unpaced. Resetting nextFrame starts the new pace from now
// instead of from the old deadline.
void ofSetFrameRate(int fps) {
    Runner& r = R();
    if (fps < 0) fps = 0;
    if (fps == r.targetFps) return;
    r.targetFps = fps;
    r.nextFrame = Clock::now();
}

void ofSetStopAfterFrames(int n) {
    R().stopAfter = std::max(n, 0);
    R().stopAfterSet = true;
}

void ofSetFrameDumpPath(const std::string& path) {
    R().dumpPath = path;
    R().dumpPathSet = true;
}

void ofSetMeasuredFrameRateOverride(float fps) { R().rateOverride = (fps > 0) ? fps : 0; }
// Sets the frame counter directly; the first-frame work in startWorkAfterTheFrame keys on this
// value.
void ofSetFrameNumForTest(uint64_t n) { R().frameNum = n; }

// ---- key translation ------------------------------------------------------------------------------------------

int ofSpecialKeyCode(int key) {
    // Relies on F1 to F12 being consecutive in both code sets, so F5 gives OF_KEY_F1 + 4. Keys
    // that type characters return -1 and arrive through onChar instead.
    if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F12) return OF_KEY_F1 + (key - GLFW_KEY_F1);
    switch (key) {
        case GLFW_KEY_BACKSPACE: return OF_KEY_BACKSPACE;
        case GLFW_KEY_DELETE: return OF_KEY_DEL;
        case GLFW_KEY_TAB: return OF_KEY_TAB;
        case GLFW_KEY_ENTER:
        case GLFW_KEY_KP_ENTER: return OF_KEY_RETURN;
        case GLFW_KEY_ESCAPE: return OF_KEY_ESC;
        case GLFW_KEY_LEFT: return OF_KEY_LEFT;
        case GLFW_KEY_UP: return OF_KEY_UP;
        case GLFW_KEY_RIGHT: return OF_KEY_RIGHT;
        case GLFW_KEY_DOWN: return OF_KEY_DOWN;
        case GLFW_KEY_PAGE_UP: return OF_KEY_PAGE_UP;
        case GLFW_KEY_PAGE_DOWN: return OF_KEY_PAGE_DOWN;
        case GLFW_KEY_HOME: return OF_KEY_HOME;
        case GLFW_KEY_END: return OF_KEY_END;
        case GLFW_KEY_INSERT: return OF_KEY_INSERT;
        case GLFW_KEY_LEFT_CONTROL: return OF_KEY_LEFT_CONTROL;
        case GLFW_KEY_RIGHT_CONTROL: return OF_KEY_RIGHT_CONTROL;
        case GLFW_KEY_LEFT_ALT: return OF_KEY_LEFT_ALT;
        case GLFW_KEY_RIGHT_ALT: return OF_KEY_RIGHT_ALT;
        case GLFW_KEY_LEFT_SHIFT: return OF_KEY_LEFT_SHIFT;
        case GLFW_KEY_RIGHT_SHIFT: return OF_KEY_RIGHT_SHIFT;
        case GLFW_KEY_LEFT_SUPER: return OF_KEY_LEFT_SUPER;
        case GLFW_KEY_RIGHT_SUPER: return OF_KEY_RIGHT_SUPER;
        default: return -1;
    }
}

namespace {
// Maps a side-specific modifier to its generic code, and anything else to -1.
int genericModifier(int code) {
    switch (code) {
        case OF_KEY_LEFT_CONTROL:
        case OF_KEY_RIGHT_CONTROL: return OF_KEY_CONTROL;
        case OF_KEY_LEFT_ALT:
        case OF_KEY_RIGHT_ALT: return OF_KEY_ALT;
        case OF_KEY_LEFT_SHIFT:
        case OF_KEY_RIGHT_SHIFT: return OF_KEY_SHIFT;
        case OF_KEY_LEFT_SUPER:
        case OF_KEY_RIGHT_SUPER: return OF_KEY_SUPER;
        default: return -1;
    }
}
}  // namespace

std::vector<ofKeyEvent> ofKeyTranslator::onKey(int key, int action, int mods) {
    if (key == GLFW_KEY_UNKNOWN) return {};
    // Repeats count as presses, since only GLFW_RELEASE is a release.
    const bool press = action != GLFW_RELEASE;
    const int special = ofSpecialKeyCode(key);
    if (special >= 0) {
        const int generic = genericModifier(special);
        // A modifier reports the generic code first, then the side-specific one. Example: pressing
        // left shift gives OF_KEY_SHIFT, then OF_KEY_LEFT_SHIFT, and its release gives the same
        // pair.
        if (generic >= 0) return {{press, generic}, {press, special}};
        return {{press, special}};
    }
    if (press) {
        if ((mods & GLFW_MOD_CONTROL) && key >= GLFW_KEY_A && key <= GLFW_KEY_Z) {
            // No char event comes while control is held: deliver the letter itself.
            const int code = 'a' + (key - GLFW_KEY_A);
            // Remembered so that the release reports the same letter.
            pressedChars[key] = code;
            pendingKey = key;
            synthesised = true;
            return {{true, code}};
        }
        pendingKey = key;  // its character comes with the char callback
        synthesised = false;
        return {};
    }
    // A release reports the code remembered at its press, so a key released after the modifiers
    // changed still releases what it pressed. A key that never produced a character releases
    // nothing.
    auto it = pressedChars.find(key);
    if (it == pressedChars.end()) return {};
    const int code = it->second;
    pressedChars.erase(it);
    // pendingKey is cleared only if it still refers to this key.
    if (pendingKey == key) {
        pendingKey = -1;
        synthesised = false;
    }
    return {{false, code}};
}

std::vector<ofKeyEvent> ofKeyTranslator::onChar(unsigned int codepoint) {
    if (synthesised && pendingKey >= 0) {
        // The key was already delivered from the key callback.
        synthesised = false;
        pendingKey = -1;
        return {};
    }
    // Zero and anything above the last Unicode code point, 0x10FFFF, is dropped.
    if (codepoint == 0 || codepoint > 0x10FFFF) return {};
    const int code = static_cast<int>(codepoint);
    // A character with no pending key is delivered as a press that no release will follow.
    if (pendingKey >= 0) {
        pressedChars[pendingKey] = code;
        pendingKey = -1;
    }
    return {{true, code}};
}

// Forgets every held key, so no release will follow for keys pressed before the reset.
void ofKeyTranslator::reset() {
    pressedChars.clear();
    pendingKey = -1;
    synthesised = false;
}
