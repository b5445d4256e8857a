// The FX chain: some fifty effect steps run over the picture once per drawn frame, each behind its
// own gate, in a fixed order. Called by the frame road with the placed scene picture in srcFbo; it
// returns with the processed picture in srcFbo.
//
// Routing of a step:
//  - effect pass: begin dstFbo, bind the program, set uniforms, draw srcFbo at (0, 0), unbind, end,
//    swap srcFbo and dstFbo;
//  - pass function: one of the functions of fx/distortion.h from srcFbo into dstFbo, then swap;
//  - in place: draws into srcFbo itself, no swap.
// A step whose gate is false does nothing at all. Every step unbinds what it bound and leaves the
// blend mode at alpha blending and the draw colour at white.

#include <algorithm>
#include <cmath>
#include <utility>

#include "freezer.h"
#include "fx/distortion.h"
#include "fxShared.h"
#include "tarvionex.h"

namespace {

// Upper bound of the freezer calls of one tick, whatever the faders say (the trim keeps 15 anyway).
constexpr int kMaxFreezerCallsPerTick = 64;

// ceil(v) calls for a positive v, at most the cap.
int freezerCalls(float v) {
    if (!(v > 0)) return 0;
    return static_cast<int>(std::min(std::ceil(v), static_cast<float>(kMaxFreezerCallsPerTick)));
}

float frameNumber() { return static_cast<float>(ofGetFrameNum()); }

}  // namespace

void tarvionex::swapFxFbos() { std::swap(srcFbo, dstFbo); }

void tarvionex::applyFXChain() {
    if (!srcFbo || !dstFbo) return;
    const float* v = parameterValues;

    // the picture repeated in tiles
    if (v[P::tiles] != 0) {
        effectPass(tilesShader, [&](ofShader& s) {
            s.setUniform1f("WIDTH", srcFbo->getWidth());
            s.setUniform1f("HEIGHT", srcFbo->getHeight());
            s.setUniform1f("SRC_WIDTH", static_cast<float>(renderWidth));
            s.setUniform1f("SRC_HEIGHT", static_cast<float>(renderHeight));
            s.setUniform1f("nb", v[P::tiles]);
        });
    }

    // the tunnel of frame copies, early place (it holds its own gate and swaps itself)
    if (v[P::post_traitement] == 0) doOmg3D2();

    // compression damage
    if (v[P::jpgGlitch] != 0) jpegDatabendStep();

    // snapshot for the psyShift blend-back later in the chain
    if (v[P::psyShift] != 0) {
        psyFbo.begin(true);
        srcFbo->draw(0, 0);
        psyFbo.end();
    }

    // chroma key
    if (v[P::keying] > 0) {
        effectPass(keyShader, [&](ofShader& s) { s.setUniform1f("hue", v[P::keying]); });
    }

    // glitch-tick block
    if (glitchTick) {
        freezerStep();  // frozen blocks and fragments

        // grain
        if (std::fabs(v[P::noise]) > 0.01f) {
            effectPass(noiseShader, [&](ofShader& s) {
                s.setUniform1f("intensity", v[P::noise]);
                s.setUniform1f("seed", frameNumber());
            });
        }
        // kaleidoscope
        if (v[P::kalei] > 0.01f) {
            doKalei(srcFbo, dstFbo, v[P::kalei], v[P::kaleiNb], v[P::kaleiOffX], v[P::kaleiOffY]);
            swapFxFbos();
        }
        // kaleidoscope copy blended in
        if (v[P::otherWorlds] > 0) otherWorldsStep();
        // LCD look (a negative value binds the program with nothing set)
        if (v[P::lcd] != 0) {
            effectPass(lcdShader, [&](ofShader& s) {
                if (v[P::lcd] > 0) {
                    s.setUniform1f("intensity", v[P::lcd]);
                    s.setUniform1f("offset", 0.0f);
                }
            });
        }
        // random column and row displacement; both directions scale by the render width
        if (v[P::displaceAmp] > 0.01f) {
            displace(srcFbo, dstFbo, v[P::displaceAmp] * renderWidth * 0.125f, v[P::displaceProba], false);
            swapFxFbos();
        }
        if (v[P::displaceVAmp] > 0.01f) {
            displace(srcFbo, dstFbo, v[P::displaceVAmp] * renderWidth * 0.125f, v[P::displaceProba], true);
            swapFxFbos();
        }
        // selective saturation
        if (std::fabs(v[P::selSat]) > 0.01f) {
            effectPass(saturationSelectionShader, [&](ofShader& s) { s.setUniform1f("thresh", -v[P::selSat]); });
        }
        // skews: horizontal, vertical, angle, distance
        const float skewOffset = frameNumber() * 3;
        if (v[P::skewAmp] > 0) {
            skew(srcFbo, dstFbo, v[P::skewAmp] / 10, skewOffset, 0);
            swapFxFbos();
        }
        if (v[P::skewVAmp] > 0) {
            skew(srcFbo, dstFbo, v[P::skewVAmp] / 3, skewOffset, 1);
            swapFxFbos();
        }
        if (v[P::skewAAmp] > 0) {
            skew(srcFbo, dstFbo, v[P::skewAAmp] / 3, skewOffset, 3);
            swapFxFbos();
        }
        if (v[P::skewDAmp] > 0) {
            skew(srcFbo, dstFbo, v[P::skewDAmp] / 3, skewOffset, 2);
            swapFxFbos();
        }
    }

    // pixel sort, distortion and colour steps (src/fx/colourSteps.cpp)
    runSmearStep();
    perturbationStep();
    perlinNoiseStep();
    typhoonStep();
    warpStep();
    toLineStep();
    toCircleStep();
    psyShiftBlendBackStep();
    pixellateStep();
    verticalBlurStep();
    horizontalBlurStep();
    gammaContrastStep();
    whiteBlackPointStep();
    fourCopyFoldStep();
    blackAndWhiteStep();
    illustrationStep();
    hueStep();
    reTintStep();
    squareMandalaStep();
    mandalaStep();
    sharpenStep();
    disposeStep();
    edgesStep();
    hueFilterStep();
    hueShiftStep();
    hueCrazeStep();
    chromaSeparationStep();

    // finishing steps (src/fx/finishingSteps.cpp), the late tunnel and the paint strokes
    borderMaskStep();
    customBordersStep();
    if (v[P::post_traitement] != 0) doOmg3D2();  // the tunnel, late place
    glowStep();
    invertStep();
    strobeStep();
    hidingBarsStep();
    scanLineStep();
    secondKaleidoscopeStep();
    mappingMask1Step();
    mappingMask2Step();
    negativeEdgesStep();
    doPaint(srcFbo, dstFbo);  // returns at once while `paint` is 0
}

