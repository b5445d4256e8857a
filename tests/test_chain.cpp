// FX chain pieces that need no window: the skew and displacement profiles, the databending damage,
// the freezer's lists and the chain's caps on counts taken from parameters.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "freezer.h"
#include "fx/distortion.h"
#include "fxShared.h"
#include "tarvionex.h"
#include "testApp.h"

namespace {

// The next value of the generator after `draws` draws from `seed`.
float drawAfter(unsigned seed, int draws) {
    ofSeedRandom(seed);
    for (int i = 0; i < draws; ++i) ofRandom(1.0f);
    return ofRandom(1.0f);
}

// ------------------------------------------------------------------------------------------------
// Profiles

TEST(SkewProfile, SameSeedSameProfileAndEveryColumnWritten) {
    std::vector<float> a(1280, std::nanf("")), b(1280, std::nanf(""));
    ofSeedRandom(7);
    skewProfileWalk(a.data(), a.size());
    ofSeedRandom(7);
    skewProfileWalk(b.data(), b.size());
    EXPECT_EQ(a, b);
    for (float v : a) ASSERT_TRUE(std::isfinite(v));

    ofSeedRandom(8);
    skewProfileWalk(b.data(), b.size());
    EXPECT_NE(a, b);
}

TEST(SkewProfile, PiecewiseLinearRampsWithSmallJitter) {
    // Between slope changes and resets the profile climbs by the same slope at every column, so the
    // second difference is only jitter (at most 4); slopes change with chance below 0.25 per column
    // and the running value resets with chance below 0.013, so most columns lie on a straight piece.
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        std::vector<float> v(2000);
        ofSeedRandom(seed);
        skewProfileWalk(v.data(), v.size());
        int straight = 0;
        float largest = 0;
        for (size_t i = 2; i < v.size(); ++i) {
            straight += std::fabs(v[i] - 2 * v[i - 1] + v[i - 2]) <= 4.0f;
            largest = std::max(largest, std::fabs(v[i]));
        }
        EXPECT_GT(straight, 1300) << "seed " << seed;
        EXPECT_GT(largest, 50.0f) << "seed " << seed;  // the ramps grow well beyond one slope step
    }
}

TEST(SkewProfile, FillCoversTheSharedProfile) {
    auto a = freshApp(97, 20);
    resizeFxProfiles(97);
    ASSERT_EQ(skewVector.size(), 97u);
    std::fill(skewVector.begin(), skewVector.end(), std::nanf(""));
    ofSeedRandom(3);
    fillSkewProfile();
    for (float v : skewVector) EXPECT_TRUE(std::isfinite(v));
}

TEST(DisplaceProfile, ProbabilityZeroOneAndBetween) {
    const size_t n = 500;
    std::vector<float> v(n, 9.0f);

    // probability 0: all zero, one draw per column
    ofSeedRandom(11);
    displaceProfileWalk(v.data(), n, 0.0f);
    for (float x : v) ASSERT_EQ(x, 0.0f);
    const float next = ofRandom(1.0f);
    EXPECT_EQ(next, drawAfter(11, static_cast<int>(n)));

    // probability 1: every column is a fresh value in [-1, 1)
    ofSeedRandom(12);
    displaceProfileWalk(v.data(), n, 1.0f);
    std::set<float> distinct(v.begin(), v.end());
    EXPECT_GT(distinct.size(), n - 5);
    for (float x : v) {
        EXPECT_GE(x, -1.0f);
        EXPECT_LT(x, 1.0f);
    }

    // in between: each column keeps its left neighbour's value or starts a new one; runs appear
    ofSeedRandom(13);
    displaceProfileWalk(v.data(), n, 0.2f);
    int kept = 0;
    for (size_t i = 1; i < n; ++i) kept += v[i] == v[i - 1];
    EXPECT_GT(kept, static_cast<int>(n) / 2);
    EXPECT_LT(kept, static_cast<int>(n) - 20);

    // bad probabilities never leave the range
    for (float p : {std::nanf(""), -3.0f, std::numeric_limits<float>::infinity()}) {
        displaceProfileWalk(v.data(), n, p);
        for (float x : v) ASSERT_TRUE(x >= -1.0f && x < 1.0f);
    }
}

// ------------------------------------------------------------------------------------------------
// Databending damage

