#pragma once
// The glitch scene: new random static every drawn frame, as horizontal bars, vertical stripes or small
// squares, in random greys or in pure black and white. Steered by "glitch_mode " (0 bars, 1 stripes,
// 2 squares, anything else nothing) and "glitch_thresh " (non-zero: only black and white). No state,
// no files, an empty macro block; it has nothing to update.

#include <string>
#include <vector>

#include "scenes/scene.h"

class Glitch : public Scene {
public:
    explicit Glitch(AbstractApp* app);
    virtual ~Glitch() = default;

    void draw() override;
    // Space throws a random mode and threshold into the values (the targets pull them back).
    void keyPressed(int key) override;

    // The three kinds of static, each drawn in render coordinates into the bound target.
    void staticGlitch();  // 100 horizontal bars on black
    void staticLines();   // 150 vertical stripes on black
    void staticPoints();  // 1000 squares of 5 x 5 over what the target holds

private:
    // Sets the colour of the next element: black or white, or a grey 0..254.
    void pickGrey();
};
