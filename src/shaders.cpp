// Effect programs and the program-wide effect objects: loading, reloading and the start-up steps
// that build the shared buffers.

#include <cstdint>
#include <filesystem>
#include <algorithm>
#include <functional>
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
    checkRestingPrograms();
}

namespace {

// Every kind of texel the passes meet: colours across the range, alpha from 0 to 1.
ofPixels probePicture() {
    const int w = 16, h = 8;
    ofPixels p;
    p.allocate(w, h, 4);
    unsigned char* d = p.getData();
    for (int i = 0; i < w * h; i++) {
        d[4 * i + 0] = static_cast<unsigned char>((i * 37) % 256);
        d[4 * i + 1] = static_cast<unsigned char>((i * 91 + 13) % 256);
        d[4 * i + 2] = static_cast<unsigned char>(255 - (i * 53) % 256);
        d[4 * i + 3] = static_cast<unsigned char>(i < w ? 255 : (i * 29) % 256);
    }
    return p;
}

// True when `program`, given what `setUniforms` sets, draws the probe picture over a translucent
// colour exactly as the default program does: same colours, same alpha, same blending.
bool drawsAsPlainCopy(ofShader& program, const std::function<void(ofShader&)>& setUniforms) {
    if (!program.isLoaded()) return false;
    ofImage picture;
    picture.setFromPixels(probePicture());
    const int w = static_cast<int>(picture.getWidth()), h = static_cast<int>(picture.getHeight());
    const ofBlendMode blend = ofGetBlendMode();
    const ofColor colour = ofGetStyleColor();
    ofEnableAlphaBlending();
    ofSetColor(255);
    ofFbo through, plain;
    through.allocate(w, h);
    plain.allocate(w, h);
    for (ofFbo* target : {&through, &plain}) {
        target->begin(true);
        ofClear(60, 120, 180, 200);
        if (target == &through) {
            program.begin();
            setUniforms(program);
        }
        picture.draw(0, 0);
        if (target == &through) program.end();
        target->end();
    }
    ofEnableBlendMode(blend);
    ofSetColor(colour);
    ofPixels a, b;
    through.readToPixels(a);
    plain.readToPixels(b);
    return a.size() > 0 && a.size() == b.size() && std::equal(a.getData(), a.getData() + a.size(), b.getData());
}

}  // namespace

// The re-tint and the saturation pass run on every frame and, at their resting values, are meant to
// leave the picture as it is. Where the loaded program really does (checked once per load, on this
// renderer), those passes draw with the default program instead, which costs a plain copy; an edited
// program that changes the picture at rest keeps running.
void tarvionex::checkRestingPrograms() {
    reTintRestsAsCopy = drawsAsPlainCopy(chromaShader, [](ofShader& s) {
        s.setUniform1f("useTexture", 0.0f);
        s.setUniform1f("hue", 0.0f);
        s.setUniform1f("gradient", 0.0f);
        s.setUniform1f("reSaturate", 0.0f);
        s.setUniform1f("reTint", 0.0f);
    });
    saturationRestsAsCopy = drawsAsPlainCopy(saturationShader, [](ofShader& s) {
        s.setUniform1f("saturation", 1.0f);
        s.setUniform1f("hue", 0.0f);
        s.setUniform1f("_floor", 0.0f);
        s.setUniform1f("value", 1.0f);
    });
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
