// The 3D tunnel of frame copies: the current picture drawn as up to a hundred flat planes spread
// around the centre at different depths, flying toward the viewer (or away) and re-spawning at the
// other end, each faded, turned, scaled and optionally blurred by its depth.

#include "fx/tunnel.h"

#include <cmath>

#include "fx/distortion.h"
#include "fxShared.h"
#include "tarvionex.h"

int tunnelPlaneCount(float nb, bool doubled) {
    // Example: nb 37.8 with `doubled` gives 18.9, truncated to 18 planes.
    float m = std::min(nb, static_cast<float>(kMaxTunnelPlanes));
    if (doubled) m *= 0.5f;
    const int n = truncToInt(m);
    return n < 0 ? 0 : n;
}

float tunnelSpreadX(bool first, float previousX, float width) {
    // A previous x of exactly 0 counts as not right, so the next plane goes right.
    return (first || previousX > 0) ? ofRandom(-width / 4, 0) : ofRandom(0, width / 4);
}

void buildTunnelPlanes(std::vector<ofVec4f>& planes, std::vector<bool>& copied, int n, float width) {
    planes.clear();
    copied.clear();
    for (int k = 0; k < n; ++k) {
        // The previous plane's x is read before this plane is pushed, so each plane alternates
        // against the one just laid out.
        const float x = tunnelSpreadX(k == 0, k > 0 ? planes.back().x : 0, width);
        const float y = ofRandom(-width / 4, width / 4);
        // Example: n 4 gives depths 0, 0.25, 0.5 and 0.75; no plane starts at depth 1.
        const float z = static_cast<float>(k) / static_cast<float>(n);
        const float w = ofRandom(0, 0.5f);
        planes.push_back(ofVec4f(x, y, z, w));
        copied.push_back(false);
    }
}

int advanceTunnelPlanes(std::vector<ofVec4f>& planes, float speed, bool accelerate, float width,
                        std::vector<int>* respawned) {
    float deepest = 0.0f;
    int front = 0;
    for (size_t j = 0; j < planes.size(); ++j) {
        ofVec4f& p = planes[j];
        p.z += speed;
        // This adds 3 x speed on top of the first step, so shallow planes move 4 x speed per
        // frame.
        if (accelerate && p.z < 0.33f) p.z += 3 * speed;
        if (p.z < 0 || p.z > 1) {
            if (respawned) respawned->push_back(static_cast<int>(j));
            // A negative speed leaves below 0 and re-enters at 1, and a positive speed does the
            // reverse, so the flight direction follows the sign of speed.
            p.z = p.z < 0 ? 1.0f : 0.0f;
            // the first plane looks at no neighbour: it takes the first plane's rule
            p.x = tunnelSpreadX(j == 0, j > 0 ? planes[j - 1].x : 0, width);
            p.y = ofRandom(-width / 4, width / 4);
            p.w = ofRandom(0, 0.5f);
        }
        // The `>=` lets a later plane at an equal depth take the front.
        if (p.z >= deepest) front = static_cast<int>(j);
        deepest = std::max(deepest, p.z);
    }
    return front;
}

int tunnelDrawIndex(int i, int pass, int n, int front, float zScale) {
    // Pass 1 counts down from n at i 0; the modulo below wraps n back to a valid index.
    int j = pass == 0 ? i : n - i;
    // Example: n 5 and front 2 with zScale >= 0 draws 3, 4, 0, 1, 2, so the front comes last. A
    // negative or NaN zScale draws 2, 1, 0, 4, 3; adding 2n keeps the remainder non-negative.
    if (zScale >= 0)
        j = (j + front + 1) % n;
    else
        j = ((front - j + 2 * n) % n + n) % n;
    return j;
}

float tunnelAvoidCentre(float offset, float height, float avoid) {
    if (offset == 0) return 0;
    const float sign = offset < 0 ? -1.0f : 1.0f;
    // Example: H 400 and avoid 0.1 turn an offset of 15 into 40, while -60 stays -60.
    if (avoid > 0 && std::fabs(offset) < height * avoid) return sign * height * avoid;
    if (avoid < 0) return sign * height * std::fabs(avoid);
    return offset;
}

