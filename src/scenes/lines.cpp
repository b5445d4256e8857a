// Scan lines: the geometry is rebuilt on the CPU every frame (50 distance tests per vertex); the mesh
// and polyline objects are kept so that a frame reuses their storage.

#include "scenes/lines.h"

#include <algorithm>
#include <cmath>

#include "parameterSlots.h"

namespace {
// Squared distance beyond which an attractor has no pull (about 173 pixels).
const float kReach = 30000.0f;
}  // namespace

// Seeds the attractors from the render size and updateLen as they are at construction;
// setResolution seeds them again.
Lines::Lines(AbstractApp* app) : Scene(app) {
    name = "lines";
    seedAttractors();
    mesh.setMode(OF_PRIMITIVE_LINE_STRIP);
}

void Lines::setResolution() {
    // Without the clear, the new seeds would be appended to the old ones, leaving more than
    // kAttractors attractors.
    attractors.clear();
    seedAttractors();
}

void Lines::seedAttractors() {
    const float W = static_cast<float>(application->renderWidth);
    const float H = static_cast<float>(application->renderHeight);
    const float len = application->parameterValues[P::updateLen];
    for (int i = 0; i < kAttractors; i++) {
        ofVec4f a;
        a.x = ofRandom(0, W);
        // y spans the band from len above the frame to len below it, the band that update wraps
        // within; H = 720 and len = 100 give -100 up to 820.
        a.y = ofRandom(0, 2 * len + H) - len;
        a.z = ofRandom(-1, 1);
        a.w = ofRandom(0, 1);
        attractors.push_back(a);
    }
}

void Lines::update() {
    const int W = application->renderWidth, H = application->renderHeight;
    const float* v = application->parameterValues;
    const float len = v[P::updateLen];
    for (ofVec4f& a : attractors) {
        // An attractor below the band returns at its top, at a whole-pixel x, and one above it
        // (the next test) returns at the bottom. The speed step still applies in the same call.
        if (a.y > H + len) {
            a.x = static_cast<float>(truncToInt(ofRandom(0, static_cast<float>(W))));
            a.y = static_cast<float>(truncToInt(-len));
            a.z = ofRandom(-1, 1);
            a.w = ofRandom(0, 1);
        }
        if (a.y < -1 - len) {
            a.x = static_cast<float>(truncToInt(ofRandom(0, static_cast<float>(W))));
            a.y = static_cast<float>(truncToInt(H + len));
            a.z = ofRandom(-1, 1);
            a.w = ofRandom(0, 1);
        }
        // Every call sets the strength to 1, whether or not the attractor respawned, so the seeded
        // strengths hold only until the first update.
        a.w = 1;
        a.y += v[P::speed];
    }
}

void Lines::midiEvent(ofxMidiMessage& m) {
    // Only control changes (status 176) pass. For speed, 0 maps to about -50.4, 64 to 0 and 127 to
    // about 49.6.
    if (m.channel == 1 || m.channel == 3 || m.status != 176) return;
    float* t = application->parameterTargets;
    const float value = static_cast<float>(m.value);
    switch (m.control) {
        case 2: t[P::lines_yWeight] = value / 127; break;
        case 4: t[P::lines_zWeight] = value / 127; break;
        case 6: t[P::speed] = (value - 64) / 127 * 100; break;
        case 7: t[P::lines_zSquare] = value / 127; break;
        case 8: t[P::lines_yres] = (value + 15) / 127; break;
        case 9: t[P::shapeWeight] = value / 127 * 20; break;
        case 75: t[P::speed] = 0; break;
        default: break;
    }
}

Lines::Steps Lines::steps(int H, float ySquare, float yres) {
    Steps s;
    // With H = 720, ySquare = 2 and yres = 0.5: q = 3, and 720 * 0.5 / 10 + 1 = 37, which divided
    // by 3 truncates to 12, so d = 36; e = 20 - 20 % 3 = 18.
    s.q = truncToInt(ySquare + 1);
    // A ySquare between -2 and -1 gives q = 0, which would divide by zero here and in the x
    // quantisation of buildLine.
    if (s.q == 0) s.q = 1;
    // in 64 bits: a huge block size times a huge quotient must not wrap into a small spacing; a spacing
    // beyond a few frame heights draws at most one line anyway
    const long long d = static_cast<long long>(s.q) * truncToInt((H * yres / 10 + 1) / static_cast<float>(s.q));
    s.d = static_cast<int>(std::max(0LL, std::min(d, 1LL << 24)));
    s.e = 20 - (20 % s.q);
    // For q above 20, 20 % q is 20 and e would be 0, a vertex step that never advances x.
    if (s.e <= 0) s.e = 1;
    return s;
}

