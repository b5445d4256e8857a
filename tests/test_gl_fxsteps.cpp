// The FX chain's pixel-sort, distortion, colour and finishing steps under Xvfb, with the shipped
// programs: gates, programs and routing from the draw log, the uniforms each step hands over, and
// pictures of the steps that draw more than one pass or work on the processor.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fxApp.h"
#include "fxShared.h"
#include "glEnvironment.h"
#include "kit/ofMain.h"
#include "pictures.h"
#include "tarvionex.h"

namespace {

// Runs the application's applyFXChain on small pictures and checks the result three ways: the draw
// log gives the programs bound and the buffers begun, in order; the same log gives the uniform
// values each step hands its program; and read-back pictures judge the steps best seen in their
// pixels. SetUp and every table row build a fresh application through makeApp, so no parameter or
// buffer state carries from one case to the next. runChain turns the draw log on and leaves it on,
// so the caller can read uniforms with values and then switches the log off itself. Table rows run
// under SCOPED_TRACE, so a failure names its row. The last tests write edited re-tint and
// saturation programs and check when checkRestingPrograms lets a resting pass be drawn as a plain
// copy.
constexpr int W = 32, H = 18;
// Used as a doubleChroma value: with NaN the separation step must add no repeat passes.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// Used as a doubleChroma value: with infinity the repeat count must still stop at its bound.
const float kInf = std::numeric_limits<float>::infinity();

// Set up once at static initialisation, before any test runs; its `root` directory is where the
// rest-check tests write their edited program files.
GlEnvironment& gl = GlEnvironment::install(64, 64, "tvx_glfxsteps_");

// Fixture for every test here: SetUp leaves a W x H application in `a`, and tests that need
// another size, picture or clean state replace it with makeApp.
class FxSteps : public FxStepTest {
protected:
    FxSteps() : FxStepTest(10) {}
    // The base set-up runs first, so the application is built after whatever the base prepares.
    void SetUp() override {
        FxStepTest::SetUp();
        a = makeApp(W, H);
    }

    // The application with every program of the chain, the pair holding the quadrant picture.
    static std::unique_ptr<tarvionex> makeApp(int w, int h) {
        std::unique_ptr<tarvionex> t = makeFxApp(w, h);
        // Only fxFboA is filled because the chain reads it first: the default row draws from A
        // into B, so each result is judged against this quadrant picture.
        fillFbo(t->fxFboA, quadrantPicture(w, h));
        return t;
    }

    // Maps a logged target id to a letter: A and B are the two ping-pong buffers, P the psyShift
    // snapshot, 1 and 2 the side buffers used by glow. Any other id gives '?', which runChain
    // drops, so targets list only application buffers.
    char letter(int id) const {
        if (id == a->fxFboA.getId()) return 'A';
        if (id == a->fxFboB.getId()) return 'B';
        if (id == a->psyFbo.getId()) return 'P';
        if (id == a->sideFbo1.getId()) return '1';
        if (id == a->sideFbo2.getId()) return '2';
        return '?';
    }

    struct Trace {
        std::string programs;  // programs bound, in order, space separated
        std::string targets;   // application buffers begun, in order
        // Set only to 'A' or 'B': any srcFbo other than fxFboA reads as 'B'.
        char finalSource = 'A';
    };

    // Runs the whole chain once with the draw log on and reduces the log to two strings plus the
    // final source buffer.
    Trace runChain() {
        ofDrawLogEnable(true);
        a->applyFXChain();
        Trace t;
        for (const ofDrawLogEntry& e : ofDrawLogGetEntries()) {
            // Binds with an empty name are skipped, so `programs` holds only named programs, e.g.
            // "gblurHD gblurHD chroma" for both blurs.
            if (e.kind == ofDrawLogKind::ProgramBind && !e.name.empty())
                t.programs += (t.programs.empty() ? "" : " ") + e.name;
            // A buffer begun twice in a row appears twice, which is how in-place steps show: "BB"
            // for hiding bars, where the re-tint draws into B and the bars then work on B again.
            if (e.kind == ofDrawLogKind::TargetBegin && letter(e.target) != '?') t.targets += letter(e.target);
        }
        t.finalSource = a->srcFbo == &a->fxFboA ? 'A' : 'B';
        return t;  // the log stays on for uniform lookups
    }

