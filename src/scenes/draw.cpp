// The draw scene: drawings and their files, stroke recording, gap filling, the morph, the mirror,
// the lightning, the per-frame animation and the connection band.

#include "scenes/draw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>

#include "parameterSlots.h"

namespace {

const double kTwoPi = 6.283185307179586;

// The leading decimal integer of a field ("12.7" -> 12, "-3x" -> -3, no digits -> 0).
float leadingInteger(const std::string& field) {
    // Spaces and tabs before the sign are skipped, and digits stop at the first other character,
    // so "3\r" from a file with carriage returns still reads as 3.
    size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) i++;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    double value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; i++) {
        value = value * 10 + (field[i] - '0');
        if (value > 1e9) value = 1e9;  // far outside any frame; keeps every later product finite
    }
    return static_cast<float>(negative ? -value : value);
}

// "%g": the general format with six significant digits.
std::string general(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// A vertex colour of a mesh on the 0..255 scale.
ofColor meshColour(const ofMesh& mesh, size_t i) {
    const ofVec4f c = mesh.getColorf(static_cast<int>(i));
    return ofColor(c.x * 255, c.y * 255, c.z * 255, c.w * 255);
}

// The extension may appear anywhere in the path, and only these exact spellings count, so a name
// ending in .Png is not taken as a picture.
bool isPicturePath(const std::string& path) {
    for (const char* kind : {".jpg", ".png", ".gif", ".JPG", ".PNG", ".GIF"})
        if (path.find(kind) != std::string::npos) return true;
    return false;
}

float distance3(const ofVec3f& a, const ofVec3f& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// load fills drawings before preparePoints(1) targets the second of them; with fewer than two
// drawings that call returns without changing anything.
Draw::Draw(AbstractApp* app) : Scene(app) {
    name = "draw";
    load();
    preparePoints(1);
}

// Saves any changed stroke and flushes strokeWriter before the scene goes.
Draw::~Draw() { flushFiles(); }

// The point set that the per-frame steps change and show: a stored drawing, the stroke being
// recorded or the mirror; null for an out-of-range drawing index or another kind. It points into
// drawings, so callers fetch it afresh rather than keep it across a push_back to drawings.
std::vector<ofVec3f>* Draw::targetSet() {
    switch (targetKind) {
        case Target::Drawing:
            return targetDrawing >= 0 && targetDrawing < static_cast<int>(drawings.size()) ? &drawings[targetDrawing]
                                                                                        : nullptr;
        case Target::Stroke: return &liveStroke;
        case Target::Mirror: return &mirrorPoints;
        default: return nullptr;
    }
}

// Maps slot j of at most kMaxConnectedPoints shown points to an index into a set of n. Small sets
// map one to one; newest takes the last kMaxConnectedPoints; otherwise slots spread evenly, so
// with n three times the limit slot j picks 3j. The 64-bit product keeps j times n from
// overflowing.
int Draw::animatedIndex(int j, int n, bool newest) {
    if (n <= kMaxConnectedPoints) return j;
    if (newest) return n - kMaxConnectedPoints + j;
    return static_cast<int>(static_cast<int64_t>(j) * n / kMaxConnectedPoints);
}

// Tests the recording target rather than its value, for the reason given in recordPoint.
bool Draw::drawingLive() {
    return targetKind == Target::Stroke && application->parameterTargets[P::draw_recording] != 0;
}

bool Draw::commandDown() const { return application->keyStates[OF_KEY_COMMAND]; }

// ---- drawings and files --------------------------------------------------------------------------

bool Draw::dist(const ofVec3f& a, const ofVec3f& b) {
    // Despite its name this compares polar angles about the origin, taken into 0 to 2π, and serves
    // as a sort order: (0,-1) at 3π/2 comes before (0,1) at π/2, which comes before (1,0) at 0.
    auto angle = [](const ofVec3f& p) { return std::fmod(std::atan2(double(p.y), double(p.x)) + kTwoPi, kTwoPi); };
    return angle(a) > angle(b);
}

// Each line with exactly three comma fields becomes one point of whole numbers, "1.5,2,3" giving
// (1,2,3); other lines, including the empty one after a final newline, are skipped, and reading
// stops at kMaxDrawingPoints points.
std::vector<ofVec3f> Draw::parsePoints(const std::string& text) {
    std::vector<ofVec3f> points;
    size_t start = 0;
    while (start <= text.size() && static_cast<int>(points.size()) < kMaxDrawingPoints) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::vector<std::string> fields = ofSplitString(text.substr(start, end - start), ",");
        if (fields.size() == 3)
            points.emplace_back(leadingInteger(fields[0]), leadingInteger(fields[1]), leadingInteger(fields[2]));
        if (end == text.size()) break;
        start = end + 1;
    }
    return points;
}

std::string Draw::formatPoints(const std::vector<ofVec3f>& points) {
    std::string text;
    text.reserve(points.size() * 16);
    // Whole numbers come back unchanged through parsePoints, but fractions do not: 12.5 written
    // here reads back as 12.
    for (const ofVec3f& p : points) text += general(p.x) + "," + general(p.y) + "," + general(p.z) + "\n";
    return text;
}

// pixels is a copy, so the resize leaves the caller's image alone. The longer side is fitted to
// the render size: 2000 by 1000 with W 1280 becomes 1280 by 640.
std::vector<ofVec3f> Draw::scanPicture(ofPixels pixels, int W, int H, int step) {
    std::vector<ofVec3f> out;
    if (!pixels.isAllocated() || W < 1 || H < 1) return out;
    const int pw = pixels.getWidth(), ph = pixels.getHeight();
    if (pw > ph)
        pixels.resize(W, std::max(1, truncToInt(static_cast<float>(ph) * W / pw)));
    else
        pixels.resize(std::max(1, truncToInt(static_cast<float>(pw) * H / ph)), H);
    const int w = pixels.getWidth(), h = pixels.getHeight();
    step = std::max(step, 1);

    std::vector<ofVec3f> saturated, dark;
    // Sampled every step pixels with centred coordinates; strongly saturated pixels become points
    // at z 0, dark ones points whose z is their distance from the centre, and the rest are
    // dropped.
    for (int y = 0; y < h; y += step)
        for (int x = 0; x < w; x += step) {
            const ofColor c = pixels.getColor(x, y);
            const float px = x - w * 0.5f, py = y - h * 0.5f;
            if (c.getSaturation() > 200)
                saturated.emplace_back(px, py, 0);
            else if (c.getBrightness() < 50)
                dark.emplace_back(px, py, std::sqrt(px * px + py * py));
        }

    const size_t S = saturated.size();
    // Over 1000 saturated points are thinned: 2500 gives s 2, L 0, 2 … 998 and indices 0, 5 …
    // 2495, so 500 points.
    if (S > 1000) {
        const size_t s = S / 1000;
        for (size_t L = 0; L <= 999; L += s) out.push_back(saturated[S * L / 1000]);
    } else {
        out = saturated;
    }
    const size_t kept = out.size(), D = dark.size();
    // Dark points then fill the count to exactly 1000 from the start of their list: with 500 kept
    // and 800 dark, i runs 0 to 499 and indices 300*i/1000 run 0 to 149. No more dark points than
    // kept adds none.
    if (kept < 1000 && D > kept)
        for (size_t i = 0; i <= 999 - kept; i++) out.push_back(dark[(D - kept) * i / 1000]);
    return out;
}

namespace {
constexpr const char* kDrawingsFolder = "draw/";
}  // namespace

std::vector<std::string> Draw::startPictures() {
    std::vector<std::string> pictures;
    ofDirectory folder;
    folder.listDir(kDrawingsFolder);
    for (size_t i = 0; i < folder.size(); i++)
        if (isPicturePath(folder.getPath(i))) pictures.push_back(folder.getPath(i));
    return pictures;
}

// Each picture and each CSV file in the folder becomes one drawing, in listing order, with other
// entries skipped, so drawing indices follow the listing; every drawing is sorted by angle with
// dist.
void Draw::load() {
    ofDirectory folder;
    folder.listDir(kDrawingsFolder);
    for (size_t i = 0; i < folder.size(); i++) {
        const std::string path = folder.getPath(i);
        std::vector<ofVec3f> points;
        if (isPicturePath(path)) {
            ofPixels pixels;
            if (ofLoadImage(pixels, path))
                points = scanPicture(pixels, application->renderWidth, application->renderHeight, scanStep);
        } else if (path.find(".csv") != std::string::npos) {
            points = parsePoints(ofBufferFromFile(path).getText());
        } else {
            continue;
        }
        std::sort(points.begin(), points.end(), dist);
        drawings.push_back(points);
    }
}

void Draw::savePoints(std::string path, const std::vector<ofVec3f>& points) { strokeWriter.write(path, formatPoints(points)); }

void Draw::saveStroke() {
    // The flag is cleared before the write, so an unchanged stroke is not written again.
    if (!strokeChanged) return;
    strokeChanged = false;
    savePoints(strokePath, liveStroke);
}

void Draw::flushFiles() {
    saveStroke();
    strokeWriter.flush();
}

// ---- strokes -----------------------------------------------------------------------------------

void Draw::startStroke() {
    float* v = application->parameterValues;
    float* t = application->parameterTargets;
    int number = truncToInt(v[P::draw_currentDrawing]) + 1;
    // strokes of earlier runs keep their files: take the first number that is free
    for (int tries = 0; tries < 100000; tries++, number++)
        if (strokesOfThisRun.count(number) || !ofFile::doesFileExist("draw/testDB/" + general(number) + ".csv")) break;
    strokesOfThisRun.insert(number);
    saveStroke();  // the stroke that ends keeps its last points
    // Value and target are both set so the next parameter step does not pull the number back.
    v[P::draw_currentDrawing] = t[P::draw_currentDrawing] = static_cast<float>(number);
    liveStroke.clear();
    strokeColors.clear();
    targetKind = Target::Stroke;
    t[P::draw_recording] = 1;
}

void Draw::recordPoint(int x, int y, int z, ofColor colour) {
    float* v = application->parameterValues;
    float* t = application->parameterTargets;
    const int W = application->renderWidth, H = application->renderHeight;
    // A recorded point ends any morph, so updatePositions shows the stroke as it is, and stops any
    // destruction.
    morphProgress = -1;
    t[P::draw_destroy] = 0;
    // centred in floats: a pen far outside the picture (a saturated OSC position) must not wrap round
    const ofVec3f p(static_cast<float>(x) - static_cast<float>(W / 2) + t[P::draw_ox],
                    static_cast<float>(y) - static_cast<float>(H / 2) + t[P::draw_oy], static_cast<float>(z) + t[P::draw_oz]);
    // A point is kept only when farther than recInterval from the last kept one; an empty stroke
    // measures 100000. With W 1280 and no offset, x 700 is stored as 60.
    const float d = liveStroke.empty() ? 100000.0f : distance3(liveStroke.back(), p);
    if (d > v[P::draw_recInterval] || std::isnan(d)) {
        // Recording is off once its target is 0 (an ended stroke, key r, start-up). The value only
        // follows at the next parameter step, so testing it would start a new stroke for every
        // point that arrives within one update (several mouse events, every lightning step).
        if (t[P::draw_recording] == 0) startStroke();
        liveStroke.push_back(p);
        strokeColors.push_back(colour);
        strokePath = "draw/testDB/" + general(v[P::draw_currentDrawing]) + ".csv";
        strokeChanged = true;
    }
    // pointCount follows the stroke even when the point was too close to keep.
    pointCount = static_cast<int>(liveStroke.size());
}

// Called each update while interpolating, it adds at most one point from interpolateFrom toward
// interpolateTo. Example: P at 0 and Q at 100 on x, connection lengths 10 and 40: a step of 25
// adds (25,0,0), and the next call starts there, until the gap falls below the maximum length.
void Draw::liveInterpolate() {
    const float* v = application->parameterValues;
    const float* t = application->parameterTargets;
    const int n = static_cast<int>(liveStroke.size());
    // gap filling needs both ends inside the stroke
    if (interpolateFrom < 0 || interpolateTo < 0 || interpolateFrom >= n || interpolateTo >= n) {
        interpolating = false;
        return;
    }
    const ofVec3f P = liveStroke[interpolateFrom], Q = liveStroke[interpolateTo];
    const float gap = distance3(Q, P);
    // The negated test also stops on a NaN gap; a zero gap would divide by zero below.
    if (!(gap >= v[P::draw_maxConnectionLength]) || gap == 0) {
        interpolating = false;
        return;
    }
    const float step = ofRandom(v[P::draw_minConnectionLength], v[P::draw_maxConnectionLength] - 1);
    if (!(step > 0)) {  // a step that does not move toward the click would never close the gap
        interpolating = false;
        return;
    }
    const ofVec3f N = P + (Q - P) / gap * step;
    const int W = application->renderWidth, H = application->renderHeight;
    // The point is turned back into screen coordinates so recordPoint's centring returns N, up to
    // truncation.
    recordPoint(truncToInt(N.x + W / 2 - t[P::draw_ox]), truncToInt(N.y + H / 2 - t[P::draw_oy]),
                truncToInt(N.z - t[P::draw_oz]), ofColor(255));
    const int last = static_cast<int>(liveStroke.size()) - 1;
    // the new point did not bring the stroke nearer (it was too close to be kept): stop
    if (last < 0 || last == interpolateFrom || !(distance3(Q, liveStroke[last]) < gap)) {
        interpolating = false;
        return;
    }
    interpolateFrom = last;
}

// The stroke is also appended, sorted by angle, as a new drawing; stable_sort keeps drawn order
// among equal angles. destroyStep then works in the chosen mode on whatever set targetSet gives.
void Draw::destruction(int mode) {
    float* t = application->parameterTargets;
    t[P::draw_destroy] = 1;
    t[P::draw_destroyMode] = static_cast<float>(mode);
    t[P::draw_recording] = 0;
    morphProgress = -1;
    saveStroke();  // the file keeps the order in which the stroke was drawn
    std::stable_sort(liveStroke.begin(), liveStroke.end(), dist);
    drawings.push_back(liveStroke);
}

void Draw::mousePressed(int x, int y, int) {
    // Only a click with the command key, on a stroke already started, records a point and starts
    // gap filling between that click and the point before it.
    if (!commandDown() || liveStroke.empty()) return;
    recordPoint(x, y, 0, ofColor(255));
    // gap filling needs the click and a point before it
    if (liveStroke.size() < 2) return;
    interpolating = true;
    interpolateFrom = static_cast<int>(liveStroke.size()) - 2;
    interpolateTo = static_cast<int>(liveStroke.size()) - 1;
}

void Draw::mouseDragged(int x, int y, int) {
    recordPoint(x, y, 0, ofColor(255));
    penX = ofGetMouseX();
    penY = ofGetMouseY();
}

void Draw::mouseMoved(int, int) {
    penX = ofGetMouseX();
    penY = ofGetMouseY();
}

// ---- morph, mirror, lightning ------------------------------------------------------------------

void Draw::preparePoints(int index) {
    if (index < 0 || index >= static_cast<int>(drawings.size())) return;
    float* v = application->parameterValues;
    v[P::draw_recording] = 0;
    v[P::draw_destruction] = 0;
    morphProgress = 0;
    std::vector<ofVec3f>* shown = targetSet();
    if (shown && !shown->empty())
        morphSource = *shown;
    else if (currentDrawing >= 0 && currentDrawing < static_cast<int>(drawings.size()))
        morphSource = drawings[currentDrawing];
    else
        morphSource.clear();
    mirrorPoints.clear();
    targetKind = Target::Drawing;
    targetDrawing = index;
    const std::vector<ofVec3f>& target = drawings[index];
    if (morphSource.empty() || target.empty()) return;

    const size_t own = morphSource.size();
    // A smaller source repeats cyclically to the target's size: 3 points toward 7 become indices
    // 0,1,2,0,1,2,0. A larger source keeps its extra points unused.
    for (size_t i = 0; morphSource.size() < target.size(); i++) morphSource.push_back(morphSource[i % own]);

    correspondence.clear();
    // Mode 1 greedily pairs each target point, in order, with the nearest unused source point in x
    // and y closer than 10000; a point with none falls back to source 0. Other modes pair by
    // index.
    if (matchMode == 1) {
        std::vector<bool> used(morphSource.size(), false);
        for (const ofVec3f& goal : target) {
            int best = -1;
            float bestDistance = 10000;
            for (size_t s = 0; s < morphSource.size(); s++) {
                if (used[s]) continue;
                const float dx = morphSource[s].x - goal.x, dy = morphSource[s].y - goal.y;
                const float d = std::sqrt(dx * dx + dy * dy);
                if (d < bestDistance) bestDistance = d, best = static_cast<int>(s);
            }
            if (best >= 0) used[best] = true;
            correspondence.push_back(std::max(best, 0));
        }
    } else {
        for (size_t i = 0; i < morphSource.size(); i++) correspondence.push_back(static_cast<int>(i));
    }
    currentDrawing = index;
    pointCount = static_cast<int>(target.size());
}

// Mirrors the shown points, or the current drawing, across the vertical axis with z flattened:
// (30,-10,5) becomes (-30,-10,0). correspondence ties each mirror point to its source, so the
// morph moves every point to its mirror.
void Draw::vMirror() {
    std::vector<ofVec3f>* shown = targetSet();
    std::vector<ofVec3f> source;
    if (shown && !shown->empty())
        source = *shown;
    else if (currentDrawing >= 0 && currentDrawing < static_cast<int>(drawings.size()))
        source = drawings[currentDrawing];
    if (source.empty()) return;  // nothing shown and no drawing to mirror
    // the mirror of the points shown: of a large set, those the animation picks
    const bool newest = shown && !shown->empty() && drawingLive();
    morphProgress = 0;
    morphSource = source;
    correspondence.clear();
    mirrorPoints.clear();
    const int n = static_cast<int>(morphSource.size());
    for (int i = 0; i < n && i < kMaxConnectedPoints; i++) {
        const int from = animatedIndex(i, n, newest);
        mirrorPoints.emplace_back(-morphSource[from].x, morphSource[from].y, 0);
        correspondence.push_back(from);
    }
    targetKind = Target::Mirror;
}

// destruction(3) asks destroyStep to clear the shown set and stops recording, so the first bolt
// point starts a new stroke. All heads start at one point, offset by y and z, with energy 3; count
// is held between 0 and kMaxBoltHeads.
void Draw::_createLightning(int count, int y, int z) {
    const float* v = application->parameterValues;
    const float* t = application->parameterTargets;
    boltPoints.clear();
    boltEnergy.clear();
    destruction(3);
    count = std::min(std::max(count, 0), kMaxBoltHeads);
    for (int i = 0; i < count; i++) {
        boltPoints.emplace_back(v[P::mediaX] + t[P::draw_ox], v[P::mediaY] + y + t[P::draw_oy],
                                v[P::mediaZ] + z + t[P::draw_oz]);
        boltEnergy.push_back(3);
    }
}

// ---- per-frame update --------------------------------------------------------------------------

void Draw::stepLightning() {
    const float* v = application->parameterValues;
    const float* t = application->parameterTargets;
    const float W = static_cast<float>(application->renderWidth), H = static_cast<float>(application->renderHeight);
    const float frame = static_cast<float>(ofGetFrameNum());
    // Three passes per update. Each live head records its position, then moves: x by noise within
    // a sixth of H either way, y by noise scaled by m. Energy falls 0.05 a step, so a head
    // starting at 3 lasts 60 steps, 20 updates.
    for (int pass = 0; pass < 3; pass++) {
        for (size_t j = 0; j < boltPoints.size(); j++) {
            if (!(boltEnergy[j] > 0)) continue;
            ofVec3f& head = boltPoints[j];
            recordPoint(truncToInt(head.x + W / 2 - t[P::draw_ox]), truncToInt(head.y + H / 2 - t[P::draw_oy]),
                        truncToInt(head.z - t[P::draw_oz]), ofColor(255));
            const float jf = 1000.0f * static_cast<float>(j);
            head.x += (ofNoise((frame + jf + head.x) / (v[P::user1] + 1)) - 0.5f) * H / 3;
            // faster near the top, a third of that near the bottom
            const float m = 1.0f - (head.y + H / 2) / H * 0.67f;
            head.y += (1 - ofRandom(0, head.z)) * H * ofNoise(frame + jf + head.y) / 12 * m;
            boltEnergy[j] -= 0.05f;
            // Branches are appended while the loop runs and size() is read each time, so a new
            // head can step in the same pass; its energy is below its parent's and its z is at
            // most 1.
            if (ofRandom(1) < v[P::user2] + 0.05f && static_cast<int>(boltPoints.size()) < kMaxBoltHeads) {
                const ofVec3f at = head;  // the append below may move the list
                const float energy = ofRandom(0, boltEnergy[j]);
                const float damping = std::min(1.0f, ofRandom(std::max(2 * at.z, 0.3f), 1));
                boltPoints.emplace_back(at.x, at.y, damping);
                boltEnergy.push_back(energy);
            }
        }
    }
}

// With fresk on, a mouse farther than 2H/5 from the centre pans the offset targets: 400 units
// right at freskSpeed 1 adds 4 to ox each update. The z target moves by zSpeed every update
// regardless.
void Draw::panAndDrift() {
    const float* v = application->parameterValues;
    float* t = application->parameterTargets;
    const int W = application->renderWidth, H = application->renderHeight;
    if (v[P::draw_fresk] != 0) {
        const float dx = static_cast<float>(ofGetMouseX() - W / 2), dy = static_cast<float>(ofGetMouseY() - H / 2);
        if (std::sqrt(dx * dx + dy * dy) > (2 * H) / 5) {
            t[P::draw_ox] += dx * v[P::draw_freskSpeed] * 0.01f;
            t[P::draw_oy] += dy * v[P::draw_freskSpeed] * 0.01f;
        }
    }
    t[P::draw_oz] -= v[P::draw_zSpeed];
}

// Runs while the destroy value is nonzero; an empty or missing set ends it and zeroes pointCount.
// Mode 0 erases from the front a tenth of pointCount but at least 5 (120 points lose 12, 30 lose
// 5) with their colours; 1 and 2 scale the first count points by 1.1 or 0.9 about the origin; 3
// clears.
void Draw::destroyStep() {
    const float* v = application->parameterValues;
    float* t = application->parameterTargets;
    if (v[P::draw_destroy] == 0) return;
    std::vector<ofVec3f>* set = targetSet();
    if (!set || set->empty()) {
        t[P::draw_destroy] = 0;
        pointCount = 0;
        return;
    }
    const int count = std::min(pointCount, static_cast<int>(set->size()));
    switch (truncToInt(v[P::draw_destroyMode])) {
        case 0: {
            const int k = std::min(std::max(5, pointCount / 10), static_cast<int>(set->size()));
            set->erase(set->begin(), set->begin() + k);
            strokeColors.erase(strokeColors.begin(), strokeColors.begin() + std::min<size_t>(k, strokeColors.size()));
            pointCount = static_cast<int>(set->size());
            break;
        }
        case 1:
            for (int i = 0; i < count; i++) (*set)[i] *= 1.1f;
            break;
        case 2:
            for (int i = 0; i < count; i++) (*set)[i] *= 0.9f;
            break;
        case 3:
            set->clear();
            strokeColors.clear();
            break;
        default: break;
    }
}

// Drops points farther than 1.5 H from the offset point, with H 720 a reach of 1080, keeping each
// colour with its point; colours past the set's end stay after them. Nothing is rebuilt when every
// point stays.
void Draw::cull() {
    const float* v = application->parameterValues;
    const float* t = application->parameterTargets;
    std::vector<ofVec3f>* set = targetSet();
    if (!set) return;
    const ofVec3f centre(v[P::draw_ox], v[P::draw_oy], t[P::draw_oz]);
    const float reach = static_cast<float>((3 * application->renderHeight) / 2);
    std::vector<ofVec3f> keptPoints;
    std::vector<ofColor> keptColours;
    for (size_t i = 0; i < set->size(); i++) {
        if (distance3((*set)[i], centre) > reach) continue;
        keptPoints.push_back((*set)[i]);
        if (i < strokeColors.size()) keptColours.push_back(strokeColors[i]);
    }
    if (keptPoints.size() == set->size()) return;
    // colours past the end of the set belong to no point and stay as they are
    for (size_t i = set->size(); i < strokeColors.size(); i++) keptColours.push_back(strokeColors[i]);
    *set = std::move(keptPoints);
    strokeColors = std::move(keptColours);
}

// Fills animated with one set index per shown slot, via animatedIndex. When pointCount exceeds the
// set's size, indices can lie past its end; updatePositions skips those.
void Draw::chooseAnimatedPoints() {
    const std::vector<ofVec3f>* set = targetSet();
    const int shown = std::max(0, std::min(pointCount, kMaxConnectedPoints));
    const int n = std::min(pointCount, set ? static_cast<int>(set->size()) : 0);
    const bool newest = drawingLive();
    animated.resize(static_cast<size_t>(shown));
    for (int j = 0; j < shown; j++) animated[j] = animatedIndex(j, n, newest);
}

void Draw::updateJitter() {
    const float* v = application->parameterValues;
    const int shown = static_cast<int>(animated.size());
    // The mesh and jitter only grow, so updateConnections can index both for every shown slot.
    if (pointMesh.getNumVertices() < shown) pointMesh.getVertices().resize(shown, ofVec3f(0, 0, 0));
    if (static_cast<int>(jitter.size()) < shown) jitter.resize(shown, ofVec3f(0, 0, 0));
    // With random at 0 the last offsets stay in place. Otherwise they are re-rolled every
    // randomRate frames within H times random over 2: H 720 and random 0.1 give up to 36 units
    // each way.
    if (v[P::draw_random] == 0) return;
    const int rate = std::max(1, truncToInt(v[P::draw_randomRate]));
    if (ofGetFrameNum() % static_cast<uint64_t>(rate) != 0) return;
    const float a = application->renderHeight * v[P::draw_random] * 0.5f;
    for (int j = 0; j < shown; j++) jitter[j] = ofVec3f(ofRandom(-a, a), ofRandom(-a, a), ofRandom(-a, a));
}

void Draw::updatePositions() {
    const float* v = application->parameterValues;
    std::vector<ofVec3f>& mesh = pointMesh.getVertices();
    std::vector<ofVec3f>* set = targetSet();
    const int shown = static_cast<int>(animated.size());
    const int setSize = set ? static_cast<int>(set->size()) : 0;
    // While a morph runs each shown point lies on the line from its source to its target at
    // progress p, with z 0; pace 0.05 reaches 1 in about 20 updates. Progress stays at 1 until
    // recordPoint or destruction set -1, after which points follow the set directly, z included.
    if (morphProgress != -1) {
        const float p = morphProgress;
        for (int j = 0; j < shown; j++) {
            const int i = animated[j];
            if (i >= static_cast<int>(correspondence.size()) || i >= setSize) continue;
            const int s = correspondence[i];
            if (s < 0 || s >= static_cast<int>(morphSource.size())) continue;
            const ofVec3f& from = morphSource[s];
            const ofVec3f& to = (*set)[i];
            mesh[j] = ofVec3f(from.x + (to.x - from.x) * p, from.y + (to.y - from.y) * p, 0);
        }
        morphProgress = std::min(1.0f, morphProgress + v[P::draw_pace]);
        if (std::isnan(morphProgress)) morphProgress = 1;
    } else {
        for (int j = 0; j < shown; j++)
            if (animated[j] < setSize) mesh[j] = (*set)[animated[j]];
    }
}

// Every pair whose distance lies strictly between the two connection lengths becomes one segment,
// its ends at the same index of fromMesh and toMesh, with jitter added after measuring.
// Consecutive mode joins neighbours only; otherwise every pair is tested, which grows with the
// square of the shown count.
void Draw::updateConnections() {
    const float* v = application->parameterValues;
    fromMesh.clear();
    toMesh.clear();
    const float low = v[P::draw_minConnectionLength], high = v[P::draw_maxConnectionLength];
    const std::vector<ofVec3f>& mesh = pointMesh.getVertices();
    const int shown = std::min(static_cast<int>(animated.size()), static_cast<int>(mesh.size()));
    // colours belong to points of the set, picked as the positions are
    auto colourOf = [&](int j) {
        const int i = animated[j];
        return i < static_cast<int>(strokeColors.size()) ? strokeColors[i] : ofColor(255);
    };
    auto join = [&](int a, int b) {
        const float d = distance3(mesh[a], mesh[b]);
        if (!(d > low && d < high)) return;
        fromMesh.addVertex(mesh[a] + jitter[a]);
        fromMesh.addColor(ofFloatColor(colourOf(a)));
        toMesh.addVertex(mesh[b] + jitter[b]);
        toMesh.addColor(ofFloatColor(colourOf(b)));
    };
    if (v[P::draw_consecutive] != 0) {
        for (int j = 1; j < shown; j++) join(j - 1, j);
    } else {
        for (int j = 0; j < shown; j++)
            for (int k = j + 1; k < shown; k++) join(k, j);
    }
}

void Draw::holdRecording() {
    const float* v = application->parameterValues;
    // While hold is positive the mouse is recorded each update, but only when its offset position
    // changed, so a still mouse adds nothing while panning does.
    if (!(v[P::draw_hold] > 0)) return;
    const float mx = static_cast<float>(ofGetMouseX()), my = static_cast<float>(ofGetMouseY());
    const int hx = truncToInt(mx + v[P::draw_ox]), hy = truncToInt(my + v[P::draw_oy]);
    if (hx == lastHoldX && hy == lastHoldY) return;
    lastHoldX = hx;
    lastHoldY = hy;
    recordPoint(truncToInt(mx), truncToInt(my), 0, ofColor(255));
}

void Draw::update() {
    float* v = application->parameterValues;
    stepLightning();
    if (interpolating) liveInterpolate();
    panAndDrift();

    // The steps above run before the lock; the set changes, meshes and connections are made under
    // drawLock, which draw holds while drawing the band. A negative pace is reset before
    // updatePositions uses it, and updateJitter must precede updateConnections, which reads
    // jitter.
    std::lock_guard<std::mutex> guard(drawLock);
    destroyStep();
    cull();
    chooseAnimatedPoints();
    if (v[P::draw_pace] < 0) v[P::draw_pace] = 0;
    updateJitter();
    updatePositions();
    updateConnections();
    holdRecording();
    saveStroke();
}

// ---- drawing -----------------------------------------------------------------------------------

void Draw::drawBand() {
    const float* v = application->parameterValues;
    const float low = v[P::draw_minConnectionLength], high = v[P::draw_maxConnectionLength];
    const float power = v[P::drawBrightDist];
    bandMesh.clearColors();
    bandMesh.getVertices().clear();
    const std::vector<ofVec3f>& from = fromMesh.getVertices();
    const std::vector<ofVec3f>& to = toMesh.getVertices();
    for (size_t i = 0; i < from.size() && i < to.size(); i++) {
        if (v[P::draw_points] > 2) ofDrawEllipse(from[i].x, from[i].y, v[P::draw_points], v[P::draw_points]);
        bandMesh.addVertex(from[i]);
        bandMesh.addVertex(to[i]);
        ofColor a = meshColour(fromMesh, i), b = meshColour(toMesh, i);
        if (power != 0) {
            const float base = (distance3(from[i], to[i]) - low) / (high - low);
            const float bright = power == 1 ? 255 - 200 * base : std::pow(base, std::fabs(power) + 1) * 200 + 55;
            const float clamped = std::isfinite(bright) ? std::min(std::max(bright, 0.0f), 255.0f) : 255.0f;
            a.setBrightness(clamped);
            b.setBrightness(clamped);
        }
        bandMesh.addColor(a);
        bandMesh.addColor(b);
    }
    // ceil(shapeWeight) copies up to kMaxWeightRedraws, each a unit lower in y, while shapeWeight
    // exceeds the copy number: 2.5 gives copies at 0, 1 and 2.
    const int redraws = std::min(kMaxWeightRedraws, std::max(0, static_cast<int>(std::ceil(v[P::shapeWeight]))));
    if (v[P::draw_lines] != 0) {
        const int lines = truncToInt(v[P::draw_lines]);
        // A draw_lines value other than 1 or 2 keeps the mesh's last mode, which may be the point
        // mode set below.
        if (lines == 2) bandMesh.setMode(OF_PRIMITIVE_TRIANGLES);
        if (lines == 1) bandMesh.setMode(OF_PRIMITIVE_LINES);
        for (int k = 0; k < redraws && v[P::shapeWeight] > k; k++) {
            ofPushMatrix();
            ofTranslate(0, static_cast<float>(k), 0);
            bandMesh.draw();
            ofPopMatrix();
        }
    }
    if (v[P::draw_points] == 1) {
        bandMesh.setMode(OF_PRIMITIVE_POINTS);
        for (int k = 0; k < redraws && v[P::shapeWeight] > k; k++) {
            ofPushMatrix();
            ofTranslate(0, static_cast<float>(k), 0);
            bandMesh.draw();
            ofPopMatrix();
        }
    }
}

void Draw::draw() {
    const float* v = application->parameterValues;
    const float* t = application->parameterTargets;
    const int W = application->renderWidth, H = application->renderHeight;
    ofPushMatrix();
    {
        std::lock_guard<std::mutex> guard(drawLock);
        ofTranslate(0, 0, -v[P::draw_oz]);
        ofTranslate(-v[P::draw_ox], -v[P::draw_oy], 0);
        ofSetColor(255);
        ofClear(0, 0, 0, 255);
        ofTranslate(static_cast<float>(W / 2), static_cast<float>(H / 2), 0);
        ofRotateX(v[P::mediaRotX]);
        ofRotateY(v[P::mediaRotY]);
        ofRotateZ(v[P::mediaRotZ]);
        ofSetColor(255);
        drawBand();
    }
    ofSetColor(255);
    // The z offset is undone for the pen dot, whose x and y follow recordPoint's formula, so it
    // sits where a point recorded at the pen would be drawn.
    ofTranslate(0, 0, v[P::draw_oz]);
    ofDrawEllipse(static_cast<float>(penX) - static_cast<float>(W / 2) + t[P::draw_ox],
                  static_cast<float>(penY) - static_cast<float>(H / 2) + t[P::draw_oy], 5, 5);
    ofSetColor(255);
    ofPopMatrix();
}

// ---- keys --------------------------------------------------------------------------------------

void Draw::keyPressed(int key) {
    const int H = application->renderHeight;
    const int count = static_cast<int>(drawings.size());
    // Keys start lightning from the top edge, -H/2 in centred coordinates, with one or four heads,
    // pick a destruction mode, choose index or nearest matching, stop recording, step drawings,
    // move in z or mirror.
    switch (key) {
        case 32: _createLightning(commandDown() ? 4 : 1, -H / 2, 0); break;
        case 34: destruction(0); break;
        case 39: destruction(2); break;
        case 43: _createLightning(4, -H / 2, 0); break;
        case 97: matchMode = 0; break;
        case 100: matchMode = 1; break;
        case 101: destruction(1); break;
        case 114:
            application->parameterValues[P::draw_recording] = application->parameterTargets[P::draw_recording] = 0;
            break;
        case OF_KEY_LEFT:
            // The outer modulo keeps the index in range even for a negative currentDrawing: from 0
            // of 5 drawings, left goes to 4.
            if (count > 0) preparePoints(((currentDrawing + count - 1) % count + count) % count);
            break;
        case OF_KEY_UP:
            application->parameterValues[P::draw_oz] -= 15;
            application->parameterTargets[P::draw_oz] -= 15;
            break;
        case OF_KEY_RIGHT:
            if (count > 0) preparePoints(((currentDrawing + 1) % count + count) % count);
            break;
        case OF_KEY_DOWN: vMirror(); break;
        default: break;
    }
}
