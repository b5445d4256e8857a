// GL core of the kit under Xvfb: orientation, perspective screen, nesting, blending, programs.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "kit/ofAppRunner.h"
#include "kit/ofDrawLog.h"
#include "kit/ofFbo.h"
#include "kit/ofGraphics.h"
#include "kit/ofMesh.h"
#include "kit/ofPixels.h"
#include "kit/ofShader.h"
#include "glEnvironment.h"
#include "kit/ofTexture.h"
#include "pictures.h"
#include "tempFolder.h"

namespace {

constexpr int W = 16, H = 9;

ofPixels fixture(int w = W, int h = H) { return quadrantPicture(w, h); }

// Takes the picture by value so the caller's copy stays untouched and only the returned one is
// mirrored; the tests pass vertical for a top-to-bottom swap and horizontal for a left-to-right
// swap.
ofPixels mirrored(ofPixels p, bool vertical, bool horizontal) {
    p.mirror(vertical, horizontal);
    return p;
}

ofColor shownAt(const ofFbo& fbo, int x, int y) { return shown(fbo).getColor(x, y); }

// Clears to transparent black so nothing from an earlier draw survives, and sets white because the
// draw colour multiplies textures; the texture is drawn at the origin at its own size, so a W x H
// texture fills a W x H buffer exactly.
void fill(ofFbo& fbo, const ofTexture& tex) {
    fbo.begin();
    ofClear(0, 0, 0, 0);
    ofSetColor(255);
    tex.draw(0, 0);
    fbo.end();
}

// Built during static initialisation, before any test runs, and shared by every test here, so GL
// state left behind by one test reaches the next unless SetUp resets it.
GlEnvironment& gl = GlEnvironment::install(W, H, "tvx_glkit_");

class GlKit : public ::testing::Test {
protected:
    // Puts back the draw colour, blending and fill state that earlier tests may have changed, and
    // uploads a fresh copy of the fixture for each test.
    void SetUp() override {
        ctx = gl.context;
        ofSetColor(255);
        ofEnableAlphaBlending();
        ofFill();
        image.loadData(fixture());
    }
    // Logging is switched on by DrawLogRecordsAPass; turning it off here keeps later tests from
    // recording into the shared log even when that test fails early.
    void TearDown() override {
        ofDrawLogEnable(false);
    }
    // Borrowed from the shared environment; not owned by the fixture.
    ofTestContext* ctx = nullptr;
    ofTexture image;
};

// ---- orientation ------------------------------------------------------------------------------------------

TEST_F(GlKit, PictureStaysUprightThroughEveryPath) {
    const ofPixels pic = fixture();
    ofFbo a, b;
    a.allocate(W, H);
    b.allocate(W, H);

    fill(a, image);
    EXPECT_PIXELS_EQ(shown(a), pic) << "picture into a frame buffer";

    // A frame buffer's texture carries a flip flag that starts true, so drawing it upright needs
    // no help from the caller.
    fill(b, a.getTextureReference());
    EXPECT_PIXELS_EQ(shown(b), pic) << "frame buffer into frame buffer (flag true)";

    a.getTextureReference().getTextureData().bFlipTexture = false;
    b.begin();
    ofClear(0, 0, 0, 0);
    a.draw(0, 0);
    b.end();
    EXPECT_PIXELS_EQ(shown(b), mirrored(pic, true, false)) << "flag false shows GL order: upside down";
    a.getTextureReference().getTextureData().bFlipTexture = true;

    // Starts a window frame so the next draw goes to the window rather than to a frame buffer.
    ctx->prepareFrame();
    a.draw(0, 0);
    ofPixels window;
    ofGetWindowPixels(window, 0, 0, W, H);
    EXPECT_PIXELS_EQ(window, pic) << "frame buffer into the window";

    // A window grab of a sub-rectangle is clamped and counted from the window top.
    ofPixels part;
    // Asks for 10 columns from x = 12 of a 16-wide window; only 16 - 12 = 4 exist, so the grab is
    // 4 x 3, and its (3, 2) is window pixel (15, 4).
    ofGetWindowPixels(part, W - 4, 2, 10, 3);
    ASSERT_EQ(part.getWidth(), 4);
    ASSERT_EQ(part.getHeight(), 3);
    EXPECT_EQ(part.getColor(0, 0), pic.getColor(W - 4, 2));
    EXPECT_EQ(part.getColor(3, 2), pic.getColor(W - 1, 4));

    // The process id keeps parallel runs from sharing a folder; the folder is removed at the end
    // of the test.
    const auto dir = std::filesystem::temp_directory_path() / ("tvx_glkit_" + std::to_string(::getpid()));
    const std::string path = (dir / "frame.png").string();
    ASSERT_TRUE(ofSaveImage(window, path));
    ofPixels reloaded;
    ASSERT_TRUE(ofLoadImage(reloaded, path));
    // Brought to four channels to match the fixture's layout, since the comparison is byte for
    // byte.
    reloaded.setNumChannels(4);
    EXPECT_PIXELS_EQ(reloaded, pic) << "window grab saved and reloaded";
    std::filesystem::remove_all(dir);
}

TEST_F(GlKit, NegativeSizesMirror) {
    const ofPixels pic = fixture();
    struct Case { float x, y, w, h; bool vertical, horizontal; };
    // A negative size draws back from the given corner: x = 16 with width -16 covers columns 0..15
    // right to left, so the picture shows mirrored left to right; a negative height does the same
    // for rows.
    const Case cases[] = {
        {W, 0, -W, H, false, true},
        {0, H, W, -H, true, false},
        {W, H, -W, -H, true, true},
    };
    ofFbo a, b;
    a.allocate(W, H);
    b.allocate(W, H);
    fill(a, image);
    for (const Case& c : cases) {
        // Source 0 is the plain picture, source 1 the frame buffer texture with its flip flag;
        // both must mirror the same way.
        for (int source = 0; source < 2; ++source) {
            b.begin();
            ofClear(0, 0, 0, 0);
            if (source == 0)
                image.draw(c.x, c.y, c.w, c.h);
            else
                a.draw(c.x, c.y, c.w, c.h);
            b.end();
            EXPECT_PIXELS_EQ(shown(b), mirrored(pic, c.vertical, c.horizontal))
                << (source == 0 ? "picture" : "frame buffer") << " drawn " << c.w << " x " << c.h;
        }
    }
}

TEST_F(GlKit, SharedTextureSurvivesReallocation) {
    ofFbo a;
    a.allocate(W, H);
    fill(a, image);
    // The copy shares the buffer's GL texture; reallocating gives the buffer a new one, so the
    // blue clear below must not reach the copy, which still shows the fixture.
    ofTexture kept = a.getTextureReference();
    a.allocate(W * 2, H);  // new picture for the buffer; the copy keeps the old one
    a.begin();
    ofClear(0, 0, 255, 255);
    a.end();
    ofFbo b;
    b.allocate(W, H);
    fill(b, kept);
    EXPECT_PIXELS_EQ(shown(b), fixture());
}

// ---- perspective screen -----------------------------------------------------------------------------------

TEST_F(GlKit, QuadAtZeroCoversExactlyItsPixels) {
    ofFbo f;
    f.allocate(64, 36);
    f.begin();
    ofClear(0, 0, 0, 255);
    ofSetColor(255);
    // Checks every one of the 64 x 36 pixels: the rectangle must cover columns 10..16 and rows
    // 5..7, no more and no less, so an off-by-one at any edge counts as wrong.
    ofRect(10, 5, 7, 3);
    f.end();
    const ofPixels p = shown(f);
    int wrong = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool inside = x >= 10 && x < 17 && y >= 5 && y < 8;
            if (p.getColor(x, y) != (inside ? ofColor(255) : ofColor(0))) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(GlKit, DepthScalesByDistanceAndClipsAtNearAndFar) {
    // The eye distance at which one unit at z = 0 is one pixel: half the 36-pixel height over tan
    // of half a 60 degree field, 18 / 0.577, about 31.2.
    const float d = 18.f / std::tan(30.f * static_cast<float>(M_PI) / 180.f);  // 64 x 36 buffer
    ofFbo f;
    f.allocate(64, 36);
    // Half the distance: a 32 x 16 rectangle around the centre shows as 16 x 8.
    f.begin();
    ofClear(0, 0, 0, 255);
    ofRect(16, 10, -d, 32, 16);
    f.end();
    ofPixels p = shown(f);
    int lit = 0;
    bool exact = true;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool on = p.getColor(x, y).r > 0;
            lit += on;
            // At z = -d the rectangle is 2d from the eye, so it shrinks by half about the centre
            // (32, 18): 32 x 16 becomes 16 x 8, covering columns 24..39 and rows 14..21.
            exact = exact && on == (x >= 24 && x < 40 && y >= 14 && y < 22);
        }
    EXPECT_EQ(lit, 16 * 8);
    EXPECT_TRUE(exact);

    struct Case { float z; bool visible; };
    // Measured from the eye at z = d: 0.89d is 0.11d away and 0.91d only 0.09d, so near clipping
    // falls at 0.1d; -8.9d is 9.9d away and -9.1d is 10.1d, so far clipping falls at 10d.
    const Case cases[] = {{0.89f * d, true}, {0.91f * d, false}, {-8.9f * d, true}, {-9.1f * d, false}};
    for (const Case& c : cases) {
        f.begin();
        ofClear(0, 0, 0, 255);
        // A rectangle around the centre, large enough to stay visible far away.
        ofRect(32 - 200, 18 - 200, c.z, 400, 400);
        f.end();
        EXPECT_EQ(shownAt(f, 32, 18).r > 0, c.visible) << "z = " << c.z / d << " d";
    }
}

// With the depth test on, what is nearer shows whatever the drawing order; clearing the buffer clears
// its depth too; off (the start state), the last drawn shows. A buffer gets its depth buffer only when
// depth testing first asks for one while it is the target.
TEST_F(GlKit, DepthTestKeepsTheNearerDrawingAndClearsWithTheBuffer) {
    ofFbo f;
    f.allocate(64, 36);
    // Red at z = 10 lies nearer the eye than blue at z = -10 but is drawn first, so the colour at
    // the centre tells whether depth or order decided.
    auto nearThenFar = [&](bool depth) {
        f.begin();
        ofClear(0, 0, 0, 255);
        if (depth) ofEnableDepthTest();
        ofSetColor(255, 0, 0);
        ofRect(16, 8, 10, 32, 20);
        ofSetColor(0, 0, 255);
        ofRect(16, 8, -10, 32, 20);
        ofDisableDepthTest();
        ofSetColor(255);
        f.end();
        return shownAt(f, 32, 18);
    };
    EXPECT_FALSE(f.hasDepth());
    EXPECT_EQ(rgbText(nearThenFar(false)), rgbText(ofColor(0, 0, 255))) << "no depth test: the last drawn shows";
    EXPECT_FALSE(f.hasDepth()) << "a buffer never drawn depth tested has no depth buffer";
    EXPECT_EQ(rgbText(nearThenFar(true)), rgbText(ofColor(255, 0, 0))) << "depth test: the nearer shows";
    EXPECT_TRUE(f.hasDepth());
    EXPECT_FALSE(ofGetDepthTest());
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));

    // the clear also resets the depth: a far rectangle alone shows after it
    f.begin();
    ofClear(0, 0, 0, 255);
    ofEnableDepthTest();
    ofSetColor(0, 255, 0);
    ofRect(16, 8, -10, 32, 20);
    ofDisableDepthTest();
    ofSetColor(255);
    f.end();
    EXPECT_EQ(rgbText(shownAt(f, 32, 18)), rgbText(ofColor(0, 255, 0)));

    // a new window frame starts with the test off
    ofEnableDepthTest();
    ctx->prepareFrame();
    EXPECT_FALSE(ofGetDepthTest());
}