    // Every value a uniform of `program` was given, in order, with the type of the last.
    std::vector<float> values(const std::string& program, const std::string& name, std::string& type) const {
        std::vector<float> out;
        for (const ofDrawLogEntry& e : ofDrawLogGetEntries())
            if (e.kind == ofDrawLogKind::Uniform && e.program == program && e.name == name) {
                out.push_back(e.values.empty() ? 0 : e.values[0]);
                type = e.type;
            }
        return out;
    }

};

// ------------------------------------------------------------------------------------------------
// Gates, programs and routing. The re-tint ("chroma") runs on every frame while `paint` is 0 and
// sits after the hue step: steps before it appear before "chroma", steps after it after. The table
// sets `reSaturate` (a case may set it again) so that the re-tint is not at rest and binds its program.

struct GateCase {
    const char* what;
    // Pairs of parameter slot and value, written into parameterValues after the reSaturate
    // default.
    std::vector<std::pair<int, float>> values;
    const char* programs;
    // Buffer letters in begin order, from letter(); e.g. "B12A" for glow: re-tint into B, two
    // blurs into the side buffers, the composite into A.
    const char* targets;
    char finalSource;
    // Defaults to odd; the strobe rows set 3 or 4 to pick the inverting and the resting frame.
    int frameCounter = 1;
};

TEST_F(FxSteps, GateProgramAndRoutingTable) {
    // Most gates come in pairs on either side of a threshold: pert 0.001 stays at rest while
    // -0.002 binds perturbation_old, gamma 1.005 rests while 1.011 runs, toLine 0.01 rests while
    // 0.0101 runs. Every step that binds a program draws into the other buffer and flips
    // finalSource. doubleChroma adds one pass at 1, three at 2.5 and none at NaN. Custom borders
    // and the psyShift blend-back begin a buffer without binding a named program.
    const GateCase cases[] = {
        {"defaults: only the re-tint", {}, "chroma", "B", 'B'},
        // no brushes: nothing is stamped, the ten ring entries are laid over each other
        {"paint on: no re-tint", {{P::paint, 0.5f}}, "alpha alpha alpha alpha alpha alpha alpha alpha alpha alpha", "B", 'B'},
        {"run smear rows (in place)", {{P::sortXThresh, 0.5f}}, "chroma", "AB", 'B'},
        {"run smear columns", {{P::sortYThresh, 0.02f}}, "chroma", "AB", 'B'},
        {"run smear at 0.01", {{P::sortXThresh, 0.01f}, {P::sortYThresh, 0.01f}}, "chroma", "B", 'B'},
        {"perturbation at 0.001", {{P::pert, 0.001f}}, "chroma", "B", 'B'},
        {"perturbation below -0.001", {{P::pert, -0.002f}}, "perturbation_old chroma", "BA", 'A'},
        {"Perlin noise", {{P::pnoise, 0.0011f}}, "pnoise chroma", "BA", 'A'},
        {"Perlin noise negative", {{P::pnoise, -0.5f}}, "chroma", "B", 'B'},
        {"typhoon negative", {{P::typhoon, -0.1f}}, "noisecoord chroma", "BA", 'A'},
        {"warp", {{P::warp, -0.3f}}, "lsd chroma", "BA", 'A'},
        {"to line at 0.01", {{P::toLine, 0.01f}}, "chroma", "B", 'B'},
        {"to line", {{P::toLine, 0.0101f}}, "line chroma", "BA", 'A'},
        {"to circle", {{P::toCircle, 0.3f}}, "circle chroma", "BA", 'A'},
        {"to circle negative", {{P::toCircle, -0.3f}}, "circle2 chroma", "BA", 'A'},
        {"psyShift: snapshot and blend-back", {{P::psyShift, 0.5f}}, "chroma", "PBA", 'A'},
        {"pixellate x", {{P::xpixellate, 0.5f}}, "pixellate chroma", "BA", 'A'},
        {"pixellate y", {{P::ypixellate, 0.011f}}, "pixellate chroma", "BA", 'A'},
        {"both blurs", {{P::vblur, 0.5f}, {P::hblur, 0.5f}}, "gblurHD gblurHD chroma", "BAB", 'B'},
        {"gamma near 1", {{P::gamma, 1.005f}}, "chroma", "B", 'B'},
        {"gamma", {{P::gamma, 1.011f}}, "gamma chroma", "BA", 'A'},
        {"contrast", {{P::contrast, -0.02f}}, "gamma chroma", "BA", 'A'},
        {"white point", {{P::whitePoint, 0.99f}}, "chromaPoint chroma", "BA", 'A'},
        {"black point", {{P::blackPoint, 0.001f}}, "chromaPoint chroma", "BA", 'A'},
        {"fold", {{P::omg3D, 0.5f}}, "alpha chroma", "BA", 'A'},
        {"bw 0.4", {{P::bw, 0.4f}}, "chroma", "B", 'B'},
        {"bw 0.7", {{P::bw, 0.7f}}, "b&w chroma", "BA", 'A'},
        {"bw -2", {{P::bw, -2}}, "b&w chroma", "BA", 'A'},
        {"illustration", {{P::illu, 0.3f}}, "illu chroma", "BA", 'A'},
        {"hue", {{P::hue, -0.2f}}, "saturation chroma", "BA", 'A'},
        {"square mandala", {{P::squareMandala, 0.5f}}, "chroma squareMandala", "BA", 'A'},
        {"mandala", {{P::mandala, 0.5f}}, "chroma mandala", "BA", 'A'},
        {"sharpen", {{P::sharpen, 0.5f}}, "chroma sharpen", "BA", 'A'},
        {"dispose", {{P::dispose, -0.1f}}, "chroma dispose", "BA", 'A'},
        {"edges", {{P::sobel, 0.5f}}, "chroma sobelHD", "BA", 'A'},
        {"edges while folding", {{P::sobel, 0.5f}, {P::omg3D, 0.5f}}, "alpha chroma sobel", "BAB", 'B'},
        {"negative edges near the end", {{P::sobel, -0.5f}, {P::kalei_2, 0.5f}}, "chroma kalei sobelHD", "BAB", 'B'},
        {"hue filter", {{P::hueFilter, 0.3f}}, "chroma hueFilter", "BA", 'A'},
        {"hue filter negative", {{P::hueFilter, -0.3f}}, "chroma", "B", 'B'},
        {"hue shift", {{P::hueShift, 0.2f}}, "chroma hueShift", "BA", 'A'},
        {"hue craze", {{P::hueKalei, 0.5f}}, "chroma hueCraze", "BA", 'A'},
        {"chroma separation", {{P::chromaSep, 0.5f}}, "chroma chromaSepOnly", "BA", 'A'},
        {"doubleChroma 1: one repeat", {{P::chromaSep, 0.5f}, {P::doubleChroma, 1}}, "chroma chromaSepOnly chromaSepOnly", "BAB", 'B'},
        {"doubleChroma 2.5: three repeats", {{P::chromaSep, 0.5f}, {P::doubleChroma, 2.5f}},
         "chroma chromaSepOnly chromaSepOnly chromaSepOnly chromaSepOnly", "BABAB", 'B'},
        {"doubleChroma NaN: none", {{P::chromaSep, 0.5f}, {P::doubleChroma, kNaN}}, "chroma chromaSepOnly", "BA", 'A'},
        {"border mask", {{P::borderMask, -0.5f}}, "chroma dmask", "BA", 'A'},
        {"border mask tiny", {{P::borderMask, 0.0005f}}, "chroma", "B", 'B'},
        {"custom borders", {{P::customBorders, 0.1f}}, "chroma", "BA", 'A'},
        {"glow", {{P::glow, 0.5f}}, "chroma gblurHD gblurHD", "B12A", 'A'},
        {"invert", {{P::invert, 0.5f}}, "chroma invert", "BA", 'A'},
        {"invert circle alone", {{P::invertCircle, -0.3f}}, "chroma invert", "BA", 'A'},
        {"invert at 0.005", {{P::invert, 0.005f}}, "chroma", "B", 'B'},
        {"strobe, odd frame", {{P::strobe, 1}}, "chroma invert", "BA", 'A', 3},
        {"strobe, even frame", {{P::strobe, 1}}, "chroma", "B", 'B', 4},
        {"hiding bars (in place)", {{P::randHHide, 0.5f}}, "chroma", "BB", 'B'},
        {"scan line (in place)", {{P::scan, 0.5f}}, "chroma", "BB", 'B'},
        {"scan 1 does nothing", {{P::scan, 1}}, "chroma", "B", 'B'},
        {"second kaleidoscope", {{P::kalei_2, 0.5f}}, "chroma kalei", "BA", 'A'},
        {"mapping masks", {{P::user1, 0.3f}, {P::user2, -0.2f}}, "chroma mappingmask mappingmask", "BAB", 'B'},
        {"everything at once stays in order",
         {{P::pert, 0.1f}, {P::toCircle, 0.2f}, {P::gamma, 2}, {P::hue, 0.1f}, {P::mandala, 1}, {P::hueKalei, 0.2f},
          {P::chromaSep, 0.2f}, {P::borderMask, 0.2f}, {P::glow, 0.2f}, {P::user2, 0.5f}},
         "perturbation_old circle gamma saturation chroma mandala hueCraze chromaSepOnly dmask gblurHD gblurHD mappingmask",
         "BABABABAB12AB", 'B'},
    };
    // Each row gets a fresh application, so parameters and buffers left by the row before cannot
    // change its trace.
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.what);
        a = makeApp(W, H);
        a->frameCounter = c.frameCounter;
        // Set before the row's own values, so a row that also sets reSaturate overrides it.
        a->parameterValues[P::reSaturate] = 0.5f;
        for (const auto& [slot, value] : c.values) a->parameterValues[slot] = value;
        const Trace t = runChain();
        // runChain leaves the log on; it is switched off here before the checks and before the
        // next row builds its application.
        ofDrawLogEnable(false);
        EXPECT_EQ(t.programs, c.programs);
        EXPECT_EQ(t.targets, c.targets);
        EXPECT_EQ(t.finalSource, c.finalSource);
        // Whatever steps ran, the chain must leave the global blend mode at alpha and the draw
        // colour opaque white, so drawing after the chain starts from these defaults.
        EXPECT_EQ(ofGetBlendMode(), OF_BLENDMODE_ALPHA);
        EXPECT_EQ(ofGetStyleColor(), ofColor(255, 255, 255, 255));
    }
}

