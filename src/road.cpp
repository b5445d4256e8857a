// The frame's road: one picture from the layer-0 scene through placement, the FX chain, the
// background layer, the saturation and output passes, dual scene, keystone and mask to the window,
// then the echoes, the depth-camera points, the captures, the preview panel and the overlay.
//
// Shortcuts (roadShortcuts). Every pass draws with alpha blending over what its target held, so a
// plain copy is an exact identity only where the picture is opaque: a see-through texel mixes with
// the target's older content, which may be the previous frame. The road therefore proves opacity
// before it leaves anything out, with a copy program that counts the see-through texels it reads:
//  - the window clear of step 6 is never seen: step 15 clears the window (or covers all of it with
//    an opaque picture) before anything shows, and nothing reads the window in between;
//  - placement: a centred scene picture covering the whole canvas is drawn without the clear first
//    (under alpha blending or none, where an opaque picture replaces what it covers);
//    when it turns out see-through the buffer is cleared and drawn again;
//  - steps 13 to 15: while the saturation, output, dual-scene and keystone/mask passes would all
//    copy (neutral values, nothing to draw over the picture), the picture goes straight to the
//    window. Opaque, it is what those passes would have left in both buffers of the pair, so the
//    buffer holding it simply plays fxFboB's part (roadKeepFbo) on the next frame. See-through, the
//    passes run after all as written.
// The counting needs atomic counters (GL 4.2); without them every pass runs.

#include <cmath>
#include <cstdint>
#include <utility>

#include "cinema.h"
#include "feedback.h"
#include "freezer.h"
#include "scene.h"
#include "tarvionex.h"

namespace {

// Echo copies drawn per frame at most, whatever `echoNb` says.
const int kMaxEchoCopies = 64;
const int kEchoRing = 5;

// Frames a shortcut waits after a see-through picture made it run the passes after all.
const int kShortcutWait = 30;

bool isWhite(const ofColor& c) { return c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255; }

// Under alpha blending (or none) an opaque picture replaces what lies below it exactly; under the
// other modes (screen, add, ...) it mixes with it, so leaving out a clear or a copy would show.
bool opaqueReplaces() {
    const ofBlendMode mode = ofGetBlendMode();
    return mode == OF_BLENDMODE_ALPHA || mode == OF_BLENDMODE_DISABLED;
}

// Hue for the background colour on the kit's 0..255 wheel; outside values wrap (255 is red again).
float wheelHue(float background) {
    float hue = std::fmod(background * 255.0f, 255.0f);
    if (!std::isfinite(hue)) return 0.0f;
    if (hue < 0) hue += 255.0f;
    return hue;
}

}  // namespace

