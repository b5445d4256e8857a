// Benchmark of the FX chain's later steps: each step switched on alone at 1280x720 over a fixed
// scene, in milliseconds over the bare frame road (median of GPU-finished frames); then the 3D
// tunnel with 100 planes, with and without its depth of field, and the paint effect at its
// heaviest, batched as the program draws it and stamped one by one for comparison.
//
//   bench_fxsteps [frames (default 20)] [folder holding bin/shaders]
//
// Needs an X display (run under xvfb-run). No device or network step is run.

#include <GL/glew.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "benchCommon.h"
#include "fx/paint.h"
#include "fxShared.h"
#include "glApp.h"
#include "kit/ofTestContext.h"
#include "tarvionex.h"
#include "testScene.h"

namespace {

// Four quadrant colours and a row of discs: bright enough everywhere for the paint effect.
class BenchScene : public TestScene {
public:
    // The name "bench" is handed to TestScene; the scene adds only its own draw.
    explicit BenchScene(AbstractApp* app) : TestScene(app, "bench") {}
    // The picture follows the application's render size, so it comes out at 1280x720 once main has
    // set that size.
    void draw() override {
        drawBenchPicture(application->renderWidth, application->renderHeight);
    }
};

// Starts the frame road with the mapping mask and grab, the key program and seeded paint. It then
// loads the brushes and makes ten paint buffers and the paint accumulator, all at render size. The
// render size must therefore be set before this is called.
void startup(tarvionex& a) {
    RoadSteps steps;
    steps.mappingMaskAndGrab = steps.keyProgram = steps.seededPaint = true;
    // Runs inside startRoad before its buffers are made. The paths are relative to the data folder
    // bin/data/, so "../shaders/" reaches the repository's shaders.
    steps.beforeBuffers = [](tarvionex& t) {
        t.noiseCoordShader.load("../shaders/noisecoord");
        t.saturationSelectionShader.load("../shaders/saturationSelection");
        t.lcdShader.load("../shaders/lcd");
    };
    startRoad(a, steps);
    // the shipped brushes, halved, and the paint ring, as at start-up
    ofDirectory brushes;
    // The folder is relative to the data folder. A file that does not load as an image is skipped,
    // so brushImages can hold fewer entries than the folder, or none.
    brushes.listDir("brushes");
    for (size_t i = 0; i < brushes.size(); i++) {
        ofImage brush;
        if (!brush.loadImage(brushes.getPath(i))) continue;
        // Halving truncates to whole pixels: a 128x96 brush becomes 64x48, and a width of 33
        // becomes 16.
        brush.resize(static_cast<int>(brush.getWidth() / 2), static_cast<int>(brush.getHeight() / 2));
        a.brushImages.push_back(brush);
    }
    // paintFbos[0] is the buffer the paint comparison below draws into.
    for (int i = 0; i < 10; i++) {
        ofFbo* fbo = new ofFbo();
        fbo->allocate(a.renderWidth, a.renderHeight);
        a.paintFbos.push_back(fbo);
    }
    a.paintAccumulator.allocate(a.renderWidth, a.renderHeight);
}

// The strokes of one frame stamped one by one, each with its own binding of "chroma": the cost the
// batches save.
void stampOneByOne(tarvionex& a, float sizeMin, float sizeMax, const ofPixels& picture) {
    // The parameters are only read here; the caller sets paintResolution beforehand.
    const float* v = a.parameterValues;
    const int W = a.renderWidth, H = a.renderHeight;
    std::vector<int> widths, heights;
    for (ofImage& b : a.brushImages) {
        widths.push_back(static_cast<int>(b.getWidth()));
        heights.push_back(static_cast<int>(b.getHeight()));
    }
    // widths and heights follow the order of brushImages, so each stamp's brush index picks both
    // its size here and its image below.
    const std::vector<PaintStamp> stamps =
        planPaintStamps(picture, PaintGrid{W, H, v[P::paintResolution], v[P::invert] != 0, v[P::pertEvo]}, sizeMin,
                        sizeMax, widths, heights, paintTexture.getWidth(), paintTexture.getHeight());
    for (const PaintStamp& s : stamps) {
        ofImage& b = a.brushImages[static_cast<size_t>(s.brush)];
        // Each stroke begins and ends the shader and sets every uniform again. That repeated work
        // is what this path measures against the batched pass.
        chromaShader.begin();
        chromaShader.setUniform1f("useTexture", 1);
        chromaShader.setUniform1f("WIDTH", static_cast<float>(W));
        chromaShader.setUniform1f("HEIGHT", static_cast<float>(H));
        chromaShader.setUniform1f("intensity", 0);
        // The stamp's colour values run over 0..255 and the shader takes 0..1: a hue of 127.5
        // becomes 0.5.
        chromaShader.setUniform1f("hue", s.hue / 255);
        chromaShader.setUniform1f("saturation", s.saturation / 255);
        chromaShader.setUniform1f("forceBrightness", s.brightness / 255);
        chromaShader.setUniform1f("gradient", v[P::gradient]);
        chromaShader.setUniform1f("reSaturate", v[P::reSaturate]);
        // The re-tint is sent inverted: 0.5 stays 0.5, and 0 becomes 1.
        chromaShader.setUniform1f("reTint", 1 - v[P::reTint]);
        chromaShader.setUniform1f("texOffX", s.texOffX);
        chromaShader.setUniform1f("texOffY", s.texOffY);
        chromaShader.setUniformTexture("tex1", paintTexture.getTextureReference(), 1);
        ofPushMatrix();
        ofTranslate(s.x, s.y);
        ofRotate(s.degrees);
        // Drawn centred on the translated and rotated origin, so the stroke turns about its own
        // centre. A 64-pixel brush at size 0.5 spans -16 to 16.
        b.draw(-0.5f * b.getWidth() * s.size, -0.5f * b.getHeight() * s.size, b.getWidth() * s.size, b.getHeight() * s.size);
        ofPopMatrix();
        chromaShader.end();
    }
}

// A labelled set of parameter slots and values, laid over the defaults for one timing.
struct Step {
    const char* name;
    std::vector<std::pair<int, float>> values;
};

}  // namespace