TEST_F(FxSteps, HugeCountsAreBounded) {
    // chroma repeats stop at 64; a huge glow resolution reaches the program as a saturated integer
    a->parameterValues[P::chromaSep] = 0.5f;
    // An infinite repeat count must not loop without end; the check below expects it stopped.
    a->parameterValues[P::doubleChroma] = kInf;
    a->parameterValues[P::glow] = 0.5f;
    // Far above the int range, to test that the value is clamped when it is turned into an integer
    // uniform.
    a->parameterValues[P::glowResolution] = 1e12f;
    // Has no check of its own: the chain only has to finish with this huge border value set.
    a->parameterValues[P::customBorders] = 1e9f;
    runChain();
    std::string type;
    // 65 is the base separation pass plus the 64 repeats the bound allows.
    EXPECT_EQ(values("chromaSepOnly", "intensity", type).size(), 65u);
    const std::vector<float> r = values("gblurHD", "resolution", type);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(type, "1i");
    // The resolution arrives as the largest int, compared here through float as the log stores it.
    EXPECT_EQ(r.back(), static_cast<float>(std::numeric_limits<int>::max()));
    // runChain left the log on; it is switched off once the uniforms have been read.
    ofDrawLogEnable(false);
}

// ------------------------------------------------------------------------------------------------
// Uniform hand-over

struct UniformCase {
    const char* what;
    std::vector<std::pair<int, float>> values;
    const char* program;
    const char* uniform;
    // An empty type with an empty expected list means the uniform must never be sent.
    const char* type;
    // Several values mean the program was bound more than once in the run, e.g. the two glow
    // passes or the doubleChroma repeats.
    std::vector<float> expected;  // every value given, in order
};

