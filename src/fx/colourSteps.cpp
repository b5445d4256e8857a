// The middle of the FX chain: the run smears (a pixel sort on the processor), the noise and line
// distortions, the psyShift blend-back, pixellation, blurs, the tone and colour steps, the
// four-copy fold, the mandalas, sharpening, the edge pass, the hue steps and the chroma separation
// with its repeats. Each step holds its own gate; the routing words are those of src/fxChain.cpp.

#include <algorithm>
#include <cmath>

#include "fx/distortion.h"
#include "fx/runSmear.h"
#include "fxShared.h"
#include "tarvionex.h"

namespace {

// Chroma separation repeats per frame at most, whatever `doubleChroma` says.
constexpr float kMaxChromaRepeats = 64;

float frameNumber() { return static_cast<float>(ofGetFrameNum()); }

RgbaView viewOf(ofPixels& p) {
    return RgbaView{p.getData(), static_cast<int>(p.getWidth()), static_cast<int>(p.getHeight())};
}

}  // namespace

void tarvionex::effectPass(ofShader& program, const std::function<void(ofShader&)>& setUniforms) {
    dstFbo->begin(true);
    program.begin();
    setUniforms(program);
    srcFbo->draw(0, 0);
    program.end();
    dstFbo->end();
    swapFxFbos();
}

// Runs of similar pixels smeared from the centre line outward, rows (one in three per frame) then
// columns (one in two, three rows per test). The smeared picture is kept in sortImage from frame to
// frame and laid over the live one, so the pixels a frame does not reach lag behind.
void tarvionex::runSmearStep() {
    const float thresholds[2] = {parameterValues[P::sortXThresh], parameterValues[P::sortYThresh]};
    ofFboReader* readers[2] = {&smearReaderX, &smearReaderY};
    for (int axis = 0; axis < 2; ++axis) {
        if (!(thresholds[axis] > 0.01f)) continue;
        ofFboReader& reader = *readers[axis];
        const uint64_t frame = ofGetFrameNum();
        // the copy requested a frame ago; a missing or older one is replaced by this frame's own
        if (!reader.pending() || smearRequestedAt[axis] + 1 < frame) reader.request(*srcFbo);
        const bool got = reader.fetch(smearPixels);
        reader.request(*srcFbo);
        smearRequestedAt[axis] = frame;
        if (!got || !sortImage.isAllocated()) continue;

        ofPushMatrix();
        smearPixels.mirror(true, false);
        if (axis == 0)
            smearRows(viewOf(smearPixels), viewOf(sortImage.getPixelsRef()), static_cast<int>(frame % 3), thresholds[0]);
        else
            smearColumns(viewOf(smearPixels), viewOf(sortImage.getPixelsRef()), static_cast<int>(frame % 2),
                         thresholds[1]);
        sortImage.update();
        srcFbo->begin(true);
        ofPushMatrix();
        ofSetColor(255);
        sortImage.draw(0, 0, static_cast<float>(canvasWidth), static_cast<float>(canvasHeight));
        ofPopMatrix();
        srcFbo->end();
        ofPopMatrix();
    }
}

// Fractal-noise displacement.
void tarvionex::perturbationStep() {
    const float* v = parameterValues;
    if (!(std::fabs(v[P::pert]) > 0.001f)) return;
    effectPass(perturbationShader, [&](ofShader& s) {
        s.setUniform1f("WIDTH", srcFbo->getWidth());
        s.setUniform1f("HEIGHT", srcFbo->getHeight());
        s.setUniform1f("intensity", v[P::pert]);
        s.setUniform1f("evolution", v[P::pertEvo]);
        s.setUniform1f("scale", v[P::pertEvo]);
        s.setUniform1f("freq", v[P::pertFreq]);
        s.setUniform1f("persistance", v[P::pertPersistance]);
        s.setUniform1f("hueZ", v[P::pertHue]);
        s.setUniform1i("mode", truncToInt(v[P::pertMode]));
    });
}

// Perlin noise clouds over the picture.
void tarvionex::perlinNoiseStep() {
    const float* v = parameterValues;
    if (!(v[P::pnoise] > 0.001f)) return;
    effectPass(pnoiseShader, [&](ofShader& s) {
        s.setUniform1f("WIDTH", srcFbo->getWidth());
        s.setUniform1f("HEIGHT", srcFbo->getHeight());
        s.setUniform1f("intensity", v[P::pnoise]);
        s.setUniform1f("evolution", v[P::pertEvo]);
        s.setUniform1f("freq", v[P::pertFreq]);
        s.setUniform1f("persistance", v[P::pertPersistance]);
        s.setUniform1f("hueZ", v[P::pertHue]);
        s.setUniform1i("mode", truncToInt(v[P::pertMode]));
    });
}

