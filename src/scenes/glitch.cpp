// Random static: the draw order of the random numbers is part of the behaviour (one generator for the
// whole program), so every element draws its numbers in the order its rectangle needs them.

#include "scenes/glitch.h"

#include "parameterSlots.h"

Glitch::Glitch(AbstractApp* app) : Scene(app) { name = "glitch"; }

void Glitch::keyPressed(int key) {
    if (key != 32) return;
    application->parameterValues[P::glitch_mode] = static_cast<float>(truncToInt(ofRandom(0, 4)));
    application->parameterValues[P::glitch_thresh] = static_cast<float>(truncToInt(ofRandom(0, 2)));
}

void Glitch::draw() {
    switch (truncToInt(application->parameterValues[P::glitch_mode])) {
        case 0: staticGlitch(); break;
        case 1: staticLines(); break;
        case 2: staticPoints(); break;
        default: break;
    }
    ofSetColor(255);
}

void Glitch::pickGrey() {
    if (application->parameterValues[P::glitch_thresh] != 0)
        ofSetColor(static_cast<float>(truncToInt(ofRandom(0, 2)) * 255));
    else
        ofSetColor(static_cast<float>(truncToInt(ofRandom(0, 255))));
}

void Glitch::staticGlitch() {
    const int W = application->renderWidth, H = application->renderHeight;
    ofClear(0, 0, 0, 255);
    for (int i = 0; i < 100; i++) {
        const int h = truncToInt(ofRandom(0, static_cast<float>(H / 4)));
        const int p = truncToInt(ofRandom(0, static_cast<float>(W)));
        const int q = truncToInt(ofRandom(0, static_cast<float>(H)));
        pickGrey();
        // a bar from the left half runs on past the right edge; one from the right half starts at 0
        if (p < W / 2)
            ofDrawRectangle(static_cast<float>(p), static_cast<float>(q - h / 2), static_cast<float>(W),
                            static_cast<float>(h));
        else
            ofDrawRectangle(0, static_cast<float>(q - h / 2), static_cast<float>(p), static_cast<float>(h));
    }
}

void Glitch::staticLines() {
    const int W = application->renderWidth, H = application->renderHeight;
    ofClear(0, 0, 0, 255);
    for (int i = 0; i < 150; i++) {
        const int w = truncToInt(ofRandom(0, 25));
        const int p = truncToInt(ofRandom(0, static_cast<float>(W)));
        pickGrey();
        ofDrawRectangle(static_cast<float>(p - w / 2), 0, static_cast<float>(w), static_cast<float>(H));
    }
}

void Glitch::staticPoints() {
    const int W = application->renderWidth, H = application->renderHeight;
    for (int i = 0; i < 1000; i++) {
        const int p = truncToInt(ofRandom(0, static_cast<float>(W)));
        const int q = truncToInt(ofRandom(0, static_cast<float>(H)));
        pickGrey();
        ofDrawRectangle(static_cast<float>(p - 2), static_cast<float>(q - 2), 5, 5);
    }
}
