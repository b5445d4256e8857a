// Program files that several passes share, drawn on a small picture.

#include <gtest/gtest.h>

#include <string>

#include "ofMain.h"
#include "glEnvironment.h"
#include "pictures.h"

namespace {

constexpr int W = 32, H = 18;

ofColor fixture(int x, int y) { return ofColor(x * 8, y * 12, 200 - x * 4); }

GlEnvironment& gl = GlEnvironment::install(W, H, "tvx_glprograms_");

class Programs : public ::testing::Test {
protected:
    void SetUp() override {
        ofSetDataPathRoot(std::string(TVX_SOURCE_DIR) + "/bin/data/");
        ofPixels p;
        p.allocate(W, H, 4);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) p.setColor(x, y, fixture(x, y));
        picture.loadData(p);
        out.allocate(W, H);
    }
    // draws the fixture through the program with the given settings and returns the picture as shown
    ofPixels run(ofShader& program, float circle, int mode) {
        out.begin(true);
        ofClear(0, 0, 0, 255);
        ofSetColor(255);
        program.begin();
        program.setUniform1f("WIDTH", W);
        program.setUniform1f("HEIGHT", H);
        program.setUniform1f("circle", circle);
        program.setUniform1i("mode", mode);
        picture.draw(0, 0);
        program.end();
        out.end();
        return shown(out);
    }
    ofTexture picture;
    ofFbo out;
};

TEST_F(Programs, InvertByModeAndCircle) {
    ofShader invert;
    ASSERT_TRUE(invert.load("../shaders/invert"));
    auto near = [](ofColor a, ofColor b) {
        return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
    };
    auto inverted = [](ofColor c) { return ofColor(255 - c.r, 255 - c.g, 255 - c.b); };
    ofPixels same = run(invert, 0, 0);
    ofPixels all = run(invert, 0, 1);
    ofPixels disc = run(invert, 0.3f, 1);
    ofPixels ring = run(invert, -0.3f, 1);
    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            ofColor c = fixture(x, y);
            EXPECT_TRUE(near(same.getColor(x, y), c)) << x << "," << y;
            EXPECT_TRUE(near(all.getColor(x, y), inverted(c))) << x << "," << y;
        }
    }
    // centre inside the disc, corner outside it
    EXPECT_TRUE(near(disc.getColor(W / 2, H / 2), inverted(fixture(W / 2, H / 2))));
    EXPECT_TRUE(near(disc.getColor(0, 0), fixture(0, 0)));
    EXPECT_TRUE(near(ring.getColor(W / 2, H / 2), fixture(W / 2, H / 2)));
    EXPECT_TRUE(near(ring.getColor(0, 0), inverted(fixture(0, 0))));
}

}  // namespace
