// The end of the FX chain: border mask, noise-driven black borders, glow, inversion and strobe,
// hiding bars, the scan line, the second kaleidoscope, the two mapping masks and the negative edge
// pass (the late tunnel and the paint effect live in their own files). Each step holds its own gate.

#include <cmath>

#include "fx/distortion.h"
#include "fxShared.h"
#include "tarvionex.h"

namespace {

// Length of a border piece: between T / 2 and T, from a noise value in 0..1, never below 1 so that
// every edge walk ends.
int pieceLength(float noise, int T) {
    const int length = truncToInt(noise * static_cast<float>(T) * 0.5f + static_cast<float>(T / 2));
    return length < 1 ? 1 : length;
}

}  // namespace

void tarvionex::borderMaskStep() {
    const float mask = parameterValues[P::borderMask];
    if (!(std::fabs(mask) > 0.001f && canvasWidth == renderWidth)) return;
    effectPass(dmaskShader, [&](ofShader& s) {
        s.setUniform1f("thresh", std::fabs(mask));
        s.setUniform1f("alpha", 1.0f);
        s.setUniform1i("circleMode", mask < 0 ? 1 : 0);
        s.setUniform1f("WIDTH", static_cast<float>(canvasWidth));
        s.setUniform1f("HEIGHT", static_cast<float>(canvasHeight));
        s.setUniform1f("minDistance", parameterValues[P::borderMaskd0]);
    });
}

// Black pieces of noise-driven length (T / 2 to T, T = canvas height x customBorders) and depth (up
// to a quarter of the canvas height) along the four edges, drifting with the frame number.
void tarvionex::customBordersStep() {
    const float amount = parameterValues[P::customBorders];
    if (!(amount > 0.01f)) return;
    const int W = canvasWidth, H = canvasHeight;
    const int T = truncToInt(static_cast<float>(H) * amount);
    const float Q = static_cast<float>(H / 4);
    const float t = static_cast<float>(ofGetFrameNum()) / 25.0f;

    dstFbo->begin(true);
    srcFbo->draw(0, 0);
    ofSetColor(0);
    int w = 1;
    for (int x = 0; x < W; x += w) {  // top
        w = pieceLength(ofNoise(t + static_cast<float>(x)), T);
        const int h = truncToInt(ofNoise(t + static_cast<float>(w)) * Q);
        ofRect(static_cast<float>(x), 0, static_cast<float>(w), static_cast<float>(h));
    }
    for (int x = 0; x < W; x += w) {  // bottom
        w = pieceLength(ofNoise(static_cast<float>(x) - t), T);
        const int h = truncToInt(ofNoise(t + static_cast<float>(w)) * Q);
        ofRect(static_cast<float>(x), static_cast<float>(H - h), static_cast<float>(w), static_cast<float>(h));
    }
    int p = w, len = 1;
    for (int y = 0; y < H; y += len) {  // left
        const int d = truncToInt(ofNoise(t + static_cast<float>(y)) * Q);
        len = pieceLength(ofNoise(t + static_cast<float>(p)), T);
        ofRect(0, static_cast<float>(y), static_cast<float>(d), static_cast<float>(len));
        p = len;
    }
    p = len;
    for (int y = 0; y < H; y += len) {  // right
        const int d = truncToInt(ofNoise(static_cast<float>(y) - t) * Q);
        len = pieceLength(ofNoise(static_cast<float>(p) - t), T);
        ofRect(static_cast<float>(W - d), static_cast<float>(y), static_cast<float>(d), static_cast<float>(len));
        p = len;
    }
    dstFbo->end();
    ofSetColor(255);
    swapFxFbos();
}

// A blurred copy of the picture (both directions, brightness `glow`) screen-blended under it. The
// blur program keeps the size that the blur passes set last.
void tarvionex::glowStep() {
    const float B = parameterValues[P::glow];
    if (!(B > 0.01f)) return;
    const int R = truncToInt(parameterValues[P::glowResolution]);
    const float w = srcFbo->getWidth(), h = srcFbo->getHeight();
    auto blurInto = [&](ofFbo& target, ofFbo& source, float vertical) {
        target.begin(true);
        ofSetColor(0);
        ofRect(0, 0, w, h);
        ofSetColor(255);
        gBlurHor.begin();
        gBlurHor.setUniform1f("vertical", vertical);
        gBlurHor.setUniform1i("resolution", R);
        gBlurHor.setUniform1f("blurDistance", 2.0f);
        gBlurHor.setUniform1f("brightness", B);
        gBlurHor.setUniform1f("originalMix", 0.0f);
        gBlurHor.setUniform1f("tiltShift", 0.0f);
        source.draw(0, 0);
        gBlurHor.end();
        target.end();
    };
    blurInto(sideFbo1, *srcFbo, 0.0f);
    blurInto(sideFbo2, sideFbo1, 1.0f);
    ofEnableBlendMode(OF_BLENDMODE_SCREEN);
    dstFbo->begin(true);
    ofClear(0, 0, 0, 255);
    sideFbo2.draw(0, 0);
    srcFbo->draw(0, 0);
    dstFbo->end();
    swapFxFbos();
    ofEnableAlphaBlending();
}

