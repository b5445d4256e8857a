// The frame's road: one picture from the layer-0 scene through placement, the FX chain, the
// background layer, the saturation and output passes, dual scene, keystone and mask to the window,
// then the echoes, the depth-camera points, the captures, the preview panel and the overlay.
//
// One road on every renderer: every pass runs as written. Only work that the state alone shows to be
// invisible is left out:
//  - the window is cleared once, where the picture goes to it: nothing drawn into the window
//    before (a scene's mask at the hand-overs) is ever shown;
//  - the placement draws no clear below a scene picture that covers the whole canvas when the scene
//    reports its frame opaque (Scene::coversOpaque) and the blend mode replaces what it covers.

#include <cmath>
#include <cstdint>
#include <utility>

#include "scenes/cinema.h"
#include "scenes/feedback.h"
#include "freezer.h"
#include "scenes/scene.h"
#include "tarvionex.h"

namespace {

// Echo copies drawn per frame at most, whatever `echoNb` says.
const int kMaxEchoCopies = 64;
const int kEchoRing = 5;

// Hue for the background colour on the kit's 0..255 wheel; outside values wrap (255 is red again).
float wheelHue(float background) {
    float hue = std::fmod(background * 255.0f, 255.0f);
    if (!std::isfinite(hue)) return 0.0f;
    if (hue < 0) hue += 255.0f;
    return hue;
}

}  // namespace

void tarvionex::draw() {
    if (paused) return;  // nothing drawn, not even the overlay

    frameCounter++;
    const uint64_t t0 = ofGetElapsedTimeMicros();
    bool copyingWindow = false;
    ofPushMatrix();  // the frame's own matrix, popped after the overlay
    decideGlitchTick();

    // only the preview and the overlay see this translation
    ofTranslate((outputWidth - renderWidth) * 0.5f, (outputHeight - renderHeight) * 0.5f);

    {
        Poco::FastMutex::ScopedLock render(renderLock);
        drawSceneIntoBuffer();
        placeSceneOnCanvas();
        if (parameterValues[P::post_traitement] != 0) handOverBeforeEffects();
        runEffectChain();
        if (parameterValues[P::background] != 0) drawBackgroundLayer();
        if (!(parameterValues[P::post_traitement] > 0.01f)) handOverAfterEffects();
        applySaturationPass();
        applyOutputPass();

        // to the window, in render units stretched to the output size; this undoes the translation
        // above until the matching pop
        copyingWindow = beginWindowCopy();
        ofClear(0, 0, 0, 255);
        ofPushMatrix();
        ofTranslate((outputWidth - renderWidth) * -0.5f, (outputHeight - renderHeight) * -0.5f);
        ofScale(outputWidth / renderWidth, outputHeight / renderHeight, 1);
        showOnWindow();
        captureEcho();
        releaseIdleFreezer();
        playEchoes();
        drawDepthPoints();
    }  // the render lock is released here

    drawBandBelowPicture();
    if (copyingWindow) endWindowCopy();
    grabAudioSquare();
    ofPopMatrix();  // back from render units

    captureFinishedFrame();

    const float elapsed = static_cast<float>(ofGetElapsedTimeMicros() - t0);
    renderTime += (elapsed - renderTime) * timingSmoothing;

    drawPreviewAndOverlay();
    ofPopMatrix();  // the frame's own matrix

    if (cursorVisible)
        ofShowCursor();
    else
        ofHideCursor();
}

// A NaN frequency never ticks; a negative one ticks on every frame.
void tarvionex::decideGlitchTick() {
    glitchTick = false;
    const float freq = parameterValues[P::glitchFreq];
    const uint32_t now = static_cast<uint32_t>(ofGetElapsedTimeMillis());
    const float since = static_cast<float>(now - static_cast<uint32_t>(lastGlitchTick));
    if (freq >= 30 || since > 1000.0f / freq) {
        glitchTick = true;
        lastGlitchTick = static_cast<int>(now);
    }
}

void tarvionex::drawSceneIntoBuffer() {
    ofPushMatrix();
    bool drawn = false, selfMirroring = false;
    sceneFbo->begin(true);
    {
        Poco::FastMutex::ScopedLock scenes(sceneLock);
        Scene* scene = sceneSlots.empty() ? nullptr : sceneSlots[0];
        if (scene) scene->draw();
        sceneCoveredOpaque = scene && scene->coversOpaque();
        ofSetColor(255);
        drawn = scene != nullptr;
        selfMirroring = scene && scene->drawsMirrored();
    }
    sceneFbo->end();
    // an empty layer 0 leaves the last picture in the buffer: it keeps the orientation it was drawn in
    if (drawn) sceneFbo->getTextureReference().getTextureData().bFlipTexture = !selfMirroring;
    ofPopMatrix();
}