TEST_F(FxSteps, UniformHandOverTable) {
    // The square mandala row expects its time as this frame times speed: 10 x 2 = 20.
    const float frame = 10;
    // Worked mappings the rows pin down: pertMode 2.7 is sent as 2 and ypixellate 7.9 as 7; bw -2
    // gives _mix 1 but steps -2; chromaSep 0.6 is halved to 0.3; sharpen 0.7 gives nPixels 2.1 (3
    // x 0.7); hueKalei 0.5 gives n 1.5; user1 0.3 gives thresh 0.7 while -0.3 is sent unchanged;
    // invertCircle 0.3 is sent as -0.3 while invert is on. Glow sends resolution 25 twice, with
    // vertical 0 for the first pass and 1 for the second.
    const UniformCase cases[] = {
        {"perturbation mode is an integer", {{P::pert, 0.2f}, {P::pertMode, 2.7f}}, "perturbation_old", "mode", "1i", {2}},
        {"perturbation scale is the evolution", {{P::pert, 0.2f}, {P::pertEvo, 3.5f}}, "perturbation_old", "scale", "1f", {3.5f}},
        {"perturbation hue", {{P::pert, 0.2f}, {P::pertHue, 0.4f}}, "perturbation_old", "hueZ", "1f", {0.4f}},
        {"Perlin noise evolution", {{P::pnoise, 0.2f}, {P::pertEvo, 7}}, "pnoise", "evolution", "1f", {7}},
        {"Perlin noise has no scale", {{P::pnoise, 0.2f}}, "pnoise", "scale", "", {}},
        {"typhoon takes the render size", {{P::typhoon, 0.2f}}, "noisecoord", "WIDTH", "1f", {W}},
        {"warp remaps", {{P::warp, 0.2f}}, "lsd", "remap", "1f", {1}},
        {"line angle", {{P::toLine, 0.5f}, {P::lineDa, 0.3f}}, "line", "da", "1f", {0.3f}},
        {"line shift", {{P::toLine, 0.5f}, {P::lineDx, -0.2f}}, "line", "dx", "1f", {-0.2f}},
        {"circle amount", {{P::toCircle, 0.3f}}, "circle", "amount", "1f", {0.3f}},
        {"circle shows its planes whole", {{P::toCircle, 0.3f}}, "circle", "alpha", "1f", {1}},
        {"unrolled circle amount is the magnitude", {{P::toCircle, -0.3f}}, "circle2", "amount", "1f", {0.3f}},
        {"pixellate 0.5 hands 0", {{P::xpixellate, 0.5f}}, "pixellate", "xresolution", "1i", {0}},
        {"pixellate 7.9 hands 7", {{P::ypixellate, 7.9f}}, "pixellate", "yresolution", "1i", {7}},
        {"vertical blur", {{P::vblur, 0.4f}}, "gblurHD", "vertical", "1f", {1}},
        {"blur original mix", {{P::hblur, 0.4f}, {P::blurOriginalMix, 0.3f}}, "gblurHD", "originalMix", "1f", {0.3f}},
        {"blur tilt shift", {{P::hblur, 0.4f}, {P::tiltShift, 0.6f}}, "gblurHD", "tiltShift", "1f", {0.6f}},
        {"gamma", {{P::gamma, 2}}, "gamma", "gamma", "1f", {2}},
        {"contrast", {{P::contrast, 0.5f}}, "gamma", "contrast", "1f", {0.5f}},
        {"white point", {{P::whitePoint, 0.8f}}, "chromaPoint", "whitePoint", "1f", {0.8f}},
        {"fold luma key", {{P::omg3D, 0.6f}}, "alpha", "alphaOffset", "1f", {0.6f}},
        {"bw 0.7 mix", {{P::bw, 0.7f}}, "b&w", "_mix", "1f", {0.7f}},
        {"bw 0.7 steps", {{P::bw, 0.7f}}, "b&w", "steps", "1f", {0.7f}},
        {"bw -2 mix", {{P::bw, -2}}, "b&w", "_mix", "1f", {1}},
        {"bw -2 steps", {{P::bw, -2}}, "b&w", "steps", "1f", {-2}},
        {"bw keeps colour by reSaturate", {{P::bw, -2}, {P::reSaturate, 0.4f}}, "b&w", "forceSaturation", "1f", {0.4f}},
        {"illustration levels", {{P::illu, 0.3f}}, "illu", "levels", "1f", {0.3f}},
        {"hue step", {{P::hue, 0.2f}}, "saturation", "hue", "1f", {0.2f}},
        {"hue step keeps saturation", {{P::hue, 0.2f}}, "saturation", "saturation", "1f", {1}},
        {"re-tint role", {{P::reTint, 0.25f}}, "chroma", "useTexture", "1f", {0}},
        {"re-tint at rest binds nothing", {}, "chroma", "useTexture", "", {}},
        {"re-tint hue", {{P::reTintHue, 0.6f}, {P::gradient, 0.1f}}, "chroma", "hue", "1f", {0.6f}},
        {"re-tint amount", {{P::reTint, 0.25f}}, "chroma", "reTint", "1f", {0.25f}},
        {"square mandala time", {{P::squareMandala, 0.5f}, {P::speed, 2}}, "squareMandala", "t", "1f", {frame * 2}},
        {"mandala resolution", {{P::mandala, 3}}, "mandala", "resolution", "1f", {3}},
        {"mandala background", {{P::mandala, 3}}, "mandala", "keepBackground", "1f", {0}},
        {"mandala border", {{P::mandala, 3}, {P::mandalaBorder, 0.2f}}, "mandala", "_border", "1f", {0.2f}},
        {"sharpen", {{P::sharpen, 0.7f}}, "sharpen", "sharpen", "1f", {1}},
        {"sharpen radius", {{P::sharpen, 0.7f}}, "sharpen", "nPixels", "1f", {2.1f}},
        {"sharpen mode", {{P::sharpen, 0.7f}, {P::sharpenMode, 1.9f}}, "sharpen", "mode", "1i", {1}},
        {"dispose", {{P::dispose, 0.3f}}, "dispose", "yShift", "1f", {0.3f}},
        {"dispose sideways", {{P::dispose, 0.3f}, {P::disposeX, 0.7f}}, "dispose", "xShift", "1f", {0.7f}},
        {"edges", {{P::sobel, 0.4f}, {P::sobelMix, 0.3f}}, "sobelHD", "mix_", "1f", {0.3f}},
        {"negative edges are the magnitude", {{P::sobel, -0.5f}}, "sobelHD", "intensity", "1f", {0.5f}},
        {"hue filter", {{P::hueFilter, 0.3f}}, "hueFilter", "hue", "1f", {0.3f}},
        {"hue shift", {{P::hueShift, 0.2f}, {P::hueShiftCrazy, 1}}, "hueShift", "crazyMode", "1f", {1}},
        {"hue craze n", {{P::hueKalei, 0.5f}}, "hueCraze", "n", "1f", {1.5f}},
        {"chroma separation halves", {{P::chromaSep, 0.6f}}, "chromaSepOnly", "intensity", "1f", {0.3f}},
        {"doubleChroma 1 doubles the repeat", {{P::chromaSep, 0.6f}, {P::doubleChroma, 1}}, "chromaSepOnly", "intensity", "1f", {0.3f, 0.6f}},
        {"doubleChroma 2", {{P::chromaSep, 0.6f}, {P::doubleChroma, 2}}, "chromaSepOnly", "intensity", "1f", {0.3f, 0.45f, 0.3f}},
        {"doubleChroma 2 alpha", {{P::chromaSep, 0.6f}, {P::doubleChroma, 2}, {P::chromaSepAlpha, 0.5f}}, "chromaSepOnly", "sepAlpha", "1f", {0.5f, 0.75f, 0.5f}},
        {"doubleChroma offset", {{P::chromaSep, 0.6f}, {P::doubleChroma, 1}, {P::chromaOffset, 0.4f}}, "chromaSepOnly", "chromaOffset", "1f", {0.2f, 0.4f}},
        {"border mask circle", {{P::borderMask, -0.4f}}, "dmask", "circleMode", "1i", {1}},
        {"border mask threshold", {{P::borderMask, -0.4f}}, "dmask", "thresh", "1f", {0.4f}},
        {"border mask distance", {{P::borderMask, 0.4f}, {P::borderMaskd0, 0.1f}}, "dmask", "minDistance", "1f", {0.1f}},
        {"glow", {{P::glow, 0.5f}}, "gblurHD", "resolution", "1i", {25, 25}},
        {"glow brightness", {{P::glow, 0.5f}}, "gblurHD", "brightness", "1f", {0.5f, 0.5f}},
        {"glow directions", {{P::glow, 0.5f}}, "gblurHD", "vertical", "1f", {0, 1}},
        {"invert circle while invert is on", {{P::invert, 1}, {P::invertCircle, 0.3f}}, "invert", "circle", "1f", {-0.3f}},
        {"invert circle alone", {{P::invertCircle, 0.3f}}, "invert", "circle", "1f", {0.3f}},
        {"invert mode", {{P::invert, 1}}, "invert", "mode", "1i", {1}},
        {"strobe sets only the mode", {{P::strobe, 2.5f}}, "invert", "mode", "1i", {2}},
        {"strobe leaves the circle", {{P::strobe, 2.5f}}, "invert", "circle", "", {}},
        {"second kaleidoscope sides", {{P::kalei_2, 0.5f}}, "kalei", "sides", "1f", {8}},
        {"user1 0.3", {{P::user1, 0.3f}}, "mappingmask", "thresh", "1f", {0.7f}},
        {"user1 -0.3", {{P::user1, -0.3f}}, "mappingmask", "thresh", "1f", {-0.3f}},
        {"user1 mode", {{P::user1, 0.3f}}, "mappingmask", "mode", "1f", {2}},
        {"user2 mode", {{P::user2, 0.3f}}, "mappingmask", "mode", "1f", {1}},
    };
    for (const UniformCase& c : cases) {
        SCOPED_TRACE(c.what);
        a = makeApp(W, H);
        // An odd counter, so the strobe rows find the invert pass running and its uniforms sent.
        a->frameCounter = 1;
        for (const auto& [slot, value] : c.values) a->parameterValues[slot] = value;
        runChain();
        std::string type;
        const std::vector<float> got = values(c.program, c.uniform, type);
        ofDrawLogEnable(false);
        // Checking the size first stops the index loop from reading past `expected`, and it is
        // what fails a row whose uniform must not be sent but was.
        ASSERT_EQ(got.size(), c.expected.size());
        // The type is compared only when something was sent, since values() leaves `type` empty
        // otherwise.
        if (!got.empty()) {
            EXPECT_EQ(type, c.type);
        }
        // The tolerance absorbs float products such as 0.3 x 1.5 = 0.45 in the doubleChroma rows.
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-5f) << i;
    }
}

