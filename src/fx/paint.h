#pragma once
// The stamp plan of the paint effect, apart from any drawing: a grid of jittered sample points over
// the picture, and for every point whose brightness passes the test, one brush stamp with its
// colour, turn, brush, paint-texture offset and size. Random numbers come from the program's
// generator, per cell in this order: dx, dy, and for a stamped cell brush, texOffX, texOffY, size.

#include <vector>

class ofPixels;
class ofImage;

struct PaintStamp {
    float x, y;          // centre, in the y-down coordinates of the render size
    float degrees;       // turn about the view axis
    int brush;           // index into the brush list
    float texOffX, texOffY;
    float size;          // scale of the brush
    float hue, saturation, brightness;  // sampled colour, 0..255 each
};

struct PaintGrid {
    int width, height;   // render size
    float resolution;    // `paintResolution`: the grid step is height x resolution, at least 5 pixels
                         // (and large enough for at most a million cells)
    bool invert;         // stamp the dark points instead of the bright ones
    float evolution;     // `pertEvo`: scale of the noise field that turns the strokes
};

// Grid step for a render height and `paintResolution` (at least 5; NaN counts as 0).
int paintGridStep(int height, float resolution);

// The stamps of one frame. `picture` is the frame as read back (RGBA, rows in GL order); a point is
// sampled at the row shown at its stamp's height, clamped into the picture. brushWidths and
// brushHeights give the brushes' sizes; paintWidth x paintHeight is the paint texture's size (0 x 0
// when it is missing: the offsets are then drawn below 0). Nothing is stamped without brushes.
std::vector<PaintStamp> planPaintStamps(const ofPixels& picture, const PaintGrid& grid, float sizeMin,
                                        float sizeMax, const std::vector<int>& brushWidths,
                                        const std::vector<int>& brushHeights, float paintWidth,
                                        float paintHeight);
