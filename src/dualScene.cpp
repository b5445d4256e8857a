// The last steps on the picture before the window: the layer-1 scene blended over it, the keystone
// correction and the mask image.

#include <utility>

#include "scenes/cinema.h"
#include "scenes/feedback.h"
#include "scenes/scene.h"
#include "tarvionex.h"

// The scene is blended with the frame beneath by `blendType`: the program gets that frame as its
// second image from srcFbo, the copy that is not the render target (dstFbo holds the same picture).
void tarvionex::displayDualScenes() {
    ofSetColor(255);
    Scene* dual = sceneSlots.size() > 1 ? sceneSlots[1] : nullptr;
    if (!dual) {
        // nothing to blend: the program is set as for a scene, and the picture copied
        plainCopyPass();
        blendShader.begin();
        blendShader.setUniform1i("mode", truncToInt(parameterValues[P::blendType]));
        blendShader.setUniformTexture("tex1", dstFbo->getTextureReference(), 1);
        blendShader.setUniform1f("_mix", 1.0f);
        blendShader.setUniform1f("thresh", 0.0f);
        blendShader.end();
        return;
    }
    dstFbo->begin(true);
    srcFbo->draw(0, 0);
    blendShader.begin();
    blendShader.setUniform1i("mode", truncToInt(parameterValues[P::blendType]));
    blendShader.setUniformTexture("tex1", srcFbo->getTextureReference(), 1);
    // the echoes leave their own mix and threshold in this program: the scene is drawn at full strength
    blendShader.setUniform1f("_mix", 1.0f);
    blendShader.setUniform1f("thresh", 0.0f);
    if (dual->drawsMirrored()) {
        // this buffer shows what is drawn into it upright: turn the scene's mirrored frame back
        ofPushMatrix();
        ofTranslate(0, renderHeight);
        ofScale(1, -1, 1);
        dual->draw();
        ofPopMatrix();
    } else {
        dual->draw();
    }
    blendShader.end();
    dstFbo->end();
    std::swap(srcFbo, dstFbo);
}

void tarvionex::applyPostProcess() {
    ofSetColor(255);
    const bool keystone = keystoneAmount != 0;
    if (!keystone && parameterValues[P::mask] == 0) {
        plainCopyPass();
        return;
    }
    dstFbo->begin(true);
    if (keystone) {
        trapezeShader.begin();
        trapezeShader.setUniform1f("trapeze", keystoneAmount);
        trapezeShader.setUniform1f("WIDTH", renderWidth);
        trapezeShader.setUniform1f("HEIGHT", renderHeight);
    }
    srcFbo->draw(0, 0);
    if (keystone) trapezeShader.end();
    applyMask();
    dstFbo->end();
    std::swap(srcFbo, dstFbo);
}

// An image already holding a picture is kept; a missing file is not read again on every frame.
void tarvionex::ensureMaskImages() {
    if (maskImagesLoaded) return;
    maskImagesLoaded = true;
    if (!softRoundMask.isAllocated()) softRoundMask.loadImage("assets/softroundmask_720p.png");
    if (!tubeMask.isAllocated()) tubeMask.loadImage("assets/tubeMask.png");
    if (!mappingMask.isAllocated()) mappingMask.loadImage("assets/mappingMask.png");
}

void tarvionex::applyMask() {
    const float mask = parameterValues[P::mask];
    if (mask == 0) return;
    ensureMaskImages();
    const int halfW = renderWidth / 2;
    const int halfH = renderHeight / 2;
    ofPushMatrix();
    ofTranslate(halfW, halfH, 0);
    ofImage* image = &softRoundMask;
    if (mask == -1) {
        image = &tubeMask;
    } else if (mask == -2) {
        image = &mappingMask;
    } else {
        ofScale(1 / mask, 1 / mask, 1);
    }
    image->draw(-halfW, -halfH, renderWidth, renderHeight);
    ofPopMatrix();
}