// The picture is encoded as a compressed image, a few bytes of the encoded data are overwritten
// with random values, and the damaged data is decoded and shown. The encoding is refreshed on even
// frames only, so odd frames show the previous even frame damaged differently. A decode that fails
// shows the last picture that did decode (upright: only a copy of it is ever mirrored).
void tarvionex::jpegDatabendStep() {
    const float amount = parameterValues[P::jpgGlitch];
    const ofImageFormat format = amount < 0 ? OF_IMAGE_FORMAT_PNG : OF_IMAGE_FORMAT_JPEG;

    if (ofGetFrameNum() % 2 == 0) {
        srcFbo->readToPixels(pixels);
        pixels.resize(truncToInt(srcFbo->getWidth() * 0.51f), truncToInt(srcFbo->getHeight() * 0.51f));
        ofBuffer encoded;
        if (pixels.isAllocated() && ofSaveImage(pixels, encoded, format, OF_IMAGE_QUALITY_BEST))
            tobeglitchedBuffer = std::move(encoded);
    }

    glitchedBuffer = tobeglitchedBuffer;
    if (glitchedBuffer.size() == 0) return;

    damageEncodedImage(glitchedBuffer, amount);

    if (ofLoadImage(databendScratch, glitchedBuffer)) {
        std::swap(databendDecoded, databendScratch);
        databendHasPicture = true;
    } else if (!databendHasPicture) {
        // nothing decoded yet: show the undamaged picture rather than nothing
        if (!ofLoadImage(databendDecoded, tobeglitchedBuffer)) return;
        databendHasPicture = true;
    }

    pixels = databendDecoded;
    pixels.mirror(true, false);
    pixels.resize(renderWidth, renderHeight);
    grabImage.setFromPixels(pixels);
    dstFbo->begin(true);
    grabImage.draw(0, 0);
    dstFbo->end();
    swapFxFbos();
}

// Blocks and fragments of the freezer: added on tick frames, trimmed, and drawn into the picture
// under gates that are not symmetric (fragments from nFreeze above 1, blocks from nBlocks of 1).
void tarvionex::freezerStep() {
    if (!freezer) return;
    const float nBlocks = parameterValues[P::nBlocks];
    const float nFreeze = parameterValues[P::nFreeze];
    bool added = false;
    if (nBlocks > 0) {
        for (int i = freezerCalls(nBlocks); i > 0; --i) freezer->ablock();
        added = true;
    }
    if (nFreeze > 0) {
        for (int i = freezerCalls(nFreeze); i > 0; --i) freezer->shift(srcFbo);
        added = true;
    }
    if (added) freezer->update();
    if (nFreeze > 1 || nBlocks >= 1) {
        srcFbo->begin(true);
        freezer->display();
        srcFbo->end();
    }
}

// A kaleidoscope copy of the picture (edge-traced while the main edge step is off) blended with the
// picture by `otherWorlds`.
void tarvionex::otherWorldsStep() {
    const bool traced = parameterValues[P::sobel] == 0;
    doKalei(srcFbo, &sideFbo1, 1.0f, parameterValues[P::kaleiNb], 0, 0);
    if (traced) sobelContours(&sideFbo1, &sideFbo2, 1.0f, 0, 0);
    dstFbo->begin(true);
    blendShader.begin();
    blendShader.setUniform1i("mode", 1);
    blendShader.setUniform1f("_mix", parameterValues[P::otherWorlds]);
    // the echoes leave their luma key in this program: the copy is mixed in whole
    blendShader.setUniform1f("thresh", 0.0f);
    blendShader.setUniformTexture("tex1", srcFbo->getTextureReference(), 1);
    (traced ? sideFbo2 : sideFbo1).draw(0, 0, static_cast<float>(canvasWidth), static_cast<float>(canvasHeight));
    blendShader.end();
    dstFbo->end();
    swapFxFbos();
}