// Every uniform the steps set is declared in its program file with the type the step sets.
TEST_F(FxSteps, ProgramFilesDeclareTheTypesTheStepsSet) {
    // Two runs, because the second run's settings take other paths than the first: negative
    // toCircle binds circle2 instead of circle, and strobe is set there without invert.
    const std::vector<std::vector<std::pair<int, float>>> settings = {
        {{P::pert, 0.2f}, {P::pnoise, 0.2f}, {P::typhoon, 0.2f}, {P::warp, 0.2f}, {P::toLine, 0.5f}, {P::toCircle, 0.3f},
         {P::xpixellate, 4}, {P::vblur, 0.3f}, {P::gamma, 2}, {P::whitePoint, 0.8f}, {P::omg3D, 0.5f}, {P::bw, 0.7f},
         {P::illu, 0.3f}, {P::hue, 0.2f}, {P::squareMandala, 0.5f}, {P::mandala, 2}, {P::sharpen, 0.5f},
         {P::dispose, 0.3f}, {P::sobel, 0.5f}, {P::hueFilter, 0.3f}, {P::hueShift, 0.2f}, {P::hueKalei, 0.5f},
         {P::chromaSep, 0.5f}, {P::borderMask, -0.3f}, {P::glow, 0.5f}, {P::invert, 1}, {P::kalei_2, 0.5f},
         {P::user1, 0.3f}, {P::user2, 0.3f}},
        {{P::toCircle, -0.3f}, {P::strobe, 1}},
    };
    std::vector<ofDrawLogEntry> uniforms;
    for (const auto& values : settings) {
        a = makeApp(W, H);
        a->frameCounter = 1;
        for (const auto& [slot, value] : values) a->parameterValues[slot] = value;
        runChain();
        // The uniform entries are copied out before the log is switched off, so entries from both
        // runs are checked together.
        for (const ofDrawLogEntry& e : ofDrawLogFilter(ofDrawLogKind::Uniform)) uniforms.push_back(e);
        ofDrawLogEnable(false);
    }
    // Maps a log type tag to the GLSL type it must be declared as; a tag outside this map makes
    // at() throw, which fails the test.
    const std::map<std::string, std::string> glslType = {{"1f", "float"}, {"1i", "int"}, {"1fv", "float"}, {"tex", "sampler2DRect"}};
    std::map<std::string, std::string> texts;
    std::set<std::string> programs;
    for (const ofDrawLogEntry& e : uniforms) {
        // Each program file is read once, the first time one of its uniforms turns up.
        if (!texts.count(e.program)) {
            // Only the fragment file is searched, so a uniform declared only in the vertex file
            // fails here.
            std::ifstream in(std::string(TVX_SOURCE_DIR) + "/bin/shaders/" + e.program + ".frag");
            std::stringstream ss;
            ss << in.rdbuf();
            texts[e.program] = ss.str();
            // Empty text means the file is missing, unreadable or empty; the program name is
            // printed with the failure.
            ASSERT_FALSE(texts[e.program].empty()) << e.program;
        }
        programs.insert(e.program);
        // Array uniforms may carry a size, e.g. "[4]", between the name and the semicolon.
        const std::string array = e.type == "1fv" ? "\\s*\\[\\s*\\d+\\s*\\]" : "";
        // For a "1i" uniform named mode this looks for "uniform", then int, then mode and a
        // semicolon, with any whitespace between.
        const std::regex declaration("uniform\\s+" + glslType.at(e.type) + "\\s+" + e.name + array + "\\s*;");
        EXPECT_TRUE(std::regex_search(texts[e.program], declaration)) << e.program << "." << e.name << " as " << e.type;
    }
    // At least 28 distinct programs must have sent uniforms, so a run that logged only a few
    // cannot pass with few checks.
    EXPECT_GE(programs.size(), 28u);
}

// ------------------------------------------------------------------------------------------------
// Pictures

TEST_F(FxSteps, ScanLineLeavesOneLineOpen) {
    a = makeApp(320, 180);  // the line is 1.8 pixels
    const ofPixels picture = quadrantPicture(320, 180);
    a->parameterValues[P::scan] = 0.5f;  // centred at y = 90
    a->applyFXChain();
    ofPixels out = shown(*a->srcFbo);
    // A 1.8-pixel line centred at y = 90 covers 89.1 to 90.9: pixel centres 89.5 and 90.5 fall
    // inside and stay open, 88.5 and 91.5 fall outside and are black.
    for (int x : {0, 100, 319}) {
        EXPECT_EQ(out.getColor(x, 88), ofColor(0, 0, 0, 255)) << x;
        EXPECT_EQ(out.getColor(x, 89), picture.getColor(x, 89)) << x;
        EXPECT_EQ(out.getColor(x, 90), picture.getColor(x, 90)) << x;
        EXPECT_EQ(out.getColor(x, 91), ofColor(0, 0, 0, 255)) << x;
    }
    a = makeApp(320, 180);
    a->parameterValues[P::scan] = -0.25f;  // vertical, centred at x = 240
    a->applyFXChain();
    out = shown(*a->srcFbo);
    for (int y : {0, 90, 179}) {
        // The same 1.8-pixel width on the vertical line: columns 239 and 240 are open, 238 and 241
        // black.
        EXPECT_EQ(out.getColor(238, y), ofColor(0, 0, 0, 255)) << y;
        EXPECT_EQ(out.getColor(239, y), picture.getColor(239, y)) << y;
        EXPECT_EQ(out.getColor(240, y), picture.getColor(240, y)) << y;
        EXPECT_EQ(out.getColor(241, y), ofColor(0, 0, 0, 255)) << y;
    }
}

TEST_F(FxSteps, HidingBarsLeaveOneRandomBand) {
    const int w = 64, h = 36;
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        a = makeApp(w, h);
        // Seeded before the chain so each of the five runs is repeatable and the band lands in
        // different rows.
        ofSeedRandom(seed);
        a->parameterValues[P::randVHide] = 0.5f;  // band below 0.5 x 36 x 0.25 = 4.5 rows
        a->applyFXChain();
        const ofPixels out = shown(*a->srcFbo);
        const ofPixels picture = quadrantPicture(w, h);
        int first = -1, last = -1;
        for (int y = 0; y < h; ++y) {
            // Whether a row is open is judged at the middle column, and the inner loop then
            // demands the whole row agree.
            const bool open = out.getColor(w / 2, y) != ofColor(0, 0, 0, 255);
            for (int x = 0; x < w; ++x) {
                // whole rows: open rows show the picture, closed ones are black
                ASSERT_EQ(out.getColor(x, y), open ? picture.getColor(x, y) : ofColor(0, 0, 0, 255)) << x << "," << y;
            }
            if (open) {
                if (first < 0) first = y;
                last = y;
            }
        }
        // If every row is black there is no band, and the width check is skipped.
        if (first >= 0) {
            // The band may be at most 5 rows: the 4.5 rows of the bound, rounded up to whole rows.
            EXPECT_LE(last - first + 1, 5);
        }
    }
}

