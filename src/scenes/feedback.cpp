// The feedback loop: frame buffers, the per-frame draw and update, the threshold and erosion passes,
// the circle mask and the camera. Shapes, particles and colours are in feedbackShapes.cpp.

#include "scenes/feedback.h"

#include <cmath>
#include <utility>
#include <vector>

#include "fxShared.h"
#include "parameterSlots.h"
#include "programProbe.h"

namespace {

// 1 / s, or 0 when that is not a usable factor (s of 0, tiny or not finite).
float inverseScale(float s) {
    const float inv = 1.0f / s;
    return std::isfinite(inv) && std::isfinite(inv * inv) ? inv : 0.0f;
}

// The blend modes under which opaque texels drawn in white replace what lies below them, as the
// opacity checks of the passes draw them.
bool drawsAsChecked() {
    const ofBlendMode blend = ofGetBlendMode();
    return (blend == OF_BLENDMODE_ALPHA || blend == OF_BLENDMODE_DISABLED) &&
           ofGetStyleColor() == ofColor(255, 255, 255, 255);
}

void setThresholdUniforms(ofShader& s, float invert, float drywet, float saturation) {
    s.setUniform1f("threshold", 0.5f);
    s.setUniform1f("invert", invert);
    s.setUniform1f("drywet", drywet);
    s.setUniform1f("brightness", 1.0f);
    s.setUniform1f("levels", 2.0f);
    s.setUniform1f("saturation", saturation);
}

}  // namespace

Feedback::Feedback(AbstractApp* app) : Scene(app) {
    name = "feedback";
    allocateBuffers();
    invertShader.load("../shaders/invert");
    thresholdShader.load("../shaders/colorthresholdsaturation");
    erodeShader.load("../shaders/erode");
    alphaBlackShader.load("../shaders/alphaBlack");
    overlayBlendShader.load("../shaders/blend");
    mirrorBlendShader.load("../shaders/blend");
    checkOpaquePasses();
    shapeMesh.setMode(OF_PRIMITIVE_LINE_LOOP);
    updateRandomColor();
}

void Feedback::allocateBuffers() {
    const int w = application->renderWidth, h = application->renderHeight;
    captureFbo = new ofFbo();
    captureFbo->allocate(w, h, OF_FORMAT_RGBA);
    loopFbo = new ofFbo();
    loopFbo->allocate(w, h, OF_FORMAT_RGBA);
    passFbo = new ofFbo();
    passFbo->allocate(w, h, OF_FORMAT_RGBA);
}

void Feedback::setResolution() {
    delete captureFbo;
    delete loopFbo;
    delete passFbo;
    allocateBuffers();
}

void Feedback::setup() { updateShape(); }

void Feedback::keyPressed(int key) {
    if (key == 32) updateShape();
}

void Feedback::midiEvent(ofxMidiMessage& msg) {
    if (nestedScene && msg.pitch >= 20 && msg.pitch <= 35) nestedScene->midiEvent(msg);
}

void Feedback::loadMacro(TiXmlHandle*) { updateShape(); }

void Feedback::mask() {
    if (application->parameterValues[P::backMask] == 0) return;
    // read the first time it is laid: most runs never mask this scene
    if (!maskImageRead) {
        maskImageRead = true;
        if (maskImage.loadImage("assets/maskCircle1280x720.png"))
            maskImage.resize(truncToInt(application->outputWidth), truncToInt(application->outputHeight));
    }
    const float outW = application->outputWidth;
    maskImage.draw(0, 0, outW + (ofGetWidth() - outW) * 0.5f, application->outputHeight);
}

void Feedback::capture(ofFbo* frame) {
    if (!frame || !captureFbo) return;
    // The frame is copied as it shows: every frame the road lends is upright when drawn plainly.
    captureFbo->begin(true);
    ofSetColor(255);
    frame->draw(0, 0, static_cast<float>(application->renderWidth), static_cast<float>(application->renderHeight));
    captureFbo->end();
}

void Feedback::pushFeedbackTransform(int W, int H) {
    const float* v = application->parameterValues;
    ofPushMatrix();
    ofTranslate(static_cast<float>(W / 2), static_cast<float>(H / 2), 0);
    ofTranslate(v[P::mediaX] * H, v[P::mediaY] * H, 0);
    ofRotateX(v[P::pitchRot]);
    ofRotate(v[P::rot]);
    ofScale(v[P::scale], v[P::scale], 1);
}

