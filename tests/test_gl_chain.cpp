// FX chain under Xvfb: the gate, program and routing table of the chain's own steps (from the draw
// log), the uniforms the steps hand over, the uniform declarations of the program files, and pixel
// tests of the pass functions, the freezer and the databending step on small asymmetric pictures.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "freezer.h"
#include "fx/distortion.h"
#include "fxShared.h"
#include "glEnvironment.h"
#include "kit/ofMain.h"
#include "pictures.h"
#include "tarvionex.h"
#include "testApp.h"

namespace {

constexpr int W = 32, H = 18;
const std::string kShaderDir = std::string(TVX_SOURCE_DIR) + "/bin/shaders/";

ofPixels fixture(int w = W, int h = H) { return quadrantPicture(w, h); }

void fill(ofFbo& fbo, const ofPixels& picture) {
    ofImage image;
    image.setFromPixels(picture);
    fbo.begin(true);
    ofClear(0, 0, 0, 0);
    ofSetColor(255);
    image.draw(0, 0);
    fbo.end();
}

void fillColour(ofFbo& fbo, const ofColor& c) {
    fbo.begin(true);
    ofClear(c.r, c.g, c.b, c.a);
    fbo.end();
}

// Largest channel difference and the number of pixels that differ by more than `tolerance`.
int differingPixels(const ofPixels& a, const ofPixels& b, int tolerance, int* largest = nullptr) {
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) return -1;
    int count = 0, worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x) {
            const ofColor p = a.getColor(x, y), q = b.getColor(x, y);
            const int d = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)});
            worst = std::max(worst, d);
            count += d > tolerance;
        }
    if (largest) *largest = worst;
    return count;
}

#define EXPECT_NEAR_PICTURE(a, b, tol)                                    \
    do {                                                                  \
        int worst_ = 0;                                                   \
        EXPECT_EQ(differingPixels((a), (b), (tol), &worst_), 0) << "largest difference " << worst_; \
    } while (0)

// A stand-in for the road's compositing program: mixes the drawn picture with "tex1".
const char* kBlendVert = R"(#version 150
uniform mat4 modelViewProjectionMatrix;
in vec4 position;
in vec2 texcoord;
out vec2 texCoordVarying;
void main() { texCoordVarying = texcoord; gl_Position = modelViewProjectionMatrix * position; }
)";
const char* kBlendFrag = R"(#version 150
uniform sampler2DRect tex0;
uniform sampler2DRect tex1;
uniform vec4 globalColor;
uniform int mode;
uniform float _mix;
in vec2 texCoordVarying;
out vec4 fragColor;
void main() {
    vec4 a = texture(tex0, texCoordVarying);
    vec4 b = textureSize(tex1) == ivec2(0) ? a : texture(tex1, texCoordVarying);
    fragColor = (mode == 1 ? mix(b, a, _mix) : a) * globalColor;
}
)";

struct Program {
    const char* name;
    ofShader* shader;  // null: a member program of the application, loaded per application
};

// The chain's and the pass functions' shared programs, from the repository's program files.
const std::vector<Program>& sharedOnes() {
    static const std::vector<Program> list = {
        {"kalei", &kShader},          {"sobel", &sobelShader},         {"sobelHD", &sobelHDShader},
        {"displace", &displaceShader}, {"displace_selective", &displaceShader_sel},
        {"skew", &skewShader},        {"skew_selective", &skewShader_sel}, {"gblurHD", &gBlurHor},
        {"chromaSepOnly", &chromaSepShader}, {"noise", &noiseShader}, {"tiles", &tilesShader},
    };
    return list;
}

GlEnvironment& gl = GlEnvironment::install(64, 64, "tvx_glchain_");

