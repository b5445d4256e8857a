#pragma once
// The draw scene shows up to about a thousand points in 3D and joins every two points whose
// distance lies within a band (draw_minConnectionLength .. draw_maxConnectionLength) by a line. Its
// point sets are the stored drawings (the ".csv" point files and pictures of "draw/", read once at
// construction), the stroke being recorded (from the mouse, a tablet over OSC, gap filling or the
// lightning generator) and the mirror of the shown set. It morphs from the shown set to a chosen
// one, and animates the points (destroy, drift, pan, jitter).
//
// Coordinates are in the drawing's own frame: origin at the centre of the render area, x to the
// right, y downward, z toward the viewer, in render pixels.
//
// Every stroke is saved whole under "draw/testDB/<n>.csv" as it grows (once per update that added
// points); the writes run on a worker thread (the newest text of a file wins) and replace the file
// atomically, and a number whose file exists from an earlier run is skipped, so a performer's
// earlier strokes are never overwritten.
//
// Threads: everything runs on the main thread; drawLock guards the point sets between draw() and
// the part of update() that changes them.

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "scenes/scene.h"
#include "utils/latestFileWriter.h"

class Draw : public Scene {
public:
    explicit Draw(AbstractApp* app);
    ~Draw() override;

    void draw() override;
    void update() override;
    void mousePressed(int x, int y, int button) override;
    void mouseDragged(int x, int y, int button) override;
    void mouseMoved(int x, int y) override;
    void keyPressed(int key) override;

    // ---- drawings, strokes and files ----
    // Reads the drawings of "draw/" (construction only).
    void load();
    // The pictures among them, which load() reads.
    static std::vector<std::string> startPictures();
    // Adds a stroke point given in window pixels (and a depth); starts a new stroke when recording
    // is off. The stroke file is rewritten with every point kept.
    void recordPoint(int x, int y, int z, ofColor colour);
    // Writes a drawing file (the newest text of each path reaches the disk, atomically).
    void savePoints(std::string path, const std::vector<ofVec3f>& points);
    // One step of gap filling toward the command-clicked point.
    void liveInterpolate();
    // Ends the stroke, stores it as a drawing and starts the destroy animation `mode`.
    void destruction(int mode);
    // Hands the stroke to the file writer when points were added since it last did. Points recorded
    // within one update are written together at its end, so the stroke is formatted once per update
    // however many points arrive (several mouse events, hundreds of lightning steps).
    void saveStroke();
    // Writes the stroke and waits until every stroke file handed to the writer is on disk.
    void flushFiles();

    // ---- morph, mirror, lightning ----
    // Morphs from the shown set to drawing `index` (nothing for a drawing that does not exist).
    void preparePoints(int index);
    // Morphs the shown set into its left-right mirror, flattened to z = 0.
    void vMirror();
    // Ends the stroke and starts `count` lightning heads at height y (damping z).
    void _createLightning(int count, int y, int z);

    // Drawing file text: one "x,y,z" point per line, integers read, other lines skipped.
    static std::vector<ofVec3f> parsePoints(const std::string& text);
    // The text savePoints writes.
    static std::string formatPoints(const std::vector<ofVec3f>& points);
    // Points of a picture scanned at the render size: saturated pixels, filled up with dark ones.
    static std::vector<ofVec3f> scanPicture(ofPixels pixels, int renderWidth, int renderHeight, int scanStep);
    // Orders by decreasing angle about the origin (the polar ordering of stored drawings).
    static bool dist(const ofVec3f& a, const ofVec3f& b);

    // Limits for counts that come from files and parameters, so no set or loop grows without end.
    static constexpr int kMaxDrawingPoints = 4000;  // points kept from one drawing file
    static constexpr int kMaxConnectedPoints = 1000;  // points animated and connected
    static constexpr int kMaxBoltHeads = 256;
    static constexpr int kMaxWeightRedraws = 64;

    enum class Target { None, Drawing, Stroke, Mirror };

    std::vector<std::vector<ofVec3f>> drawings;
    std::vector<ofVec3f> liveStroke;
    std::vector<ofColor> strokeColors;
    Target targetKind = Target::None;
    int targetDrawing = -1;  // the drawing shown when targetKind is Drawing
    std::vector<ofVec3f> morphSource;
    std::vector<ofVec3f> mirrorPoints;
    std::vector<int> correspondence;
    int matchMode = 0;
    float morphProgress = -1;
    int currentDrawing = 0;
    int pointCount = 0;
    ofMesh pointMesh;
    std::vector<ofVec3f> jitter;
    ofMesh fromMesh, toMesh, bandMesh;
    int scanStep = 2;
    std::vector<ofVec3f> boltPoints;
    std::vector<float> boltEnergy;
    bool interpolating = false;
    int interpolateFrom = 0, interpolateTo = 0;
    int penX = 0, penY = 0;
    int lastHoldX = 0, lastHoldY = 0;
    std::mutex drawLock;

    // The set shown and morphed toward, or null when there is none.
    std::vector<ofVec3f>* targetSet();
    // Index in a set of n points of animated point j (j below kMaxConnectedPoints): up to that many
    // points, point j itself; beyond, an even subsample (every k-th point, evenly spread, so the whole
    // figure moves) or, with `newest`, the last points (so a stroke being drawn keeps growing).
    static int animatedIndex(int j, int n, bool newest);
    // For each animated point, its index in the target set (worked out once per update).
    std::vector<int> animated;

private:
    bool commandDown() const;
    void startStroke();
    void stepLightning();
    void panAndDrift();
    void destroyStep();
    void cull();
    // Fills `animated`: the target set's points that move and connect this update.
    void chooseAnimatedPoints();
    // The stroke being recorded (a drawn stroke or a lightning bolt) is the target set.
    bool drawingLive();
    void updateJitter();
    void updatePositions();
    void updateConnections();
    void holdRecording();
    void drawBand();

    LatestFileWriter strokeWriter;
    std::string strokePath;      // file of the stroke being recorded
    bool strokeChanged = false;  // the stroke has points its file does not hold yet
    std::set<int> strokesOfThisRun;  // stroke numbers written by this run (their files may be rewritten)
};
