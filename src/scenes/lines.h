#pragma once
// The lines scene: horizontal scan lines on black, bent up, down and in depth by 50 invisible
// attractors that drift vertically through the frame. Lines are drawn as polylines or meshes, stepped
// into blocks (`lines_ySquare`, `lines_zSquare`), thickened (`shapeWeight`) and turned in 3D (the media
// transform). No files, an empty macro block. A line spacing below one pixel draws no lines.

#include <string>
#include <vector>

#include "scenes/scene.h"

class Lines : public Scene {
public:
    explicit Lines(AbstractApp* app);
    virtual ~Lines() = default;

    void draw() override;
    // Moves every attractor by `speed`; one that left the band above or below the frame comes back at
    // the other end.
    void update() override;
    // Controllers 2, 4, 6, 7, 8, 9 and 75 write the targets of the scene's parameters (never invoked
    // by the application; channels 1 and 3 are ignored).
    void midiEvent(ofxMidiMessage& msg) override;

    // Seeds the 50 attractors again for the current render size.
    void setResolution();

    // Spacing of the lines, their horizontal vertex step and the first quantisation step, from the
    // values of `lines_ySquare` and `lines_yres` for a render height.
    struct Steps {
        int q = 1;  // block size of the first vertex
        int d = 0;  // line spacing (no lines below 1)
        int e = 1;  // horizontal step between vertices
    };
    static Steps steps(int H, float ySquare, float yres);

    // (x, y, depth sign and amount, strength) per attractor, in render pixels
    std::vector<ofVec4f> attractors;

    static constexpr int kAttractors = 50;
    // redraws of one line for thickness; the parameter may come from anywhere
    static constexpr int kMaxWeightRedraws = 64;

private:
    void seedAttractors();
    // The bent vertices of the line at height y into `mesh` or `polyline`.
    void buildLine(int y, int e, int& s);
    void drawLine(int y);

    ofMesh mesh;
    ofPolyline polyline;
};
