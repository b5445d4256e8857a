#pragma once
// Window, run loop, frame clock, input events and the kit's run-time test hooks.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kit/ofVectorMath.h"

struct GLFWwindow;

enum ofWindowMode { OF_WINDOW = 0, OF_FULLSCREEN = 1, OF_GAME_MODE = 2 };

// Key codes delivered to keyPressed / keyReleased besides Unicode code points.
enum {
    OF_KEY_BACKSPACE = 127,
    OF_KEY_DEL = 8,
    OF_KEY_TAB = 9,
    OF_KEY_RETURN = 13,
    OF_KEY_ESC = 27,
    OF_KEY_F1 = 257, OF_KEY_F2, OF_KEY_F3, OF_KEY_F4, OF_KEY_F5, OF_KEY_F6,
    OF_KEY_F7, OF_KEY_F8, OF_KEY_F9, OF_KEY_F10, OF_KEY_F11, OF_KEY_F12,
    OF_KEY_LEFT = 356, OF_KEY_UP = 357, OF_KEY_RIGHT = 358, OF_KEY_DOWN = 359,
    OF_KEY_PAGE_UP = 360, OF_KEY_PAGE_DOWN = 361, OF_KEY_HOME = 362, OF_KEY_END = 363, OF_KEY_INSERT = 364,
    OF_KEY_CONTROL = 768, OF_KEY_LEFT_CONTROL = 769, OF_KEY_RIGHT_CONTROL = 770,
    OF_KEY_ALT = 1280, OF_KEY_LEFT_ALT = 1281, OF_KEY_RIGHT_ALT = 1282,
    OF_KEY_SHIFT = 2304, OF_KEY_LEFT_SHIFT = 2305, OF_KEY_RIGHT_SHIFT = 2306,
    OF_KEY_SUPER = 4352, OF_KEY_LEFT_SUPER = 4353, OF_KEY_RIGHT_SUPER = 4354,
    OF_KEY_COMMAND = OF_KEY_SUPER,
};

enum { OF_MOUSE_BUTTON_LEFT = 0, OF_MOUSE_BUTTON_RIGHT = 1, OF_MOUSE_BUTTON_MIDDLE = 2 };

struct ofDragInfo {
    std::vector<std::string> files;  // absolute paths
    ofPoint position;
};

// The drop callback's paths as the application gets them: absolute and normalised, null entries left out.
ofDragInfo ofMakeDragInfo(int count, const char** paths, ofPoint position);

struct ofTouchEventArgs {
    enum Type { down, up, move, doubleTap, cancel };
    Type type = down;
    float x = 0, y = 0;
    int id = 0;
};

class ofBaseApp {
public:
    virtual ~ofBaseApp() = default;
    virtual void setup() {}
    virtual void update() {}
    virtual void draw() {}
    virtual void exit() {}
    virtual void windowResized(int w, int h) {}
    virtual void keyPressed(int key) {}
    virtual void keyReleased(int key) {}
    virtual void mouseMoved(int x, int y) {}
    virtual void mouseDragged(int x, int y, int button) {}
    virtual void mousePressed(int x, int y, int button) {}
    virtual void mouseReleased(int x, int y, int button) {}
    virtual void dragEvent(ofDragInfo dragInfo) {}
    virtual void audioReceived(float* input, int bufferSize, int nChannels) {}
    virtual void audioRequested(float* output, int bufferSize, int nChannels) {}
};

// The program's window: a GLFW window with a 3.2 core context.
class ofAppGLFWWindow {
public:
    ofAppGLFWWindow() = default;
    // Full screen covers the union of all monitor rectangles (undecorated, floating) when set.
    void setMultiDisplayFullscreen(bool on) { multiDisplayFullscreen = on; }
    bool getMultiDisplayFullscreen() const { return multiDisplayFullscreen; }
    // Title the window opens with; it also names the window's class, by which task bars group it.
    // Empty: the executable's file name.
    void setWindowTitle(const std::string& text) { title = text; }
    const std::string& getWindowTitle() const { return title; }
    GLFWwindow* getGLFWWindow() const { return window; }

    GLFWwindow* window = nullptr;

private:
    bool multiDisplayFullscreen = false;
    std::string title;
};

// Creates the window (window mode, sizes clamped to 1..16384) and its context. mode OF_FULLSCREEN
// switches to full screen after creation. When the window cannot open (no display, no GL 3.2) it
// prints one line and leaves window->window null; ofWindowIsOpen() tells.
void ofSetupOpenGL(ofAppGLFWWindow* window, int w, int h, int mode = OF_WINDOW);
void ofSetupOpenGL(int w, int h, int mode = OF_WINDOW);
bool ofWindowIsOpen();
// Runs the loop until the window closes; calls app->exit() before the context is torn down. Returns
// the exit code: 0, the status given to ofExit, or 1 when no window could be opened (then neither
// setup nor exit runs). The loop runs at least one frame after setup, also when a close was requested
// during start-up, so that what setup queued for the first update is applied before exit(). The app
// object is not deleted.
int ofRunApp(ofBaseApp* app);

