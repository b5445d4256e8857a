#pragma once
// The feedback scene, the default scene of layer 0: every frame it draws the previous finished frame
// back into itself (turned, zoomed, tinted), adds the camera picture, geometric shapes, fading
// particles and optionally a nested scene, then runs the result through a threshold pass and an
// optional erosion pass. The finished frame comes back through capture() and feeds the next frame.
//
// Orientation: like the Cinema scene, this scene hands its frame to the target mirrored top to bottom
// (the frame road shows such scenes through an unflipped texture), while its own buffers hold the
// picture upright; capture() therefore copies the frame it is lent as it shows, without a flip.

#include <functional>
#include <vector>

#include "scenes/scene.h"

// One particle of the feedback scene.
struct EPoint {
    float x = 0;           // 0..W
    float y = 0;           // 0..H
    float z = 0;           // always 0
    float size = 0;        // full diameter in pixels, 0..25
    float life = 0.01f;    // brightness and size factor
    float lifeStep = 0.2f; // change of life per update
    bool fadingIn = true;  // true while life rises
};

class Feedback : public Scene {
public:
    explicit Feedback(AbstractApp* app);
    virtual ~Feedback() = default;

    void setup() override;
    void draw() override;
    // The finished frame covers the target. It is opaque when the last pass that made it wrote
    // opaque texels: the threshold pass and, while `erode` is on, the erosion pass, each with a
    // program that was seen to do so when it was loaded (checkOpaquePasses), drawn white under a
    // replacing blend; and the frame itself was drawn white under a replacing blend.
    bool coversOpaque() const override { return drewOpaque; }
    void mask() override;
    void capture(ofFbo* frame) override;
    void update() override;
    void keyPressed(int key) override;
    void midiEvent(ofxMidiMessage& msg) override;
    void loadMacro(TiXmlHandle* handle) override;
    bool drawsMirrored() const override { return true; }

    // Re-creates the three frame buffers at the current render size.
    void setResolution();
    // Renews the fifteen shape colours from `tintAmp`.
    void updateRandomColor();

    // ---- shapes and particles ----
    // Rebuilds shapeMesh from the targets of `shapeNbPts` and `shapeStyle`.
    void updateShape();
    // Bars or the pentagram (the polygon itself is shapeMesh, drawn by draw()).
    void drawShape();
    void drawPoints();
    // Horizontal centres of the bars for a render width and a bar count n (n of 1 or more).
    static std::vector<float> barCenters(int W, float n);
    // One step of the particle system: ageing, thinning out, renewal.
    void updatePoints();

    // The threshold pass (always) and the erosion pass (while `erode` is on).
    void applyThreshold(ofFbo* src, ofFbo* dst);
    void applyErosion(ofFbo* src, ofFbo* dst);
    // Checks, after the threshold and erosion programs are loaded, whether they really write opaque
    // texels: the threshold program over any picture, for a spread of the values its pass sends; the
    // erosion program over an opaque picture (it keeps alpha). Their text alone is not trusted, since
    // it may have been edited.
    void checkOpaquePasses();

    // Limits for counts that come from parameters (any value may arrive from outside).
    static constexpr int kMaxShapeCorners = 1024;
    static constexpr int kMaxPoints = 5000;
    static constexpr int kMaxWeightRedraws = 64;
    static constexpr int kShapeColorCount = 15;

    ofFbo* loopFbo = nullptr;
    ofFbo* passFbo = nullptr;
    ofFbo* captureFbo = nullptr;
    ofImage maskImage;
    bool maskImageRead = false;  // the mask picture is read by the first mask()
    ofShader invertShader;
    ofShader thresholdShader;
    ofShader erodeShader;
    ofShader alphaBlackShader;
    ofShader overlayBlendShader;
    ofShader mirrorBlendShader;
    ofMesh shapeMesh;
    int shapePointCount = 0;
    ofColor shapeColors[kShapeColorCount];
    std::vector<EPoint> points;
    Scene* nestedScene = nullptr;
    ofVideoGrabber grabber;

private:
    bool drewOpaque = false;
    // What checkOpaquePasses found for the loaded programs.
    bool thresholdWritesOpaque = false, erosionKeepsOpaque = false;
    // The last threshold pass, and the erosion pass after it, left an opaque picture.
    bool thresholdLeftOpaque = false, erosionLeftOpaque = false;
    void allocateBuffers();
    void copyPictureBeneath();
    // Push + the feedback transform about the centre (for the loop and for the last copy of the
    // previous frame).
    void pushFeedbackTransform(int W, int H);
    // Draws fn at the origin and at whole-pixel offsets, `shapeWeight` times, to thicken lines.
    void drawWeighted(const std::function<void()>& fn);
};
