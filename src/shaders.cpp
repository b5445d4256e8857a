// Effect programs and the program-wide effect objects: loading, reloading and the start-up steps
// that build the shared buffers.

#include <cstdint>
#include <filesystem>
#include <string>

#include "distortion.h"
#include "fxShared.h"
#include "tarvionex.h"

namespace {

// 64-bit FNV-1a of the vertex and fragment texts of the shipped "saturation" program, which copies
// its picture unchanged at (saturation 1, hue 0, _floor 0, value 1). After an edit of either file,
// check that this still holds (the road's identity tests do) before entering the new value.
const uint64_t kKnownSaturationProgram = 0xfb23faacf6ae7f20ull;

uint64_t programTextHash(const std::string& vert, const std::string& frag) {
    uint64_t h = 0xcbf29ce484222325ull;
    auto add = [&h](const std::string& text) {
        for (unsigned char c : text) {
            h ^= c;
            h *= 0x100000001b3ull;
        }
    };
    add(vert);
    h ^= 0xff;  // separator: no split of one text into two gives the same hash by accident
    h *= 0x100000001b3ull;
    add(frag);
    return h;
}

bool isKnownSaturationProgram(const std::string& vert, const std::string& frag) {
    return programTextHash(vert, frag) == kKnownSaturationProgram;
}

// Text of a program file, found as the kit finds it: "../shaders/" from the data folder, resolved in
// the name (the data folder need not exist).
std::string programText(const std::string& file) {
    return ofBufferFromFile(
               std::filesystem::path(ofToDataPath("../shaders/" + file, true)).lexically_normal().string())
        .getText();
}

}  // namespace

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
    roadSaturationKnown = saturationShader.isLoaded() &&
                          isKnownSaturationProgram(programText("saturation.vert"), programText("saturation.frag"));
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