// ---- nesting ---------------------------------------------------------------------------------------------

TEST_F(GlKit, NestedBeginEndRestoresTargetViewportAndMatrices) {
    ofFbo outer, inner;
    outer.allocate(16, 9);
    inner.allocate(8, 4);
    ctx->prepareFrame();
    // Applied in the window's frame only; the red rectangle at (0, 0) showing at outer pixel (0,
    // 0) proves that the offset did not reach the buffer.
    ofTranslate(5, 5);  // the window's drawing offset must not reach the buffers
    float before[16], after[16];
    ofGetCurrentModelView(before);

    outer.begin();
    ofClear(0, 0, 0, 255);
    ofSetColor(255, 0, 0);
    ofRect(0, 0, 2, 2);
    inner.begin();
    // The viewport follows the bound buffer: 8 wide inside the inner buffer, back to 16 x 9 after
    // it ends.
    EXPECT_EQ(ofGetViewportWidth(), 8);
    ofClear(0, 0, 0, 255);
    ofSetColor(0, 255, 0);
    ofRect(0, 0, 8, 4);
    inner.end();
    // Ending the inner buffer must return to the outer buffer, not to the window.
    EXPECT_EQ(ofgl::currentTargetId(), outer.getId());
    EXPECT_EQ(ofGetViewportWidth(), 16);
    EXPECT_EQ(ofGetViewportHeight(), 9);
    ofSetColor(0, 0, 255);
    ofRect(4, 4, 2, 2);
    outer.end();

    ofGetCurrentModelView(after);
    // begin and end of both buffers together must leave the window's model-view, translation
    // included, exactly as it was.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(before[i], after[i]);
    EXPECT_EQ(ofgl::currentTargetId(), 0);

    const ofPixels o = shown(outer);
    EXPECT_EQ(o.getColor(0, 0), ofColor(255, 0, 0));
    EXPECT_EQ(o.getColor(1, 1), ofColor(255, 0, 0));
    EXPECT_EQ(o.getColor(4, 4), ofColor(0, 0, 255));
    EXPECT_EQ(o.getColor(5, 5), ofColor(0, 0, 255));
    EXPECT_EQ(o.getColor(6, 6), ofColor(0, 0, 0));
    // The inner buffer's green rectangle covers 0..7 x 0..3, so green here would mean its drawing
    // went into the outer buffer.
    EXPECT_EQ(o.getColor(7, 1), ofColor(0, 0, 0)) << "the inner buffer's drawing must not land in the outer one";
    EXPECT_EQ(shownAt(inner, 7, 3), ofColor(0, 255, 0));

    // The window still draws with its offset after the buffers ended.
    ofSetColor(255);
    // With the (5, 5) translation still on, this 1 x 1 rectangle lands at window pixel (5, 5);
    // origin pixel (0, 0) must stay black.
    ofRect(0, 0, 1, 1);
    ofPixels win;
    ofGetWindowPixels(win, 0, 0, W, H);
    EXPECT_EQ(win.getColor(5, 5), ofColor(255));
    EXPECT_EQ(win.getColor(0, 0), ofColor(0));
}