class GlChain : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const Program& p : sharedOnes()) p.shader->load(kShaderDir + p.name);
    }

    void SetUp() override {
        for (const Program& p : sharedOnes()) ASSERT_TRUE(p.shader->isLoaded()) << p.name;
        ofDrawLogEnable(false);
        ofSetColor(255);
        ofEnableAlphaBlending();
        ofSetFrameNumForTest(10);
        tobeglitchedBuffer.clear();
        glitchedBuffer.clear();
        a = makeApp(W, H);
    }
    void TearDown() override {
        ofDrawLogEnable(false);
        if (a) {
            delete a->freezer;
            a->freezer = nullptr;
        }
        app = nullptr;
    }

    static std::unique_ptr<tarvionex> makeApp(int w, int h) {
        std::unique_ptr<tarvionex> t = freshApp(w, h);
        for (ofFbo* f : {&t->fxFboA, &t->fxFboB, &t->sideFbo1, &t->sideFbo2, &t->psyFbo}) {
            f->allocate(w, h);
            fillColour(*f, ofColor(0, 0, 0, 255));
        }
        t->srcFbo = &t->fxFboA;
        t->dstFbo = &t->fxFboB;
        t->freezer = new Freezer(t.get());
        t->glitchTick = true;
        t->keyShader.load(kShaderDir + "key");
        t->lcdShader.load(kShaderDir + "lcd");
        t->saturationSelectionShader.load(kShaderDir + "saturationSelection");
        t->blendShader.loadFromSource(kBlendVert, kBlendFrag, "blend");
        resizeFxProfiles(w);
        ofSeedRandom(4);
        fillSkewProfile();
        app = t.get();
        return t;
    }

    // Letter of a frame buffer of the application: A, B (the pair), P (psyFbo), 1, 2 (side buffers).
    char letter(int id) const {
        if (id == a->fxFboA.getId()) return 'A';
        if (id == a->fxFboB.getId()) return 'B';
        if (id == a->psyFbo.getId()) return 'P';
        if (id == a->sideFbo1.getId()) return '1';
        if (id == a->sideFbo2.getId()) return '2';
        return '?';
    }

    struct Trace {
        std::vector<std::string> programs;  // programs bound, in order
        std::string targets;                // application buffers begun, in order (freezer buffers left out)
        char finalSource = 'A';
    };

    Trace runChain() {
        ofDrawLogEnable(true);
        a->applyFXChain();
        Trace t;
        for (const ofDrawLogEntry& e : ofDrawLogGetEntries()) {
            if (e.kind == ofDrawLogKind::ProgramBind && !e.name.empty()) t.programs.push_back(e.name);
            if (e.kind == ofDrawLogKind::TargetBegin && letter(e.target) != '?') t.targets += letter(e.target);
        }
        ofDrawLogEnable(false);
        t.finalSource = a->srcFbo == &a->fxFboA ? 'A' : 'B';
        return t;
    }

    // Last value and type of a uniform set on `program` in the draw log.
    bool uniform(const std::string& program, const std::string& name, float& value, std::string& type) const {
        bool found = false;
        for (const ofDrawLogEntry& e : ofDrawLogGetEntries())
            if (e.kind == ofDrawLogKind::Uniform && e.program == program && e.name == name) {
                value = e.values.empty() ? 0 : e.values[0];
                type = e.type;
                found = true;
            }
        return found;
    }

    std::unique_ptr<tarvionex> a;
};

std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : " ") + x;
    return s;
}

// ------------------------------------------------------------------------------------------------
// Gates, programs and routing of the opening steps and the glitch-tick block

struct GateCase {
    const char* what;
    std::vector<std::pair<int, float>> values;
    bool tick;
    int frame;
    const char* programs;  // programs bound, space separated
    const char* targets;   // buffers begun: A/B the pair, P psyFbo, 1/2 the side buffers
    char finalSource;      // where the picture ends
};