TEST(Databending, DamageCountAndPositions) {
    struct Case {
        float amount;
        size_t size;
        int maxWrites;
    };
    const Case cases[] = {
        {0.5f, 1000, 1}, {3.7f, 1000, 4}, {-2.0f, 1000, 3},  // n + 1 writes
        {1e9f, 200, 200},                                     // never more writes than bytes
        {std::numeric_limits<float>::infinity(), 50, 50},
        {std::nanf(""), 1000, 1},
        {5.0f, 1, 1},                                         // one byte: header guard rounds to 0
    };
    for (const Case& c : cases) {
        for (unsigned seed = 0; seed < 20; ++seed) {
            ofSeedRandom(seed);
            ofBuffer data;
            data.allocate(c.size);
            std::vector<char> guard(c.size + 16, 0);
            damageEncodedImage(data, c.amount);
            int changed = 0;
            for (size_t i = 0; i < c.size; ++i) {
                if (data.getData()[i] == 0) continue;
                ++changed;
                EXPECT_GE(i, c.size * 5 / 100) << c.amount << " at " << i;  // the header's 5 %
            }
            EXPECT_LE(changed, c.maxWrites) << "amount " << c.amount;
        }
    }
    // an empty buffer is left alone
    ofBuffer empty;
    damageEncodedImage(empty, 3.0f);
    EXPECT_EQ(empty.size(), 0u);
}