// ---- blending and colour ----------------------------------------------------------------------------------

TEST_F(GlKit, BlendModesAndColourClamp) {
    struct Case {
        const char* what;
        ofBlendMode mode;
        float dst[4], src[4];
        float expected[4];  // 0..255
    };
    // Per-channel blend formulas used to build the expected values; with the fixed colours, red
    // under alpha is 0.8 * 0.25 + 0.4 * 0.75 = 0.5, so 127.5.
    auto alpha = [](float s, float d, float a) { return s * a + d * (1 - a); };
    // Screen on red gives 0.8 * 0.6 + 0.4 = 0.88, so about 224.4.
    auto screen = [](float s, float d) { return s * (1 - d) + d; };
    const float dst[4] = {0.4f, 0.2f, 0.8f, 0.5f};
    const float src[4] = {0.8f, 0.4f, 0.0f, 0.25f};
    Case cases[] = {
        {"alpha", OF_BLENDMODE_ALPHA, {}, {}, {}},
        {"screen", OF_BLENDMODE_SCREEN, {}, {}, {}},
        {"disabled", OF_BLENDMODE_DISABLED, {}, {}, {}},
    };
    for (Case& c : cases) {
        std::copy(dst, dst + 4, c.dst);
        std::copy(src, src + 4, c.src);
        for (int i = 0; i < 4; ++i) {
            // The formulas are applied to all four channels, alpha included, with the source alpha
            // 0.25 as the weight in alpha mode; disabled blending writes the source as it is.
            float v = c.mode == OF_BLENDMODE_ALPHA    ? alpha(src[i], dst[i], src[3])
                      : c.mode == OF_BLENDMODE_SCREEN ? screen(src[i], dst[i])
                                                      : src[i];
            c.expected[i] = v * 255;
        }
    }
    ofFbo px;
    px.allocate(1, 1);
    for (const Case& c : cases) {
        px.begin();
        ofClear(c.dst[0] * 255, c.dst[1] * 255, c.dst[2] * 255, c.dst[3] * 255);
        ofEnableBlendMode(c.mode);
        ofSetColor(c.src[0] * 255, c.src[1] * 255, c.src[2] * 255, c.src[3] * 255);
        ofRect(0, 0, 1, 1);
        // Puts the default blending back before the next case and before the buffer ends.
        ofEnableAlphaBlending();
        px.end();
        ofPixels p;
        px.readToPixels(p);
        // The 1.5 tolerance allows for rounding when the 0..1 values become 8-bit channels.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(p.getData()[i], c.expected[i], 1.5) << c.what << " channel " << i;
    }

    // Components beyond 0..255 are clamped; the draw colour multiplies textures.
    px.begin();
    ofClear(0, 0, 0, 255);
    // 300 must clamp to 255 and -5 to 0; blue stays 128.
    ofSetColor(300, -5, 128);
    ofRect(0, 0, 1, 1);
    px.end();
    EXPECT_EQ(shownAt(px, 0, 0), ofColor(255, 0, 128));
    ofFbo w;
    w.allocate(W, H);
    w.begin();
    ofClear(0, 0, 0, 255);
    // A tint of (255, 128, 0) keeps red, scales green by 128 / 255 and removes blue from the drawn
    // picture.
    ofSetColor(255, 128, 0);
    image.draw(0, 0);
    w.end();
    const ofColor expected = fixture().getColor(3, 2);
    const ofColor got = shownAt(w, 3, 2);
    EXPECT_EQ(got.r, expected.r);
    EXPECT_NEAR(got.g, expected.g * 128 / 255.0, kOneRounding);
    EXPECT_EQ(got.b, 0);
}

