// What the frame road makes on first use instead of at start-up: the echo ring and the mask images.
// A frame at the defaults makes neither; the first frame that needs them finds them as start-up would
// have left them (the ring opaque black, the images read), and the frames after it keep them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "glApp.h"
#include "glEnvironment.h"
#include "parameterSlots.h"
#include "tarvionex.h"
#include "testScene.h"

namespace {

constexpr int W = 32, H = 18;

GlEnvironment& gl = GlEnvironment::install(W, H, "tvx_roadfirstuse_");

// Layer 0: mid grey, opaque.
class GreyScene : public TestScene {
public:
    explicit GreyScene(AbstractApp* a) : TestScene(a, "grey") {}
    void draw() override { ofClear(128, 128, 128, 255); }
};

class RoadFirstUse : public ::testing::Test {
protected:
    void SetUp() override {
        a = new tarvionex();
        setSmallSize(*a, W, H);
        startRoad(*a);
        // as the program starts: no echo ring yet
        for (ofFbo* f : a->echoFbos) delete f;
        a->echoFbos.clear();
        scene = new GreyScene(a);
        a->sceneSlots[0] = scene;
    }
    void TearDown() override {
        delete scene;
        delete a->freezer;
        app = nullptr;
        delete a;
    }
    void frame() {
        gl.context->prepareFrame();
        a->draw();
    }
    tarvionex* a = nullptr;
    GreyScene* scene = nullptr;
};

TEST_F(RoadFirstUse, EchoRingIsMadeOpaqueBlackByTheFirstFrameWithEchoes) {
    frame();
    EXPECT_TRUE(a->echoFbos.empty()) << "a frame without echoes made the ring";

    a->parameterValues[P::echoNb] = 1;
    frame();
    ASSERT_EQ(a->echoFbos.size(), 5u);
    for (int i = 0; i < 5; i++) {
        ofPixels p;
        a->echoFbos[static_cast<size_t>(i)]->readToPixels(p);
        const ofColor want = i == a->echoIndex ? ofColor(128, 128, 128, 255) : ofColor(0, 0, 0, 255);
        EXPECT_EQ(p.getColor(W / 2, H / 2), want) << "echo frame " << i;
    }
    ofFbo* first = a->echoFbos[0];
    a->parameterValues[P::echoNb] = 0;
    frame();
    a->parameterValues[P::echoNb] = 1;
    frame();
    EXPECT_EQ(a->echoFbos[0], first) << "the ring is made once";
}

TEST_F(RoadFirstUse, MaskImagesAreReadByTheFirstFrameThatLaysOne) {
    namespace fs = std::filesystem;
    // a mask picture in the data folder: white, half transparent
    const fs::path assets = gl.root / "data" / "assets";
    fs::create_directories(assets);
    ofPixels p;
    p.allocate(4, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) p.setColor(x, y, ofColor(255, 255, 255, 128));
    ASSERT_TRUE(ofSaveImage(p, (assets / "softroundmask_720p.png").string()));

    frame();
    EXPECT_FALSE(a->softRoundMask.isAllocated()) << "a frame without a mask read the mask images";

    a->parameterValues[P::mask] = 1;
    frame();
    EXPECT_TRUE(a->softRoundMask.isAllocated());
    ofPixels window;
    ofGetWindowPixels(window, 0, 0, W, H);
    // grey 128 under white at alpha k = 128/255; alpha blending leaves alpha k * k + 1 - k in the
    // buffer, which then goes over the window's opaque black
    const double k = 128 / 255.0;
    const ofColor c = window.getColor(W / 2, H / 2);
    EXPECT_NEAR(c.r, (128 + (255 - 128) * k) * (k * k + 1 - k), 2);

    // a missing picture stays missing, and the one that was read stays
    fs::remove(assets / "softroundmask_720p.png");
    frame();
    EXPECT_TRUE(a->softRoundMask.isAllocated());
    EXPECT_FALSE(a->tubeMask.isAllocated());
}

}  // namespace