// The typhoon twist around the centre.
void tarvionex::typhoonStep() {
    const float* v = parameterValues;
    if (v[P::typhoon] == 0) return;
    effectPass(noiseCoordShader, [&](ofShader& s) {
        s.setUniform1f("WIDTH", static_cast<float>(renderWidth));
        s.setUniform1f("HEIGHT", static_cast<float>(renderHeight));
        s.setUniform1f("intensity", v[P::typhoon]);
        s.setUniform1f("freq", v[P::pertFreq]);
        s.setUniform1f("evolution", v[P::pertEvo]);
    });
}

// The wave warp.
void tarvionex::warpStep() {
    const float* v = parameterValues;
    if (v[P::warp] == 0) return;
    effectPass(lsdShader, [&](ofShader& s) {
        s.setUniform1f("intensity", v[P::warp]);
        s.setUniform1f("remap", 1.0f);
        s.setUniform1f("WIDTH", srcFbo->getWidth());
        s.setUniform1f("HEIGHT", srcFbo->getHeight());
    });
}

// The picture drawn out along a line.
void tarvionex::toLineStep() {
    const float* v = parameterValues;
    if (!(v[P::toLine] > 0.01f)) return;
    effectPass(lineShader, [&](ofShader& s) {
        s.setUniform1f("WIDTH", static_cast<float>(renderWidth));
        s.setUniform1f("HEIGHT", static_cast<float>(renderHeight));
        s.setUniform1f("da", v[P::lineDa]);
        s.setUniform1f("dx", v[P::lineDx]);
        s.setUniform1f("intensity", v[P::toLine]);
    });
}

// The picture bent into a disc (positive) or a disc unrolled (negative), on opaque black.
void tarvionex::toCircleStep() {
    const float amount = parameterValues[P::toCircle];
    if (!(std::fabs(amount) > 0.01f)) return;
    ofShader& program = amount > 0 ? circleShader : circleShader2;
    dstFbo->begin(true);
    ofClear(0, 0, 0, 255);
    program.begin();
    program.setUniform1f("WIDTH", srcFbo->getWidth());
    program.setUniform1f("HEIGHT", srcFbo->getHeight());
    program.setUniform1f("amount", std::fabs(amount));
    // the disc program also fades the Cinema tunnel's planes by "alpha": here it shows everything
    if (amount > 0) program.setUniform1f("alpha", 1.0f);
    srcFbo->draw(0, 0);
    program.end();
    dstFbo->end();
    swapFxFbos();
}

// The snapshot taken early in the chain, laid back over the picture with opacity 1 - psyShift.
void tarvionex::psyShiftBlendBackStep() {
    const float psy = parameterValues[P::psyShift];
    if (psy == 0) return;
    dstFbo->begin(true);
    srcFbo->draw(0, 0);
    ofSetColor(255, 255, 255, static_cast<float>(truncToInt((1 - psy) * 255)));
    psyFbo.draw(0, 0);
    ofSetColor(255, 255, 255, 255);
    dstFbo->end();
    swapFxFbos();
}

// Mosaic.
void tarvionex::pixellateStep() {
    const float* v = parameterValues;
    if (!(v[P::xpixellate] > 0.01f || v[P::ypixellate] > 0.01f)) return;
    effectPass(pixelShader, [&](ofShader& s) {
        s.setUniform1f("WIDTH", srcFbo->getWidth());
        s.setUniform1f("HEIGHT", srcFbo->getHeight());
        s.setUniform1i("xresolution", truncToInt(v[P::xpixellate]));
        s.setUniform1i("yresolution", truncToInt(v[P::ypixellate]));
    });
}

void tarvionex::verticalBlurStep() {
    const float* v = parameterValues;
    if (!(v[P::vblur] > 0.01f)) return;
    blur(srcFbo, dstFbo, v[P::vblur], v[P::blurOriginalMix], true, v[P::tiltShift]);
    swapFxFbos();
}

void tarvionex::horizontalBlurStep() {
    const float* v = parameterValues;
    if (!(v[P::hblur] > 0.01f)) return;
    blur(srcFbo, dstFbo, v[P::hblur], v[P::blurOriginalMix], false, v[P::tiltShift]);
    swapFxFbos();
}

void tarvionex::gammaContrastStep() {
    const float* v = parameterValues;
    if (!(std::fabs(v[P::gamma] - 1) > 0.01f || std::fabs(v[P::contrast]) > 0.01f)) return;
    effectPass(hdrShader, [&](ofShader& s) {
        s.setUniform1f("contrast", v[P::contrast]);
        s.setUniform1f("gamma", v[P::gamma]);
    });
}

void tarvionex::whiteBlackPointStep() {
    const float* v = parameterValues;
    if (v[P::whitePoint] == 1 && v[P::blackPoint] == 0) return;
    effectPass(chromaPointShader, [&](ofShader& s) {
        s.setUniform1f("whitePoint", v[P::whitePoint]);
        s.setUniform1f("blackPoint", v[P::blackPoint]);
    });
}

