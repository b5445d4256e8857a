#pragma once
// Drawing state, matrices, views and primitives of the kit (OpenGL 3.2 core).
//
// Screen convention: the window and every begun frame buffer use a y-down screen with the origin at the
// top left; the z = 0 plane maps 1:1 to pixels (perspective screen, 60-degree vertical field of view).
// With no current GL context every call here only updates the CPU-side state and draws nothing.

#include <string>
#include <vector>

#include "kit/ofVectorMath.h"

class ofColor;       // ofColor.h
class ofFbo;         // ofFbo.h
class ofFloatColor;  // ofColor.h
class ofPixels;      // ofPixels.h

// ---- colour and style -------------------------------------------------------------------------------
// Components are clamped to 0..255. The draw colour multiplies colours and textures.
void ofSetColor(float grey);
void ofSetColor(float r, float g, float b);
void ofSetColor(float r, float g, float b, float a);
void ofSetColor(const ofColor& c);
void ofSetColor(const ofColor& c, float a);
void ofSetColor(const ofFloatColor& c);
ofColor ofGetStyleColor();  // the current draw colour (0..255)
// The current draw colour as floats on 0..1 (r, g, b, a).
ofVec4f ofGetCurrentColorf();

void ofFill();
void ofNoFill();
bool ofGetFill();
void ofSetCircleResolution(int n);  // clamped to 3..1024
int ofGetCircleResolution();
void ofSetLineWidth(float w);        // recorded; core-profile lines are drawn 1 pixel wide

enum ofBlendMode {
    OF_BLENDMODE_DISABLED = 0,
    OF_BLENDMODE_ALPHA = 1,
    OF_BLENDMODE_ADD = 2,
    OF_BLENDMODE_SUBTRACT = 3,
    OF_BLENDMODE_MULTIPLY = 4,
    OF_BLENDMODE_SCREEN = 5,
};
// ALPHA: src * srcAlpha + dst * (1 - srcAlpha) on all four channels (the default).
// SCREEN: src * (1 - dst) + dst. ADD: src * srcAlpha + dst. MULTIPLY: src * dst.
void ofEnableBlendMode(ofBlendMode mode);
void ofDisableBlendMode();
void ofEnableAlphaBlending();
void ofDisableAlphaBlending();
ofBlendMode ofGetBlendMode();
// Depth testing of what is drawn next (off at start-up and at the start of every window frame; less
// than passes). Turning it on while a frame buffer is the target gives that buffer a depth buffer
// when it has none, cleared to the far plane; from then on clearing that target clears its depth
// too (the window likewise, once drawn depth tested). Turn it off after the drawing that needs it:
// other steps draw without it.
void ofEnableDepthTest();
void ofDisableDepthTest();
bool ofGetDepthTest();
void ofEnableSmoothing();
void ofDisableSmoothing();
void ofEnableAntiAliasing();
void ofDisableAntiAliasing();

// ---- clearing the current target ---------------------------------------------------------------------
void ofClear(float r, float g, float b, float a = 0);
void ofClear(float grey, float a = 0);
void ofClear(const ofColor& c);
void ofClearAlpha();  // alpha channel to 255, colour kept
void ofBackground(float grey);
void ofBackground(float r, float g, float b, float a = 255);
void ofBackground(const ofColor& c);
void ofBackgroundHex(int hex, float a = 255);
void ofSetBackgroundAuto(bool on);  // the window is cleared before draw() while on (default on)
bool ofGetBackgroundAuto();

// ---- matrices ----------------------------------------------------------------------------------------
void ofPushMatrix();
void ofPopMatrix();  // an unmatched pop does nothing
void ofTranslate(float x, float y, float z = 0);
void ofTranslate(const ofPoint& p);
void ofScale(float x, float y, float z = 1);
void ofRotate(float degrees);  // about the view axis (z)
void ofRotate(float degrees, float ax, float ay, float az);
void ofRotateX(float degrees);
void ofRotateY(float degrees);
void ofRotateZ(float degrees);
void ofLoadIdentityMatrix();
void ofMultMatrix(const float* m16);          // column major
void ofLoadMatrix(const float* m16);          // column major, replaces the modelview
void ofGetCurrentModelView(float* out16);     // column major
void ofGetCurrentProjection(float* out16);    // column major
// Where a point lands on the current target, in y-down pixel coordinates (z = depth in 0..1).
ofVec3f ofWorldToScreen(const ofVec3f& p);

// ---- views --------------------------------------------------------------------------------------------
// Perspective screen: eye at (w/2, h/2, d) looking at the z = 0 plane, d = (h/2) / tan(fov/2),
// near = d/10 and far = 10 d when passed as 0; y down, origin top left, z toward the viewer.
// w or h of 0 (or less) uses the current viewport size.
void ofSetupScreenPerspective(float w = 0, float h = 0, float fov = 60, float nearDist = 0, float farDist = 0);
// Orthographic screen: y down, origin top left, z between nearDist and farDist.
void ofSetupScreenOrtho(float w = 0, float h = 0, float nearDist = -1000, float farDist = 1000);
void ofSetupScreen();  // perspective screen of the current viewport
// Viewport in y-down coordinates of the current target (x, y of its top-left corner). Sizes of 0 or
// less mean the whole target.
void ofViewport(float x, float y, float w = 0, float h = 0, bool yDown = true);
struct ofViewportRect { int x = 0, y = 0, width = 0, height = 0; };
ofViewportRect ofGetCurrentViewport();
void ofPushView();  // saves viewport, projection and modelview
void ofPopView();