TEST_F(FxSteps, CustomBordersStayNearTheEdgesAndEnd) {
    a = makeApp(320, 180);  // T = 18: pieces 9 to 18 long, at most 45 deep
    // Pins the frame number, so every run of this test places the border pieces from the same
    // frame.
    ofSetFrameNumForTest(77);
    a->parameterValues[P::customBorders] = 0.1f;
    a->applyFXChain();
    const ofPixels out = shown(*a->srcFbo);
    const ofPixels picture = quadrantPicture(320, 180);
    int black = 0;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x) {
            // The 45-pixel margin is the deepest a piece may reach, so everything inside x 45..274
            // and y 45..134 must be the untouched picture.
            const bool inner = x >= 45 && x < 320 - 45 && y >= 45 && y < 180 - 45;
            if (inner) {
                ASSERT_EQ(out.getColor(x, y), picture.getColor(x, y)) << x << "," << y;
            } else {
                // Outside the inner rectangle only black pixels are counted; other pixels there
                // may be either the picture or a piece.
                black += out.getColor(x, y) == ofColor(0, 0, 0, 255);
            }
        }
    // More than 1280 black border pixels, four widths of the picture, so no run passes with no
    // pieces drawn.
    EXPECT_GT(black, 320 * 4);  // every edge carries pieces
}

TEST_F(FxSteps, PsyShiftLaysTheEarlySnapshotBackOver) {
    // the snapshot (the picture as it entered the chain) over the picture drawn out to a line
    a->parameterValues[P::psyShift] = 0.25f;  // the snapshot at 191 / 255
    a->parameterValues[P::toLine] = 1;
    a->parameterValues[P::lineDa] = 0;
    a->parameterValues[P::lineDx] = 0;
    a->applyFXChain();
    const ofPixels mixed = shown(*a->srcFbo);

    // A second application with the same line settings but no psyShift gives the line picture `l`
    // that the mixed result is compared against.
    a = makeApp(W, H);
    a->parameterValues[P::toLine] = 1;
    a->parameterValues[P::lineDa] = 0;
    a->parameterValues[P::lineDx] = 0;
    a->applyFXChain();
    const ofPixels line = shown(*a->srcFbo);
    const ofPixels picture = quadrantPicture(W, H);
    // alpha blending also blends the alpha channel: the blended picture is left a little
    // see-through (k x k + 1 - k), and the re-tint pass draws it over the line picture that its
    // destination still holds
    const float k = 191.0f / 255.0f;
    // Worked numbers: k = 0.749, k x k = 0.561, so seeThrough = 0.561 + 0.251 = 0.812; for p = 255
    // and l = 0 the expected value is 0.812 x 191 = 155.
    const float seeThrough = k * k + (1 - k);
    auto expected = [&](float p, float l) { return seeThrough * (k * p + (1 - k) * l) + (1 - seeThrough) * l; };
    for (int y = 0; y < H; y += 3)
        for (int x = 0; x < W; x += 5) {
            const ofColor p = picture.getColor(x, y), l = line.getColor(x, y), m = mixed.getColor(x, y);
            // A tolerance of 2 covers rounding in the 8-bit buffers; only red and blue are
            // checked.
            EXPECT_NEAR(m.r, expected(p.r, l.r), 2) << x << "," << y;
            EXPECT_NEAR(m.b, expected(p.b, l.b), 2) << x << "," << y;
        }
}

TEST_F(FxSteps, FoldPutsMirroredCopiesBesideThePicture) {
    // white left half: the plain copies show it on the left, the mirrored one on the right quarter;
    // between them only dark parts, which the luma key drops
    const int w = 64, h = 36;
    a = makeApp(w, h);
    // Black everywhere except a white left half, which makes the copies easy to tell from the dark
    // gaps between them.
    ofPixels half = solidPicture(w, h, ofColor(0, 0, 0, 255));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) half.setColor(x, y, ofColor(255, 255, 255, 255));
    fillFbo(a->fxFboA, half);
    a->parameterValues[P::omg3D] = 1;
    // Angle 0 keeps the copies level, so whole columns can be checked.
    a->parameterValues[P::omg3DAngle] = 0;
    a->applyFXChain();
    const ofPixels out = shown(*a->srcFbo);
    for (int y = 2; y < h - 2; y += 5) {
        // x = 6 lies in a plain copy of the white half, x = 38 in the dark part between copies, x
        // = 58 in the mirrored copy on the right quarter (48 to 63).
        EXPECT_EQ(out.getColor(6, y), ofColor(255, 255, 255, 255)) << y;
        EXPECT_EQ(out.getColor(38, y), ofColor(0, 0, 0, 255)) << y;
        EXPECT_EQ(out.getColor(58, y), ofColor(255, 255, 255, 255)) << y;
    }
    // The fold's blending must not stay set after the chain.
    EXPECT_EQ(ofGetBlendMode(), OF_BLENDMODE_ALPHA);
}

TEST_F(FxSteps, GlowOnlyBrightens) {
    const int w = 64, h = 36;
    a = makeApp(w, h);
    // Dark grey picture with an 8 x 8 bright patch at x 28..35, y 14..21.
    ofPixels dot = solidPicture(w, h, ofColor(20, 20, 20, 255));
    for (int y = 14; y < 22; ++y)
        for (int x = 28; x < 36; ++x) dot.setColor(x, y, ofColor(250, 200, 60, 255));
    fillFbo(a->fxFboA, dot);
    a->parameterValues[P::glow] = 1;
    a->parameterValues[P::glowResolution] = 8;
    a->applyFXChain();
    const ofPixels out = shown(*a->srcFbo);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const ofColor o = out.getColor(x, y), d = dot.getColor(x, y);
            // One level of rounding is allowed; any pixel darker than that in red or green fails
            // at once.
            ASSERT_GE(o.r + 1, d.r) << x << "," << y;
            ASSERT_GE(o.g + 1, d.g) << x << "," << y;
        }
    // far away the dark picture screened over its own blur: 1 - (1 - 20/255)^2 of full
    EXPECT_NEAR(out.getColor(2, 2).r, 39, 1);
    // x = 26 is two pixels left of the patch, far enough from the corner at (2, 2) to tell a halo
    // from the background.
    EXPECT_GT(out.getColor(26, 18).r, out.getColor(2, 2).r + 5);  // a halo beside the bright patch
}

TEST_F(FxSteps, StrobeInvertsOddFramesOnly) {
    const ofPixels picture = quadrantPicture(W, H);
    // Counter 7 is odd and must invert; counter 8 is even and must leave the picture alone.
    for (int counter : {7, 8}) {
        SCOPED_TRACE(counter);
        a = makeApp(W, H);
        a->frameCounter = counter;
        a->parameterValues[P::strobe] = 1;
        a->applyFXChain();
        const ofColor c = shown(*a->srcFbo).getColor(3, 3), p = picture.getColor(3, 3);
        if (counter % 2) {
            // Each colour channel is inverted while alpha stays fully opaque.
            EXPECT_EQ(c, ofColor(255 - p.r, 255 - p.g, 255 - p.b, 255));
        } else {
            EXPECT_EQ(c, p);
        }
    }
}