TEST_F(GlChain, GateProgramAndRoutingTable) {
    const float big = 1e9f;
    const GateCase cases[] = {
        {"defaults", {}, true, 10, "", "", 'A'},
        {"tiles non-zero", {{P::tiles, 0.001f}}, true, 10, "tiles", "B", 'B'},
        {"tiles negative", {{P::tiles, -0.3f}}, true, 10, "tiles", "B", 'B'},
        {"jpgGlitch, odd frame, nothing encoded yet", {{P::jpgGlitch, 0.5f}}, true, 11, "", "", 'A'},
        {"jpgGlitch, even frame", {{P::jpgGlitch, 0.5f}}, true, 10, "", "B", 'B'},
        {"psyShift snapshot, blended back", {{P::psyShift, 0.2f}}, true, 10, "", "PB", 'B'},
        {"psyShift negative", {{P::psyShift, -0.2f}}, true, 10, "", "PB", 'B'},
        {"keying 0", {{P::keying, 0.0f}}, true, 10, "", "", 'A'},
        {"keying above 0", {{P::keying, 0.001f}}, true, 10, "key", "B", 'B'},
        {"keying negative", {{P::keying, -0.5f}}, true, 10, "", "", 'A'},
        {"noise at 0.01", {{P::noise, 0.01f}}, true, 10, "", "", 'A'},
        {"noise above 0.01", {{P::noise, 0.0101f}}, true, 10, "noise", "B", 'B'},
        {"noise below -0.01", {{P::noise, -0.0101f}}, true, 10, "noise", "B", 'B'},
        {"kalei at 0.01", {{P::kalei, 0.01f}}, true, 10, "", "", 'A'},
        {"kalei above 0.01", {{P::kalei, 0.0101f}}, true, 10, "kalei", "B", 'B'},
        {"otherWorlds, edges off", {{P::otherWorlds, 0.001f}}, true, 10, "kalei sobelHD blend", "12B", 'B'},
        {"otherWorlds, folded edges", {{P::otherWorlds, 0.5f}, {P::omg3D, 0.3f}}, true, 10, "kalei sobel blend", "12BA", 'A'},
        {"otherWorlds, edge step on", {{P::otherWorlds, 0.5f}, {P::sobel, 0.2f}}, true, 10, "kalei blend sobelHD", "1BA", 'A'},
        {"otherWorlds 0", {{P::otherWorlds, 0.0f}}, true, 10, "", "", 'A'},
        {"lcd negative", {{P::lcd, -0.5f}}, true, 10, "lcd", "B", 'B'},
        {"lcd positive", {{P::lcd, 0.001f}}, true, 10, "lcd", "B", 'B'},
        {"displaceAmp at 0.01", {{P::displaceAmp, 0.01f}}, true, 10, "", "", 'A'},
        {"displaceAmp above", {{P::displaceAmp, 0.0101f}}, true, 10, "displace", "B", 'B'},
        {"displaceAmp, selective", {{P::displaceAmp, 0.5f}, {P::selectiveShading, 0.3f}}, true, 10, "displace_selective", "B", 'B'},
        {"displaceVAmp above", {{P::displaceVAmp, 0.0101f}}, true, 10, "displace", "B", 'B'},
        {"both displacements", {{P::displaceAmp, 0.5f}, {P::displaceVAmp, 0.5f}}, true, 10, "displace displace", "BA", 'A'},
        {"selSat at 0.01", {{P::selSat, -0.01f}}, true, 10, "", "", 'A'},
        {"selSat beyond", {{P::selSat, -0.0101f}}, true, 10, "saturationSelection", "B", 'B'},
        {"skewAmp tiny", {{P::skewAmp, 0.0001f}}, true, 10, "skew", "B", 'B'},
        {"skewAmp 0", {{P::skewAmp, 0.0f}, {P::skewVAmp, -1.0f}}, true, 10, "", "", 'A'},
        {"four skews", {{P::skewAmp, 1}, {P::skewVAmp, 1}, {P::skewAAmp, 1}, {P::skewDAmp, 1}}, true, 10, "skew skew skew skew", "BABA", 'A'},
        {"skew, selective", {{P::skewVAmp, 1}, {P::selectiveShading, -0.3f}}, true, 10, "skew_selective", "B", 'B'},
        {"blocks shown from 1", {{P::nBlocks, 1.0f}}, true, 10, "", "A", 'A'},
        {"blocks below 1 not shown", {{P::nBlocks, 0.9f}}, true, 10, "", "", 'A'},
        {"fragments shown above 1", {{P::nFreeze, 1.01f}}, true, 10, "", "A", 'A'},
        {"fragments at 1 not shown", {{P::nFreeze, 1.0f}}, true, 10, "", "", 'A'},
        {"no tick: the block does nothing",
         {{P::noise, 0.5f}, {P::kalei, 0.5f}, {P::otherWorlds, 0.5f}, {P::lcd, 0.5f}, {P::displaceAmp, 0.5f},
          {P::displaceVAmp, 0.5f}, {P::selSat, 0.5f}, {P::skewAmp, 1}, {P::skewVAmp, 1}, {P::skewAAmp, 1},
          {P::skewDAmp, 1}, {P::nBlocks, 2}, {P::nFreeze, 3}},
         false, 10, "", "", 'A'},
        {"huge values are bounded", {{P::nBlocks, big}, {P::nFreeze, big}, {P::tiles, big}}, true, 10, "tiles", "BB", 'B'},
        {"opening steps in order",
         {{P::tiles, 0.5f}, {P::psyShift, 0.5f}, {P::keying, 0.5f}, {P::noise, 0.5f}, {P::kalei, 0.5f},
          {P::lcd, 0.5f}, {P::selSat, 0.5f}, {P::skewAmp, 1}},
         true, 10, "tiles key noise kalei lcd saturationSelection skew", "BPABABABA", 'A'},
    };
    // while `paint` is 0 the re-tint pass closes every chain: one more pass into the other buffer
    const auto other = [](char letter) { return letter == 'A' ? 'B' : 'A'; };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.what);
        a = makeApp(W, H);
        fill(a->fxFboA, fixture());
        a->glitchTick = c.tick;
        for (const auto& [slot, value] : c.values) a->parameterValues[slot] = value;
        ofSetFrameNumForTest(c.frame);
        tobeglitchedBuffer.clear();
        const Trace t = runChain();
        EXPECT_EQ(join(t.programs), c.programs);
        EXPECT_EQ(t.targets, std::string(c.targets) + other(c.finalSource));
        EXPECT_EQ(t.finalSource, other(c.finalSource));
        delete a->freezer;
        a->freezer = nullptr;
    }
}

// ------------------------------------------------------------------------------------------------
// Uniform hand-over

// The horizontal skew at full amplitude hands over a tenth, in the horizontal mode (the types every
// pass hands over are checked against the program files below).
TEST_F(GlChain, SkewAtFullAmplitudeHandsOverATenthHorizontally) {
    a->parameterValues[P::skewAmp] = 1;
    ofDrawLogEnable(true);
    a->applyFXChain();
    float v = 0;
    std::string type;
    ASSERT_TRUE(uniform("skew", "intensity", v, type));
    EXPECT_NEAR(v, 0.1f, 1e-6f);
    ASSERT_TRUE(uniform("skew", "vertical", v, type));
    EXPECT_EQ(v, 0.0f);
    ofDrawLogEnable(false);
}

