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
    // the echoes leave their own mix and threshold in this program: the scene is drawn at full strength
    const auto bindBlend = [this](ofFbo* beneath) {
        blendShader.begin();
        blendShader.setUniform1i("mode", truncToInt(parameterValues[P::blendType]));
        blendShader.setUniformTexture("tex1", beneath->getTextureReference(), 1);
        blendShader.setUniform1f("_mix", 1.0f);
        blendShader.setUniform1f("thresh", 0.0f);
    };
    if (!dual) {
        // nothing to blend: the picture is copied, the program is left set as for a scene
        plainCopyPass();
        bindBlend(dstFbo);
        blendShader.end();
        return;
    }
    dstFbo->begin(true);
    srcFbo->draw(0, 0);
    bindBlend(srcFbo);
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

// The mask picture is read the first time it is laid: a run that never masks holds none of them.
// An image already holding a picture is kept; a missing file is not read again on every frame.
ofImage& tarvionex::maskImage(int which) {
    struct Mask {
        ofImage* image;
        const char* path;
    };
    const Mask masks[3] = {{&softRoundMask, "assets/softroundmask_720p.png"},
                           {&tubeMask, "assets/tubeMask.png"},
                           {&mappingMask, "assets/mappingMask.png"}};
    const Mask& m = masks[which];
    if (!maskImageRead[which]) {
        maskImageRead[which] = true;
        if (!m.image->isAllocated()) m.image->loadImage(m.path);
    }
    return *m.image;
}

void tarvionex::applyMask() {
    const float mask = parameterValues[P::mask];
    if (mask == 0) return;
    const int halfW = renderWidth / 2;
    const int halfH = renderHeight / 2;
    ofPushMatrix();
    ofTranslate(halfW, halfH, 0);
    int which = 0;
    if (mask == -1) {
        which = 1;
    } else if (mask == -2) {
        which = 2;
    } else {
        ofScale(1 / mask, 1 / mask, 1);
    }
    maskImage(which).draw(-halfW, -halfH, renderWidth, renderHeight);
    ofPopMatrix();
}