// ---- empty and failed objects -------------------------------------------------------------------------------

TEST_F(GlKit, EmptyFrameBufferIsInert) {
    ofFbo outer;
    outer.allocate(W, H);
    // Zero width, zero height, a negative width and a width of 20000: each is expected to leave
    // the buffer unallocated.
    for (auto size : {std::pair<int, int>{64, 0}, {0, 9}, {-3, 5}, {20000, 4}}) {
        ofFbo empty;
        empty.allocate(size.first, size.second);
        EXPECT_FALSE(empty.isAllocated());
        outer.begin();
        ofClear(0, 0, 0, 255);
        empty.begin();
        EXPECT_EQ(ofgl::currentTargetId(), outer.getId());
        empty.draw(0, 0);
        empty.end();
        EXPECT_EQ(ofgl::currentTargetId(), outer.getId()) << "end of an empty buffer must not pop the outer one";
        outer.end();
        ofPixels p;
        empty.readToPixels(p);
        EXPECT_FALSE(p.isAllocated());
        // None of the calls on the empty buffer may leave a GL error behind.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// ---- programs ------------------------------------------------------------------------------------------------

const char* kVert = R"(#version 150
uniform mat4 modelViewProjectionMatrix;
in vec4 position;
in vec2 texcoord;
out vec2 tc;
void main() { tc = texcoord; gl_Position = modelViewProjectionMatrix * position; }
)";

// Paints (level, 1 if mode is 1, arr[15], 1 if tex1 is wider than one pixel else 0.5) times the
// draw colour, so each channel reports on one kind of uniform.
const char* kUniformFrag = R"(#version 150
uniform vec4 globalColor;
uniform float level;
uniform int mode;
uniform float arr[16];
uniform sampler2DRect tex1;
in vec2 tc;
out vec4 fragColor;
void main() {
    float extra = (mode == 1) ? 1.0 : 0.0;
    vec2 size = vec2(textureSize(tex1));
    // An unbound rectangle unit reads as a 1 x 1 fallback texture on Mesa.
    fragColor = vec4(level, extra, arr[15], size.x > 1.0 ? 1.0 : 0.5) * globalColor;
}
)";