// The profiles reach their programs as one-row tables on unit 1, never as uniform arrays (which
// would take more uniform components than OpenGL guarantees).
TEST_F(GlChain, NegativeLcdSetsNothingAndProfilesGoAsTables) {
    a->parameterValues[P::lcd] = -0.5f;
    a->parameterValues[P::skewAmp] = 1;
    a->parameterValues[P::displaceAmp] = 1;
    ofDrawLogEnable(true);
    a->applyFXChain();
    int lcdUniforms = 0, arrays = 0;
    std::map<std::string, int> tables;
    for (const ofDrawLogEntry& e : ofDrawLogGetEntries()) {
        if (e.kind != ofDrawLogKind::Uniform) continue;
        if (e.program == "lcd") ++lcdUniforms;
        if (e.type == "1fv") ++arrays;
        if (e.type == "tex" && e.name == e.program) {
            ++tables[e.name];
            ASSERT_EQ(e.values.size(), 2u);
            EXPECT_EQ(e.values[1], 1.0f) << e.name;  // the unit
        }
    }
    ofDrawLogEnable(false);
    EXPECT_EQ(lcdUniforms, 0);
    EXPECT_EQ(arrays, 0);
    EXPECT_GE(tables["skew"], 1);
    EXPECT_GE(tables["displace"], 1);
}

// A source wider than the profile: the columns past the profile's end read zero and stay in place
// (never a stale or foreign value), the others move by the profile.
TEST_F(GlChain, ColumnsPastTheProfileStayInPlace) {
    ASSERT_EQ(skewVector.size(), static_cast<size_t>(W));
    std::fill(skewVector.begin(), skewVector.end(), 20.0f);  // 20 units x intensity 0.1 = 2 pixels
    const ofPixels picture = fixture(3 * W, H);
    ofFbo wide, out;
    wide.allocate(3 * W, H);
    out.allocate(3 * W, H);
    fill(wide, picture);
    skew(&wide, &out, 0.1f, 0, 1);
    ofPixels expected = picture;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) expected.setColor(x, y, picture.getColor(x, (y - 2 + H) % H));
    EXPECT_NEAR_PICTURE(shown(out), expected, kOneRounding);
}

TEST_F(GlChain, BlurTakesItsSizeFromTheRenderSize) {
    ofFbo small;
    small.allocate(W / 2, H / 2);
    ofDrawLogEnable(true);
    blur(&small, &a->fxFboB, 1, 1, true, 0);
    float v = 0;
    std::string type;
    ASSERT_TRUE(uniform("gblurHD", "WIDTH", v, type));
    EXPECT_EQ(v, W);
    ASSERT_TRUE(uniform("gblurHD", "HEIGHT", v, type));
    EXPECT_EQ(v, H);
    ASSERT_TRUE(uniform("gblurHD", "resolution", v, type));
    EXPECT_EQ(type, "1i");
    EXPECT_EQ(v, 10);
    ofDrawLogEnable(false);

    // a negative offset turns on the aberration and is handed on unchanged
    ofDrawLogEnable(true);
    chromaSeparation(&a->fxFboA, &a->fxFboB, 0.3f, 0.1f, 0.2f, -0.4f, 0.8f, 1.0f);
    ASSERT_TRUE(uniform("chromaSepOnly", "aberration", v, type));
    EXPECT_EQ(type, "1i");
    EXPECT_EQ(v, 1);
    ASSERT_TRUE(uniform("chromaSepOnly", "chromaOffset", v, type));
    EXPECT_FLOAT_EQ(v, -0.4f);
    ofDrawLogEnable(false);

    // an unknown skew mode acts as mode 0
    ofDrawLogEnable(true);
    skew(&a->fxFboA, &a->fxFboB, 1, 0, 7);
    for (const char* flag : {"vertical", "dist", "angle"}) {
        ASSERT_TRUE(uniform("skew", flag, v, type));
        EXPECT_EQ(v, 0) << flag;
    }
    ofDrawLogEnable(false);
}

