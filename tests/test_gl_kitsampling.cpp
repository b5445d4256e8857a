// The default texture program looks texels up by nearest where texels land on pixels one to one, and
// filters linearly everywhere else: a 1:1 draw (also mirrored) copies exactly, a draw shifted by half a
// pixel, scaled or turned still blends neighbouring texels.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "glEnvironment.h"
#include "kit/ofMain.h"

namespace {

constexpr int W = 16, H = 8;

GlEnvironment& gl = GlEnvironment::install(W, H, "tvx_glkitsampling_");

// Columns alternate black and white: any blend of neighbours shows as a grey.
ofPixels stripes() {
    ofPixels p;
    p.allocate(W, H, 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) p.setColor(x, y, x % 2 ? ofColor(255, 255, 255, 255) : ofColor(0, 0, 0, 255));
    return p;
}

TEST(KitSampling, OneToOneDrawsCopyAndOthersFilter) {
    ofTexture t;
    t.loadData(stripes());
    ofFbo target;
    target.allocate(W, H);
    struct Case {
        const char* what;
        std::function<void()> draw;
        bool greys;  // neighbours blend
    };
    const std::vector<Case> cases = {
        {"at its own size", [&] { t.draw(0, 0); }, false},
        {"mirrored", [&] { t.draw(W, 0, -W, H); }, false},
        {"moved by whole pixels", [&] { t.draw(2, 0); }, false},
        {"moved by half a pixel", [&] { t.draw(0.5f, 0); }, true},
        {"scaled", [&] { t.draw(0, 0, W * 1.5f, H); }, true},
        {"turned", [&] {
             ofPushMatrix();
             ofTranslate(W / 2, H / 2);
             ofRotate(3);
             t.draw(-W / 2, -H / 2);
             ofPopMatrix();
         },
         true},
    };
    for (const Case& c : cases) {
        target.begin(true);
        ofClear(0, 0, 0, 255);
        ofSetColor(255);
        c.draw();
        target.end();
        ofPixels p;
        target.readToPixels(p);
        int greys = 0;
        for (int y = 1; y < H - 1; ++y)
            for (int x = 3; x < W - 1; ++x) {
                const int v = p.getColor(x, y).r;
                if (v > 20 && v < 235) greys++;
            }
        if (c.greys)
            EXPECT_GT(greys, 0) << c.what;
        else
            EXPECT_EQ(greys, 0) << c.what;
    }
}

}  // namespace
