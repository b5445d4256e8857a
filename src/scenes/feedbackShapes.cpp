// Geometry the feedback scene feeds into its loop: the polygon (shapeMesh), the bars, the pentagram,
// the fading particles and the fifteen shape colours.

#include <algorithm>
#include <cmath>

#include "scenes/feedback.h"
#include "parameterSlots.h"

namespace {

const float kPi = 3.14159265358979f;

// A corner count from a parameter, limited to what the scene draws; NaN gives 0.
float cornerCount(float n) {
    if (std::isnan(n)) return 0.0f;
    return std::min(n, static_cast<float>(Feedback::kMaxShapeCorners));
}

}  // namespace

void Feedback::drawWeighted(const std::function<void()>& fn) {
    const float weight = application->parameterValues[P::shapeWeight];
    for (int k = 0; k < weight && k < kMaxWeightRedraws; ++k) {
        const float offsets[4][2] = {{0, float(k)}, {0, float(-k)}, {float(k), 0}, {float(-k), 0}};
        for (const auto& o : offsets) {
            ofPushMatrix();
            ofTranslate(o[0], o[1], 0);
            fn();
            ofPopMatrix();
        }
    }
    fn();
}

void Feedback::updateShape() {
    const float* v = application->parameterValues;
    const float* t = application->parameterTargets;
    const float target = t[P::shapeNbPts];
    shapePointCount = truncToInt(target);
    if (t[P::shapeStyle] != 0 || target == 666) return;

    shapeMesh.clear();
    // A count of 0 would divide by zero and a negative one has no corners: no polygon for those.
    const float n = cornerCount(target);
    if (!(n > 0)) return;
    const float r = static_cast<float>(application->renderWidth / 4);
    const bool randomColor = v[P::randomShapeColor] != 0;
    for (int i = 0; i <= n; ++i) {
        const float a = i * 2 * kPi / n;
        shapeMesh.addVertex(std::cos(a) * r, std::sin(a) * r, 0);
        // the colour table holds fifteen colours: further corners take them again from the first
        shapeMesh.addColor(randomColor ? shapeColors[i % kShapeColorCount] : ofColor(255));
    }
}

void Feedback::drawShape() {
    const float* v = application->parameterValues;
    const float* t = application->parameterTargets;
    const int W = application->renderWidth, H = application->renderHeight;
    const float n = cornerCount(t[P::shapeNbPts]);
    if (!(n >= 1)) return;

    ofPushMatrix();
    if (t[P::shapeStyle] != 0) {
        // bars
        const bool randomColor = v[P::randomShapeColor] != 0;
        const float w = v[P::shapeWeight] * 10;
        int colorIndex = 0;
        for (float x : barCenters(W, n)) {
            if (randomColor) ofSetColor(shapeColors[colorIndex++ % kShapeColorCount]);
            ofDrawRectangle(x - w / 2, static_cast<float>(-(H / 2)), w, static_cast<float>(H));
        }
    } else {
        ofRotate(v[P::curShapeRot]);
        if (t[P::shapeNbPts] == 666) {
            ofNoFill();
            ofSetCircleResolution(100);
            const float r = static_cast<float>(W / 4);
            ofTranslate(0, 0, r);
            drawWeighted([r] {
                ofBeginShape();
                for (int k = 0; k <= 5; ++k) {
                    const float a = (90.0f + k * 144.0f) * kPi / 180.0f;
                    ofVertex(r * std::cos(a), r * std::sin(a));
                }
                ofEndShape(false);
            });
        }
    }
    ofPopMatrix();
}

std::vector<float> Feedback::barCenters(int W, float n) {
    std::vector<float> xs;
    n = cornerCount(n);
    if (!(n >= 1)) return xs;
    for (int i = truncToInt(-0.5f * n); i <= 0.5f * n; ++i)
        xs.push_back(static_cast<float>(static_cast<long long>(W / 2) * i) / n);
    return xs;
}

void Feedback::drawPoints() {
    const float hw = static_cast<float>(application->renderWidth / 2);
    const float hh = static_cast<float>(application->renderHeight / 2);
    ofFill();
    for (const EPoint& p : points) {
        const float f = std::sin(p.life * kPi / 2);
        ofSetColor(255, 255, 255, f * 255);
        ofEllipse(p.x - hw, p.y - hh, p.size * f, p.size * f);
    }
    ofSetColor(255);
}

void Feedback::updatePoints() {
    // age every particle; the dead leave
    for (EPoint& p : points) {
        p.life += p.fadingIn ? p.lifeStep : -p.lifeStep;
        if (p.life >= 1) p.fadingIn = false;
    }
    points.erase(std::remove_if(points.begin(), points.end(), [](const EPoint& p) { return p.life <= 0; }),
                 points.end());

    // The wanted count, limited; NaN asks for no change.
    const float wanted = application->parameterValues[P::nbPoints];
    if (std::isnan(wanted)) return;
    const float nb = std::min(wanted, static_cast<float>(kMaxPoints));

    size_t m = points.size();
    if (m > nb) {
        // too many: removals at k = 0, 1, 2 ... of the shrinking list take every second particle of the
        // list as it stood (its positions 0, 2, 4 ...) until the count fits or k reaches the count
        size_t removed = 0;
        while (m > nb && removed < m) {
            ++removed;
            --m;
        }
        // compacted in place, in order
        size_t out = 0;
        for (size_t i = 0; i < points.size(); ++i)
            if (i % 2 == 1 || i >= 2 * removed) points[out++] = points[i];
        points.resize(out);
    } else {
        // too few: new particles until the count is reached
        const int W = application->renderWidth, H = application->renderHeight;
        while (nb > static_cast<float>(points.size())) {
            EPoint p;
            p.x = ofRandom(0, static_cast<float>(W));
            p.y = ofRandom(0, static_cast<float>(H));
            p.z = 0;
            p.size = ofRandom(0, 25);
            p.life = 0.01f;
            p.lifeStep = 0.2f;
            p.fadingIn = true;
            points.push_back(p);
        }
    }
}

void Feedback::updateRandomColor() {
    const float amp = application->parameterValues[P::tintAmp];
    for (ofColor& c : shapeColors) {
        const float r = ofRandom(-amp / 2, amp / 2);
        // the hue wheel has 255 steps; any product, however large or negative, lands on it
        long long hue = (static_cast<long long>(truncToInt(r * 255)) + 255) % 255;
        if (hue < 0) hue += 255;
        c = ofColor::fromHsb(static_cast<float>(hue), 204, 150, 255);
    }
}