// Size of the current render target (the window or the begun frame buffer).
int ofGetViewportWidth();
int ofGetViewportHeight();

// ---- primitives ---------------------------------------------------------------------------------------
void ofRect(float x, float y, float w, float h);
void ofRect(float x, float y, float z, float w, float h);
void ofRect(const ofPoint& p, float w, float h);
void ofDrawRectangle(float x, float y, float w, float h);
void ofDrawRectangle(float x, float y, float z, float w, float h);
void ofEllipse(float x, float y, float w, float h);
void ofEllipse(float x, float y, float z, float w, float h);
void ofEllipse(const ofPoint& p, float w, float h);
void ofDrawEllipse(float x, float y, float w, float h);
void ofCircle(float x, float y, float radius);
void ofCircle(float x, float y, float z, float radius);
void ofCircle(const ofPoint& p, float radius);
void ofDrawCircle(float x, float y, float radius);
void ofLine(float x1, float y1, float x2, float y2);
void ofLine(float x1, float y1, float z1, float x2, float y2, float z2);
void ofLine(const ofPoint& a, const ofPoint& b);
void ofDrawLine(float x1, float y1, float x2, float y2);
void ofTriangle(float x1, float y1, float x2, float y2, float x3, float y3);
void ofDrawTriangle(float x1, float y1, float x2, float y2, float x3, float y3);
// Shapes: filled shapes are drawn as a triangle fan from the first vertex (exact for convex outlines);
// outlines as a line strip, closed on request.
void ofBeginShape();
void ofVertex(float x, float y, float z = 0);
void ofVertex(const ofPoint& p);
void ofVertices(const std::vector<ofPoint>& points);
void ofEndShape(bool close = false);

// Bitmap text with the kit's own glyphs (6 x 12 pixel cells, baseline of the first line at y).
// '\n' starts a new line, '\t' advances to the next multiple of 4 cells; bytes without a glyph draw a
// blank cell. The text is drawn in the current colour.
void ofDrawBitmapString(const std::string& text, float x, float y, float z = 0);
void ofDrawBitmapString(const std::string& text, const ofPoint& p);
// Size of a bitmap string in pixels (width of the longest line, lines x line height).
ofVec2f ofBitmapStringSize(const std::string& text);

// ---- reading the window --------------------------------------------------------------------------------
// RGBA pixels of the window's back buffer, (x, y) = top-left corner counted from the window top; the
// rectangle is clamped to the window; result rows top first. Does nothing without a context or when the
// clamped rectangle is empty.
void ofGetWindowPixels(ofPixels& pixels, int x, int y, int w, int h);

// ---- GL context and kit internals (used by the kit's own classes) -------------------------------------
namespace ofgl {
// True when a GL context made by the kit (window or ofTestContext) is current.
bool ready();
// Changes whenever a kit context is created; GL names remember the generation that made them.
unsigned generation();
// Called by the window / test context after the context is current and GLEW is initialised.
void contextCreated(int windowWidth, int windowHeight);
// Called before the kit's context is destroyed; afterwards no GL call is made.
void contextDestroying();
// Window size for ofGetWidth/ofGetHeight and the screen preparation.
void setWindowSize(int w, int h);
int windowWidth();
int windowHeight();
int maxTextureSize();  // GL_MAX_TEXTURE_SIZE (16384 before a context exists)
// Binds the window (framebuffer 0), viewport = window size, perspective screen, clears opaque black
// when background auto is on.
void prepareWindowFrame();

// Render-target stack used by ofFbo.
// Binds, sets the viewport to (0, 0, w, h) and, with setupScreen, the perspective screen of w x h.
// `owner` is the frame buffer object of `fbo` (it gets a depth buffer when depth testing asks).
void pushTarget(unsigned fbo, ofFbo* owner, int logId, int w, int h, bool setupScreen = true);
void popTarget();                                         // restores the previous target and its view
int currentTargetId();                                    // 0 = window
unsigned currentTargetFbo();

// Program tracking used by ofShader.
void useProgram(unsigned program, const std::string& name);  // 0 = back to the default programs
unsigned currentProgram();
const std::string& currentProgramName();
void forgetProgram(unsigned program);

// Texture bound with ofTexture::bind(0): a mesh with texture coordinates samples it.
void setBoundTexture(unsigned texture, int unit);

// Low-level draw of vertices (x, y, z each), optional texture coordinates (s, t in pixels), optional
// colours (r, g, b, a on 0..1), optional rectangle texture on unit 0, optional extra pair per vertex
// (the programs' "extra" input, (0, 0) when absent). mode is a GL primitive type.
void drawArrays(unsigned mode, const float* xyz, int count, const float* st, const float* rgba,
                unsigned texture, const char* what, const float* extra = nullptr);
}  // namespace ofgl
