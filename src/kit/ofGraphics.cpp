/*
 * Immediate-mode drawing over OpenGL, driven by one process-wide State that holds colour, fill,
 * blend, depth, matrices, viewport, a stack of render targets and the GL objects made for the
 * current context. Every primitive turns its arguments into a float array of x, y, z triples and
 * hands it to ofgl::drawArrays. That function picks the user program or one of two built-in
 * programs, uploads the matrix and colour, streams the attributes into four buffers and draws.
 * contextCreated must run with the GLFW context current before anything reaches GL,
 * prepareWindowFrame resets the per-frame state, and pushTarget/popTarget redirect drawing into a
 * frame buffer and back. Without a current context, calls still update State and the draw log but
 * issue no GL commands.
 */
#include "kit/ofGraphics.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "kit/ofColor.h"
#include "kit/ofDrawLog.h"
#include "kit/ofFbo.h"
#include "kit/ofPixels.h"

namespace ofgl {
// Glyph rows of the bitmap font (ofBitmapFont.cpp).
const unsigned char* bitmapGlyph(unsigned char c);
// The ascent makes the y given to ofDrawBitmapString a baseline: a glyph cell's top row sits 9
// pixels above it, and each new line moves down 12.
constexpr int kGlyphCellW = 6, kGlyphCellH = 12, kGlyphAscent = 9;
}  // namespace ofgl

namespace {

// The viewport together with the projection and model-view matrices; ofPushView saves it as one
// unit, and pushTarget saves it with the target it replaces.
struct ViewState {
    GLint vp[4] = {0, 0, 0, 0};  // GL viewport (bottom-left origin)
    glm::mat4 proj{1.f}, mv{1.f};
};

// One render target: the frame buffer name (0 for the window), its size in pixels and the view
// that was active on it when it was pushed over.
struct TargetEntry {
    unsigned fbo = 0;
    ofFbo* owner = nullptr;  // null for the window
    int logId = 0;
    int w = 0, h = 0;
    ViewState view;
};

// -1 marks a uniform the program lacks; drawArrays then skips uploading it.
struct ProgramLocs {
    GLint mvp = -1, color = -1, tex0 = -1;
};

// Slots 0 to 2 are fixed by glBindAttribLocation in buildProgram. Slot 3 is not bound there; it
// carries drawArrays' optional `extra` pairs for any program that reads that location.
constexpr GLuint kPositionLoc = 0, kTexcoordLoc = 1, kColorLoc = 2, kExtraLoc = 3;

// Colour is kept normalised to 0..1, ready to upload as globalColor.
struct State {
    float color[4] = {1, 1, 1, 1};
    bool fill = true;
    // Kept within 3..1024 by ofSetCircleResolution.
    int circleRes = 20;
    float lineWidth = 1;
    ofBlendMode blend = OF_BLENDMODE_ALPHA;
    bool depthTest = false;
    bool windowDepthUsed = false;  // the window has been drawn depth tested: its clears clear depth
    bool bgAuto = true;

    ViewState view;
    // ofPushMatrix saves only the model-view matrix here; projection and viewport are saved by
    // ofPushView.
    std::vector<glm::mat4> mvStack;
    std::vector<ViewState> viewStack;

    // current target
    TargetEntry target;
    // Empty means the window is the target; setWindowSize updates the target's size only in that
    // case.
    std::vector<TargetEntry> targetStack;
    int windowW = 0, windowH = 0;

    // context
    GLFWwindow* context = nullptr;
    // Increases on each context creation and destruction, so code holding GL names can compare
    // against generation() to detect names from a closed context.
    unsigned gen = 0;
    // Kept at this value until a context reports a positive GL_MAX_TEXTURE_SIZE.
    int maxTex = 16384;
    GLuint vao = 0, vbo[4] = {0, 0, 0, 0};
    GLuint progColor = 0, progTex = 0;
    GLuint nearestSampler = 0;
    GLuint userProg = 0;
    std::string userProgName;
    // Texture last reported for unit 0 through setBoundTexture; drawArrays uses it when it is
    // given texture coordinates but no texture, and binds it back after drawing another texture.
    GLuint boundTex0 = 0;
    // Uniform locations per program name; cleared whenever the context changes, because program
    // names are only valid in the context that made them.
    std::map<GLuint, ProgramLocs> locs;

    std::vector<float> shape;  // x, y, z of ofVertex calls
};

// A function-local static, built on first use, so any call may come before a context exists.
State& S() {
    static State s;
    return s;
}

// The attribute and uniform names here must match those bound in buildProgram and looked up in
// locsOf.
const char* kDefaultVert = R"(#version 150
uniform mat4 modelViewProjectionMatrix;
in vec4 position;
in vec2 texcoord;
in vec4 color;
out vec2 texCoordVarying;
out vec4 colorVarying;
void main() {
    texCoordVarying = texcoord;
    colorVarying = color;
    gl_Position = modelViewProjectionMatrix * position;
}
)";

const char* kColorFrag = R"(#version 150
uniform vec4 globalColor;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;
void main() {
    fragColor = colorVarying * globalColor;
}
)";

// A rectangle sampler takes coordinates in texels rather than 0..1, which is why texelsOnPixels
// can compare texel and pixel lengths directly.
const char* kTextureFrag = R"(#version 150
uniform vec4 globalColor;
uniform sampler2DRect tex0;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;
void main() {
    fragColor = texture(tex0, texCoordVarying) * colorVarying * globalColor;
}
)";

// Returns 0 after logging the compiler message and deleting the shader; the caller treats 0 as
// failure.
GLuint compileStage(GLenum type, const char* src) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {0};
        glGetShaderInfoLog(s, sizeof(log) - 1, nullptr, log);
        std::cerr << "[kit] built-in program does not compile: " << log << std::endl;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Returns 0 if either stage or the link fails, and drawArrays then draws nothing with that