TEST_F(GlKit, UnloadedProgramCopiesItsInput) {
    ofShader missing;
    // The path names no files, so the load fails and the program stays unloaded.
    EXPECT_FALSE(missing.load("/nonexistent/folder/nothing"));
    EXPECT_FALSE(missing.isLoaded());
    ofFbo a, b;
    a.allocate(W, H);
    b.allocate(W, H);
    fill(a, image);
    b.begin();
    ofClear(0, 0, 0, 0);
    // begin, the uniform setters and end on an unloaded program must change nothing: the frame
    // buffer then draws through the default program and the copy matches the fixture.
    missing.begin();
    missing.setUniform1f("level", 1);
    missing.setUniformTexture("tex1", image, 1);
    a.draw(0, 0);
    missing.end();
    b.end();
    EXPECT_PIXELS_EQ(shown(b), fixture());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    ofShader broken;
    // The fragment source does not compile, so loading from source fails.
    EXPECT_FALSE(broken.loadFromSource(kVert, "#version 150\nvoid main() { nonsense }", "broken"));
    EXPECT_FALSE(broken.isLoaded());
}

namespace {

void writeText(const std::string& path, const std::string& text) {
    // Binary mode writes the text byte for byte.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Builds a fragment stage that paints the given rgb, fully opaque.
std::string solidFrag(const char* rgb) {
    return std::string("#version 150\nout vec4 fragColor;\nvoid main() { fragColor = vec4(") + rgb + ", 1.0); }\n";
}

// The colour a program paints over a cleared buffer.
ofColor paintedBy(ofShader& program) {
    ofFbo out;
    out.allocate(W, H);
    out.begin();
    ofClear(0, 0, 0, 255);
    program.begin();
    ofDrawRectangle(0, 0, W, H);
    program.end();
    out.end();
    // The centre pixel stands for the whole buffer, since the rectangle covers all of it.
    return shownAt(out, W / 2, H / 2);
}

}  // namespace

// Deferred linking: a load reads the files (a missing one is said at once), a program links when
// first used or when its turn comes in load order (a deadline already past still links one), a broken
// one says so when it links and draws nothing of its own, and a program that goes away stops waiting.
TEST_F(GlKit, DeferredProgramsLinkWhenFirstUsedOrWhenTheirTurnComes) {
    TempFolder dir("tvx_deferred_");
    // All three programs share the same vertex stage; only their fragment stages differ.
    for (const char* name : {"red", "green", "broken"}) writeText(dir.file(std::string(name) + ".vert"), kVert);
    writeText(dir.file("red.frag"), solidFrag("1.0, 0.0, 0.0"));
    writeText(dir.file("green.frag"), solidFrag("0.0, 1.0, 0.0"));
    writeText(dir.file("broken.frag"), "#version 150\nvoid main() { nonsense }\n");

    ofShader red, green, broken, missing;
    ofDeferProgramLinking(true);
    EXPECT_TRUE(red.load(dir.file("red")));
    EXPECT_TRUE(green.load(dir.file("green")));
    EXPECT_TRUE(broken.load(dir.file("broken")));
    // With no files at that path the load fails at once and the program never joins the pending
    // count.
    EXPECT_FALSE(missing.load(dir.file("none")));
    {
        ofShader gone;
        EXPECT_TRUE(gone.load(dir.file("red")));
        // Pending are red, green, broken and gone, in load order.
        EXPECT_EQ(ofPendingProgramCount(), 4u);
    }
    // Switching deferral off links nothing already waiting; the count drops from 4 to 3 only
    // because gone was destroyed at the end of its block.
    ofDeferProgramLinking(false);
    EXPECT_EQ(ofPendingProgramCount(), 3u);
    EXPECT_EQ(red.getName(), "red");

    EXPECT_EQ(paintedBy(red), ofColor(255, 0, 0, 255));
    EXPECT_EQ(ofPendingProgramCount(), 2u) << "first use links the program";

    // A deadline of now has already passed when it is checked, yet one program still links: green,
    // the next in load order.
    EXPECT_EQ(ofLinkPendingPrograms(std::chrono::steady_clock::now()), 1u);
    EXPECT_EQ(ofPendingProgramCount(), 1u) << "green, loaded first, linked first";
    EXPECT_EQ(paintedBy(green), ofColor(0, 255, 0, 255));

    testing::internal::CaptureStderr();
    // Returns 0 because the only program left, broken, fails to link; the failure is written to
    // standard error.
    EXPECT_EQ(ofLinkPendingPrograms(std::chrono::steady_clock::now() + std::chrono::hours(1)), 0u);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("program \"broken\": fragment stage does not compile"), std::string::npos) << said;
    EXPECT_FALSE(broken.isLoaded());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlKit, UniformsReachTheProgramAndPersist) {
    ofShader sh;
    ASSERT_TRUE(sh.loadFromSource(kVert, kUniformFrag, "probe"));
    ofFbo px;
    px.allocate(1, 1);
    // Blending is off while drawing, so the pixel holds the program's colour as it is, not mixed
    // with the transparent clear.
    auto run = [&](auto&& setUniforms) {
        px.begin();
        ofClear(0, 0, 0, 0);
        ofDisableBlendMode();
        sh.begin();
        setUniforms();
        ofRect(0, 0, 1, 1);
        sh.end();
        ofEnableAlphaBlending();
        px.end();
        ofPixels p;
        px.readToPixels(p);
        return ofColor(p.getData()[0], p.getData()[1], p.getData()[2], p.getData()[3]);
    };
    // arr holds only 16 elements, so of the 5000 values only the first 16 are used and many[15] =
    // 1 gives blue 255.
    std::vector<float> many(5000, 0.f);
    many[15] = 1.f;
    ofColor c = run([&] {
        sh.setUniform1f("level", 0.5f);
        sh.setUniform1i("mode", 1);
        sh.setUniform1fv("arr", many.data(), 5000);  // clamped to the 16 declared
        sh.setUniformTexture("tex1", image, 1);
    });
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // level 0.5 gives 127.5, about 128; green 255 comes from mode 1 and alpha 255 from the bound
    // 16 x 9 texture.
    EXPECT_NEAR(c.r, 128, kOneRounding);
    EXPECT_EQ(c.g, 255);
    EXPECT_EQ(c.b, 255);
    EXPECT_EQ(c.a, 255) << "tex1 bound";
    GLint boundOnUnit1 = -1;
    // Reads the rectangle binding on unit 1, then makes unit 0 active again so later draws bind
    // their textures where they did before.
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &boundOnUnit1);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(boundOnUnit1, 0) << "end() leaves unit 1 bound";

    // Values persist per program; end() unbound unit 1, so tex1 now reads as absent; a float set on
    // an int uniform changes nothing.
    c = run([&] { sh.setUniform1f("mode", 0.f); });
    EXPECT_NEAR(c.r, 128, kOneRounding);
    EXPECT_EQ(c.g, 255);
    EXPECT_NEAR(c.a, 128, kOneRounding) << "unit 1 must be unbound after end()";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The draw colour reaches the program as globalColor.
    ofSetColor(255, 255, 255, 255);
    // Set after the program's begin inside the run; globalColor red 128 / 255 times level 0.5
    // gives about 64.
    c = run([&] { ofSetColor(128, 255, 255, 255); });
    EXPECT_NEAR(c.r, 64, kOneRounding);
    ofSetColor(255);
}