int main(int argc, char** argv) {
    int frames = 0;
    if (!benchArguments(argc, argv, "chroma.frag", frames)) return 2;
    // With no frame count given, 20 replaces the 200 that benchArguments chose; an explicit count
    // is kept.
    if (argc < 2) frames = 20;
    // A fifth of the frames for the heavy runs, at least one: 20 gives 4, and 3 gives 1.
    const int heavyFrames = std::max(1, frames / 5);

    ofTestContext ctx(1280, 720);
    if (!contextReady(ctx)) return 2;
    ofSetMeasuredFrameRateOverride(30);
    auto* a = new tarvionex();
    // Set before startup, because the paint buffers and the road's buffers take their size from
    // these.
    a->renderWidth = a->canvasWidth = 1280;
    a->renderHeight = a->canvasHeight = 720;
    a->outputWidth = 1280;
    a->outputHeight = 720;
    startup(*a);
    BenchScene scene(a);
    a->sceneSlots[0] = &scene;

    auto frameTime = [&](int n) { return timeIt(ctx, n, [&] { a->draw(); }); };
    // Every parameter at its default: the baseline subtracted in the "over bare" column.
    const double bare = frameTime(frames);
    std::printf("FX chain steps at 1280x720, each alone over a fixed scene; median of %d frames (tunnel and\n"
                "paint: %d); ms of the whole frame and ms over the bare road (%.2f ms, the re-tint included).\n"
                "Taken on a shared machine under load: compare figures of one run only.\n",
                frames, heavyFrames, bare);
    std::printf("%-34s %10s %10s\n", "step", "frame", "over bare");

    const Step steps[] = {
        {"run smear rows (sortXThresh 20)", {{P::sortXThresh, 20}}},
        {"run smear columns (sortYThresh 20)", {{P::sortYThresh, 20}}},
        {"perturbation", {{P::pert, 0.3f}, {P::pertFreq, 0.3f}, {P::pertPersistance, 0.5f}}},
        {"Perlin noise", {{P::pnoise, 0.3f}, {P::pertFreq, 0.3f}, {P::pertPersistance, 0.5f}}},
        {"typhoon", {{P::typhoon, 0.5f}}},
        {"warp", {{P::warp, 0.3f}}},
        {"to line", {{P::toLine, 0.5f}}},
        {"to circle", {{P::toCircle, 0.5f}}},
        {"to circle, unrolled", {{P::toCircle, -0.5f}}},
        {"psyShift blend-back", {{P::psyShift, 0.5f}}},
        {"pixellate", {{P::xpixellate, 8}, {P::ypixellate, 8}}},
        {"vertical blur", {{P::vblur, 0.5f}}},
        {"horizontal blur", {{P::hblur, 0.5f}}},
        {"gamma and contrast", {{P::gamma, 2}, {P::contrast, 0.3f}}},
        {"white and black point", {{P::whitePoint, 0.8f}, {P::blackPoint, 0.1f}}},
        {"four-copy fold", {{P::omg3D, 0.5f}, {P::omg3DAngle, 30}}},
        {"black and white", {{P::bw, -3}}},
        {"illustration", {{P::illu, 0.5f}}},
        {"hue", {{P::hue, 0.3f}}},
        {"re-tint at work", {{P::reTint, 0.5f}, {P::gradient, 0.3f}}},
        {"square mandala", {{P::squareMandala, 0.5f}}},
        {"mandala", {{P::mandala, 3}}},
        {"sharpen", {{P::sharpen, 0.5f}}},
        {"dispose", {{P::dispose, 0.3f}}},
        {"edges", {{P::sobel, 0.5f}}},
        {"hue filter", {{P::hueFilter, 0.3f}}},
        {"hue shift", {{P::hueShift, 0.3f}}},
        {"hue craze", {{P::hueKalei, 0.5f}}},
        {"chroma separation", {{P::chromaSep, 0.5f}}},
        {"chroma separation, 2 repeats", {{P::chromaSep, 0.5f}, {P::doubleChroma, 2}}},
        {"border mask", {{P::borderMask, 0.5f}}},
        {"custom borders", {{P::customBorders, 0.1f}}},
        {"glow", {{P::glow, 0.5f}}},
        {"invert", {{P::invert, 1}}},
        {"strobe (odd frames)", {{P::strobe, 1}}},
        {"hiding bars", {{P::randHHide, 0.5f}, {P::randVHide, 0.5f}}},
        {"scan line", {{P::scan, 0.5f}}},
        {"second kaleidoscope", {{P::kalei_2, 0.5f}}},
        {"mapping mask 1", {{P::user1, 0.3f}}},
        {"mapping mask 2", {{P::user2, 0.3f}}},
        {"negative edges", {{P::sobel, -0.5f}}},
    };
    // Resets to defaults, sets only this step's values, times the whole frame, then resets again.
    // Each step is therefore measured alone, and nothing carries over to the next.
    auto run = [&](const char* name, const std::vector<std::pair<int, float>>& values, int n) {
        a->initParameters();
        for (const auto& [slot, value] : values) a->parameterValues[slot] = value;
        const double t = frameTime(n);
        std::printf("%-34s %10.2f %10.2f\n", name, t, t - bare);
        // Flushed per row so results show up while the long run goes on.
        std::fflush(stdout);
        a->initParameters();
    };
    for (const Step& s : steps) run(s.name, s.values, frames);

    // the tunnel: 100 planes of full frame size, then with a blurred copy per plane
    run("tunnel, 100 planes", {{P::omg3D2, 1}, {P::omg3D2Nb, 100}}, heavyFrames);
    run("tunnel, 100 planes, copies", {{P::omg3D2, 1}, {P::omg3D2Nb, 100}, {P::multiFbos, 1}}, heavyFrames);
    // Timed over a single frame only, whatever the frame count.
    run("tunnel, 100 planes, depth of field", {{P::omg3D2, 1}, {P::omg3D2Nb, 100}, {P::omg3D2DOF, 0.5f}}, 1);

    // paint at its heaviest: the smallest grid step (5 pixels), every cell bright
    run("paint, step 5 (batched)", {{P::paint, 1}, {P::paintResolution, 0}}, heavyFrames);
    {
        // paintPass and stampOneByOne read the resolution from the parameters, so it is set before
        // either runs.
        a->initParameters();
        a->parameterValues[P::paintResolution] = 0;
        ofPixels picture;
        // The scene is drawn once and read back. Both ways of stamping get the same picture, so
        // their times differ only in how the strokes are drawn.
        a->fxFboA.begin(true);
        scene.draw();
        a->fxFboA.end();
        a->fxFboA.readToPixels(picture);
        auto stampAll = [&](bool batched) {
            return timeIt(ctx, heavyFrames, [&] {
                a->paintFbos[0]->begin(true);
                ofClear(0, 0, 0, 0);
                // Reseeded each frame so every frame of both runs starts from the same random
                // state.
                ofSeedRandom(1);
                if (batched)
                    a->paintPass(0.5f, 1, &picture);
                else
                    stampOneByOne(*a, 0.5f, 1, picture);
                a->paintFbos[0]->end();
            });
        };
        // The batched run goes first, then the one-by-one run, each over heavyFrames.
        const double batched = stampAll(true), single = stampAll(false);
        std::printf("%-34s %10.2f\n%-34s %10.2f\n", "paint strokes alone, batched", batched,
                    "paint strokes alone, one by one", single);
    }
    std::fflush(stdout);
    // _exit skips destructors and atexit handlers and does not flush stdio, which is why stdout is
    // flushed just above.
    _exit(0);
}