float tunnelPlaneAlpha(float z, float alpha0, float alphaZ, float depth) {
    float a = 1.0f;
    if (alpha0 != 0)
        a = ofMap(z, 0.85f, 0.92f + 0.08f * (1 - depth), 1.0f, ofClamp(1 - alpha0, 0, 1), true);
    if (alphaZ > 0) a *= ofMap(z, 0.0f, 0.8f, 1 - alphaZ, 1.0f, true);
    return a;
}

namespace {

// Copy of the current picture into a tunnel buffer: cleared to opaque black, drawn centred.
void copyFrameInto(ofFbo* target, ofFbo* picture) {
    // Returns without drawing when either buffer is null.
    if (!target || !picture) return;
    target->begin(true);
    ofClear(0, 0, 0, 255);
    ofSetColor(255);
    // Centres the picture by halving the size difference, so a smaller picture sits in the middle
    // of a larger target.
    picture->draw((target->getWidth() - picture->getWidth()) / 2, (target->getHeight() - picture->getHeight()) / 2);
    target->end();
}

}  // namespace

void tarvionex::doOmg3D2() {
    const float* v = parameterValues;
    // The tunnel runs while any one of its three amounts is above 0.01.
    if (!(v[P::omg3D2] > 0.01f || v[P::omg3D2X] > 0.01f || v[P::omg3D2Y] > 0.01f)) return;
    const float W = srcFbo->getWidth(), H = srcFbo->getHeight();
    const bool copies = v[P::multiFbos] > 0.01f;
    const bool doubled = v[P::omg3D2x2] != 0;
    const int n = tunnelPlaneCount(v[P::omg3D2Nb], doubled);

    ofPushMatrix();
    dstFbo->begin(true);
    ofClear(0, 0, 0, 255);
    ofEnableAlphaBlending();

    // A rebuild happens only when the count changes. It clears every copied flag, so the loop
    // below re-copies all buffers.
    if (n != static_cast<int>(zs.size())) buildTunnelPlanes(zs, zsFbosOk, n, W);

    std::vector<int> respawned;
    // Re-spawned planes are collected only while frame copies are on, since only then do they need
    // a fresh picture.
    tunnelFront = advanceTunnelPlanes(zs, v[P::omg3D2Speed], v[P::omg3D2Acc] != 0, W, copies ? &respawned : nullptr);
    if (copies) {
        // A re-spawned plane takes the current frame, so each copy keeps the picture from the
        // moment its plane spawned.
        for (int j : respawned) copyFrameInto(useZsFbo(j), srcFbo);
        for (size_t j = 0; j < zsFbosOk.size(); ++j)
            if (!zsFbosOk[j]) {
                copyFrameInto(useZsFbo(static_cast<int>(j)), srcFbo);
                zsFbosOk[j] = true;
            }
    }

    ofPushMatrix();
    ofTranslate(W / 2, H / 2, 0);
    const float depth = v[P::omg3D2Depth];
    bool strobeSet = false;
    for (int i = 0; i < n && !zs.empty(); ++i) {
        for (int pass = 0; pass < (doubled ? 2 : 1); ++pass) {
            const int J = tunnelDrawIndex(i, pass, n, tunnelFront, v[P::omg3D2ZScale]);
            ofPushMatrix();
            const ofVec4f plane = zs[static_cast<size_t>(J)];
            const float z = plane.z;
            // The second pass of the doubled mode mirrors the depth, drawing the same plane at 1 -
            // z.
            const float d = pass == 0 ? z : 1 - z;

            float X = tunnelAvoidCentre(plane.x * v[P::divergence] * 10, H, v[P::omg3D2AvoidCenter]);
            float Y = tunnelAvoidCentre(plane.y * v[P::divergenceY] * 10, H, v[P::omg3D2AvoidCenter]);

            if (v[P::user1] != 0) {
                const float s = (depth + 1) * d * d;
                ofScale(s, s, 1);
            } else {
                // Example: with omg3D2 at 1 and depth 0, d 1 gives 0 and d 0 gives -4800. With
                // depth 1 the range is -4000 to 800.
                float Zt = (4800 * d - 4000 - 800 * (1 - depth)) * v[P::omg3D2];
                if (v[P::omg3D2X] != 0) X += v[P::omg3D2X] * (z - 0.5f) * W * 0.5f;
                Zt *= v[P::omg3D2Dist];
                if (v[P::omg3D2Y] != 0) Y += v[P::omg3D2Y] * (z - 0.5f) * H * 0.5f;
                ofTranslate(X, Y, Zt + v[P::divergenceZ] * (plane.w - 0.25f * (1 - depth)) * H);
            }

            if (v[P::omg3D2RollerX] != 0 || v[P::omg3D2RollerY] != 0) {
                // The roller push grows with the square of the distance from depth 0.8 and is zero
                // there.
                const float r = (0.8f - z) * (0.8f - z);
                ofTranslate(v[P::omg3D2RollerX] * r * H, v[P::omg3D2RollerY] * r * H, 0);
            }

            // Hard rotation uses the plane's index, so each plane keeps a fixed angle instead of
            // turning with depth.
            const float h = v[P::omg3D2HardRotation] != 0 ? static_cast<float>(J) : 1 - z;
            ofRotate(static_cast<float>(ofGetFrameNum()) * v[P::omg3D2FreeRotation] + h * v[P::omg3D2Rotation]);

            const float D = v[P::omg3D2ADivergence];
            // A positive divergence shrinks toward the near end through 1 - z; a negative one is a
            // fixed offset of |D| x H / 2.
            if (D > 0)
                ofTranslate(0, D * H * 0.5f * (1 - z), 0);
            else
                ofTranslate(0, std::fabs(D) * H * 0.5f, 0);

            if (v[P::omg3D2ZScale] != 0) {
                // Example: zScale 2 at z 0.25 scales by 2.5; near planes approach scale 1.
                const float k = std::fabs(v[P::omg3D2ZScale]) * (1 - z) + 1;
                ofScale(k, k, 1);
            }

            const float a = tunnelPlaneAlpha(z, v[P::omg3D2Alpha0], v[P::omg3D2AlphaZ], depth);

            // Depth of field is skipped with frame copies because the blur acts on srcFbo, not on
            // the copies.
            const bool dof = v[P::omg3D2DOF] > 0 && !copies;
            if (dof) {
                // Example: opacity 1 gives no blur, and opacity 0.5 gives 5 x the DOF amount.
                const float b = (1 - a) * 10;
                blur(srcFbo, &tmpFbo, v[P::omg3D2DOF] * b, 0, true, 0);
                blur(&tmpFbo, &tmpFbo2, v[P::omg3D2DOF] * b, 0, false, 0);
            }

            const bool keyed = v[P::omg3D2LumaKey] != 0;
            if (keyed) {
                alphaShader.begin();
                alphaShader.setUniform1f("alphaOffset", a);
                if (v[P::omg3D2Strobe] != 0) {
                    // With strobe on, odd-indexed planes are inverted by the key.
                    alphaShader.setUniform1f("invert", (J % 2) ? 1.0f : 0.0f);
                    strobeSet = true;
                }
            }

            // The opacity also goes into the alpha channel, so alpha blending fades the plane.
            const float grey = static_cast<float>(truncToInt(a * 255));
            ofSetColor(grey, grey, grey, grey);

            if (copies) {
                ofFbo* copy = useZsFbo(J);
                if (copy) copy->draw(-copy->getWidth() / 2, -copy->getHeight() / 2);
            } else {
                ofPushMatrix();
                if (v[P::omg3D2Symetry] != 0 && (X < -1 || (v[P::divergence] <= 0.01f && J % 2 == 0)))
                    ofScale(-1, 1, 1);
                ofFbo* picture = dof ? &tmpFbo2 : srcFbo;
                picture->draw(-picture->getWidth() / 2, -picture->getHeight() / 2);
                ofPopMatrix();
            }

            if (keyed) alphaShader.end();
            ofPopMatrix();
        }
    }
    // the luma key is shared: later users (the fold, alphaBlend) never set "invert" themselves
    if (strobeSet) {
        alphaShader.begin();
        alphaShader.setUniform1f("invert", 0.0f);
        alphaShader.end();
    }

    ofPopMatrix();
    dstFbo->end();
    // Leaves alpha blending and a white draw colour behind for the next step.
    ofEnableAlphaBlending();
    ofSetColor(255);
    ofPopMatrix();
    swapFxFbos();
}