// The run smear works on the picture of the frame before (read back without waiting), except on
// its first frame, which waits for its own.
TEST_F(FxSteps, RunSmearWorksOneFrameBehind) {
    const int w = 40, h = 12;
    a = makeApp(w, h);
    // left half red, right half blue: at threshold 40 each row is two runs from the centre
    ofPixels first = solidPicture(w, h, ofColor(100, 0, 0, 255));
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x) first.setColor(x, y, ofColor(0, 0, 230, 255));
    const ofPixels second = solidPicture(w, h, ofColor(0, 250, 0, 255));
    a->parameterValues[P::sortXThresh] = 40;

    ofSetFrameNumForTest(30);  // rows 0, 3, 6, 9
    fillFbo(a->fxFboA, first);
    a->applyFXChain();
    ofPixels out = shown(*a->srcFbo);
    // Row 0 at x = 30, in the blue half, already shows this frame's picture on the smear's first
    // frame.
    EXPECT_EQ(out.getColor(30, 0), ofColor(0, 0, 230, 255));  // this frame's picture, smeared
    EXPECT_EQ(out.getColor(5, 3), ofColor(100, 0, 0, 255));

    ofSetFrameNumForTest(31);  // rows 1, 4, 7, 10 from the first picture
    // The first run ended with srcFbo on fxFboB, so both pointers are set back to make the second
    // run start from fxFboA, as the first did.
    a->srcFbo = &a->fxFboA;
    a->dstFbo = &a->fxFboB;
    fillFbo(a->fxFboA, second);
    a->applyFXChain();
    out = shown(*a->srcFbo);
    // fxFboA now holds green, yet row 1 shows the first picture's blue: the rows written this
    // frame come from the frame before.
    EXPECT_EQ(out.getColor(30, 1), ofColor(0, 0, 230, 255));  // the frame before
    EXPECT_EQ(out.getColor(5, 4), ofColor(100, 0, 0, 255));
    // Row 0, written on frame 30, is still there on frame 31.
    EXPECT_EQ(out.getColor(30, 0), ofColor(0, 0, 230, 255));  // kept in the sort image
    EXPECT_EQ(out.getColor(0, 1), ofColor(0, 250, 0, 255));   // column 0 is never written
    // Row 2 was written on neither frame, so it shows the green picture that is live now.
    EXPECT_EQ(out.getColor(30, 2), ofColor(0, 250, 0, 255));  // rows no frame wrote show the live picture
}

// A copy requested before the step was switched off is not used when it comes back on.
TEST_F(FxSteps, RunSmearNeverUsesAStaleCopy) {
    const int w = 40, h = 12;
    a = makeApp(w, h);
    const ofPixels red = solidPicture(w, h, ofColor(200, 0, 0, 255)), green = solidPicture(w, h, ofColor(0, 250, 0, 255));
    a->parameterValues[P::sortXThresh] = 40;
    ofSetFrameNumForTest(30);
    fillFbo(a->fxFboA, red);
    a->applyFXChain();

    // Fifteen frames after the copy was asked for, the red frame 30 copy must not be used.
    ofSetFrameNumForTest(45);  // switched back on much later
    a->srcFbo = &a->fxFboA;
    a->dstFbo = &a->fxFboB;
    fillFbo(a->fxFboA, green);
    a->applyFXChain();
    // Green means this frame's picture was used; red would mean the old copy came through.
    EXPECT_EQ(shown(*a->srcFbo).getColor(30, 0), ofColor(0, 250, 0, 255));
}

TEST_F(FxSteps, DefaultChainCopiesThePictureExactly) {
    a->applyFXChain();
    // With every parameter at its default the chain must hand back the quadrant picture bit for
    // bit.
    EXPECT_PIXELS_EQ(shown(*a->srcFbo), quadrantPicture(W, H));
}

// At rest the re-tint is a copy drawn with the default program, picture for picture what its
// program draws there; a program edited to change the picture at rest keeps running.
TEST_F(FxSteps, ReTintAtRestIsACopyOnlyWhileItsProgramIsOne) {
    // With the shipped programs both resting checks start out allowing the copy.
    ASSERT_TRUE(a->reTintRestsAsCopy);
    ASSERT_TRUE(a->saturationRestsAsCopy);
    ofPixels translucent = quadrantPicture(W, H);
    // Every fourth pixel (16 bytes = 4 RGBA pixels, starting at alpha byte 3) gets alpha 90, so
    // the copy and the program must agree on how translucent texels blend.
    for (size_t i = 3; i < translucent.size(); i += 16) translucent.getData()[i] = 90;
    ofPixels pictures[2];
    for (int viaProgram = 0; viaProgram < 2; ++viaProgram) {
        a = makeApp(W, H);
        fillFbo(a->fxFboA, translucent);
        // B is filled with a translucent colour first, so blending onto what the destination holds
        // shows up in the result.
        fillFbo(a->fxFboB, solidPicture(W, H, ofColor(20, 200, 120, 160)));
        // The second pass forces the program path, so the two pictures compare the copy against
        // the real program run.
        a->reTintRestsAsCopy = viaProgram == 0;
        const Trace t = runChain();
        ofDrawLogEnable(false);
        // The copy path binds no named program; the program path binds "chroma". Both draw once
        // into B.
        EXPECT_EQ(t.programs, viaProgram ? "chroma" : "");
        EXPECT_EQ(t.targets, "B");
        pictures[viaProgram] = shown(*a->srcFbo);
    }
    // Copy and program must give the same picture, pixel for pixel.
    EXPECT_PIXELS_EQ(pictures[0], pictures[1]);

    namespace fs = std::filesystem;
    const fs::path edited = gl.root / "edited";
    fs::create_directories(edited);
    // The vertex file is copied unchanged, so only the fragment program differs from the shipped
    // one.
    fs::copy_file(fs::path(TVX_SOURCE_DIR) / "bin/shaders/chroma.vert", edited / "chroma.vert",
                  fs::copy_options::overwrite_existing);
    // An inverting fragment program: it changes the picture even at rest, so the re-tint must stop
    // resting as a copy.
    std::ofstream(edited / "chroma.frag") << "#version 150\nuniform sampler2DRect tex0;\nuniform vec4 globalColor;\n"
                                             "in vec2 texCoordVarying;\nin vec4 colorVarying;\nout vec4 fragColor;\n"
                                             "void main() { fragColor = vec4(1.0) - texture(tex0, texCoordVarying); }\n";
    ASSERT_TRUE(chromaShader.load((edited / "chroma").string()));
    a->checkRestingPrograms();
    // Only chroma was edited, so only the re-tint loses its copy; the saturation pass keeps its
    // own.
    EXPECT_FALSE(a->reTintRestsAsCopy);
    EXPECT_TRUE(a->saturationRestsAsCopy);
    // Reloading the shipped program and checking again must bring the copy back.
    chromaShader.load("../shaders/chroma");
    a->checkRestingPrograms();
    EXPECT_TRUE(a->reTintRestsAsCopy);
}