TEST_F(GlKit, InnerProgramReplacesTheOuterOneAndUnitsAreReleased) {
    ofShader outer, inner;
    ASSERT_TRUE(outer.loadFromSource(kVert, kUniformFrag, "probe"));
    ASSERT_TRUE(inner.loadFromSource(kVert, "#version 150\nout vec4 fragColor;\nvoid main() { fragColor = vec4(0, 0, 1, 1); }",
                                     "blue"));
    ofFbo f;
    f.allocate(4, 1);
    f.begin();
    ofClear(0, 0, 0, 255);
    outer.begin();
    outer.setUniformTexture("tex1", image, 1);
    // Starting inner while outer is active makes inner draw: the first rectangle comes out blue,
    // not the probe's colour.
    inner.begin();
    ofRect(0, 0, 1, 1);
    inner.end();
    ofSetColor(0, 255, 0);
    ofRect(1, 0, 1, 1);  // no program stack: the default program draws
    outer.end();
    f.end();
    ofSetColor(255);
    EXPECT_EQ(shownAt(f, 0, 0), ofColor(0, 0, 255));
    EXPECT_EQ(shownAt(f, 1, 0), ofColor(0, 255, 0));
    GLint boundOnUnit1 = -1;
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &boundOnUnit1);
    glActiveTexture(GL_TEXTURE0);
    // Checked after both ends: the texture that outer bound on unit 1 must not remain bound there.
    EXPECT_EQ(boundOnUnit1, 0) << "the outer program's end() releases its unit although it was replaced";
}