// built-in program. The attribute locations are bound before linking, since binding only takes
// effect at link time.
GLuint buildProgram(const char* vert, const char* frag) {
    GLuint v = compileStage(GL_VERTEX_SHADER, vert);
    GLuint f = compileStage(GL_FRAGMENT_SHADER, frag);
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glBindAttribLocation(p, kPositionLoc, "position");
    glBindAttribLocation(p, kTexcoordLoc, "texcoord");
    glBindAttribLocation(p, kColorLoc, "color");
    glBindFragDataLocation(p, 0, "fragColor");
    glLinkProgram(p);
    // Deleting the attached shaders only flags them; they are freed together with the program.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

// Queries a program's three uniform locations once and caches them; std::map keeps the returned
// reference valid when further programs are added.
const ProgramLocs& locsOf(GLuint prog) {
    auto& m = S().locs;
    auto it = m.find(prog);
    if (it != m.end()) return it->second;
    ProgramLocs l;
    l.mvp = glGetUniformLocation(prog, "modelViewProjectionMatrix");
    l.color = glGetUniformLocation(prog, "globalColor");
    l.tex0 = glGetUniformLocation(prog, "tex0");
    return m.emplace(prog, l).first->second;
}

// The mode is always stored in State but reaches GL only with a context; contextCreated calls this
// again to replay it on a new context.
void applyBlend() {
    if (!ofgl::ready()) return;
    switch (S().blend) {
        case OF_BLENDMODE_DISABLED: glDisable(GL_BLEND); break;
        case OF_BLENDMODE_ALPHA:
            glEnable(GL_BLEND);
            glBlendEquation(GL_FUNC_ADD);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case OF_BLENDMODE_ADD:
            glEnable(GL_BLEND);
            glBlendEquation(GL_FUNC_ADD);
            // Additive: result = src * srcAlpha + dst.
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            break;
        case OF_BLENDMODE_SUBTRACT:
            glEnable(GL_BLEND);
            // Reverse subtract: result = dst - src * srcAlpha, so drawing darkens.
            glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE);
            break;
        case OF_BLENDMODE_MULTIPLY:
            glEnable(GL_BLEND);
            glBlendEquation(GL_FUNC_ADD);
            glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case OF_BLENDMODE_SCREEN:
            glEnable(GL_BLEND);
            glBlendEquation(GL_FUNC_ADD);
            glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
            break;
    }
}

// glViewport rejects negative sizes, so a negative width or height is sent as 0.
void applyViewport() {
    if (!ofgl::ready()) return;
    const GLint* v = S().view.vp;
    glViewport(v[0], v[1], std::max(v[2], 0), std::max(v[3], 0));
}

// Example: 300 gives 255, -5 gives 0, NaN fails the comparison and gives 0.
float clamp255(float v) {
    if (!(v >= 0)) return 0;  // also NaN
    return v > 255 ? 255 : v;
}

// Maps the 0..255 arguments to 0..1; e.g. (255, 128, 0, 255) is stored as (1, 0.502, 0, 1).
void setColor255(float r, float g, float b, float a) {
    auto& c = S().color;
    c[0] = clamp255(r) / 255.f;
    c[1] = clamp255(g) / 255.f;
    c[2] = clamp255(b) / 255.f;
    c[3] = clamp255(a) / 255.f;
}

// Takes components already in 0..1. The clear is logged even when there is no context to carry it
// out.
void clearTarget(float r, float g, float b, float a) {
    if (ofDrawLogIsEnabled()) {
        ofDrawLogEntry e{ofDrawLogKind::Clear, "", S().userProgName, "", {r, g, b, a}, S().target.logId, 0, 0};
        ofDrawLogDetail::add(std::move(e));
    }
    if (!ofgl::ready()) return;
    glClearColor(r, g, b, a);
    // depth is cleared only where depth testing has been used: clearing costs memory bandwidth
    const TargetEntry& t = S().target;
    // A frame buffer answers for itself; the window counts only after applyDepthTest has marked it
    // used.
    const bool depth = t.owner ? t.owner->hasDepth() : S().windowDepthUsed;
    glClear(depth ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT);
}

// Depth testing as the state asks, on the current target (which gets its depth buffer when it is a
// frame buffer without one).
void applyDepthTest() {
    // Stores nothing itself; reapplies S().depthTest to the current target, so pushTarget can call
    // it after switching targets.
    State& s = S();
    if (!ofgl::ready()) return;
    // A frame buffer without a depth buffer gets one at the moment depth testing is first needed
    // on it.
    if (s.depthTest && s.target.owner) s.target.owner->attachDepth();
    if (s.depthTest && !s.target.owner && !s.windowDepthUsed) {
        // the window's own depth buffer holds whatever it held: cleared on first use
        s.windowDepthUsed = true;
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    if (s.depthTest)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
}

// The vertex count is the number of whole triples; a trailing incomplete triple is ignored.
void drawPoly(GLenum mode, const std::vector<float>& xyz, const char* what) {
    ofgl::drawArrays(mode, xyz.data(), static_cast<int>(xyz.size() / 3), nullptr, nullptr, 0, what);
}

// Feeds n vertices' `components` values from `data` to attribute `location` through `buffer`; with
// no data the attribute reads the constant `fallback` instead.
void feedAttribute(GLuint location, GLuint buffer, size_t n, int components, const float* data, const float fallback[4]) {
    // With no array, the attribute reads one constant for every vertex, e.g. white for colour, so
    // the shader's colorVarying * globalColor reduces to globalColor.
    if (!data) {
        glDisableVertexAttribArray(location);
        glVertexAttrib4fv(location, fallback);
        return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // The buffer storage is specified anew on each draw; GL_STREAM_DRAW matches data that is used
    // once.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * static_cast<size_t>(components) * sizeof(float)), data,
                 GL_STREAM_DRAW);
    glEnableVertexAttribArray(location);
    glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, 0, nullptr);
}