// The kaleidoscope copy of otherWorlds is mixed in whole, dark parts too, whatever the echo copies of
// the frame before left in the shared blend program (their luma key drops dark parts).
TEST_F(FxSteps, OtherWorldsMixesTheSameCopyWithOrWithoutEchoesBefore) {
    ofPixels pictures[2];
    for (int echoesBefore = 0; echoesBefore < 2; ++echoesBefore) {
        a = makeApp(W, H);
        fillFbo(a->fxFboA, quadrantPicture(W, H));
        // glitchTick is set so that otherWorlds acts on this run.
        a->glitchTick = true;
        a->parameterValues[P::otherWorlds] = 0.5f;
        a->parameterValues[P::sobel] = 0.2f;  // the plain kaleidoscope copy, dark parts and all
        a->parameterValues[P::kaleiNb] = 3;
        // Sets the blend program's uniforms the way echo copies of an earlier frame would leave
        // them, with a luma key that drops dark parts.
        if (echoesBefore) {
            a->blendShader.begin();
            a->blendShader.setUniform1i("mode", 0);
            a->blendShader.setUniform1f("_mix", 1.0f);
            a->blendShader.setUniform1f("thresh", 0.5f);
            a->blendShader.end();
        }
        a->applyFXChain();
        pictures[echoesBefore] = shown(*a->srcFbo);
    }
    // The kaleidoscope copy must come out the same whatever the blend program held before.
    EXPECT_PIXELS_EQ(pictures[1], pictures[0]);
}

// Edits a resting check must not pass: each leaves the probe's old texels and blending alone but
// changes what a resting pass really draws, through a uniform the pass sends, a kind of texel, a
// draw without blending, or a draw colour other than white.
TEST_F(FxSteps, RestChecksSeeEditsThatChangeTheRestingPasses) {
    namespace fs = std::filesystem;
    const fs::path edited = gl.root / "restEdits";
    fs::create_directories(edited);
    // Both vertex files are copied unchanged, so each edit changes only a fragment program.
    for (const char* program : {"chroma", "saturation"})
        fs::copy_file(fs::path(TVX_SOURCE_DIR) / "bin/shaders" / (std::string(program) + ".vert"),
                      edited / (std::string(program) + ".vert"), fs::copy_options::overwrite_existing);
    struct Edit {
        const char* what;
        const char* body;  // c is the texel times the vertex colour
        bool reTintOnly;   // the road's saturation pass sends no such uniform
    } edits[] = {
        {"reads the picture's size", "fragColor = (WIDTH > 0.0 ? vec4(vec3(1.0) - c.rgb, c.a) : c) * globalColor;", true},
        {"changes greys", "if (c.r == c.g && c.g == c.b && c.r > 0.0 && c.r < 1.0) c.rgb = vec3(1.0, 0.0, 0.0);"
                          "fragColor = c * globalColor;", false},
        {"changes black", "if (c.rgb == vec3(0.0)) c.rgb = vec3(0.0, 0.0, 1.0); fragColor = c * globalColor;", false},
        {"changes white", "if (c.rgb == vec3(1.0)) c.rgb = vec3(1.0, 1.0, 0.0); fragColor = c * globalColor;", false},
        {"shows fully transparent texels", "if (c.a == 0.0) c = vec4(1.0, 0.0, 1.0, 1.0); fragColor = c * globalColor;",
         false},
        {"colours what blending hides", "if (c.a == 0.0) c.rgb = vec3(0.0, 1.0, 0.0); fragColor = c * globalColor;",
         false},
        {"ignores the draw colour", "fragColor = c;", false},
    };
    // Writes a fragment program whose header declares tex0, globalColor, WIDTH and hue, and whose
    // body follows after `c` is computed.
    auto write = [&](const char* program, const std::string& body) {
        std::ofstream(edited / (std::string(program) + ".frag"))
            << "#version 150\nuniform sampler2DRect tex0;\nuniform vec4 globalColor;\nuniform float WIDTH;\n"
               "uniform float hue;\nin vec2 texCoordVarying;\nin vec4 colorVarying;\nout vec4 fragColor;\n"
               "void main() { vec4 c = texture(tex0, texCoordVarying) * colorVarying; "
            << body << " }\n";
    };
    // For each edit, the re-tint program is edited and, unless the edit is re-tint only, the
    // saturation program as well; the check must then refuse the copy for every pass that was
    // edited.
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        write("chroma", e.body);
        ASSERT_TRUE(chromaShader.load((edited / "chroma").string()));
        if (!e.reTintOnly) {
            write("saturation", e.body);
            ASSERT_TRUE(a->saturationShader.load((edited / "saturation").string()));
        }
        a->checkRestingPrograms();
        EXPECT_FALSE(a->reTintRestsAsCopy);
        if (!e.reTintOnly) {
            EXPECT_FALSE(a->saturationRestsAsCopy);
        }
        // Both shipped programs are reloaded, so each edit starts from the shipped ones and does
        // not inherit the one before.
        chromaShader.load("../shaders/chroma");
        a->saturationShader.load("../shaders/saturation");
    }

    // The hue the re-tint is sent cannot be probed at every value: a program that tints by it passes
    // the check at hue 0, and the re-tint copies only while `reTintHue` is 0.
    write("chroma", "fragColor = (hue != 0.0 ? vec4(vec3(hue), c.a) : c) * globalColor;");
    ASSERT_TRUE(chromaShader.load((edited / "chroma").string()));
    a->checkRestingPrograms();
    // The check still allows the copy, which is why the run itself must test reTintHue.
    EXPECT_TRUE(a->reTintRestsAsCopy);
    for (float hue : {0.0f, 0.3f}) {
        SCOPED_TRACE(hue);
        // The new application runs its own check against the edited program that is still loaded.
        a = makeApp(W, H);
        a->checkRestingPrograms();
        a->parameterValues[P::reTintHue] = hue;
        const Trace t = runChain();
        ofDrawLogEnable(false);
        // At hue 0 the pass is drawn as a copy and binds nothing; at 0.3 the edited program runs.
        EXPECT_EQ(t.programs, hue == 0 ? "" : "chroma");
    }
    // Back to the shipped program; both resting checks must allow the copy again.
    chromaShader.load("../shaders/chroma");
    a->checkRestingPrograms();
    EXPECT_TRUE(a->reTintRestsAsCopy);
    EXPECT_TRUE(a->saturationRestsAsCopy);
}

}  // namespace