// Four copies of the picture pushed out from the centre by a quarter of `omg3D`, turned by
// omg3DAngle x omg3D degrees about the vertical or horizontal axis, two of them mirrored, screen-
// blended on black through the luma key.
void tarvionex::fourCopyFoldStep() {
    const float a = parameterValues[P::omg3D];
    if (!(a > 0.01f)) return;
    const float angle = parameterValues[P::omg3DAngle] * a;
    const float d = a * 0.25f;
    const float ow = outputWidth, oh = outputHeight;
    const float h2 = static_cast<float>(renderHeight / 2);
    const float sh = srcFbo->getHeight();

    ofEnableBlendMode(OF_BLENDMODE_SCREEN);
    dstFbo->begin(true);
    ofClear(0, 0, 0, 255);
    alphaShader.begin();
    alphaShader.setUniform1f("alphaOffset", a);
    ofPushMatrix();
    ofTranslate(ow * 0.5f, oh * 0.5f);

    ofPushMatrix();
    ofTranslate(-ow * d, 0);
    ofRotate(angle, 0, 1, 0);
    srcFbo->draw(-ow / 2, -h2, ow, sh);
    ofPopMatrix();

    ofPushMatrix();
    ofTranslate(ow * d, 0);
    ofRotate(-angle, 0, 1, 0);
    srcFbo->draw(ow / 2, -h2, -ow, sh);
    ofPopMatrix();

    ofPushMatrix();
    ofTranslate(0, oh * d);
    ofRotate(angle, 1, 0, 0);
    srcFbo->draw(-ow / 2, -h2, ow, sh);
    ofPopMatrix();

    ofPushMatrix();
    ofTranslate(0, -oh * d);
    ofRotate(-angle, 1, 0, 0);
    srcFbo->draw(-ow / 2, static_cast<float>(renderHeight) - h2, ow, -sh);
    ofPopMatrix();

    ofPopMatrix();
    alphaShader.end();
    dstFbo->end();
    ofEnableAlphaBlending();
    swapFxFbos();
}

void tarvionex::blackAndWhiteStep() {
    const float* v = parameterValues;
    const float bw = v[P::bw];
    if (!(std::fabs(bw) > 0.5f)) return;
    effectPass(bwShader, [&](ofShader& s) {
        s.setUniform1f("_mix", std::fabs(bw) < 1 ? std::fabs(bw) : 1.0f);
        s.setUniform1f("steps", bw);
        s.setUniform1f("offset", v[P::bwOffset]);
        s.setUniform1f("forceSaturation", v[P::reSaturate]);
    });
}

// Flat tones with inked outlines.
void tarvionex::illustrationStep() {
    const float* v = parameterValues;
    if (v[P::illu] == 0) return;
    effectPass(illuShader, [&](ofShader& s) {
        s.setUniform1f("gradient", v[P::gradient]);
        s.setUniform1f("levels", v[P::illu]);
    });
}

// A turn of the colour wheel.
void tarvionex::hueStep() {
    const float* v = parameterValues;
    if (v[P::hue] == 0) return;
    effectPass(saturationShader, [&](ofShader& s) {
        s.setUniform1f("saturation", 1.0f);
        s.setUniform1f("hue", v[P::hue]);
        s.setUniform1f("_floor", 0.0f);
        s.setUniform1f("value", 1.0f);
    });
}

// Re-tint, on every frame while the paint effect is off (a copy at its default values).
void tarvionex::reTintStep() {
    const float* v = parameterValues;
    if (v[P::paint] != 0) return;
    // at rest only as its program was checked: no tint, no turn, no saturation, hue 0, this size
    const bool checkedSize = srcFbo->getWidth() == reTintCheckedWidth && srcFbo->getHeight() == reTintCheckedHeight;
    if (reTintRestsAsCopy && v[P::reTint] == 0 && v[P::gradient] == 0 && v[P::reSaturate] == 0 &&
        v[P::reTintHue] == 0 && checkedSize) {
        plainCopyPass();
        return;
    }
    effectPass(chromaShader, [&](ofShader& s) {
        s.setUniform1f("useTexture", 0.0f);
        s.setUniform1f("WIDTH", srcFbo->getWidth());
        s.setUniform1f("HEIGHT", srcFbo->getHeight());
        s.setUniform1f("hue", v[P::reTintHue]);
        s.setUniform1f("gradient", v[P::gradient]);
        s.setUniform1f("reSaturate", v[P::reSaturate]);
        s.setUniform1f("reTint", v[P::reTint]);
    });
}