// Every uniform a pass sets is declared in its program file with the type the pass sets.
TEST_F(GlChain, ProgramFilesDeclareTheTypesThePassesSet) {
    for (int slot : {P::tiles, P::keying, P::noise, P::kalei, P::otherWorlds, P::lcd, P::displaceAmp, P::displaceVAmp,
                     P::selSat, P::skewAmp, P::skewVAmp, P::skewAAmp, P::skewDAmp})
        a->parameterValues[slot] = 0.5f;
    ofDrawLogEnable(true);
    a->applyFXChain();
    a->parameterValues[P::selectiveShading] = 0.5f;
    a->parameterValues[P::omg3D] = 0.5f;
    a->applyFXChain();
    blur(&a->fxFboA, &a->fxFboB, 1, 1, false, 0.5f);
    chromaSeparation(&a->fxFboA, &a->fxFboB, 0.3f, 0.1f, 0.2f, 0.4f, 0.8f, 1.0f);
    sobelContours(&a->fxFboA, &a->fxFboB, 1, 0.5f, 0.5f);
    std::vector<ofDrawLogEntry> uniforms = ofDrawLogFilter(ofDrawLogKind::Uniform);
    ofDrawLogEnable(false);

    const std::map<std::string, std::string> glslType = {{"1f", "float"}, {"1i", "int"}, {"1fv", "float"}, {"tex", "sampler2DRect"}};
    std::map<std::string, std::string> texts;
    int checked = 0;
    for (const ofDrawLogEntry& e : uniforms) {
        if (e.program == "blend") continue;  // the road's program, a stand-in here
        if (!texts.count(e.program)) {
            std::ifstream in(kShaderDir + e.program + ".frag");
            std::stringstream ss;
            ss << in.rdbuf();
            texts[e.program] = ss.str();
            ASSERT_FALSE(texts[e.program].empty()) << e.program;
        }
        const std::string array = e.type == "1fv" ? "\\s*\\[\\s*\\d+\\s*\\]" : "";
        const std::regex declaration("uniform\\s+" + glslType.at(e.type) + "\\s+" + e.name + array + "\\s*;");
        EXPECT_TRUE(std::regex_search(texts[e.program], declaration)) << e.program << "." << e.name << " as " << e.type;
        ++checked;
    }
    EXPECT_GT(checked, 60);
}

// ------------------------------------------------------------------------------------------------
// Pass functions on pictures

// Pixel-identity of each program where its uniforms say "no change", and at all-zero uniforms (a
// program never set before: every text must stay finite and, where zero means no effect, copy).
TEST_F(GlChain, NoChangeUniformsCopyThePicture) {
    const ofPixels picture = fixture();
    struct Case {
        const char* what;
        std::function<void(ofFbo*, ofFbo*)> pass;
    };
    const Case cases[] = {
        {"displace, probability 0", [](ofFbo* s, ofFbo* d) { displace(s, d, 7, 0, false); }},
        {"vertical displace, probability 0", [](ofFbo* s, ofFbo* d) { displace(s, d, 7, 0, true); }},
        {"skew, intensity 0", [](ofFbo* s, ofFbo* d) { skew(s, d, 0, 30, 0); }},
        {"distance skew, intensity 0", [](ofFbo* s, ofFbo* d) { skew(s, d, 0, 30, 2); }},
        {"kaleidoscope, mix 0", [](ofFbo* s, ofFbo* d) { doKalei(s, d, 0, 4, 0.1f, 0.2f); }},
        {"blur, distance 0", [](ofFbo* s, ofFbo* d) { blur(s, d, 0, 1, false, 0); }},
        {"chroma separation, no push", [](ofFbo* s, ofFbo* d) { chromaSeparation(s, d, 0, 0.3f, 0.2f, 0, 0.8f, 1); }},
        {"edges mixed fully back", [](ofFbo* s, ofFbo* d) { sobelContours(s, d, 1, 1, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill(a->fxFboA, picture);
        fillColour(a->fxFboB, ofColor(255, 0, 0, 255));
        c.pass(&a->fxFboA, &a->fxFboB);
        EXPECT_NEAR_PICTURE(shown(a->fxFboB), picture, kOneRounding);
    }

    // the picture drawn from A into B (cleared to red) through a freshly loaded program with nothing set
    const auto throughFresh = [&](const char* name) {
        ofShader fresh;
        ASSERT_TRUE(fresh.load(kShaderDir + name));
        fill(a->fxFboA, picture);
        a->fxFboB.begin(true);
        ofClear(255, 0, 0, 255);
        fresh.begin();
        a->fxFboA.draw(0, 0);
        fresh.end();
        a->fxFboB.end();
    };
    // programs with nothing set: zero means "no effect" for these
    for (const char* name : {"displace", "displace_selective", "skew", "skew_selective", "kalei", "chromaSepOnly",
                             "noise", "tiles", "saturationSelection", "lcd"}) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(throughFresh(name));
        EXPECT_NEAR_PICTURE(shown(a->fxFboB), picture, kOneRounding);
    }
    // and these stay finite: black where the picture's brightness is scaled by 0, alpha kept
    for (const char* name : {"gblurHD", "sobel", "sobelHD"}) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(throughFresh(name));
        const ofPixels out = shown(a->fxFboB);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) ASSERT_EQ(out.getColor(x, y), ofColor(0, 0, 0, 255)) << x << "," << y;
    }
}