void Feedback::draw() {
    float* v = application->parameterValues;
    float* t = application->parameterTargets;
    const int W = application->renderWidth, H = application->renderHeight;
    const float hw = static_cast<float>(W / 2), hh = static_cast<float>(H / 2);
    const float fw = static_cast<float>(W), fh = static_cast<float>(H);
    const int remanence = truncToInt(v[P::feedbackRemanence] * 255);
    // The second copy and the camera undo the zoom; a zoom of 0 has no inverse, so they are left out.
    const float invScale = inverseScale(v[P::scale]);

    // the new frame is drawn over what the loop buffer holds (never cleared)
    loopFbo->begin(true);

    // the loop's turn, zoom and offset about the centre (transform A)
    pushFeedbackTransform(W, H);

    // the previous frame, dimmed by the remanence (transform B on top of A)
    ofPushMatrix();
    ofSetColor(remanence);
    captureFbo->draw(-hw, -hh);

    // double feedback, blended by `blendType` with what the loop holds so far, which the blend
    // program reads from a copy in passFbo (free until the threshold pass clears it)
    if (v[P::doubleFeedback] == 1 && invScale != 0) {
        copyPictureBeneath();
        ofPushMatrix();
        ofScale(invScale * invScale, invScale * invScale, 1);
        overlayBlendShader.begin();
        overlayBlendShader.setUniform1i("mode", truncToInt(v[P::blendType]));
        overlayBlendShader.setUniform1f("thresh", 0.3f);
        overlayBlendShader.setUniformTexture("tex1", passFbo->getTextureReference(), 1);
        captureFbo->draw(-hw, -hh);
        overlayBlendShader.end();
        ofPopMatrix();
    }

    // taijin: two mirrored one-sixth copies above and below the centre
    if (t[P::taijin] != 0) {
        t[P::backMask] = 1;
        for (int k = -1; k <= 1; k += 2) {
            ofPushMatrix();
            ofTranslate(0, k * 1.5f * fh / 6.0f, 0);
            ofScale(-1.0f / 6.0f, 1.0f / 6.0f, 1);
            mirrorBlendShader.begin();
            mirrorBlendShader.setUniform1f("thresh", 1.0f);
            mirrorBlendShader.setUniform1f("WIDTH", fw);
            mirrorBlendShader.setUniform1f("HEIGHT", fh);
            mirrorBlendShader.setUniform1i("invert", 1);
            mirrorBlendShader.setUniform1i("alpha", 1);
            mirrorBlendShader.setUniform1i("circleMode", 1);
            captureFbo->draw(-hw, -hh);
            mirrorBlendShader.end();
            ofPopMatrix();
        }
    }

    // the camera picture, with the zoom undone, placed and turned like the media
    ofPushMatrix();
    if (invScale != 0) {
        ofScale(invScale, invScale, 1);
        ofTranslate(-hw, -hh, 0);
        ofTranslate(v[P::mediaX] * W, -(v[P::mediaY] * H), H * v[P::mediaZ]);
        ofRotateX(v[P::mediaRotX]);
        ofRotateY(v[P::mediaRotY]);
        ofRotateZ(v[P::mediaRotZ]);
        if (v[P::camera] > 0 && grabber.isInitialized()) {
            overlayBlendShader.begin();
            overlayBlendShader.setUniform1i("mode", 0);
            overlayBlendShader.setUniform1f("thresh", 0.3f);
            grabber.draw(0, 0, fw, fh);
            overlayBlendShader.end();
        }
    }
    ofPopMatrix();

    // with `blackCenter` on, what follows is drawn in full white; otherwise in the remanence colour
    if (v[P::blackCenter] != 0) ofSetColor(255);

    // back to transform A, turned back by the scene's own rotation and pitch
    ofPopMatrix();  // B
    ofRotate(-v[P::rot]);
    ofRotateX(-v[P::pitchRot]);

    // the sources of new light: shapes and particles, then the polygon placed like the media
    if (v[P::noSource] == 0) {
        if (t[P::shapeNbPts] >= 1) drawShape();
        if (v[P::nbPoints] > 0) drawPoints();
        ofRotate(v[P::curShapeRot]);
        ofRotateX(v[P::mediaRotX]);
        ofRotateY(v[P::mediaRotY]);
        ofRotateZ(v[P::mediaRotZ]);
        ofTranslate(v[P::mediaX] * W, v[P::mediaY] * H, H * v[P::mediaZ]);
        if (shapeMesh.getNumVertices() > 0) drawWeighted([this] { shapeMesh.draw(); });
    }

    ofPopMatrix();  // A

    // the nested scene, its black parts transparent
    if (nestedScene) {
        alphaBlackShader.begin();
        alphaBlackShader.setUniform1f("alphaOffset", 1.0f);
        ofPushMatrix();
        if (nestedScene->drawsMirrored()) {  // turned back so that it stands upright
            ofTranslate(0, fh, 0);
            ofScale(1, -1, 1);
        }
        nestedScene->draw();
        ofPopMatrix();
        alphaBlackShader.end();
    }

    // the previous frame once more, over everything, through its alpha
    pushFeedbackTransform(W, H);
    ofSetColor(remanence);
    ofTranslate(-hw, -hh, 0);
    alphaBlend(captureFbo);
    ofPopMatrix();

    loopFbo->end();

    // the threshold pass always, the erosion pass while `erode` is on
    applyThreshold(loopFbo, passFbo);
    const bool eroded = v[P::erode] != 0;
    if (eroded) {
        std::swap(loopFbo, passFbo);
        applyErosion(loopFbo, passFbo);
    }
    const bool finishedOpaque = thresholdLeftOpaque && (!eroded || erosionLeftOpaque);

    // loopFbo holds the finished frame; it goes to the caller's target mirrored top to bottom
    std::swap(loopFbo, passFbo);
    loopFbo->draw(0, fh, fw, -fh);
    drewOpaque = finishedOpaque && drawsAsChecked();
}