TEST_F(GlKit, DrawLogRecordsAPass) {
    ofShader sh;
    ASSERT_TRUE(sh.loadFromSource(kVert, kUniformFrag, "probe"));
    ofFbo src, dst;
    src.allocate(W, H);
    dst.allocate(W, H);
    // Recording covers only this pass; TearDown turns it off again.
    ofDrawLogEnable(true);
    dst.begin();
    sh.begin();
    sh.setUniform1i("mode", 2);
    sh.setUniformTexture("tex1", image, 1);
    src.draw(0, 0);
    sh.end();
    dst.end();
    std::vector<std::string> lines;
    for (const auto& e : ofDrawLogGetEntries()) lines.push_back(ofDrawLogToString(e));
    const std::string d = std::to_string(dst.getId());
    // The expected record of the pass in order: buffer begin with its size, program bind, each
    // uniform with its type and value, the texture draw naming program and target, then unbind and
    // buffer end.
    const std::vector<std::string> expected = {
        "begin fbo " + d + " 16x9",
        "bind probe",
        "uniform probe.mode 1i 2",
        "uniform probe.tex1 tex " + std::to_string(image.getTextureId()) + " 1",
        "draw texture with probe -> fbo " + d,
        "unbind probe",
        "end fbo " + d,
    };
    EXPECT_EQ(lines, expected);
}

// What `draw` draws through `program` into an 8 x 1 buffer cleared to opaque black, as shown.
ofPixels drawnRow(ofShader& program, const std::function<void()>& draw) {
    ofFbo f;
    f.allocate(8, 1);
    f.begin();
    ofClear(0, 0, 0, 255);
    program.begin();
    draw();
    program.end();
    f.end();
    return shown(f);
}

// The active uniforms' components: mvp 16, globalColor 4, level 1, mode 1, arr 16 x 1, tex1 1.
TEST_F(GlKit, ProgramsCountTheirUniformComponents) {
    ofShader sh;
    // A program with nothing loaded counts no components; unload brings the count back to 0.
    EXPECT_EQ(sh.getActiveUniformComponents(), 0);
    ASSERT_TRUE(sh.loadFromSource(kVert, kUniformFrag, "probe"));
    EXPECT_EQ(sh.getActiveUniformComponents(), 16 + 4 + 1 + 1 + 16 + 1);
    sh.unload();
    EXPECT_EQ(sh.getActiveUniformComponents(), 0);
}

// A table of floats reaches a program exactly (values no 8-bit texture holds), read by texelFetch,
// and is uploaded again only where the context lost it.
TEST_F(GlKit, FloatTablesReachProgramsExactly) {
    const char* frag = R"(#version 150
uniform sampler2DRect table;
out vec4 fragColor;
void main() {
    int x = int(gl_FragCoord.x);
    float wanted = float(x) * 1000.25 - 0.125;
    float v = texelFetch(table, ivec2(x, 0)).r;
    fragColor = vec4(v == wanted ? 1.0 : 0.0, textureSize(table) == ivec2(8, 1) ? 1.0 : 0.0, 0.0, 1.0);
}
)";
    ofShader sh;
    ASSERT_TRUE(sh.loadFromSource(kVert, frag, "table"));
    std::vector<float> values;
    // Values such as 3 * 1000.25 - 0.125 = 3000.625 have exact float forms but no 8-bit one, so
    // the program's exact comparison passes only if the floats arrive unchanged.
    for (int x = 0; x < 8; ++x) values.push_back(static_cast<float>(x) * 1000.25f - 0.125f);
    ofTexture table;
    EXPECT_FALSE(table.holdsLoadedData());
    table.loadData(values.data(), 8, 1);
    EXPECT_TRUE(table.holdsLoadedData());
    EXPECT_EQ(table.getWidth(), 8);
    // gl_FragCoord.x is 0.5, 1.5, ... 7.5 across the row, so int() picks texels 0..7, one per
    // column.
    const ofPixels row = drawnRow(sh, [&] {
        sh.setUniformTexture("table", table, 1);
        ofRect(0, 0, 8, 1);
    });
    // Red means the texel matched exactly, green that the table is 8 x 1.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(row.getColor(x, 0), ofColor(255, 255, 0)) << x;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Reallocating gives a new, empty texture, so the loaded-data flag is cleared.
    table.allocate(8, 1, OF_FORMAT_R32F);  // a fresh texture holds nothing loaded yet
    EXPECT_FALSE(table.holdsLoadedData());
}

// A mesh's extra pair reaches the program's `extra` input; a draw without extras gives (0, 0).
TEST_F(GlKit, MeshExtrasReachThePrograms) {
    const char* vert = R"(#version 150
uniform mat4 modelViewProjectionMatrix;
in vec4 position;
in vec2 extra;
flat out vec2 pair;
void main() { pair = extra; gl_Position = modelViewProjectionMatrix * position; }
)";
    const char* frag = R"(#version 150
flat in vec2 pair;
out vec4 fragColor;
void main() { fragColor = vec4(pair, 0.5, 1.0); }
)";
    ofShader sh;
    ASSERT_TRUE(sh.loadFromSource(vert, frag, "extra"));
    ofMesh m;
    // Two triangles covering columns 0..3 of the row, each vertex with its extra pair.
    m.addVertex(0, 0);
    m.addVertex(4, 0);
    m.addVertex(4, 1);
    m.addVertex(0, 0);
    m.addVertex(4, 1);
    m.addVertex(0, 1);
    for (int i = 0; i < 6; ++i) m.addExtra(0.25f, 0.75f);
    EXPECT_EQ(m.getNumExtras(), 6);
    const ofPixels row = drawnRow(sh, [&] {
        m.draw();
        ofRect(4, 0, 4, 1);
    });
    // The extras (0.25, 0.75) become 63.75 and 191.25, rounded to 64 and 191; the fixed 0.5 blue
    // becomes 128.
    EXPECT_EQ(row.getColor(1, 0), ofColor(64, 191, 128));
    // The rectangle has no extras, so the program reads (0, 0) and only blue shows.
    EXPECT_EQ(row.getColor(6, 0), ofColor(0, 0, 128));
    m.clear();
    EXPECT_EQ(m.getNumExtras(), 0);
}

