// Headless parts of the window layer: key translation, full-screen geometry, and kit objects used
// without any GL context.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kit/ofAppRunner.h"
#include "kit/ofColor.h"
#include "kit/ofDrawLog.h"
#include "kit/ofFbo.h"
#include "kit/ofGraphics.h"
#include "kit/ofMesh.h"
#include "kit/ofPixels.h"
#include "kit/ofShader.h"
#include "kit/ofTexture.h"

namespace {

// ---- key translation --------------------------------------------------------------------------------------

struct Input {
    // isChar picks the translator entry point for this input: onChar when true, onKey otherwise.
    bool isChar;
    int key;      // GLFW key, or the code point for a char event
    int action;   // GLFW_PRESS / GLFW_RELEASE / GLFW_REPEAT
    int mods;
};
Input key(int k, int action, int mods = 0) { return {false, k, action, mods}; }
// Char inputs always carry GLFW_PRESS and no modifiers, and only key, the code point, reaches
// onChar.
Input ch(int codepoint) { return {true, codepoint, GLFW_PRESS, 0}; }

// Each scenario feeds its inputs in order to a fresh translator, and the joined output must equal
// expected.
struct KeyCase {
    const char* what;
    std::vector<Input> inputs;
    std::vector<ofKeyEvent> expected;
};

// Each event is written as "+code " or "-code ", so a mismatch prints the whole sequence; for
// example {down,65},{up,65} gives "+65 -65 ".
std::string show(const std::vector<ofKeyEvent>& events) {
    std::string s;
    for (const auto& e : events) s += (e.pressed ? "+" : "-") + std::to_string(e.code) + " ";
    return s;
}

// The cases cover modifier keys, dropped unknown keys and unpaired releases, releases that reuse
// the pressed code, repeats, keys sent only as chars, and code points outside the valid range.
TEST(KitKeys, TranslationSequences) {
    const int P = GLFW_PRESS, R = GLFW_RELEASE;
    const bool down = true, up = false;
    const std::vector<KeyCase> cases = {
        {"shift + a",
         {key(GLFW_KEY_LEFT_SHIFT, P), key(GLFW_KEY_A, P, GLFW_MOD_SHIFT), ch('A'), key(GLFW_KEY_A, R, GLFW_MOD_SHIFT),
          key(GLFW_KEY_LEFT_SHIFT, R)},
         {{down, 2304}, {down, 2305}, {down, 65}, {up, 65}, {up, 2304}, {up, 2305}}},
        {"control + p without a char event",
         {key(GLFW_KEY_LEFT_CONTROL, P), key(GLFW_KEY_P, P, GLFW_MOD_CONTROL), key(GLFW_KEY_P, R, GLFW_MOD_CONTROL)},
         {{down, 768}, {down, 769}, {down, 112}, {up, 112}}},
        {"right control + s",
         {key(GLFW_KEY_RIGHT_CONTROL, P), key(GLFW_KEY_S, P, GLFW_MOD_CONTROL)},
         {{down, 768}, {down, 770}, {down, 115}}},
        {"control + p delivered once even if a char event follows",
         {key(GLFW_KEY_P, P, GLFW_MOD_CONTROL), ch('p'), key(GLFW_KEY_P, R, GLFW_MOD_CONTROL)},
         {{down, 112}, {up, 112}}},
        {"super keys", {key(GLFW_KEY_LEFT_SUPER, P), key(GLFW_KEY_RIGHT_SUPER, R)},
         {{down, 4352}, {down, 4353}, {up, 4352}, {up, 4354}}},
        {"alt keys", {key(GLFW_KEY_RIGHT_ALT, P)}, {{down, 1280}, {down, 1282}}},
        {"unknown key dropped", {key(GLFW_KEY_UNKNOWN, P), key(GLFW_KEY_UNKNOWN, R)}, {}},
        {"release repeats the pressed code although shift changed in between",
         {key(GLFW_KEY_A, P), ch('a'), key(GLFW_KEY_LEFT_SHIFT, P), key(GLFW_KEY_A, R, GLFW_MOD_SHIFT)},
         {{down, 97}, {down, 2304}, {down, 2305}, {up, 97}}},
        {"layout characters arrive as code points",
         {key(GLFW_KEY_1, P), ch('&'), key(GLFW_KEY_2, P), ch(0xE9), key(GLFW_KEY_1, R), key(GLFW_KEY_2, R)},
         {{down, 38}, {down, 233}, {up, 38}, {up, 233}}},
        {"key repeat presses again, releases once",
         {key(GLFW_KEY_X, P), ch('x'), key(GLFW_KEY_X, GLFW_REPEAT), ch('x'), key(GLFW_KEY_X, R)},
         {{down, 120}, {down, 120}, {up, 120}}},
        {"release of a key never pressed is dropped", {key(GLFW_KEY_Q, R)}, {}},
        {"special keys",
         {key(GLFW_KEY_BACKSPACE, P), key(GLFW_KEY_DELETE, P), key(GLFW_KEY_KP_ENTER, P), key(GLFW_KEY_F12, P),
          key(GLFW_KEY_INSERT, P), key(GLFW_KEY_ESCAPE, R)},
         {{down, 127}, {down, 8}, {down, 13}, {down, 268}, {down, 364}, {up, 27}}},
        {"a char without a key event is still delivered", {ch(0x1F600)}, {{down, 0x1F600}}},
        {"invalid code points dropped", {ch(0), ch(0x110000)}, {}},
    };
    // A new translator per case keeps one case's pressed-key state out of the next.
    for (const KeyCase& c : cases) {
        ofKeyTranslator t;
        std::vector<ofKeyEvent> out;
        for (const Input& in : c.inputs) {
            // One call may return zero, one or several events; a modifier press returns two in
            // these cases.
            auto ev = in.isChar ? t.onChar(static_cast<unsigned>(in.key)) : t.onKey(in.key, in.action, in.mods);
            out.insert(out.end(), ev.begin(), ev.end());
        }
        // Comparing rendered strings lets gtest print both full sequences next to the case name.
        EXPECT_EQ(show(out), show(c.expected)) << c.what;
    }
}

// ---- full screen over all monitors --------------------------------------------------------------------------

TEST(KitWindow, MultiDisplayRectangleIsTheUnionOfMonitors) {
    // The expected rectangle is the bounding box of all monitors with a non-zero size.
    struct Case {
        const char* what;
        std::vector<ofWindowRect> monitors;
        ofWindowRect expected;
    };
    // Worked case: monitors at x=-1280 (width 1280) and x=0 (width 1920) give x=-1280 and width
    // 3200; height is the taller 1080. When stacked, y=-600 and bottom 768 give height 1368.
    const std::vector<Case> cases = {
        {"none", {}, {0, 0, 0, 0}},
        {"one", {{0, 0, 1920, 1080}}, {0, 0, 1920, 1080}},
        {"side by side, different heights", {{0, 0, 1920, 1080}, {1920, 0, 1280, 720}}, {0, 0, 3200, 1080}},
        {"projector left of the main screen", {{0, 0, 1920, 1080}, {-1280, 0, 1280, 1024}}, {-1280, 0, 3200, 1080}},
        {"stacked with offsets", {{100, -600, 800, 600}, {0, 0, 1024, 768}}, {0, -600, 1024, 1368}},
        {"monitor without a mode skipped", {{5000, 5000, 0, 0}, {0, 0, 640, 480}}, {0, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        const ofWindowRect r = ofMultiDisplayFullscreenRect(c.monitors);
        // On failure the rectangle's fields are printed one by one.
        EXPECT_TRUE(r == c.expected) << c.what << ": got " << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }
}

// ---- kit objects without a context ----------------------------------------------------------------------------

TEST(KitNoContext, ObjectsReportSizesAndDrawNothing) {
    // With no GL context, allocate still records the size and reports the FBO as allocated.
    ofFbo fbo;
    fbo.allocate(16, 9);
    EXPECT_TRUE(fbo.isAllocated());
    EXPECT_EQ(fbo.getWidth(), 16);
    EXPECT_EQ(fbo.getTextureReference().getHeight(), 9);
    // The FBO's texture is marked to be flipped.
    EXPECT_TRUE(fbo.getTextureReference().getTextureData().bFlipTexture);

    // The draw log collects calls while it is on; it is turned off after reading so later tests
    // start without entries.
    ofDrawLogEnable(true);
    fbo.begin();
    ofClear(0, 0, 0, 255);
    ofRect(0, 0, 4, 4);
    fbo.draw(0, 0);
    fbo.end();
    fbo.end();  // unmatched: nothing
    std::vector<std::string> lines;
    for (const auto& e : ofDrawLogGetEntries()) lines.push_back(ofDrawLogToString(e));
    ofDrawLogEnable(false);
    const std::string id = std::to_string(fbo.getId());
    // The log shows the clear alpha of 255 as 1, and it tags each draw with the fbo's id as its
    // target.
    const std::vector<std::string> expected = {"begin fbo " + id + " 16x9", "clear 0 0 0 1",
                                               "draw rect with <default> -> fbo " + id,
                                               "draw texture with <default> -> fbo " + id, "end fbo " + id};
    EXPECT_EQ(lines, expected);
    // Once the FBO ends, the current target id is 0 again.
    EXPECT_EQ(ofgl::currentTargetId(), 0);

    ofPixels pixels;
    // Reading back without a context leaves the pixels unallocated.
    fbo.readToPixels(pixels);
    EXPECT_FALSE(pixels.isAllocated());
    pixels.allocate(2, 2, 4);
    ofGetWindowPixels(pixels, 0, 0, 2, 2);  // no context: untouched
    // A width that is still 2 shows the pixels kept their own allocation.
    EXPECT_EQ(pixels.getWidth(), 2);

    ofShader shader;
    // Loading fails without a context, and begin, setUniform1f and end on an unloaded shader must
    // not fail.
    EXPECT_FALSE(shader.load("../shaders/anything"));
    EXPECT_FALSE(shader.isLoaded());
    shader.begin();
    shader.setUniform1f("x", 1);
    shader.end();

    ofTexture tex;
    tex.allocate(4, 3, OF_FORMAT_RGBA);
    EXPECT_TRUE(tex.isAllocated());
    // A copy keeps the source's size.
    ofTexture copy = tex;
    EXPECT_EQ(copy.getWidth(), 4);
    tex.allocate(0, 3, OF_FORMAT_RGBA);
    EXPECT_FALSE(tex.isAllocated());

    ofFbo empty;
    empty.allocate(64, 0);
    EXPECT_FALSE(empty.isAllocated());
}

// Each component is clamped to 0..255 and NaN becomes 0; for example 1e9 gives 255 and an alpha of
// -1 gives 0.
TEST(KitNoContext, ColourComponentsAreClamped) {
    struct Case { float r, g, b, a; ofColor expected; };
    const Case cases[] = {
        {300, -5, 128, 255, ofColor(255, 0, 128, 255)},
        {1e9f, -1e9f, 0, -1, ofColor(255, 0, 0, 0)},
        {std::nanf(""), 10, 20, 30, ofColor(0, 10, 20, 30)},
    };
    for (const Case& c : cases) {
        ofSetColor(c.r, c.g, c.b, c.a);
        EXPECT_EQ(ofGetStyleColor(), c.expected);
    }
    // The style colour is shared state, so it is reset to 255 to keep later tests free of the last
    // case's colour.
    ofSetColor(255);
}

TEST(KitNoContext, MatrixStackAndMeshBounds) {
    float identity[16], m[16];
    ofSetupScreenPerspective(64, 36);
    // The matrix right after setup serves as the reference that the push/pop sequence must
    // restore.
    ofGetCurrentModelView(identity);
    ofPopMatrix();  // unmatched: ignored
    ofPushMatrix();
    ofTranslate(5, 5);
    ofRotate(30, 0, 0, 0);  // no axis: ignored
    ofPopMatrix();
    ofGetCurrentModelView(m);
    // The translate inside the push/pop and the ignored rotate leave the model-view exactly as
    // captured.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], identity[i]);

    ofMesh mesh;
    // An invalid mode is not kept: -1 falls back to triangles and 6 to points.
    mesh.setMode(-1);
    EXPECT_EQ(mesh.getMode(), OF_PRIMITIVE_TRIANGLES);
    mesh.setMode(6);
    EXPECT_EQ(mesh.getMode(), OF_PRIMITIVE_POINTS);
    mesh.addVertex(1, 2, 3);
    // Reading a vertex out of range returns a zero vector, and writing to index -1 changes
    // nothing.
    EXPECT_EQ(mesh.getVertex(5), ofVec3f());
    mesh.setVertex(-1, ofVec3f(9, 9, 9));
    EXPECT_EQ(mesh.getVertex(0), ofVec3f(1, 2, 3));
    mesh.addIndex(7);  // out of range index: skipped when drawn
    // Drawing with an index past the single vertex must not fail.
    mesh.draw();

    ofPolyline line;
    line.addVertex(0, 0);
    line.addVertex(3, 4);
    // A 3-4-5 triangle: the open line measures 5, and closing it adds the 5-unit segment back to
    // the origin, giving 10.
    EXPECT_FLOAT_EQ(line.getPerimeter(), 5);
    line.close();
    EXPECT_FLOAT_EQ(line.getPerimeter(), 10);
}

TEST(KitClock, FrameRateBeforeMeasurementAndOverride) {
    // Before any measurement the rate is 60; a positive override replaces it, and a negative one
    // clears it.
    EXPECT_EQ(ofGetFrameRate(), 60);
    ofSetMeasuredFrameRateOverride(12.5f);
    EXPECT_EQ(ofGetFrameRate(), 12.5f);
    ofSetMeasuredFrameRateOverride(-1);
    EXPECT_EQ(ofGetFrameRate(), 60);
    ofSetFrameNumForTest(41);
    EXPECT_EQ(ofGetFrameNum(), 41u);
    // The frame number is global, so it is set back to 0 for later tests.
    ofSetFrameNumForTest(0);
}

}  // namespace