void Lines::buildLine(int y, int e, int& s) {
    const int W = application->renderWidth, H = application->renderHeight;
    const float* v = application->parameterValues;
    const float yWeight = v[P::lines_yWeight], zWeight = v[P::lines_zWeight];
    const bool asMesh = v[P::lines_mesh] != 0;
    const int k = truncToInt(H * v[P::lines_zSquare] + 1);
    mesh.clear();
    mesh.setMode(OF_PRIMITIVE_LINE_STRIP);
    polyline.clear();
    for (int x = -2 * e; x < W + 2 * e; x += e) {
        float ySum = 0, zSum = 0;
        for (const ofVec4f& a : attractors) {
            const float dx = x - a.x, dy = y - a.y;
            const float g = dx * dx + dy * dy;
            // The negated test also skips a NaN distance. m falls linearly from 1 at a squared
            // distance of 1 to 0 at kReach, and is clamped.
            if (!(g < kReach)) continue;
            const float m = ofMap(g, 1, kReach, 1, 0, true);
            ySum += (y - a.y) * a.w * m * yWeight;
            zSum += a.w * a.z * m * zWeight;
        }
        const int step = s == 0 ? 1 : s;
        // x - x % step rounds toward zero to a multiple of step: x = -7 with step 3 gives -6, and
        // x = 7 gives 6.
        const float vx = static_cast<float>(x - (x % step) - W / 2);
        const float vy = y + ySum - H / 2;
        // Depth is quantised to multiples of k and negated, in double so the product cannot
        // overflow an int; k = 0 (lines_zSquare just below zero) keeps the line flat.
        const float vz =
            k == 0 ? 0.0f : static_cast<float>(-static_cast<double>(k) * truncToInt(zSum * H / static_cast<float>(k)));
        s = k;
        if (asMesh)
            mesh.addVertex(vx, vy, vz);
        else
            polyline.addVertex(vx, vy, vz);
    }
}

void Lines::drawLine(int y) {
    const float* v = application->parameterValues;
    ofSetColor(255);
    // For y = 10 and shapeWeight 7: 10 % 7 = 3, and 3 * 7 / 7 + 1 = 4 copies, each one pixel lower
    // than the last.
    const float count = (y % 7) * v[P::shapeWeight] / 7 + 1;
    const int n = std::isfinite(count) ? std::min(truncToInt(count), kMaxWeightRedraws) : 0;
    const bool asMesh = v[P::lines_mesh] != 0;
    for (int i = 0; i < n; i++) {
        ofPushMatrix();
        ofTranslate(0, static_cast<float>(i), 0);
        if (asMesh)
            mesh.draw();
        else
            polyline.draw();
        ofPopMatrix();
    }
}

void Lines::draw() {
    const int W = application->renderWidth, H = application->renderHeight;
    const float* v = application->parameterValues;

    ofPushMatrix();
    ofTranslate(static_cast<float>(W / 2), static_cast<float>(H / 2), 0);
    ofClear(0, 0, 0, 255);
    ofTranslate(v[P::mediaX] * W, -(v[P::mediaY] * H), H * v[P::mediaZ]);
    ofRotateX(v[P::mediaRotX]);
    ofRotateY(v[P::mediaRotY]);
    ofRotateZ(v[P::mediaRotZ]);

    const Steps st = steps(H, v[P::lines_ySquare], v[P::lines_yres]);
    // the first vertex of the frame is quantised with q, every later one with the depth step
    int s = st.q;
    if (st.d >= 1) {
        // buildLine subtracts H/2, so the lines span -H to H around the centre. With H = 720 and d
        // = 36, the first y is -342, drawn at -702.
        for (int y = st.d / 2 - H + H / 2; y < H / 2 + H; y += st.d) {
            buildLine(y, st.e, s);
            drawLine(y);
        }
    }
    ofPopMatrix();
}