// ---- primitives ------------------------------------------------------------------------------------------------

TEST_F(GlKit, MeshColoursAndModes) {
    ofFbo f;
    f.allocate(8, 8);
    ofMesh m;
    m.addVertex(0, 0);
    // This triangle covers the upper-left half of the 8 x 8 buffer: (1, 1) lies inside, (7, 7)
    // outside.
    m.addVertex(8, 0);
    m.addVertex(0, 8);
    // Each vertex gets green, and the pixel comes out green although SetUp left the draw colour
    // white.
    for (int i = 0; i < 3; ++i) m.addColor(ofColor(0, 255, 0));
    m.setMode(42);  // out of range: triangles
    f.begin();
    ofClear(0, 0, 0, 255);
    m.draw();
    f.end();
    EXPECT_EQ(shownAt(f, 1, 1), ofColor(0, 255, 0));
    EXPECT_EQ(shownAt(f, 7, 7), ofColor(0, 0, 0));

    m.setMode(OF_PRIMITIVE_POINTS);
    m.clear();
    // (5.5, 2.5) is the centre of pixel (5, 2), so a one-pixel point lights exactly that pixel; it
    // is expected red, the draw colour set below.
    m.addVertex(5.5f, 2.5f);
    f.begin();
    ofClear(0, 0, 0, 255);
    ofSetColor(255, 0, 0);
    m.draw();
    f.end();
    const ofPixels p = shown(f);
    int lit = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) lit += p.getColor(x, y).r > 0;
    EXPECT_EQ(lit, 1);
    EXPECT_EQ(p.getColor(5, 2), ofColor(255, 0, 0));
}

TEST_F(GlKit, BitmapTextInksAboveTheBaselineAndSkipsUnprintableBytes) {
    ofFbo f;
    f.allocate(48, 16);
    auto inkRows = [&](const std::string& text) {
        f.begin();
        ofClear(0, 0, 0, 255);
        ofSetColor(255);
        // The baseline is at y = 10, so ink may fall only in rows 3..9.
        ofDrawBitmapString(text, 0, 10);
        f.end();
        const ofPixels p = shown(f);
        std::vector<int> rows(16, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 48; ++x) rows[y] += p.getColor(x, y).r > 0;
        return rows;
    };
    std::vector<int> rows = inkRows("HI");
    int total = 0;
    for (int y = 0; y < 16; ++y) {
        total += rows[y];
        if (y < 3 || y >= 10) {
            EXPECT_EQ(rows[y], 0) << "row " << y;
        }
    }
    // More than 10 lit pixels shows that something was actually drawn.
    EXPECT_GT(total, 10);
    // Byte 0x14 and a 4-byte UTF-8 character draw blank cells.
    std::vector<int> withJunk = inkRows(std::string("\x14\xF0\x9D\x9B\x95", 5));
    for (int y = 0; y < 16; ++y) EXPECT_EQ(withJunk[y], 0) << "row " << y;
    // The three-character second line sets the width, 18, and two lines give a height of 24.
    EXPECT_EQ(ofBitmapStringSize("ab\ncde").x, 18);
    EXPECT_EQ(ofBitmapStringSize("ab\ncde").y, 24);
}

// ---- lifetime ----------------------------------------------------------------------------------------------

TEST(GlKitLifetime, ObjectsOutliveTheirContextAndWorkInTheNext) {
    // A plain test without the fixture, so SetUp does not run and the objects are made directly in
    // the shared context.
    auto fbo = std::make_unique<ofFbo>();
    auto tex = std::make_unique<ofTexture>();
    auto sh = std::make_unique<ofShader>();
    fbo->allocate(W, H);
    tex->loadData(fixture());
    ASSERT_TRUE(sh->loadFromSource(kVert, kUniformFrag, "probe"));
    // Closing the context drops the program but keeps the frame buffer's size.
    gl.closeContext();
    EXPECT_FALSE(sh->isLoaded());
    EXPECT_TRUE(fbo->isAllocated());  // sizes stay known

    // A new context: the frame buffer makes new GL objects on first use.
    ASSERT_TRUE(gl.openContext());
    ofTexture pic;
    pic.loadData(fixture());
    // The first draw into the kept buffer under the new context must show the fixture as in any
    // fresh buffer.
    fill(*fbo, pic);
    EXPECT_PIXELS_EQ(shown(*fbo), fixture());
    // All three objects are destroyed only after the context they were made in is gone, inside the
    // new one.
    fbo.reset();
    tex.reset();
    sh.reset();
}

}  // namespace