void tarvionex::squareMandalaStep() {
    const float* v = parameterValues;
    if (!(v[P::squareMandala] > 0.01f)) return;
    effectPass(squareMandalaShader, [&](ofShader& s) {
        s.setUniform1f("WIDTH", static_cast<float>(renderWidth));
        s.setUniform1f("HEIGHT", static_cast<float>(renderHeight));
        s.setUniform1f("t", frameNumber() * v[P::speed]);
        s.setUniform1f("resolution", v[P::squareMandala]);
        s.setUniform1f("_border", v[P::mandalaBorder]);
    });
}

void tarvionex::mandalaStep() {
    const float* v = parameterValues;
    if (!(v[P::mandala] > 0.01f)) return;
    effectPass(mandalaShader, [&](ofShader& s) {
        s.setUniform1f("WIDTH", static_cast<float>(renderWidth));
        s.setUniform1f("HEIGHT", static_cast<float>(renderHeight));
        s.setUniform1f("t", frameNumber() * v[P::speed]);
        s.setUniform1f("resolution", v[P::mandala]);
        s.setUniform1f("_border", v[P::mandalaBorder]);
        s.setUniform1f("keepBackground", 0.0f);
    });
}

void tarvionex::sharpenStep() {
    const float* v = parameterValues;
    if (!(v[P::sharpen] > 0.01f)) return;
    effectPass(sharpenShader, [&](ofShader& s) {
        s.setUniform1f("sharpen", v[P::sharpen] / 0.7f);
        s.setUniform1f("nPixels", v[P::sharpen] * 3);
        s.setUniform1i("mode", truncToInt(v[P::sharpenMode]));
    });
}

// Horizontal bands moved each by its own amount.
void tarvionex::disposeStep() {
    const float* v = parameterValues;
    if (v[P::dispose] == 0) return;
    effectPass(disposeShader, [&](ofShader& s) {
        s.setUniform1f("WIDTH", static_cast<float>(renderWidth));
        s.setUniform1f("HEIGHT", static_cast<float>(renderHeight));
        s.setUniform1f("freq", v[P::disposeFreq]);
        s.setUniform1f("yShift", v[P::dispose]);
        s.setUniform1f("xShift", v[P::disposeX]);
    });
}

// Edge contours, here for a positive `sobel` (a negative one runs near the end of the chain).
void tarvionex::edgesStep() {
    const float* v = parameterValues;
    if (!(v[P::sobel] > 0.01f)) return;
    sobelContours(srcFbo, dstFbo, std::fabs(v[P::sobel]), v[P::sobelMix], v[P::whiteSobel]);
    swapFxFbos();
}

void tarvionex::hueFilterStep() {
    const float* v = parameterValues;
    if (!(v[P::hueFilter] > 0)) return;
    effectPass(hueFilterShader, [&](ofShader& s) { s.setUniform1f("hue", v[P::hueFilter]); });
}

void tarvionex::hueShiftStep() {
    const float* v = parameterValues;
    if (v[P::hueShift] == 0) return;
    effectPass(hueShiftShader, [&](ofShader& s) {
        s.setUniform1f("center", v[P::hueShiftCenter]);
        s.setUniform1f("intensity", v[P::hueShift]);
        s.setUniform1f("range", v[P::hueShiftRange]);
        s.setUniform1f("crazyMode", v[P::hueShiftCrazy]);
    });
}

void tarvionex::hueCrazeStep() {
    const float* v = parameterValues;
    if (v[P::hueKalei] == 0) return;
    effectPass(hueCrazeShader, [&](ofShader& s) { s.setUniform1f("n", v[P::hueKalei] + 1); });
}

// Chroma separation, then ceil(doubleChroma) weaker repeats: the k-th with the factor
// (D - (k - 1) + 1) / D on intensity, offset and alpha (D = doubleChroma, at most 64 repeats).
void tarvionex::chromaSeparationStep() {
    const float* v = parameterValues;
    if (!(v[P::chromaSep] > 0)) return;
    const float sep = v[P::chromaSep] * 0.5f;
    const float offset = v[P::chromaOffset] * 0.5f;
    chromaSeparation(srcFbo, dstFbo, sep, v[P::chromaHue], v[P::chromaAngle], offset, v[P::chromaSaturation],
                     v[P::chromaSepAlpha]);
    swapFxFbos();
    if (!(v[P::doubleChroma] > 0)) return;
    const float D = std::min(v[P::doubleChroma], kMaxChromaRepeats);
    for (int k = 1; D > static_cast<float>(k - 1); ++k) {
        const float f = (D - static_cast<float>(k - 1) + 1) / D;
        chromaSeparation(srcFbo, dstFbo, sep * f, v[P::chromaHue], v[P::chromaAngle], offset * f,
                         v[P::chromaSaturation], v[P::chromaSepAlpha] * f);
        swapFxFbos();
    }
}
