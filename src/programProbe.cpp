#include "programProbe.h"

#include <algorithm>

#include "kit/ofFbo.h"
#include "kit/ofImage.h"
#include "kit/ofShader.h"

namespace {

const int kProbeWidth = 16, kProbeHeight = 8;

// What every probe draws over: a colour no pass's output is likely to equal, half transparent, so
// that a program's own alpha shows in the read-back under every blend mode.
const ofColor kTranslucentTarget(60, 120, 180, 200);

// The probe drawn once per draw, each into a band of its own of one buffer, read back in one go.
// `program` null draws with the default program.
ofPixels drawBands(ofShader* program, const ofPixels& picture, const std::vector<ProbeDraw>& draws) {
    ofImage image;
    image.setFromPixels(picture);
    const int w = static_cast<int>(picture.getWidth()), h = static_cast<int>(picture.getHeight());
    const ofBlendMode blend = ofGetBlendMode();
    const ofColor colour = ofGetStyleColor();
    ofFbo target;
    target.allocate(w, h * static_cast<int>(draws.size()));
    target.begin(true);
    ofEnableBlendMode(OF_BLENDMODE_DISABLED);
    ofClear(kTranslucentTarget);
    for (size_t k = 0; k < draws.size(); k++) {
        ofEnableBlendMode(draws[k].blend);
        ofSetColor(draws[k].colour);
        if (program) {
            program->begin();
            if (draws[k].uniforms) draws[k].uniforms(*program);
        }
        image.draw(0, static_cast<float>(h * static_cast<int>(k)));
        if (program) program->end();
    }
    target.end();
    ofEnableBlendMode(blend);
    ofSetColor(colour);
    ofPixels out;
    target.readToPixels(out);
    return out;
}

}  // namespace

ofPixels probePicture(bool opaque) {
    // the texels a pass treats apart: black, white, greys, nothing at all, a trace of alpha
    const ofColor special[] = {
        {0, 0, 0, 255},     {255, 255, 255, 255}, {128, 128, 128, 255}, {64, 64, 64, 128},
        {0, 0, 0, 0},       {255, 255, 255, 0},   {200, 50, 10, 0},     {255, 255, 255, 1},
        {255, 0, 0, 255},   {0, 255, 0, 255},     {0, 0, 255, 255},     {255, 255, 255, 254},
    };
    const int count = static_cast<int>(sizeof(special) / sizeof(special[0]));
    ofPixels p;
    p.allocate(kProbeWidth, kProbeHeight, 4);
    unsigned char* d = p.getData();
    for (int i = 0; i < kProbeWidth * kProbeHeight; i++) {
        // the rest: colours across the range, alphas from 0 to 1
        ofColor c(static_cast<unsigned char>((i * 37) % 256), static_cast<unsigned char>((i * 91 + 13) % 256),
                  static_cast<unsigned char>(255 - (i * 53) % 256), static_cast<unsigned char>((i * 29) % 256));
        if (i < count) c = special[i];
        if (opaque) c.a = 255;
        d[4 * i + 0] = c.r;
        d[4 * i + 1] = c.g;
        d[4 * i + 2] = c.b;
        d[4 * i + 3] = c.a;
    }
    return p;
}

bool drawsAsPlainCopy(ofShader& program, const std::vector<ProbeDraw>& draws) {
    if (!program.isLoaded() || draws.empty()) return false;
    const ofPixels picture = probePicture(false);
    const ofPixels through = drawBands(&program, picture, draws), plain = drawBands(nullptr, picture, draws);
    return through.size() > 0 && through.size() == plain.size() &&
           std::equal(through.getData(), through.getData() + through.size(), plain.getData());
}

bool writesOpaque(ofShader& program, const ofPixels& picture, const std::vector<ProbeDraw>& draws) {
    if (draws.empty() || picture.getNumChannels() != 4) return false;
    const ofPixels out = drawBands(&program, picture, draws);
    if (out.size() == 0 || out.getNumChannels() != 4) return false;
    for (size_t i = 3; i < out.size(); i += 4)
        if (out.getData()[i] != 255) return false;
    return true;
}