TEST_F(GlChain, OnlyTheEdgePassClearsItsDestination) {
    struct Case {
        const char* what;
        std::function<void(ofFbo*, ofFbo*)> pass;
        bool clears;
    };
    const Case cases[] = {
        {"edges", [](ofFbo* s, ofFbo* d) { sobelContours(s, d, 1, 0.5f, 0); }, true},
        {"kaleidoscope", [](ofFbo* s, ofFbo* d) { doKalei(s, d, 1, 3, 0, 0); }, false},
        {"displace", [](ofFbo* s, ofFbo* d) { displace(s, d, 3, 0.5f, false); }, false},
        {"skew", [](ofFbo* s, ofFbo* d) { skew(s, d, 0.2f, 0, 1); }, false},
        {"blur", [](ofFbo* s, ofFbo* d) { blur(s, d, 1, 0, true, 0); }, false},
        {"chroma separation", [](ofFbo* s, ofFbo* d) { chromaSeparation(s, d, 0.5f, 0, 0, 0.1f, 0.8f, 1); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fillColour(a->fxFboA, ofColor(0, 0, 0, 0));  // a fully transparent source
        fillColour(a->fxFboB, ofColor(200, 30, 60, 255));
        c.pass(&a->fxFboA, &a->fxFboB);
        const ofColor expected = c.clears ? ofColor(0, 0, 0, 255) : ofColor(200, 30, 60, 255);
        const ofPixels out = shown(a->fxFboB);
        EXPECT_EQ(out.getColor(3, 2), expected);
        EXPECT_EQ(out.getColor(W - 2, H - 3), expected);
    }
}

TEST_F(GlChain, SkewShiftsRowsOrColumnsByTheProfile) {
    const ofPixels picture = fixture();
    std::fill(skewVector.begin(), skewVector.end(), 20.0f);  // 20 units x intensity 0.1 = 2 pixels

    fill(a->fxFboA, picture);
    skew(&a->fxFboA, &a->fxFboB, 0.1f, 0, 0);
    ofPixels expected = picture;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) expected.setColor(x, y, picture.getColor((x + 2) % W, y));
    EXPECT_NEAR_PICTURE(shown(a->fxFboB), expected, kOneRounding);

    skew(&a->fxFboA, &a->fxFboB, 0.1f, 0, 1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) expected.setColor(x, y, picture.getColor(x, (y - 2 + H) % H));
    EXPECT_NEAR_PICTURE(shown(a->fxFboB), expected, kOneRounding);

    // the offset scrolls through the profile: a profile that differs per row shows it
    for (size_t i = 0; i < skewVector.size(); ++i) skewVector[i] = (i % 2) ? 10.0f : 0.0f;
    skew(&a->fxFboA, &a->fxFboB, 0.1f, 0, 0);
    const ofPixels even = shown(a->fxFboB);
    skew(&a->fxFboA, &a->fxFboB, 0.1f, 1, 0);
    const ofPixels odd = shown(a->fxFboB);
    EXPECT_GT(differingPixels(even, odd, kOneRounding), 0);
}

TEST_F(GlChain, DisplacementFollowsItsDirection) {
    // columns of one colour each survive a vertical displacement (columns slide up or down) but
    // not a horizontal one (rows slide sideways); rows of one colour each the other way round
    ofPixels columns, rows;
    columns.allocate(W, H, 4);
    rows.allocate(W, H, 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            columns.setColor(x, y, ofColor((x * 37) % 256, (x * 91) % 256, 255 - x * 7, 255));
            rows.setColor(x, y, ofColor((y * 53) % 256, 255 - y * 11, (y * 29) % 256, 255));
        }
    struct Case {
        const ofPixels* picture;
        bool vertical;
        bool unchanged;
    };
    const Case cases[] = {{&columns, true, true}, {&columns, false, false}, {&rows, false, true}, {&rows, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.picture == &columns ? "columns" : "rows") + (c.vertical ? ", vertical" : ", horizontal"));
        ofSeedRandom(6);
        fill(a->fxFboA, *c.picture);
        displace(&a->fxFboA, &a->fxFboB, 8, 1.0f, c.vertical);
        const int changed = differingPixels(shown(a->fxFboB), *c.picture, kShaderRounding);
        if (c.unchanged) {
            EXPECT_EQ(changed, 0);
        } else {
            EXPECT_GT(changed, W * H / 4);
        }
    }
}

TEST_F(GlChain, KaleidoscopeOfTwoSidesIsSymmetric) {
    fill(a->fxFboA, fixture());
    a->parameterValues[P::kaleiScale] = 1;
    doKalei(&a->fxFboA, &a->fxFboB, 1, 1, 0, 0);
    const ofPixels out = shown(a->fxFboB);
    ofPixels flipped = out;
    flipped.mirror(true, false);
    // texels on the fold line are read half-way between two rows and mix them: a few steps there,
    // on at most a quarter of a row's worth of pixels
    const int kFoldLineMix = 3;
    EXPECT_LE(differingPixels(out, flipped, kFoldLineMix), W / 4);
    EXPECT_GT(differingPixels(out, fixture(), kFoldLineMix), W * H / 4);
}