// Appends circleRes rim points starting at angle 0; e.g. n = 4, centre (0,0), w = 10, h = 6 gives
// (5,0), (0,3), (-5,0), (0,-3). A fan from the first rim point fills this convex outline.
void ellipsePoints(std::vector<float>& out, float cx, float cy, float z, float w, float h) {
    int n = S().circleRes;
    out.reserve(out.size() + 3 * n);
    for (int i = 0; i < n; ++i) {
        double a = 2.0 * M_PI * i / n;
        out.push_back(cx + 0.5f * w * static_cast<float>(std::cos(a)));
        out.push_back(cy + 0.5f * h * static_cast<float>(std::sin(a)));
        out.push_back(z);
    }
}

}  // namespace

// ---- context ----------------------------------------------------------------------------------------------

namespace ofgl {

// True only when a context was recorded and it is the one current on this thread.
bool ready() {
    const State& s = S();
    return s.context != nullptr && glfwGetCurrentContext() == s.context;
}

unsigned generation() { return S().gen; }

int maxTextureSize() { return S().maxTex; }

// Must run with the new context current; if none is current it returns before touching anything,
// leaving the generation unchanged.
void contextCreated(int windowWidth, int windowHeight) {
    State& s = S();
    s.context = glfwGetCurrentContext();
    if (!s.context) return;
    ++s.gen;
    // Everything cached from a previous context is dropped before new objects are made, since old
    // names mean nothing here.
    s.locs.clear();
    s.userProg = 0;
    s.userProgName.clear();
    s.boundTex0 = 0;
    s.targetStack.clear();
    s.mvStack.clear();
    s.viewStack.clear();
    s.target = TargetEntry{};
    GLint maxTex = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
    if (maxTex > 0) s.maxTex = maxTex;
    // The one vertex array is bound here and again in every drawArrays call.
    glGenVertexArrays(1, &s.vao);
    glBindVertexArray(s.vao);
    glGenBuffers(4, s.vbo);
    s.progColor = buildProgram(kDefaultVert, kColorFrag);
    s.progTex = buildProgram(kDefaultVert, kTextureFrag);
    glGenSamplers(1, &s.nearestSampler);
    glSamplerParameteri(s.nearestSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(s.nearestSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(s.nearestSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(s.nearestSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    s.depthTest = false;
    s.windowDepthUsed = false;
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    // Alignment 1 lets uploads and read-backs use tightly packed rows of any width, e.g. a 3-pixel
    // RGB row of 9 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    applyBlend();
    // setWindowSize runs before the viewport and projection are built from the window size.
    setWindowSize(windowWidth, windowHeight);
    s.target.w = s.windowW;
    s.target.h = s.windowH;
    s.view.vp[0] = s.view.vp[1] = 0;
    s.view.vp[2] = s.windowW;
    s.view.vp[3] = s.windowH;
    applyViewport();
    ofSetupScreenPerspective(static_cast<float>(s.windowW), static_cast<float>(s.windowH));
}

// GL objects are deleted only if this context is still current; State is reset either way so
// nothing keeps stale names.
void contextDestroying() {
    State& s = S();
    if (ready()) {
        if (s.progColor) glDeleteProgram(s.progColor);
        if (s.progTex) glDeleteProgram(s.progTex);
        if (s.nearestSampler) glDeleteSamplers(1, &s.nearestSampler);
        glDeleteBuffers(4, s.vbo);
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &s.vao);
    }
    s.progColor = s.progTex = 0;
    s.nearestSampler = 0;
    s.vao = 0;
    s.vbo[0] = s.vbo[1] = s.vbo[2] = s.vbo[3] = 0;
    s.locs.clear();
    s.userProg = 0;
    s.userProgName.clear();
    s.boundTex0 = 0;
    s.targetStack.clear();
    s.target = TargetEntry{};
    s.context = nullptr;
    ++s.gen;  // names made in the closed context are no longer valid
}

// Negative sizes are stored as 0.
void setWindowSize(int w, int h) {
    S().windowW = std::max(w, 0);
    S().windowH = std::max(h, 0);
    if (S().targetStack.empty()) {
        S().target.w = S().windowW;
        S().target.h = S().windowH;
    }
}

int windowWidth() { return S().windowW; }
int windowHeight() { return S().windowH; }

// The viewport uses the frame buffer's pixel size while the projection uses the window size, so
// drawing coordinates stay in window units. Example: window 800x600 with a 1600x1200 frame buffer
// gives viewport 1600x1200 and a screen perspective over 800x600.
void prepareWindowFrame() {
    State& s = S();
    // Any target left pushed or matrix left pushed by the last frame is discarded here.
    s.targetStack.clear();
    s.target = TargetEntry{};
    s.target.w = s.windowW;
    s.target.h = s.windowH;
    s.mvStack.clear();
    s.viewStack.clear();
    // every frame starts without depth testing, whatever the last one left
    s.depthTest = false;
    if (ready()) {
        glDisable(GL_DEPTH_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        int fw = 0, fh = 0;
        glfwGetFramebufferSize(s.context, &fw, &fh);
        if (fw > 0 && fh > 0) {
            s.target.w = fw;
            s.target.h = fh;
        }
    }
    s.view.vp[0] = s.view.vp[1] = 0;
    s.view.vp[2] = s.target.w;
    s.view.vp[3] = s.target.h;
    applyViewport();
    ofSetupScreenPerspective(static_cast<float>(s.windowW), static_cast<float>(s.windowH));
    // With automatic background on, each frame starts cleared to opaque black.
    if (s.bgAuto) clearTarget(0, 0, 0, 1);
}

// The saved entry carries the current view, so popTarget restores the viewport and both matrices.
// With setupScreen false the current matrices stay in force on the new target.
void pushTarget(unsigned fbo, ofFbo* owner, int logId, int w, int h, bool setupScreen) {
    State& s = S();
    TargetEntry saved = s.target;
    saved.view = s.view;
    s.targetStack.push_back(saved);
    s.target.fbo = fbo;
    s.target.owner = owner;
    s.target.logId = logId;
    s.target.w = w;
    s.target.h = h;
    if (ofDrawLogIsEnabled()) {
        ofDrawLogEntry e{ofDrawLogKind::TargetBegin, "", s.userProgName, "", {}, logId, w, h};
        ofDrawLogDetail::add(std::move(e));
    }
    if (ready()) glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    s.view.vp[0] = s.view.vp[1] = 0;
    s.view.vp[2] = w;
    s.view.vp[3] = h;
    applyViewport();
    if (setupScreen) ofSetupScreenPerspective(static_cast<float>(w), static_cast<float>(h));
    // Reapplying depth testing gives the new frame buffer its depth buffer if it lacks one.
    if (s.depthTest) applyDepthTest();
}

// Does nothing when only the window is the target. The restored view brings back the old matrices;
// the viewport is sent to GL again.
void popTarget() {
    State& s = S();
    if (s.targetStack.empty()) return;
    if (ofDrawLogIsEnabled()) {
        ofDrawLogEntry e{ofDrawLogKind::TargetEnd, "", s.userProgName, "", {}, s.target.logId, 0, 0};
        ofDrawLogDetail::add(std::move(e));
    }
    TargetEntry prev = s.targetStack.back();
    s.targetStack.pop_back();
    s.target = prev;
    s.view = prev.view;
    if (ready()) glBindFramebuffer(GL_FRAMEBUFFER, prev.fbo);
    applyViewport();
}

int currentTargetId() { return S().target.logId; }
unsigned currentTargetFbo() { return S().target.fbo; }

// While a nonzero program is set, drawArrays uses it in place of both built-in programs; its name
// goes to the draw log.
void useProgram(unsigned program, const std::string& name) {
    State& s = S();
    s.userProg = program;
    s.userProgName = program ? name : std::string();
    if (ready()) glUseProgram(program);
}

unsigned currentProgram() { return S().userProg; }
const std::string& currentProgramName() { return S().userProgName; }

// Drops the cached locations so a later program that reuses this name is looked up afresh, and
// stops using it if it is the current user program.
void forgetProgram(unsigned program) {
    S().locs.erase(program);
    if (S().userProg == program && program != 0) {
        S().userProg = 0;
        S().userProgName.clear();
    }
}

// Only unit 0 is tracked, since drawArrays draws from unit 0 alone.
void setBoundTexture(unsigned texture, int unit) {
    if (unit == 0) S().boundTex0 = texture;
}

namespace {

// True when a quad of four vertices (a fan in the order the kit draws rectangles) lands on whole
// pixels of the target with one texel per pixel along both edges, unturned: every fragment centre
// then samples a texel centre, where linear filtering gives exactly the texel.
bool texelsOnPixels(const State& s, const float* xyz, const float* st) {
    // Projects each corner to window coordinates the way GL does.
    const glm::mat4 mvp = s.view.proj * s.view.mv;
    const GLint* vp = s.view.vp;
    float wx[4], wy[4];
    for (int i = 0; i < 4; ++i) {
        const glm::vec4 c = mvp * glm::vec4(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2], 1.0f);
        // Points on or behind the camera plane, or NaN, rule the shortcut out.
        if (!(c.w > 0)) return false;
        // Example: clip x / w = 0 with viewport (0, 0, 800, 600) gives x = 400.
        wx[i] = vp[0] + (c.x / c.w * 0.5f + 0.5f) * vp[2];
        wy[i] = vp[1] + (c.y / c.w * 0.5f + 0.5f) * vp[3];
    }
    // a 1/512 pixel is below the sub-texel precision of linear filtering
    const float eps = 1.0f / 512;
    auto whole = [eps](float v) { return std::fabs(v - std::round(v)) < eps; };
    auto same = [eps](float a, float b) { return std::fabs(a - b) < eps; };
    for (int i = 0; i < 4; ++i) {
        if (!whole(wx[i]) || !whole(wy[i])) return false;
        if (!whole(st[2 * i]) || !whole(st[2 * i + 1])) return false;
    }
    // edges 0-1 and 3-2 run along x, 0-3 and 1-2 along y, each as long in pixels as in texels
    for (int e : {0, 3}) {
        const int a = e, b = e == 0 ? 1 : 2;
        if (!same(wy[a], wy[b]) || !same(st[2 * a + 1], st[2 * b + 1])) return false;
        if (!same(std::fabs(wx[b] - wx[a]), std::fabs(st[2 * b] - st[2 * a]))) return false;
    }
    for (int e : {0, 1}) {
        const int a = e, b = e == 0 ? 3 : 2;
        if (!same(wx[a], wx[b]) || !same(st[2 * a], st[2 * b])) return false;
        if (!same(std::fabs(wy[b] - wy[a]), std::fabs(st[2 * b + 1] - st[2 * a + 1]))) return false;
    }
    return true;
}

}  // namespace

// Logs first, so a call with no context or no vertices still leaves a log entry. `extra` gives two
// floats per vertex for slot 3.
void drawArrays(unsigned mode, const float* xyz, int count, const float* st, const float* rgba,
                unsigned texture, const char* what, const float* extra) {
    State& s = S();
    if (ofDrawLogIsEnabled()) {
        ofDrawLogEntry e{ofDrawLogKind::Draw, what ? what : "", s.userProgName, "", {}, s.target.logId, 0, 0};
        ofDrawLogDetail::add(std::move(e));
    }
    if (!ready() || count <= 0 || !xyz) return;
    // Texture coordinates without a texture mean the texture bound on unit 0 through
    // setBoundTexture.
    if (!texture && st && s.boundTex0) texture = s.boundTex0;
    // Example: no user program and no texture selects the colour program; a texture selects the
    // texture program.
    GLuint prog = s.userProg ? s.userProg : (texture ? s.progTex : s.progColor);
    if (!prog) return;
    glUseProgram(prog);
    const ProgramLocs& l = locsOf(prog);
    if (l.mvp >= 0) {
        glm::mat4 mvp = s.view.proj * s.view.mv;
        glUniformMatrix4fv(l.mvp, 1, GL_FALSE, glm::value_ptr(mvp));
    }
    if (l.color >= 0) glUniform4fv(l.color, 1, s.color);
    // The sampler reads unit 0, where the texture is bound just below.
    if (l.tex0 >= 0) glUniform1i(l.tex0, 0);
    if (texture) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    }
    glBindVertexArray(s.vao);
    const size_t n = static_cast<size_t>(count);
    // Fallbacks for absent arrays: position and texture coordinates read (0,0,0,1), colour reads
    // opaque white.
    const float zero[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    feedAttribute(kPositionLoc, s.vbo[0], n, 3, xyz, zero);
    feedAttribute(kTexcoordLoc, s.vbo[1], n, 2, st, zero);
    feedAttribute(kColorLoc, s.vbo[2], n, 4, rgba, white);
    feedAttribute(kExtraLoc, s.vbo[3], n, 2, extra, zero);
    // The default program reads one texel per fragment: where texels land on pixels one to one, the
    // cheaper nearest lookup gives the same colours.
    const bool nearest = texture && !s.userProg && s.nearestSampler && st && mode == GL_TRIANGLE_FAN &&
                         count == 4 && texelsOnPixels(s, xyz, st);
    // A bound sampler object overrides the texture's own filtering on unit 0; it is unbound right
    // after the draw so later draws keep their texture settings.
    if (nearest) glBindSampler(0, s.nearestSampler);
    glDrawArrays(mode, 0, count);
    if (nearest) glBindSampler(0, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Puts back the texture tracked for unit 0 when this draw bound a different one.
    if (texture && texture != s.boundTex0) glBindTexture(GL_TEXTURE_RECTANGLE, s.boundTex0);
}

}  // namespace ofgl

// ---- colour and style -------------------------------------------------------------------------------------

void ofSetColor(float grey) { setColor255(grey, grey, grey, 255); }
// Components are 0..255 and clamped; the single-grey overload above and these three-component
// forms use alpha 255.
void ofSetColor(float r, float g, float b) { setColor255(r, g, b, 255); }
void ofSetColor(float r, float g, float b, float a) { setColor255(r, g, b, a); }
void ofSetColor(const ofColor& c) { setColor255(c.r, c.g, c.b, c.a); }
void ofSetColor(const ofColor& c, float a) { setColor255(c.r, c.g, c.b, a); }
// Float colours in 0..1 are scaled to 0..255 first; e.g. 1.5 becomes 382.5 and clamps to 255.
void ofSetColor(const ofFloatColor& c) { setColor255(c.r * 255.f, c.g * 255.f, c.b * 255.f, c.a * 255.f); }

// Converts the stored 0..1 colour back to the 0..255 range of ofColor.
ofColor ofGetStyleColor() {
    const float* c = S().color;
    return ofColor(c[0] * 255.f, c[1] * 255.f, c[2] * 255.f, c[3] * 255.f);
}

ofVec4f ofGetCurrentColorf() {
    const float* c = S().color;
    return ofVec4f(c[0], c[1], c[2], c[3]);
}

void ofFill() { S().fill = true; }
void ofNoFill() { S().fill = false; }
bool ofGetFill() { return S().fill; }
// Example: 2 gives 3, 5000 gives 1024.
void ofSetCircleResolution(int n) { S().circleRes = std::min(std::max(n, 3), 1024); }
int ofGetCircleResolution() { return S().circleRes; }
void ofSetLineWidth(float w) { S().lineWidth = w; }

// The mode is stored even without a context and reaches GL once one is current.
void ofEnableBlendMode(ofBlendMode mode) {
    S().blend = mode;
    applyBlend();
}
void ofDisableBlendMode() { ofEnableBlendMode(OF_BLENDMODE_DISABLED); }
void ofEnableAlphaBlending() { ofEnableBlendMode(OF_BLENDMODE_ALPHA); }
void ofDisableAlphaBlending() { ofDisableBlendMode(); }
ofBlendMode ofGetBlendMode() { return S().blend; }
// On the window, the first enable also clears the window's depth buffer.
void ofEnableDepthTest() {
    S().depthTest = true;
    applyDepthTest();
}
void ofDisableDepthTest() {
    S().depthTest = false;
    applyDepthTest();
}
bool ofGetDepthTest() { return S().depthTest; }
void ofEnableSmoothing() {}
void ofDisableSmoothing() {}
void ofEnableAntiAliasing() {}
void ofDisableAntiAliasing() {}

// ---- clearing ------------------------------------------------------------------------------------------------

void ofClear(float r, float g, float b, float a) {
    // Arguments are 0..255 and clamped, then passed to clearTarget as 0..1.
    clearTarget(clamp255(r) / 255.f, clamp255(g) / 255.f, clamp255(b) / 255.f, clamp255(a) / 255.f);
}
void ofClear(float grey, float a) { ofClear(grey, grey, grey, a); }
void ofClear(const ofColor& c) { ofClear(c.r, c.g, c.b, c.a); }
// Masks writes to alpha only, so the clear sets alpha to 1 and leaves colour untouched; the mask
// is then opened again.
void ofClearAlpha() {
    if (!ofgl::ready()) return;
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}
void ofBackground(float grey) { ofClear(grey, grey, grey, 255); }
void ofBackground(float r, float g, float b, float a) { ofClear(r, g, b, a); }
void ofBackground(const ofColor& c) { ofClear(c.r, c.g, c.b, c.a); }
// Example: 0xff8000 gives red 255, green 128, blue 0.
void ofBackgroundHex(int hex, float a) {
    ofClear(static_cast<float>((hex >> 16) & 0xff), static_cast<float>((hex >> 8) & 0xff),
            static_cast<float>(hex & 0xff), a);
}
// Read by prepareWindowFrame at the start of each frame.
void ofSetBackgroundAuto(bool on) { S().bgAuto = on; }
bool ofGetBackgroundAuto() { return S().bgAuto; }

// ---- matrices ------------------------------------------------------------------------------------------------

void ofPushMatrix() { S().mvStack.push_back(S().view.mv); }
// Popping an empty stack is ignored.
void ofPopMatrix() {
    auto& st = S().mvStack;
    if (st.empty()) return;
    S().view.mv = st.back();
    st.pop_back();
}
void ofTranslate(float x, float y, float z) { S().view.mv = glm::translate(S().view.mv, glm::vec3(x, y, z)); }
void ofTranslate(const ofPoint& p) { ofTranslate(p.x, p.y, p.z); }
void ofScale(float x, float y, float z) { S().view.mv = glm::scale(S().view.mv, glm::vec3(x, y, z)); }
void ofRotate(float degrees) { ofRotate(degrees, 0, 0, 1); }
// A zero-length or NaN axis, or a non-finite angle, leaves the matrix unchanged; otherwise the
// axis is normalised first.
void ofRotate(float degrees, float ax, float ay, float az) {
    glm::vec3 axis(ax, ay, az);
    float len = glm::length(axis);
    if (!(len > 0) || !std::isfinite(degrees)) return;
    S().view.mv = glm::rotate(S().view.mv, glm::radians(degrees), axis / len);
}
void ofRotateX(float degrees) { ofRotate(degrees, 1, 0, 0); }
void ofRotateY(float degrees) { ofRotate(degrees, 0, 1, 0); }
void ofRotateZ(float degrees) { ofRotate(degrees, 0, 0, 1); }
void ofLoadIdentityMatrix() { S().view.mv = glm::mat4(1.f); }
// Multiplies on the right like ofTranslate, so the given matrix acts on vertices before the
// transforms already set. m16 is read column-major.
void ofMultMatrix(const float* m16) {
    if (m16) S().view.mv = S().view.mv * glm::make_mat4(m16);
}
void ofLoadMatrix(const float* m16) {
    if (m16) S().view.mv = glm::make_mat4(m16);
}
// Writes 16 floats in column-major order.
void ofGetCurrentModelView(float* out16) {
    if (out16) std::copy_n(glm::value_ptr(S().view.mv), 16, out16);
}
void ofGetCurrentProjection(float* out16) {
    if (out16) std::copy_n(glm::value_ptr(S().view.proj), 16, out16);
}
// Returns window coordinates with a top-left origin, taken from the target height, and depth in
// 0..1. Example: NDC (0,0,0) in an 800x600 viewport gives (400, 300, 0.5).
ofVec3f ofWorldToScreen(const ofVec3f& p) {
    const State& s = S();
    glm::vec4 clip = s.view.proj * s.view.mv * glm::vec4(p.x, p.y, p.z, 1.f);
    if (clip.w == 0) return ofVec3f();
    glm::vec3 ndc = glm::vec3(clip) / clip.w;
    const GLint* vp = s.view.vp;
    float x = vp[0] + (ndc.x + 1) * 0.5f * vp[2];
    float yGl = vp[1] + (ndc.y + 1) * 0.5f * vp[3];
    return ofVec3f(x, static_cast<float>(s.target.h) - yGl, (ndc.z + 1) * 0.5f);
}

// ---- views ---------------------------------------------------------------------------------------------------

void ofSetupScreenPerspective(float w, float h, float fov, float nearDist, float farDist) {
    State& s = S();
    // A non-positive or NaN size falls back to the current viewport's size.
    if (!(w > 0) || !(h > 0)) {
        w = static_cast<float>(s.view.vp[2]);
        h = static_cast<float>(s.view.vp[3]);
    }
    if (!(w > 0) || !(h > 0)) return;
    if (!(fov > 0 && fov < 180)) fov = 60;
    const float halfFov = glm::radians(fov) * 0.5f;
    // d is the distance at which the z = 0 plane spans exactly h units, one unit per pixel.
    // Example: h = 600, fov 60 gives d = 300 / tan 30 deg = 519.6, near 51.96, far 5196.
    const float d = (h * 0.5f) / std::tan(halfFov);
    if (!(nearDist > 0)) nearDist = d / 10.f;
    if (!(farDist > 0)) farDist = d * 10.f;
    s.view.proj = glm::perspective(2 * halfFov, w / h, nearDist, farDist);
    // y-down screen: a point (x, y, z) is seen as (x, h - y, z) by a camera at (w/2, h/2, d).
    glm::mat4 look = glm::lookAt(glm::vec3(w / 2, h / 2, d), glm::vec3(w / 2, h / 2, 0), glm::vec3(0, 1, 0));
    // Translating by -h and then scaling y by -1 maps y to h - y, e.g. y = 0 becomes h, the top of
    // the screen.
    glm::mat4 flip = glm::scale(glm::mat4(1.f), glm::vec3(1, -1, 1));
    flip = glm::translate(flip, glm::vec3(0, -h, 0));
    s.view.mv = look * flip;
}

// Top-left origin with y growing down; the model-view matrix is reset.
void ofSetupScreenOrtho(float w, float h, float nearDist, float farDist) {
    State& s = S();
    if (!(w > 0) || !(h > 0)) {
        w = static_cast<float>(s.view.vp[2]);
        h = static_cast<float>(s.view.vp[3]);
    }
    if (!(w > 0) || !(h > 0)) return;
    // Passing h as bottom and 0 as top puts y = 0 at the top edge.
    s.view.proj = glm::ortho(0.f, w, h, 0.f, nearDist, farDist);
    s.view.mv = glm::mat4(1.f);
}

void ofSetupScreen() { ofSetupScreenPerspective(); }

// With yDown, y counts from the target's top. Example: target height 600, y = 100, h = 200 gives a
// GL origin at 300.
void ofViewport(float x, float y, float w, float h, bool yDown) {
    State& s = S();
    // A non-positive size means the full target size.
    if (!(w > 0)) w = static_cast<float>(s.target.w);
    if (!(h > 0)) h = static_cast<float>(s.target.h);
    float glY = yDown ? static_cast<float>(s.target.h) - y - h : y;
    s.view.vp[0] = static_cast<GLint>(std::lround(x));
    s.view.vp[1] = static_cast<GLint>(std::lround(glY));
    s.view.vp[2] = static_cast<GLint>(std::lround(w));
    s.view.vp[3] = static_cast<GLint>(std::lround(h));
    applyViewport();
}

// Converts the stored bottom-left viewport back to a top-left y.
ofViewportRect ofGetCurrentViewport() {
    const State& s = S();
    ofViewportRect r;
    r.x = s.view.vp[0];
    r.width = s.view.vp[2];
    r.height = s.view.vp[3];
    r.y = s.target.h - s.view.vp[1] - s.view.vp[3];
    return r;
}

// Saves the viewport and both matrices; ofPopView restores them and sends the viewport to GL
// again.
void ofPushView() { S().viewStack.push_back(S().view); }
void ofPopView() {
    auto& st = S().viewStack;
    if (st.empty()) return;
    S().view = st.back();
    st.pop_back();
    applyViewport();
}

int ofGetViewportWidth() { return S().view.vp[2]; }
int ofGetViewportHeight() { return S().view.vp[3]; }

// ---- primitives ---------------------------------------------------------------------------------------------

void ofRect(float x, float y, float z, float w, float h) {
    // Corners run around the rectangle, so the same four vertices serve as a filled fan and as an
    // outline loop.
    const float v[] = {x, y, z, x + w, y, z, x + w, y + h, z, x, y + h, z};
    ofgl::drawArrays(S().fill ? GL_TRIANGLE_FAN : GL_LINE_LOOP, v, 4, nullptr, nullptr, 0, "rect");
}
void ofRect(float x, float y, float w, float h) { ofRect(x, y, 0, w, h); }
void ofRect(const ofPoint& p, float w, float h) { ofRect(p.x, p.y, p.z, w, h); }
void ofDrawRectangle(float x, float y, float w, float h) { ofRect(x, y, 0, w, h); }
void ofDrawRectangle(float x, float y, float z, float w, float h) { ofRect(x, y, z, w, h); }

void ofEllipse(float x, float y, float z, float w, float h) {
    // one buffer kept for every ellipse: particles draw thousands per frame
    static std::vector<float> v;
    // clear keeps the vector's capacity, so steady use stops allocating.
    v.clear();
    ellipsePoints(v, x, y, z, w, h);
    drawPoly(S().fill ? GL_TRIANGLE_FAN : GL_LINE_LOOP, v, "ellipse");
}
void ofEllipse(float x, float y, float w, float h) { ofEllipse(x, y, 0, w, h); }
void ofEllipse(const ofPoint& p, float w, float h) { ofEllipse(p.x, p.y, p.z, w, h); }
void ofDrawEllipse(float x, float y, float w, float h) { ofEllipse(x, y, 0, w, h); }
// The radius is doubled because ofEllipse takes width and height.
void ofCircle(float x, float y, float z, float r) { ofEllipse(x, y, z, 2 * r, 2 * r); }
void ofCircle(float x, float y, float r) { ofEllipse(x, y, 0, 2 * r, 2 * r); }
void ofCircle(const ofPoint& p, float r) { ofEllipse(p.x, p.y, p.z, 2 * r, 2 * r); }
void ofDrawCircle(float x, float y, float r) { ofCircle(x, y, r); }

void ofLine(float x1, float y1, float z1, float x2, float y2, float z2) {
    const float v[] = {x1, y1, z1, x2, y2, z2};
    ofgl::drawArrays(GL_LINES, v, 2, nullptr, nullptr, 0, "line");
}
void ofLine(float x1, float y1, float x2, float y2) { ofLine(x1, y1, 0, x2, y2, 0); }
void ofLine(const ofPoint& a, const ofPoint& b) { ofLine(a.x, a.y, a.z, b.x, b.y, b.z); }
void ofDrawLine(float x1, float y1, float x2, float y2) { ofLine(x1, y1, 0, x2, y2, 0); }

// All three vertices lie on z = 0.
void ofTriangle(float x1, float y1, float x2, float y2, float x3, float y3) {
    const float v[] = {x1, y1, 0, x2, y2, 0, x3, y3, 0};
    ofgl::drawArrays(S().fill ? GL_TRIANGLES : GL_LINE_LOOP, v, 3, nullptr, nullptr, 0, "triangle");
}
void ofDrawTriangle(float x1, float y1, float x2, float y2, float x3, float y3) {
    ofTriangle(x1, y1, x2, y2, x3, y3);
}

// ofEndShape fills with a fan from the first vertex, which covers a convex outline.
void ofBeginShape() { S().shape.clear(); }
void ofVertex(float x, float y, float z) {
    auto& v = S().shape;
    v.push_back(x);
    v.push_back(y);
    v.push_back(z);
}
void ofVertex(const ofPoint& p) { ofVertex(p.x, p.y, p.z); }
void ofVertices(const std::vector<ofPoint>& points) {
    for (const auto& p : points) ofVertex(p.x, p.y, p.z);
}
// `close` matters only for outlines; a filled shape is always closed.
void ofEndShape(bool close) {
    auto& v = S().shape;
    if (S().fill)
        drawPoly(GL_TRIANGLE_FAN, v, "shape");
    else
        drawPoly(close ? GL_LINE_LOOP : GL_LINE_STRIP, v, "shape");
    // Cleared after drawing, so the next shape starts empty even without ofBeginShape.
    v.clear();
}

// ---- bitmap text -------------------------------------------------------------------------------------------

void ofDrawBitmapString(const std::string& text, float x, float y, float z) {
    using namespace ofgl;
    // Each run of set bits in a glyph row becomes one quad of two triangles, and the whole string
    // is sent in one draw.
    std::vector<float> v;
    float col = 0, line = 0;
    for (unsigned char c : text) {
        if (c == '\n') {
            col = 0;
            line += 1;
            continue;
        }
        if (c == '\r') continue;
        if (c == '\t') {
            // Moves to the next multiple of 4; e.g. column 0 becomes 4, 4 becomes 8, 5 becomes 8.
            col = std::floor(col / 4 + 1) * 4;
            continue;
        }
        // With no glyph rows nothing is drawn, but the column still advances.
        const unsigned char* rows = bitmapGlyph(c);
        if (rows) {
            float left = x + col * kGlyphCellW;
            float top = y + line * kGlyphCellH - kGlyphAscent;
            for (int r = 0; r < kGlyphCellH; ++r) {
                unsigned bits = rows[r];
                int cx = 0;
                while (cx < kGlyphCellW) {
                    // Column cx reads bit 5 - cx, so the leftmost pixel of a cell is bit 0x20.
                    if (!(bits & (0x20u >> cx))) {
                        ++cx;
                        continue;
                    }
                    // Merges neighbouring set bits: a row of 0b111100 gives one quad covering
                    // columns 0..4.
                    int start = cx;
                    while (cx < kGlyphCellW && (bits & (0x20u >> cx))) ++cx;
                    float x0 = left + start, x1 = left + cx, y0 = top + r, y1 = top + r + 1;
                    const float q[18] = {x0, y0, z, x1, y0, z, x1, y1, z, x0, y0, z, x1, y1, z, x0, y1, z};
                    v.insert(v.end(), q, q + 18);
                }
            }
        }
        col += 1;
    }
    // Text that draws nothing still produces a draw log entry, since drawArrays logs before
    // returning on a count of 0.
    if (v.empty()) {
        if (ofDrawLogIsEnabled()) drawArrays(GL_TRIANGLES, nullptr, 0, nullptr, nullptr, 0, "text");
        return;
    }
    drawPoly(GL_TRIANGLES, v, "text");
}

void ofDrawBitmapString(const std::string& text, const ofPoint& p) { ofDrawBitmapString(text, p.x, p.y, p.z); }

// Counts columns and lines as ofDrawBitmapString places them. Example: "ab\nc" is 2 columns by 2
// lines, 12x24; a trailing newline adds an empty line.
ofVec2f ofBitmapStringSize(const std::string& text) {
    using namespace ofgl;
    float col = 0, widest = 0;
    int lines = text.empty() ? 0 : 1;
    for (unsigned char c : text) {
        if (c == '\n') {
            widest = std::max(widest, col);
            col = 0;
            ++lines;
        } else if (c == '\t') {
            col = std::floor(col / 4 + 1) * 4;
        } else if (c != '\r') {
            col += 1;
        }
    }
    widest = std::max(widest, col);
    return ofVec2f(widest * kGlyphCellW, static_cast<float>(lines * kGlyphCellH));
}

// ---- window pixels -----------------------------------------------------------------------------------------

void ofGetWindowPixels(ofPixels& pixels, int x, int y, int w, int h) {
    // Reads the window's back buffer whatever target is current, with y counted from the top; the
    // region is clipped to the frame buffer.
    if (!ofgl::ready()) return;
    State& s = S();
    int ww = s.windowW, wh = s.windowH;
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(s.context, &fw, &fh);
    if (fw > 0 && fh > 0) {
        ww = fw;
        wh = fh;
    }
    // long keeps x + w from overflowing int before clipping.
    long x0 = std::max<long>(x, 0), y0 = std::max<long>(y, 0);
    long x1 = std::min<long>(static_cast<long>(x) + std::max(w, 0), ww);
    long y1 = std::min<long>(static_cast<long>(y) + std::max(h, 0), wh);
    if (x1 <= x0 || y1 <= y0) return;
    const int cw = static_cast<int>(x1 - x0), ch = static_cast<int>(y1 - y0);
    std::vector<unsigned char> buf(static_cast<size_t>(cw) * ch * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL counts rows from the bottom. Example: height 600, y = 0, h = 100 reads rows starting at
    // 500.
    glReadPixels(static_cast<GLint>(x0), static_cast<GLint>(wh - y1), cw, ch, GL_RGBA, GL_UNSIGNED_BYTE, buf.data());
    // Restores reading from the current target's frame buffer.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.target.fbo);
    pixels.allocate(cw, ch, 4);
    unsigned char* dst = pixels.getData();
    // Nothing is copied if the allocation gave no storage.
    if (!dst) return;
    const size_t row = static_cast<size_t>(cw) * 4;
    // Copies rows in reverse so the first row of `pixels` is the top of the region.
    for (int r = 0; r < ch; ++r)
        std::copy_n(buf.data() + static_cast<size_t>(ch - 1 - r) * row, row, dst + static_cast<size_t>(r) * row);
}