void tarvionex::draw() {
    // 1
    if (paused) return;

    // 2
    frameCounter++;
    const uint64_t t0 = ofGetElapsedTimeMicros();
    ofPushMatrix();  // A

    // 3: glitch tick (a NaN frequency never ticks; a negative one ticks on every frame)
    glitchTick = false;
    {
        const float freq = parameterValues[P::glitchFreq];
        const uint32_t now = static_cast<uint32_t>(ofGetElapsedTimeMillis());
        const float since = static_cast<float>(now - static_cast<uint32_t>(lastGlitchTick));
        if (freq >= 30 || since > 1000.0f / freq) {
            glitchTick = true;
            lastGlitchTick = static_cast<int>(now);
        }
    }

    // 4: only the preview and the overlay see this translation
    ofTranslate((outputWidth - renderWidth) * 0.5f, (outputHeight - renderHeight) * 0.5f);

    {
        // 5
        Poco::FastMutex::ScopedLock render(renderLock);

        // 6 (never seen: see the shortcuts above)
        if (!roadShortcuts) ofClear(0, 0, 0, 255);

        // 7: scene into sceneFbo
        ofPushMatrix();
        bool selfMirroring = false;
        sceneFbo->begin(true);
        {
            Poco::FastMutex::ScopedLock scenes(sceneLock);
            Scene* scene = sceneSlots.empty() ? nullptr : sceneSlots[0];
            if (scene) scene->draw();
            ofSetColor(255);
            selfMirroring = scene && scene->drawsMirrored();
        }
        sceneFbo->end();
        sceneFbo->getTextureReference().getTextureData().bFlipTexture = !selfMirroring;
        ofPopMatrix();

        // 8: placement on the canvas, into the buffer that plays fxFboA's part
        if (!roadPlaceFbo || !roadKeepFbo) {
            roadPlaceFbo = &fxFboA;
            roadKeepFbo = &fxFboB;
        }
        ofFbo& placed = *roadPlaceFbo;
        placed.begin(true);
        const float borderMask = parameterValues[P::borderMask];
        const int centreX = (canvasWidth - renderWidth) / 2;
        const int centreY = (canvasHeight - renderHeight) / 2;
        const bool centred =
            parameterValues[P::tiles] == 0 && !(std::fabs(borderMask) > 0.001f && canvasWidth >= renderWidth);
        // the clear is left out while an opaque scene picture covers the whole buffer
        bool placedDone = false;
        if (centred && roadShortcuts && roadPlaceWait == 0 && opaqueReplaces() && centreX == 0 && centreY == 0 &&
            placed.getWidth() == renderWidth && placed.getHeight() == renderHeight &&
            sceneFbo->getWidth() == renderWidth && sceneFbo->getHeight() == renderHeight) {
            ofPushMatrix();
            bool opaque = false;
            placedDone = sceneFbo->drawCountingSeeThrough(0, 0, renderWidth, renderHeight, opaque) && opaque;
            ofPopMatrix();
            if (!placedDone) roadPlaceWait = kShortcutWait;
        } else if (roadPlaceWait > 0) {
            roadPlaceWait--;
        }
        if (!placedDone) {
            ofClear(0, 0, 0, 255);
            ofPushMatrix();
            {
                if (parameterValues[P::tiles] != 0) {
                    sceneFbo->draw(0, 0, renderWidth, canvasHeight);
                } else if (std::fabs(borderMask) > 0.001f && canvasWidth >= renderWidth) {
                    ofPushMatrix();
                    if (parameterValues[P::omg3D2] == 0 && parameterValues[P::omg3D2X] == 0 &&
                        parameterValues[P::omg3D2Y] == 0 && parameterValues[P::multiFbos] != 0)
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
            }
            ofPopMatrix();
        }
        placed.end();

        // 9: early hand-over to the scene
        if (parameterValues[P::post_traitement] != 0) {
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

        // 10: FX chain
        dstFbo = roadKeepFbo;
        srcFbo = roadPlaceFbo;
        ofPushMatrix();
        applyFXChain();
        ofPopMatrix();

        // 11: background layer
        const float background = parameterValues[P::background];
        if (background != 0) {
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

        // 12: late hand-over to the scene
        if (!(parameterValues[P::post_traitement] > 0.01f)) {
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

        // 13 and 14 as written; the shortcut below may leave them out
        auto saturationPass = [this] {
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
        };
        auto outputPass = [this] {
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
        };

        // Straight to the window when steps 13 to 15 would only copy an opaque picture: the
        // saturation program at (1, 0, 0, 1) (the known one, or none), white, alpha blending (or
        // none), no flash (no random draw is skipped), no anti-aliasing, no offset, no layer-1
        // scene, no keystone, no mask; the picture is checked at a scale of 1 or more and must lie
        // wholly in the window.
        const float viewW = static_cast<float>(ofGetViewportWidth());
        const float viewH = static_cast<float>(ofGetViewportHeight());
        const bool straight =
            roadShortcuts && roadOutputWait == 0 && parameterValues[P::saturation] == 1.0f &&
            parameterValues[P::brightness] == 1.0f && (roadSaturationKnown || !saturationShader.isLoaded()) &&
            isWhite(ofGetStyleColor()) && opaqueReplaces() && parameterValues[P::flash] == 0 &&
            !(parameterValues[P::antiAliasing] > 0.01f) &&
            frameOffset.x == 0 && frameOffset.y == 0 && !(sceneSlots.size() > 1 && sceneSlots[1]) &&
            keystoneAmount == 0 && parameterValues[P::mask] == 0 && srcFbo->getWidth() == renderWidth &&
            srcFbo->getHeight() == renderHeight && outputWidth >= renderWidth && outputHeight >= renderHeight &&
            viewW >= outputWidth && viewH >= outputHeight;
        if (!straight && roadOutputWait > 0) roadOutputWait--;

        // 13: saturation and brightness
        if (!straight) saturationPass();

        // 14: output pass
        const float flash = parameterValues[P::flash];
        if (flash != 0) {
            const int grey = truncToInt(ofRandom(255 - flash));
            ofSetColor(grey, grey, grey, 255);
        } else {
            ofSetColor(255);
        }
        if (!straight) outputPass();

        // 15: to the window, in render units stretched to the output size
        if (!roadShortcuts) ofClear(0, 0, 0, 255);
        ofPushMatrix();  // B
        ofTranslate((outputWidth - renderWidth) * -0.5f, (outputHeight - renderHeight) * -0.5f);
        ofScale(outputWidth / renderWidth, outputHeight / renderHeight, 1);
        bool shown = false;
        if (straight) {
            // an opaque picture that covers the whole window needs no clear below it; a window
            // larger than the output (preview panel, mirrored copy) is cleared as written
            if (!(outputWidth >= viewW && outputHeight >= viewH)) ofClear(0, 0, 0, 255);
            bool opaque = false;
            shown = srcFbo->drawCountingSeeThrough(0, 0, renderWidth, renderHeight, opaque) && opaque;
            if (shown) {
                // (the uniforms the dual-scene pass would have set stay as they were: every user of
                // the blend program sets those it reads)
                // both buffers of the pair would now hold this picture: the one that does holds it
                // for the next frame's first pass
                roadKeepFbo = srcFbo;
                roadPlaceFbo = dstFbo;
            } else {
                // see-through after all: the passes as written
                roadOutputWait = kShortcutWait;
                saturationPass();
                outputPass();
            }
        }
        if (!shown) {
            ofClear(0, 0, 0, 255);
            displayDualScenes();
            applyPostProcess();
            srcFbo->draw(0, 0, renderWidth, renderHeight);
        }
        if (dualDisplay && mirrorCopy) srcFbo->draw(2 * renderWidth, 0, -renderWidth, renderHeight);

        // 16: echo capture
        const float echoNb = parameterValues[P::echoNb];
        if (echoNb > 0 && !echoFbos.empty()) {
            echoIndex = (echoIndex + 1) % kEchoRing;
            ofFbo* echo = echoFbos[static_cast<size_t>(echoIndex) % echoFbos.size()];
            echo->begin(true);
            ofSetColor(255);
            srcFbo->draw(0, 0);
            applyMask();
            echo->end();
        }

        // 17: the freezer lets go of everything while both of its counts are 0
        if (freezer && parameterValues[P::nFreeze] == 0 && parameterValues[P::nBlocks] == 0) freezer->clear();

        // 18: echo playback
        if (echoNb > 0 && !echoFbos.empty()) {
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

        // 19: depth-camera points
        if (parameterValues[P::kinect] != 0 && kinectMesh.getNumVertices() > 0) {
            kinectMesh.setMode(truncToInt(parameterValues[P::kinectRender]));
            ofPushMatrix();
            ofTranslate(0, renderHeight / 2);
            const float s = parameterValues[P::kinectScale];
            ofScale(s, s, s);
            kinectMesh.draw();
            ofPopMatrix();
        }
        // 20: the render lock is released here
    }

    // 21: black band just below the picture
    ofSetColor(0);
    ofDrawRectangle(0, renderHeight, renderWidth, renderHeight + 1);
    ofSetColor(255);

    // 22: audio grab: the square about the centre of the render size, in window pixels from the
    // window's top-left corner (the part outside the window is left out)
    if (parameterValues[P::audio] != 0) {
        const int size = truncToInt(audioGrabSize);
        const int x = truncToInt(renderWidth / 2 - audioGrabSize * 0.5f);
        const int y = truncToInt(renderHeight / 2 - audioGrabSize * 0.5f);
        audioGrabImage.grabScreen(x, y, size, size);
    }

    // 23
    ofPopMatrix();  // B

    // 24
    captureFinishedFrame();

    // 25
    const float elapsed = static_cast<float>(ofGetElapsedTimeMicros() - t0);
    renderTime += (elapsed - renderTime) * timingSmoothing;

    // 26: preview panel and overlay
    ofPushMatrix();  // C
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
    ofPopMatrix();  // C
    ofPopMatrix();  // A

    // 27
    if (cursorVisible)
        ofShowCursor();
    else
        ofHideCursor();
}