TEST_F(GlChain, BlurFollowsItsDirection) {
    // columns of one colour each: a vertical blur leaves them, a horizontal one mixes them
    ofPixels stripes;
    stripes.allocate(W, H, 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) stripes.setColor(x, y, (x / 4) % 2 ? ofColor(230, 200, 20, 255) : ofColor(10, 40, 250, 255));
    fill(a->fxFboA, stripes);
    blur(&a->fxFboA, &a->fxFboB, 1, 0, true, 0);
    EXPECT_NEAR_PICTURE(shown(a->fxFboB), stripes, kShaderRounding);
    blur(&a->fxFboA, &a->fxFboB, 1, 0, false, 0);
    const int kVisiblyMixed = 20;  // neighbouring stripes differ by 200 and more per channel
    EXPECT_GT(differingPixels(shown(a->fxFboB), stripes, kVisiblyMixed), W * H / 2);
    // the original weight keeps more of the picture but still blurs
    blur(&a->fxFboA, &a->fxFboB, 1, 1, false, 0);
    const int blurredWithOriginal = differingPixels(shown(a->fxFboB), stripes, 20);
    EXPECT_GT(blurredWithOriginal, 0);
}

TEST_F(GlChain, ChromaSeparationPushesRedAndBlueApart) {
    const int w = 40;  // push = intensity x 5 % of the width = 2 pixels at intensity 1
    a = makeApp(w, H);
    ofPixels line;
    line.allocate(w, H, 4);
    line.setColor(ofColor(0, 0, 0, 255));
    for (int y = 0; y < H; ++y) line.setColor(20, y, ofColor(255, 255, 255, 255));
    fill(a->fxFboA, line);
    chromaSeparation(&a->fxFboA, &a->fxFboB, 1, 0, 0, 0, 1, 1);
    const ofPixels out = shown(a->fxFboB);
    const int y = H / 2;
    EXPECT_EQ(out.getColor(20, y).g, 255);
    EXPECT_EQ(out.getColor(18, y).r, 255);
    EXPECT_EQ(out.getColor(22, y).b, 255);
    EXPECT_EQ(out.getColor(20, y).r, 0);
    EXPECT_EQ(out.getColor(20, y).b, 0);
}

TEST_F(GlChain, EdgesOfAFlatPictureAreBlack) {
    fillColour(a->fxFboA, ofColor(90, 160, 220, 255));
    sobelContours(&a->fxFboA, &a->fxFboB, 1, 0, 1);
    const ofPixels out = shown(a->fxFboB);
    EXPECT_EQ(out.getColor(W / 2, H / 2), ofColor(0, 0, 0, 255));
    // a vertical boundary lights up
    ofPixels half;
    half.allocate(W, H, 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) half.setColor(x, y, x < W / 2 ? ofColor(0, 0, 0, 255) : ofColor(255, 255, 255, 255));
    fill(a->fxFboA, half);
    sobelContours(&a->fxFboA, &a->fxFboB, 1, 0, 1);
    EXPECT_GT(shown(a->fxFboB).getColor(W / 2, H / 2).r, 200);
    EXPECT_EQ(shown(a->fxFboB).getColor(3, H / 2).r, 0);
}

// ------------------------------------------------------------------------------------------------
// Freezer in the chain

TEST_F(GlChain, FreezerBlocksAreDrawnInPlaceAndFragmentsWaitForTheirGate) {
    const ofPixels picture = fixture();
    ofSeedRandom(9);
    fill(a->fxFboA, picture);
    a->parameterValues[P::nBlocks] = 1.5f;  // two blocks per tick, shown
    a->applyFXChain();
    EXPECT_EQ(a->freezer->blocks.size(), 1u);  // trimmed to the integer part
    ASSERT_EQ(a->srcFbo, &a->fxFboB);  // drawn into A in place; the re-tint pass alone swapped
    a->parameterValues[P::nBlocks] = 0;

    // fragments: one shift call per tick at nFreeze 1, kept but not shown
    a->freezer->clear();
    a->srcFbo = &a->fxFboA;
    a->dstFbo = &a->fxFboB;
    fill(a->fxFboA, picture);
    a->freezer->shiftProbability = 1.0f;
    a->parameterValues[P::nFreeze] = 1.0f;
    a->applyFXChain();
    EXPECT_EQ(a->freezer->fragments.size(), 1u);
    EXPECT_NEAR_PICTURE(shown(*a->srcFbo), picture, kExactCopy);

    // nFreeze 0.5 keeps none
    a->parameterValues[P::nFreeze] = 0.5f;
    a->applyFXChain();
    EXPECT_TRUE(a->freezer->fragments.empty());
}

