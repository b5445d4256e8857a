// Effect programs and the program-wide effect objects: loading, reloading and the start-up steps
// that build the shared buffers.

#include <cstdint>
#include <filesystem>
#include <string>

#include "fx/distortion.h"
#include "fxShared.h"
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
    if (paintTexture.loadImage("textures/paintTex.jpg")) paintTexture.resize(renderWidth, renderHeight);
}