void tarvionex::placeSceneOnCanvas() {
    fxFboA.begin(true);
    const float borderMask = parameterValues[P::borderMask];
    const int centreX = (canvasWidth - renderWidth) / 2;
    const int centreY = (canvasHeight - renderHeight) / 2;
    const bool tiled = parameterValues[P::tiles] != 0;
    const bool bordered = std::fabs(borderMask) > 0.001f && canvasWidth >= renderWidth;
    // Under alpha blending (or none) an opaque picture replaces what lies below it exactly; under the
    // other modes it mixes with it.
    const ofBlendMode blend = ofGetBlendMode();
    const bool replaces = blend == OF_BLENDMODE_ALPHA || blend == OF_BLENDMODE_DISABLED;
    const bool coversCanvas = !tiled && !bordered && centreX == 0 && centreY == 0 &&
                              fxFboA.getWidth() == renderWidth && fxFboA.getHeight() == renderHeight;
    const bool opaqueCover = sceneCoveredOpaque && replaces && coversCanvas;
    if (!opaqueCover) ofClear(0, 0, 0, 255);
    ofPushMatrix();
    if (tiled) {
        sceneFbo->draw(0, 0, renderWidth, canvasHeight);
    } else if (bordered) {
        ofPushMatrix();
        if (parameterValues[P::omg3D2] == 0 && parameterValues[P::omg3D2X] == 0 && parameterValues[P::omg3D2Y] == 0 &&
            parameterValues[P::multiFbos] != 0)
            ofTranslate(centreX, centreY);
        dmaskShader.begin();
        dmaskShader.setUniform1f("thresh", std::fabs(borderMask));
        dmaskShader.setUniform1f("alpha", 1.0f);
        dmaskShader.setUniform1i("circleMode", borderMask < 0 ? 1 : 0);
        dmaskShader.setUniform1i("rectMode", 0);
        dmaskShader.setUniform1f("WIDTH", renderWidth);
        dmaskShader.setUniform1f("HEIGHT", renderHeight);
        sceneFbo->draw(0, 0, renderWidth, renderHeight);
        dmaskShader.end();
        ofPopMatrix();
    } else {
        sceneFbo->draw(centreX, centreY, renderWidth, renderHeight);
    }
    ofPopMatrix();
    fxFboA.end();
    // the opaque scene picture replaced every texel under a white draw colour
    if (opaqueCover && ofGetStyleColor() == ofColor(255, 255, 255, 255)) {
        pairFacts = PairFacts{};
        pairFacts.opaque = &fxFboA;
        pairFacts.opaqueWrites = fxFboA.getWriteCount();
    }
}

bool tarvionex::holdsKnownOpaquePicture(const ofFbo* fbo) const {
    const PairFacts& f = pairFacts;
    if (!fbo || f.opaque == nullptr || f.opaque->getWriteCount() != f.opaqueWrites) return false;
    return fbo == f.opaque || (fbo == f.twin && fbo->getWriteCount() == f.twinWrites);
}

// The facts name one opaque picture and at most one twin of it: two different buffers that both hold
// it are that picture and its twin.
bool tarvionex::holdsTwinOf(const ofFbo* fbo, const ofFbo* other) const {
    return fbo != other && holdsKnownOpaquePicture(fbo) && holdsKnownOpaquePicture(other);
}

void tarvionex::plainCopyPass() {
    const ofBlendMode blend = ofGetBlendMode();
    const ofTextureData& from = srcFbo->getTextureReference().getTextureData();
    const ofTextureData& to = dstFbo->getTextureReference().getTextureData();
    const bool exactCopy = ofGetStyleColor() == ofColor(255, 255, 255, 255) &&
                           (blend == OF_BLENDMODE_ALPHA || blend == OF_BLENDMODE_DISABLED) &&
                           srcFbo->getWidth() == dstFbo->getWidth() && srcFbo->getHeight() == dstFbo->getHeight() &&
                           from.bFlipTexture == to.bFlipTexture && holdsKnownOpaquePicture(srcFbo);
    if (exactCopy && holdsTwinOf(dstFbo, srcFbo)) {
        std::swap(srcFbo, dstFbo);
        return;
    }
    dstFbo->begin(true);
    srcFbo->draw(0, 0);
    dstFbo->end();
    if (exactCopy) {
        pairFacts.opaque = srcFbo;
        pairFacts.opaqueWrites = srcFbo->getWriteCount();
        pairFacts.twin = dstFbo;
        pairFacts.twinWrites = dstFbo->getWriteCount();
    }
    std::swap(srcFbo, dstFbo);
}