TEST(Databending, HugeAmountEndsQuickly) {
    ofBuffer data;
    data.allocate(4096);
    const auto start = std::chrono::steady_clock::now();
    damageEncodedImage(data, 3e9f);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// ------------------------------------------------------------------------------------------------
// Freezer lists (no window: the frame buffers report their sizes but hold no GL objects)

TEST(Freezer, BlocksKeepTheirShapeRules) {
    auto a = freshApp(1280, 720);
    Freezer f(a.get());
    ofSeedRandom(5);
    for (int i = 0; i < 300; ++i) f.ablock();
    ASSERT_EQ(f.blocks.size(), 300u);
    ASSERT_EQ(f.blockPositions.size(), 300u);
    bool sawEmpty = false;
    for (size_t i = 0; i < f.blocks.size(); ++i) {
        const int w = static_cast<int>(f.blocks[i]->getWidth());
        const int h = static_cast<int>(f.blocks[i]->getHeight());
        const ofVec2f& p = *f.blockPositions[i];
        if (h == 0) {
            sawEmpty = true;  // a height of 0 gives an empty buffer that still counts
        } else {
            EXPECT_GE(w, 40);
            EXPECT_LT(w, 1280);
            EXPECT_EQ(h % 10, 0);
            EXPECT_LE(h, 190);
            EXPECT_GE(p.x, -static_cast<float>(w));
            EXPECT_LT(p.x, 1280.0f);
        }
        EXPECT_EQ(static_cast<int>(p.y) % 10, 0);
        EXPECT_GE(p.y, 0.0f);
        EXPECT_LT(p.y, 720.0f);
    }
    EXPECT_TRUE(sawEmpty);
}

TEST(Freezer, TrimTable) {
    struct Case {
        float nBlocks, nFreeze;
        size_t blocksLeft, fragmentsLeft;
    };
    const Case cases[] = {
        {2.5f, 1.0f, 2, 1}, {40.0f, 40.0f, 15, 15}, {0.5f, 0.5f, 0, 0}, {-1.0f, -1.0f, 0, 0},
        {std::nanf(""), 3.0f, 0, 3},
    };
    for (const Case& c : cases) {
        auto a = freshApp(320, 180);
        Freezer f(a.get());
        f.shiftProbability = 1.0f;
        ofFbo source;
        source.allocate(320, 180);
        ofSeedRandom(1);
        for (int i = 0; i < 20; ++i) f.ablock();
        for (int i = 0; i < 20; ++i) f.shift(&source);
        ASSERT_EQ(f.fragments.size(), 20u);
        a->parameterValues[P::nBlocks] = c.nBlocks;
        a->parameterValues[P::nFreeze] = c.nFreeze;
        f.update();
        EXPECT_EQ(f.blocks.size(), c.blocksLeft) << c.nBlocks;
        EXPECT_EQ(f.blockPositions.size(), c.blocksLeft);
        EXPECT_EQ(f.fragments.size(), c.fragmentsLeft) << c.nFreeze;
        EXPECT_EQ(f.fragmentPositions.size(), c.fragmentsLeft);
    }
}

// The order and count of the random draws are part of the behaviour (same seed, same glitches):
// a block draws width, height, x, row, then two colour draws in HSB mode or four in RGB mode; a
// fragment that passes its chance draws width, height, source corner, destination corner.
TEST(Freezer, RandomDrawOrder) {
    auto a = freshApp(320, 180);
    // a seed whose height draw is not 0 (an empty buffer reports no size)
    const auto seedWithHeight = [](unsigned seed, int widthDraw) {
        for (;; ++seed) {
            ofSeedRandom(seed);
            for (int i = 0; i < widthDraw; ++i) ofRandom(1.0f);
            if (static_cast<int>(ofRandom(20)) != 0) return seed;
        }
    };
    for (float saturation : {0.0f, 0.8f}) {
        SCOPED_TRACE(saturation);
        a->parameterValues[P::saturation] = saturation;
        const unsigned seed = seedWithHeight(31, 1);
        Freezer f(a.get());
        ofSeedRandom(seed);
        f.ablock();
        const float next = ofRandom(1.0f);
        ofSeedRandom(seed);
        const int w = static_cast<int>(ofRandom(40, 320));
        const int h = 10 * static_cast<int>(ofRandom(20));
        const int px = static_cast<int>(ofRandom(static_cast<float>(w + 320)));
        const int py = static_cast<int>(ofRandom(18));
        ASSERT_EQ(f.blocks.size(), 1u);
        EXPECT_EQ(f.blocks[0]->getWidth(), w);
        EXPECT_EQ(f.blocks[0]->getHeight(), h);
        EXPECT_EQ(f.blockPositions[0]->x, static_cast<float>(px - w));
        EXPECT_EQ(f.blockPositions[0]->y, static_cast<float>(10 * py));
        const int colourDraws = saturation != 0 ? 2 : 4;
        EXPECT_EQ(next, drawAfter(seed, 4 + colourDraws));
    }

    Freezer f(a.get());
    f.shiftProbability = 1.0f;
    ofFbo source;
    source.allocate(320, 180);
    const unsigned seed = seedWithHeight(32, 2);
    ofSeedRandom(seed);
    f.shift(&source);
    const float next = ofRandom(1.0f);
    ofSeedRandom(seed);
    ofRandom(1.0f);  // the chance
    const int w = static_cast<int>(ofRandom(40, 320));
    const int h = 10 * static_cast<int>(ofRandom(20));
    ofRandom(0, static_cast<float>(320 - w));  // source corner
    ofRandom(0, static_cast<float>(180 - h));
    const int dx = static_cast<int>(ofRandom(static_cast<float>(320 - w)));
    const int dy = static_cast<int>(ofRandom(static_cast<float>(180 - h)));
    ASSERT_EQ(f.fragments.size(), 1u);
    EXPECT_EQ(f.fragments[0]->getWidth(), w);
    EXPECT_EQ(f.fragments[0]->getHeight(), h);
    EXPECT_EQ(f.fragmentPositions[0]->x, static_cast<float>(dx));
    EXPECT_EQ(f.fragmentPositions[0]->y, static_cast<float>(dy));
    EXPECT_EQ(next, drawAfter(seed, 7));
}

TEST(Freezer, FailedShiftConsumesOneDraw) {
    auto a = freshApp(320, 180);
    Freezer f(a.get());
    ofFbo source;
    source.allocate(320, 180);
    f.shiftProbability = -1.0f;  // every chance draw fails
    ofSeedRandom(21);
    f.shift(&source);
    EXPECT_TRUE(f.fragments.empty());
    const float next = ofRandom(1.0f);
    EXPECT_EQ(next, drawAfter(21, 1));
}

TEST(Freezer, FallsBackToTheProgramWideApplication) {
    auto a = freshApp(320, 180);
    Freezer f;  // created before the application pointer is known
    ofSeedRandom(2);
    f.ablock();
    EXPECT_EQ(f.blocks.size(), 1u);
    a->parameterValues[P::nBlocks] = 0;
    f.update();
    EXPECT_TRUE(f.blocks.empty());
}

// ------------------------------------------------------------------------------------------------
// The chain without a window: counts from parameters are capped

TEST(ChainCaps, FreezerCallsPerTickAreCappedAndTrimmed) {
    for (float v : {1e9f, std::numeric_limits<float>::infinity()}) {
        auto a = freshApp(64, 36);
        a->fxFboA.allocate(64, 36);
        a->fxFboB.allocate(64, 36);
        a->srcFbo = &a->fxFboA;
        a->dstFbo = &a->fxFboB;
        a->freezer = new Freezer(a.get());
        a->freezer->shiftProbability = 1.0f;
        a->glitchTick = true;
        a->parameterValues[P::nBlocks] = v;
        a->parameterValues[P::nFreeze] = v;
        const auto start = std::chrono::steady_clock::now();
        a->applyFXChain();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(a->freezer->blocks.size(), 15u);
        EXPECT_EQ(a->freezer->fragments.size(), 15u);
        delete a->freezer;
        a->freezer = nullptr;
    }
}

}  // namespace