// Close requests by signal: SIGINT, SIGTERM and SIGHUP (the terminal was closed) only ask the window
// to close, so the application's exit steps still run. A SIGINT (control-C) after a request ends the
// process at once, as it would have without the handler, so that a start-up or an exit that hangs can
// still be stopped from the terminal; repeated SIGTERM and SIGHUP only ask again (a closed terminal
// may deliver SIGHUP twice: from the kernel and from the shell). A signal already ignored when they
// are installed (nohup, a background job) stays ignored. SIGPIPE is ignored: a closed pipe on standard
// output must not end the run before its exit steps. The entry point installs them first thing;
// ofRunApp installs them when nobody did, and puts the previous handlers back when its loop is over.
void ofInstallCloseRequestHandlers();
bool ofCloseRequested();
// Requests the window to close at the end of the current frame.
void ofExit(int status = 0);
ofBaseApp* ofGetAppPtr();
ofAppGLFWWindow* ofGetWindowPtr();

// ---- window ---------------------------------------------------------------------------------------------
void ofSetWindowPosition(int x, int y);  // negative x accepted
void ofSetWindowShape(int w, int h);     // sizes outside 1..GL_MAX_TEXTURE_SIZE change nothing
void ofSetWindowTitle(const std::string& title);
void ofSetFullscreen(bool fullscreen);
void ofToggleFullscreen();
bool ofIsFullscreen();
int ofGetWidth();
int ofGetHeight();
int ofGetWindowWidth();
int ofGetWindowHeight();
ofPoint ofGetWindowPosition();
int ofGetScreenWidth();
int ofGetScreenHeight();
void ofSetEscapeQuitsApp(bool quits);
void ofShowCursor();
void ofHideCursor();
int ofGetMouseX();
int ofGetMouseY();
void ofSetVerticalSync(bool sync);  // accepted; the kit paces frames itself

// Number of monitors (initialises GLFW when needed; 0 when GLFW cannot start).
int ofGetMonitorCount();

// A rectangle in desktop coordinates.
struct ofWindowRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ofWindowRect& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};
// Smallest rectangle covering all monitors ({0,0,0,0} for none); monitors of size 0 are skipped.
ofWindowRect ofMultiDisplayFullscreenRect(const std::vector<ofWindowRect>& monitors);
std::vector<ofWindowRect> ofGetMonitorRects();

// ---- frame clock -----------------------------------------------------------------------------------------
uint64_t ofGetFrameNum();    // 0 during setup, +1 after every loop frame
float ofGetFrameRate();      // smoothed measured rate; 60 before measured
float ofGetTargetFrameRate();
void ofSetFrameRate(int fps);  // <= 0: uncapped; the same value again keeps the pacing
double ofGetLastFrameTime();   // seconds taken by the last frame

// ---- test hooks ------------------------------------------------------------------------------------------
void ofSetStopAfterFrames(int n);                   // close after n frames; <= 0 clears; env TVX_STOP_AFTER_FRAMES
void ofSetFrameDumpPath(const std::string& path);   // PNG of the last frame before teardown; env TVX_DUMP_FRAME
void ofSetMeasuredFrameRateOverride(float fps);     // <= 0 clears
void ofSetFrameNumForTest(uint64_t n);

// ---- key translation (GLFW key and char callbacks -> the kit's key codes) ----------------------------------
struct ofKeyEvent {
    bool pressed;
    int code;
    bool operator==(const ofKeyEvent& o) const { return pressed == o.pressed && code == o.code; }
};

// Code of a special key (GLFW key number), or -1 when the key is a character key or unknown.
int ofSpecialKeyCode(int glfwKey);

// Turns GLFW key and char callbacks into press / release events: special keys from the key callback
// (modifiers twice, generic code first), characters from the char callback; control + letter is
// synthesised as the lower-case letter (no char event comes while control is held); a character key's
// release repeats the code its press delivered. Unknown keys are dropped.
class ofKeyTranslator {
public:
    std::vector<ofKeyEvent> onKey(int glfwKey, int action, int mods);
    std::vector<ofKeyEvent> onChar(unsigned int codepoint);
    void reset();

private:
    std::map<int, int> pressedChars;  // GLFW key -> delivered code
    int pendingKey = -1;              // character key waiting for its char event
    bool synthesised = false;         // the pending key was already delivered (control held)
};