// The scene masks and keeps its own buffer before any effect.
void tarvionex::handOverBeforeEffects() {
    ofPushMatrix();
    {
        Poco::FastMutex::ScopedLock scenes(sceneLock);
        Scene* scene = sceneSlots.empty() ? nullptr : sceneSlots[0];
        if (scene) {
            scene->mask();
            scene->capture(sceneFbo);
        }
    }
    ofPopMatrix();
}

void tarvionex::runEffectChain() {
    dstFbo = &fxFboB;
    srcFbo = &fxFboA;
    ofPushMatrix();
    applyFXChain();
    ofPopMatrix();
}

void tarvionex::drawBackgroundLayer() {
    const float background = parameterValues[P::background];
    backgroundFbo.begin(true);
    ofPushMatrix();
    if (background < 1.0f)
        ofClear(ofColor::fromHsb(wheelHue(background), 255, 255, 255));
    else
        ofClear(255, 0, 0, 255);
    ofPopMatrix();
    backgroundFbo.end();

    dstFbo->begin(true);
    backgroundFbo.draw(0, 0);
    blendShader.begin();
    blendShader.setUniform1i("mode", truncToInt(parameterValues[P::blendType]));
    blendShader.setUniformTexture("tex1", backgroundFbo.getTextureReference(), 1);
    // the echoes leave their own mix and threshold in this program
    blendShader.setUniform1f("_mix", 1.0f);
    blendShader.setUniform1f("thresh", 0.0f);
    srcFbo->draw(0, 0);
    blendShader.end();
    dstFbo->end();
    std::swap(srcFbo, dstFbo);
}

// The scene keeps the processed frame and masks after the effects.
void tarvionex::handOverAfterEffects() {
    ofPushMatrix();
    {
        Poco::FastMutex::ScopedLock scenes(sceneLock);
        Scene* scene = sceneSlots.empty() ? nullptr : sceneSlots[0];
        if (scene) {
            scene->capture(srcFbo);
            scene->mask();
        }
    }
    ofPopMatrix();
}

void tarvionex::applySaturationPass() {
    if (saturationRestsAsCopy && parameterValues[P::saturation] == 1 && parameterValues[P::brightness] == 1) {
        plainCopyPass();
        return;
    }
    saturationShader.begin();
    saturationShader.setUniform1f("saturation", parameterValues[P::saturation]);
    saturationShader.setUniform1f("hue", 0.0f);
    saturationShader.setUniform1f("_floor", 0.0f);
    saturationShader.setUniform1f("value", parameterValues[P::brightness]);
    dstFbo->begin(true);
    srcFbo->draw(0, 0);
    dstFbo->end();
    saturationShader.end();
    std::swap(srcFbo, dstFbo);
}

// Flash draws the picture with a random grey level, a new one every frame; the colour stays set for
// the window steps after it.
void tarvionex::applyOutputPass() {
    const float flash = parameterValues[P::flash];
    if (flash != 0) {
        const int grey = truncToInt(ofRandom(255 - flash));
        ofSetColor(grey, grey, grey, 255);
    } else {
        ofSetColor(255);
    }
    if (!(parameterValues[P::antiAliasing] > 0.01f) && frameOffset.x == 0 && frameOffset.y == 0) {
        plainCopyPass();
        return;
    }
    dstFbo->begin(true);
    if (parameterValues[P::antiAliasing] > 0.01f) {
        fxShader.begin();
        fxShader.setUniform1f("alpha", std::fabs(parameterValues[P::brightness]));
        fxShader.setUniform1f("alphaMode", parameterValues[P::fadeOutMode]);
        fxShader.setUniformTexture("tDiffuse", srcFbo->getTextureReference(), 0);
        srcFbo->draw(frameOffset.x, frameOffset.y);
        fxShader.end();
    } else {
        srcFbo->draw(frameOffset.x, frameOffset.y);
    }
    dstFbo->end();
    std::swap(srcFbo, dstFbo);
}

