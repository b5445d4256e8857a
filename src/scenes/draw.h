#pragma once
// The draw scene. It does not draw yet: its drawing, input and macro block come with its own work.
// What outside input hands it already lands here: the pen marker, stroke points and the end of a
// stroke (OSC tablet).

#include <string>
#include <vector>

#include "parameterSlots.h"
#include "placeholderScene.h"

class Draw : public PlaceholderScene {
public:
    explicit Draw(AbstractApp* app) : PlaceholderScene(app, "draw") {}

    // Adds a stroke point given in window pixels (x, y) and depth z. The first point after a stroke
    // ended starts a new one.
    void recordPoint(int x, int y, int z, ofColor colour) {
        AbstractApp& a = *application;
        const float* t = a.parameterTargets;
        if (a.parameterValues[P::draw_recording] == 0 && t[P::draw_recording] == 0) {
            liveStroke.clear();
            strokeColors.clear();
            a.parameterTargets[P::draw_recording] = 1;
        }
        // in float: a pen far outside the window must not overflow
        liveStroke.push_back(ofVec3f(static_cast<float>(x) - static_cast<float>(a.renderWidth / 2) + t[P::draw_ox],
                                     static_cast<float>(y) - static_cast<float>(a.renderHeight / 2) + t[P::draw_oy],
                                     static_cast<float>(z) + t[P::draw_oz]));
        strokeColors.push_back(colour);
    }

    // Ends the stroke and keeps it as a drawing.
    void destruction(int mode) {
        AbstractApp& a = *application;
        a.parameterTargets[P::draw_destroy] = 1;
        a.parameterTargets[P::draw_destroyMode] = static_cast<float>(mode);
        a.parameterTargets[P::draw_recording] = 0;
        drawings.push_back(liveStroke);
    }

    // Pen marker position in window pixels.
    int penX = 0, penY = 0;
    // The stroke being recorded (drawing frame: origin at the centre of the render area), one colour
    // per point, and the stored drawings.
    std::vector<ofVec3f> liveStroke;
    std::vector<ofColor> strokeColors;
    std::vector<std::vector<ofVec3f>> drawings;
};