void Feedback::checkOpaquePasses() {
    std::vector<ProbeDraw> thresholdDraws, erosionDraws;
    const ofColor white(255, 255, 255, 255);
    for (ofBlendMode blend : {OF_BLENDMODE_ALPHA, OF_BLENDMODE_DISABLED}) {
        for (float invert : {0.0f, 1.0f})
            for (float drywet : {0.01f, 0.5f, 1.0f, 4.0f})
                for (float saturation : {-1.0f, 0.0f, 1.0f, 3.0f})
                    thresholdDraws.push_back({blend, white, [=](ofShader& s) {
                                                  setThresholdUniforms(s, invert, drywet, saturation);
                                              }});
        for (int fast : {0, 1})
            erosionDraws.push_back({blend, white, [=](ofShader& s) { s.setUniform1i("fast", fast); }});
    }
    thresholdWritesOpaque = thresholdShader.isLoaded() && writesOpaque(thresholdShader, probePicture(false), thresholdDraws);
    erosionKeepsOpaque = writesOpaque(erodeShader, probePicture(true), erosionDraws);
}

// passFbo becomes an exact copy of loopFbo, the current target, whose matrices, colour and blend mode
// stay as they were.
void Feedback::copyPictureBeneath() {
    const ofColor colour = ofGetStyleColor();
    const ofBlendMode blend = ofGetBlendMode();
    passFbo->begin(true);
    ofDisableBlendMode();
    ofSetColor(255);
    loopFbo->draw(0, 0);
    passFbo->end();
    ofEnableBlendMode(blend);
    ofSetColor(colour);
}

void Feedback::applyThreshold(ofFbo* src, ofFbo* dst) {
    float* v = application->parameterValues;
    dst->begin(true);
    ofClear(0, 0, 0, 255);
    const bool bound = v[P::threshold] >= 0.01f;
    if (bound) {
        float invert = 0.0f;
        if (v[P::f_invertFrame] != 0)
            invert = 1.0f;
        else if (v[P::f_strobe] != 0 && v[P::doubleInversion] != 0)
            invert = 1.0f;
        thresholdShader.begin();
        setThresholdUniforms(thresholdShader, invert, v[P::threshold], v[P::saturation]);
    }
    ofSetColor(255, 255, 255);
    thresholdLeftOpaque = bound && thresholdShader.isLoaded() && thresholdWritesOpaque && drawsAsChecked();
    src->draw(0, 0);
    if (bound) thresholdShader.end();
    v[P::doubleInversion] = v[P::doubleInversion] == 0 ? 1.0f : 0.0f;
    v[P::f_invertFrame] = 0;
    dst->end();
}

void Feedback::applyErosion(ofFbo* src, ofFbo* dst) {
    dst->begin(true);
    ofClear(0, 0, 0, 255);
    erodeShader.begin();
    erodeShader.setUniform1i("fast", truncToInt(application->parameterValues[P::fastErode]));
    erosionLeftOpaque = erosionKeepsOpaque && drawsAsChecked();
    src->draw(0, 0);
    erodeShader.end();
    dst->end();
}

void Feedback::update() {
    float* v = application->parameterValues;
    float* t = application->parameterTargets;

    // the turns accumulate (a step that would leave a non-finite angle is not taken)
    const float rot = v[P::rot] + v[P::upRot];
    if (std::isfinite(rot)) v[P::rot] = t[P::rot] = rot;
    const float shapeTurn = v[P::curShapeRot] + v[P::shapeRot];
    if (std::isfinite(shapeTurn)) v[P::curShapeRot] = t[P::curShapeRot] = shapeTurn;

    if (nestedScene) nestedScene->update();

    updatePoints();

    // the polygon follows its target corner count
    if (static_cast<float>(shapePointCount) != t[P::shapeNbPts]) updateShape();

    // the camera is opened once, by the first update that asks for it, and retried while it fails
    if (v[P::camera] > 0) {
        if (grabber.isInitialized()) {
            grabber.update();
        } else {
            grabber.setVerbose(true);
            grabber.setDeviceID(truncToInt(v[P::camera]));
            grabber.initGrabber(application->renderWidth, application->renderHeight, true);
            grabber.setVerbose(false);
        }
    }
}