// Dual scene, keystone and mask, then the picture itself and, in dual-display mirror mode, its
// mirrored copy just right of it.
void tarvionex::showOnWindow() {
    displayDualScenes();
    applyPostProcess();
    srcFbo->draw(0, 0, renderWidth, renderHeight);
    if (dualDisplay && mirrorCopy) srcFbo->draw(2 * renderWidth, 0, -renderWidth, renderHeight);
}

void tarvionex::ensureEchoRing() {
    while (echoFbos.size() < static_cast<size_t>(kEchoRing)) {
        ofFbo* fbo = new ofFbo();
        fbo->allocate(renderWidth, renderHeight);
        fbo->begin(true);
        ofClear(0, 0, 0, 255);
        fbo->end();
        echoFbos.push_back(fbo);
    }
}

// The newest echo frame: the picture with the mask over it.
void tarvionex::captureEcho() {
    if (!(parameterValues[P::echoNb] > 0)) return;
    ensureEchoRing();
    echoIndex = (echoIndex + 1) % kEchoRing;
    ofFbo* echo = echoFbos[static_cast<size_t>(echoIndex) % echoFbos.size()];
    echo->begin(true);
    ofSetColor(255);
    srcFbo->draw(0, 0);
    applyMask();
    echo->end();
}

// The freezer lets go of everything while both of its counts are 0.
void tarvionex::releaseIdleFreezer() {
    if (freezer && parameterValues[P::nFreeze] == 0 && parameterValues[P::nBlocks] == 0) freezer->clear();
}

// Older echo frames over the window picture: copy b shows the frame b periods back (or a random one).
void tarvionex::playEchoes() {
    const float echoNb = parameterValues[P::echoNb];
    if (!(echoNb > 0) || echoFbos.empty()) return;
    const float span = parameterValues[P::echoPeriod] / 1000.0f * ofGetFrameRate();
    const bool random = parameterValues[P::echoRandom] != 0;
    const bool adjust = parameterValues[P::echoAdjust] >= 1.0f;
    for (int b = 1; b <= kMaxEchoCopies && echoNb > b - 1; b++) {
        long long index;
        if (!random) {
            const long long d = truncToInt(span);
            index = (static_cast<long long>(echoIndex) + kEchoRing - b * d) % kEchoRing;
        } else {
            index = truncToInt(ofRandom(span));
        }
        if (index < 0 || index >= kEchoRing || index >= static_cast<long long>(echoFbos.size())) continue;
        blendShader.begin();
        blendShader.setUniform1i("mode", 0);
        blendShader.setUniform1f("_mix", adjust ? 1.0f - (b - 1) / echoNb : 1.0f);
        blendShader.setUniform1f("thresh", 0.5f);
        echoFbos[static_cast<size_t>(index)]->draw(0, 0);
        blendShader.end();
    }
}

void tarvionex::drawDepthPoints() {
    if (parameterValues[P::kinect] == 0 || kinectMesh.getNumVertices() == 0) return;
    kinectMesh.setMode(truncToInt(parameterValues[P::kinectRender]));
    ofPushMatrix();
    ofTranslate(0, renderHeight / 2);
    const float s = parameterValues[P::kinectScale];
    ofScale(s, s, s);
    kinectMesh.draw();
    ofPopMatrix();
}

void tarvionex::drawBandBelowPicture() {
    ofSetColor(0);
    ofDrawRectangle(0, renderHeight, renderWidth, renderHeight + 1);
    ofSetColor(255);
}

// The square about the centre of the render size, in window pixels from the window's top-left corner
// (the part outside the window is left out).
void tarvionex::grabAudioSquare() {
    if (parameterValues[P::audio] == 0) return;
    const int size = truncToInt(audioGrabSize);
    const int x = truncToInt(renderWidth / 2 - audioGrabSize * 0.5f);
    const int y = truncToInt(renderHeight / 2 - audioGrabSize * 0.5f);
    audioGrabImage.grabScreen(x, y, size, size);
    publishAudioSquare();
}

// With the preview panel on, the picture and the overlay go into the panel right of the output.
void tarvionex::drawPreviewAndOverlay() {
    ofPushMatrix();
    int px = truncToInt(outputWidth);
    if (dualDisplay && mirrorCopy) px = truncToInt(outputWidth + px);
    const float s = previewWidth / outputWidth;
    if (showPreview) {
        ofPushMatrix();
        ofTranslate(px, 0);
        ofScale(s, s, 1);
        srcFbo->draw(0, 0);
        ofPopMatrix();
        ofTranslate(px, 0);
        ofScale(s, s, 1);
    }
    displayInfo(truncToInt(outputWidth), truncToInt(outputHeight));
    ofPopMatrix();
}