TEST_F(GlChain, FrozenFragmentIsACutOutOfTheSource) {
    a = makeApp(64, 36);
    const ofPixels picture = fixture(64, 36);
    fill(a->fxFboA, picture);
    Freezer f(a.get());
    f.shiftProbability = 1.0f;
    a->parameterValues[P::nFreeze] = 5;
    for (unsigned seed = 0; seed < 40 && f.fragments.empty(); ++seed) {
        ofSeedRandom(seed);
        f.shift(&a->fxFboA);
        if (!f.fragments.empty() && f.fragments[0]->getHeight() == 0) f.clear();
    }
    ASSERT_EQ(f.fragments.size(), 1u);
    // draw it onto black where it belongs and compare with the picture shifted accordingly
    ofFbo out;
    out.allocate(64, 36);
    fillColour(out, ofColor(0, 0, 0, 255));
    out.begin(true);
    f.display();
    out.end();
    EXPECT_EQ(f.fragments.size(), 1u);  // nFreeze 5 keeps it
    const ofPixels shownOut = shown(out);
    const ofVec2f dst = *f.fragmentPositions[0];
    ASSERT_GT(f.fragments[0]->getWidth(), 0);
    // find the source corner: the block of the picture that matches the fragment's first pixel row
    const ofColor corner = shownOut.getColor(std::max(0, static_cast<int>(dst.x)), std::max(0, static_cast<int>(dst.y)));
    EXPECT_NE(corner, ofColor(0, 0, 0, 255));
    // every non-black pixel of the output is a pixel of the picture (a pure copy, no stretch)
    int copied = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 64; ++x) {
            const ofColor c = shownOut.getColor(x, y);
            if (c == ofColor(0, 0, 0, 255)) continue;
            bool found = false;
            for (int yy = 0; yy < 36 && !found; ++yy)
                for (int xx = 0; xx < 64 && !found; ++xx) found = picture.getColor(xx, yy) == c;
            EXPECT_TRUE(found) << x << "," << y;
            ++copied;
        }
    EXPECT_GT(copied, 0);
}

TEST_F(GlChain, ZeroSizeBlocksCountButDrawNothing) {
    const ofPixels picture = fixture();
    Freezer f(a.get());
    for (int i = 0; i < 3; ++i) {
        auto block = std::make_unique<ofFbo>();
        block->allocate(20, 0);
        f.blocks.push_back(std::move(block));
        f.blockPositions.push_back(std::make_unique<ofVec2f>(1.0f, 2.0f));
    }
    a->parameterValues[P::nBlocks] = 3;
    fill(a->fxFboA, picture);
    a->fxFboA.begin(true);
    f.display();
    a->fxFboA.end();
    EXPECT_EQ(f.blocks.size(), 3u);
    EXPECT_NEAR_PICTURE(shown(a->fxFboA), picture, kExactCopy);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ------------------------------------------------------------------------------------------------
// Databending

TEST_F(GlChain, FailedDecodesKeepTheLastPictureUpright) {
    // PNG data with damaged bytes does not decode (checksums): every frame must still show an
    // upright picture, never one mirrored again.
    a = makeApp(40, 20);
    ofPixels picture;
    picture.allocate(40, 20, 4);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) picture.setColor(x, y, y < 10 ? ofColor(250, 20, 20, 255) : ofColor(20, 20, 250, 255));
    a->parameterValues[P::jpgGlitch] = -2.0f;
    ofSeedRandom(3);
    for (int frame = 20; frame < 26; ++frame) {
        SCOPED_TRACE(frame);
        a->srcFbo = &a->fxFboA;
        a->dstFbo = &a->fxFboB;
        fill(a->fxFboA, picture);
        ofSetFrameNumForTest(frame);
        a->applyFXChain();
        ASSERT_EQ(a->srcFbo, &a->fxFboA);  // the databending pass and the re-tint pass
        const ofPixels out = shown(*a->srcFbo);
        EXPECT_GT(out.getColor(20, 2).r, 200);  // red stays on top
        EXPECT_GT(out.getColor(20, 17).b, 200); // blue at the bottom
    }
}

TEST_F(GlChain, JpegDatabendingEncodesOnEvenFramesAndNeverCrashes) {
    a = makeApp(40, 20);
    fill(a->fxFboA, fixture(40, 20));
    a->parameterValues[P::jpgGlitch] = 0.5f;
    ofSetFrameNumForTest(12);
    a->applyFXChain();
    ASSERT_GE(tobeglitchedBuffer.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(tobeglitchedBuffer.getData()[0]), 0xFF);  // a JPEG from RGBA pixels
    EXPECT_EQ(static_cast<unsigned char>(tobeglitchedBuffer.getData()[1]), 0xD8);
    const ofBuffer encoded = tobeglitchedBuffer;

    // odd frames keep the encoded data of the last even frame
    fill(a->fxFboA, fixture(40, 20));
    a->srcFbo = &a->fxFboA;
    a->dstFbo = &a->fxFboB;
    fillColour(a->fxFboA, ofColor(0, 255, 0, 255));
    ofSetFrameNumForTest(13);
    a->applyFXChain();
    EXPECT_EQ(tobeglitchedBuffer.getText(), encoded.getText());

    // heavy damage on many frames: the step still draws and swaps every frame
    ofSeedRandom(1);
    for (float amount : {3.7f, 40.0f, 1e9f, -1e9f, std::numeric_limits<float>::infinity()}) {
        for (int frame = 30; frame < 34; ++frame) {
            a->srcFbo = &a->fxFboA;
            a->dstFbo = &a->fxFboB;
            a->parameterValues[P::jpgGlitch] = amount;
            ofSetFrameNumForTest(frame);
            a->applyFXChain();
            EXPECT_EQ(a->srcFbo, &a->fxFboA) << amount << " frame " << frame;  // two passes: databending, re-tint
        }
    }
}

}  // namespace