// Inversion, whole frame or inside (outside, while `invert` is on) a centred disc.
void tarvionex::invertStep() {
    const float* v = parameterValues;
    if (!(std::fabs(v[P::invertCircle]) > 0.01f || v[P::invert] > 0.01f)) return;
    effectPass(sInvert, [&](ofShader& s) {
        s.setUniform1f("WIDTH", srcFbo->getWidth());
        s.setUniform1f("HEIGHT", srcFbo->getHeight());
        s.setUniform1f("circle", v[P::invertCircle] * (v[P::invert] != 0 ? -1.0f : 1.0f));
        s.setUniform1i("mode", 1);
    });
}

// The inversion on every odd drawn frame; the disc is the one the invert step set last.
void tarvionex::strobeStep() {
    const float strobe = parameterValues[P::strobe];
    if (strobe == 0 || frameCounter % 2 == 0) return;
    effectPass(sInvert, [&](ofShader& s) { s.setUniform1i("mode", truncToInt(strobe)); });
}

// Black over everything but random bands: a cross (both), a horizontal band (randVHide) or a
// vertical band (randHHide), new on every frame.
void tarvionex::hidingBarsStep() {
    const float h = parameterValues[P::randHHide], v = parameterValues[P::randVHide];
    if (!(h > 0.01f || v > 0.01f)) return;
    const float w = srcFbo->getWidth(), ht = srcFbo->getHeight();
    srcFbo->begin(true);
    ofSetColor(0);
    if (v > 0 && h > 0) {
        const float y1 = ofRandom(ht);
        const float dy = ofRandom(v * static_cast<float>(renderHeight / 4));
        const float x1 = ofRandom(w);
        const float dx = ofRandom(h * static_cast<float>(renderWidth / 4));
        ofRect(0, 0, x1, y1);
        ofRect(x1 + dx, 0, w, y1);
        ofRect(0, y1 + dy, x1, ht);
        ofRect(x1 + dx, y1 + dy, w, ht);
    } else if (v > 0) {
        const float y1 = ofRandom(ht);
        const float dy = ofRandom(v * ht * 0.25f);
        ofRect(0, 0, w, y1);
        ofRect(0, y1 + dy, w, ht);
    } else {
        const float x1 = ofRandom(w);
        const float dx = ofRandom(h * w * 0.25f);
        ofRect(0, 0, x1, ht);
        ofRect(x1 + dx, 0, w, ht);
    }
    ofSetColor(255);
    srcFbo->end();
}

// Black over everything but one line, a hundredth of the render height thick: horizontal at
// height scan x render height, or (negative) vertical at (1 - |scan|) x render width.
void tarvionex::scanLineStep() {
    const float s = parameterValues[P::scan];
    if (!(std::fabs(s) > 0.001f && std::fabs(s) < 0.999f)) return;
    const float b = static_cast<float>(renderHeight) * 0.01f;
    const float w = srcFbo->getWidth(), h = srcFbo->getHeight();
    srcFbo->begin(true);
    ofSetColor(0);
    if (s > 0) {
        const float top = std::fabs(s) * static_cast<float>(renderHeight) - 0.5f * b;
        ofRect(0, 0, w, top);
        ofRect(0, top + b, w, h);
    } else {
        const float left = (1 - std::fabs(s)) * static_cast<float>(renderWidth) - 0.5f * b;
        ofRect(0, 0, left, h);
        ofRect(left + b, 0, w, h);
    }
    ofSetColor(255);
    srcFbo->end();
}

void tarvionex::secondKaleidoscopeStep() {
    const float* v = parameterValues;
    if (!(v[P::kalei_2] > 0.01f)) return;
    doKalei(srcFbo, dstFbo, v[P::kalei_2], v[P::kaleiNb_2], v[P::kaleiOffX], v[P::kaleiOffY]);
    swapFxFbos();
}

namespace {
void mappingMaskPass(tarvionex& a, float user, float mode) {
    a.effectPass(a.mappingMaskShader, [&](ofShader& s) {
        s.setUniform1f("thresh", user > 0 ? 1 - user : user);
        s.setUniform1f("mode", mode);
        s.setUniform1f("WIDTH", static_cast<float>(a.renderWidth));
        s.setUniform1f("HEIGHT", static_cast<float>(a.renderHeight));
    });
}
}  // namespace

// Projection mask: an ellipse.
void tarvionex::mappingMask1Step() {
    if (parameterValues[P::user1] != 0) mappingMaskPass(*this, parameterValues[P::user1], 2.0f);
}

// Projection mask: a horizontal band.
void tarvionex::mappingMask2Step() {
    if (parameterValues[P::user2] != 0) mappingMaskPass(*this, parameterValues[P::user2], 1.0f);
}

// Edge contours for a negative `sobel`.
void tarvionex::negativeEdgesStep() {
    const float* v = parameterValues;
    if (!(v[P::sobel] < -0.01f)) return;
    sobelContours(srcFbo, dstFbo, std::fabs(v[P::sobel]), v[P::sobelMix], v[P::whiteSobel]);
    swapFxFbos();
}
