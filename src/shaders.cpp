// Effect programs and the program-wide effect objects: loading, reloading and the start-up steps
// that build the shared buffers.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fx/distortion.h"
#include "fxShared.h"
#include "programProbe.h"
#include "tarvionex.h"

// The member programs that the shader reload key reads again, in loading order. The start-up-only
// members ("fx", "trapeze", "mappingmask", "key", "noisecoord", "saturationSelection", "lcd") are
// loaded by setup itself and keep their start-up text.
void tarvionex::loadShaders() {
    struct Member {
        const char* name;
        ofShader* program;
    };
    const Member members[] = {
        {"line", &lineShader},
        {"mandala", &mandalaShader},
        {"squareMandala", &squareMandalaShader},
        {"sharpen", &sharpenShader},
        {"saturation", &saturationShader},
        {"blend", &blendShader},
        {"dispose", &disposeShader},
        {"hueShift", &hueShiftShader},
        {"hueCraze", &hueCrazeShader},
        {"dmask", &dmaskShader},
        {"hueFilter", &hueFilterShader},
        {"chromaPoint", &chromaPointShader},
        {"b&w", &bwShader},
        {"illu", &illuShader},
    };
    for (const Member& m : members) m.program->load(std::string("../shaders/") + m.name);
    loadSharedProgramFiles();
    checkRestingPrograms();
}

namespace {

// The blend modes and draw colours a resting pass may meet: the chain's alpha blending with white, no
// blending at all (a blend mode left off by an earlier draw), and a translucent grey draw colour.
std::vector<ProbeDraw> restingDraws(const std::function<void(ofShader&)>& uniforms) {
    return {
        {OF_BLENDMODE_ALPHA, ofColor(255, 255, 255, 255), uniforms},
        {OF_BLENDMODE_DISABLED, ofColor(255, 255, 255, 255), uniforms},
        {OF_BLENDMODE_ALPHA, ofColor(150, 150, 150, 180), uniforms},
    };
}

}  // namespace

// The re-tint and the saturation pass run on every frame and, at their resting values, are meant to
// leave the picture as it is. Where the loaded program really does (checked once per load, on this
// renderer, with every uniform its pass sends at rest), those passes draw with the default program
// instead, which costs a plain copy; an edited program that changes the picture at rest keeps running.
// The re-tint also sends the picture's size, so its check holds for the canvas size it was made at.
void tarvionex::checkRestingPrograms() {
    const float w = static_cast<float>(canvasWidth), h = static_cast<float>(canvasHeight);
    reTintRestsAsCopy = drawsAsPlainCopy(chromaShader, restingDraws([w, h](ofShader& s) {
        s.setUniform1f("useTexture", 0.0f);
        s.setUniform1f("WIDTH", w);
        s.setUniform1f("HEIGHT", h);
        s.setUniform1f("hue", 0.0f);
        s.setUniform1f("gradient", 0.0f);
        s.setUniform1f("reSaturate", 0.0f);
        s.setUniform1f("reTint", 0.0f);
    }));
    reTintCheckedWidth = canvasWidth;
    reTintCheckedHeight = canvasHeight;
    saturationRestsAsCopy = drawsAsPlainCopy(saturationShader, restingDraws([](ofShader& s) {
        s.setUniform1f("saturation", 1.0f);
        s.setUniform1f("hue", 0.0f);
        s.setUniform1f("_floor", 0.0f);
        s.setUniform1f("value", 1.0f);
    }));
}

void tarvionex::loadSharedPrograms() { loadSharedProgramFiles(); }

void tarvionex::buildSharedFxObjects() { buildFxObjects(canvasWidth, canvasHeight, renderWidth, renderHeight); }

// (Re-)creates the two column profiles for the current render width and fills the skew profile by
// its random walk (start-up, after the generator is seeded, and every resolution change).
void tarvionex::initSkewProfile() {
    resizeFxProfiles(renderWidth);
    fillSkewProfile();
}

void tarvionex::loadPaintResources() {
    zs.clear();
    zsFbosOk.clear();
    // a missing texture leaves the image empty; the paint effect still stamps its strokes
    if (paintTexture.loadImage(kPaintTexture)) paintTexture.resize(renderWidth, renderHeight);
}
