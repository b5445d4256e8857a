// The pictures the start-up names for decoding ahead, against the shipped data folder (read only):
// each exists, and the start-up's own loads take every one of them, in live mode and out of it, also
// when the cap on pictures decoded ahead lets one be held at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "kit/ofFileUtils.h"
#include "kit/ofPixels.h"
#include "scenes/draw.h"
#include "scenes/uzi.h"
#include "shippedFiles.h"
#include "tarvionex.h"
#include "testApp.h"
#include "timeLimit.h"

namespace {

// Live mode or not; the cap on the bytes decoded ahead.
class StartPictures : public ::testing::TestWithParam<std::tuple<bool, std::size_t>> {
protected:
    void SetUp() override {
        ofResetFoldersForTest();
        ofSetDataPathRoot(shippedCopy() + "data/");
        application = freshApp(320, 180);
        application->liveMode = std::get<0>(GetParam());
        ofSetPrefetchByteCap(std::get<1>(GetParam()));
    }
    void TearDown() override {
        ofDropPrefetchedPictures();
        ofSetPrefetchByteCap(OF_PREFETCH_BYTE_CAP);
        application->uziScene = nullptr;
        ofResetFoldersForTest();
    }
    std::unique_ptr<tarvionex> application;
};

bool listed(const std::vector<std::string>& pictures, const std::string& name) {
    return std::any_of(pictures.begin(), pictures.end(), [&](const std::string& p) {
        return p.size() >= name.size() && p.compare(p.size() - name.size(), name.size(), name) == 0;
    });
}

}  // namespace

TEST_P(StartPictures, NamesExistingFilesThatTheStartUpLoadsEveryOneOf) {
    const std::vector<std::string> pictures = application->startPictures();
    for (const std::string& p : pictures) EXPECT_TRUE(ofFile::doesFileExist(p)) << p;
    for (const char* name : {"textures/paintTex.jpg", "assets/maskCircle1280x720.png", "meshDB/cube.png",
                             "zzzzDB/default_texture.png", "abstractDB/bars.png", "draw/d_hello.png",
                             "brushes/brush_soft_064.png"})
        EXPECT_TRUE(listed(pictures, name)) << name;
    EXPECT_EQ(listed(pictures, "assets/black.jpg"), application->liveMode);

    // the start-up steps that read pictures, in setup's order; under a cap, a load may find its
    // picture held back behind it
    ofPrefetchPictures(pictures);
    ASSERT_EQ(ofPrefetchedPictures().held, pictures.size());
    withinSeconds(60, [&] {
        application->loadPaintResources();
        Uzi uzi(application.get());
        Draw draw(application.get());
        application->loadBrushes();
        application->uziScene = &uzi;
        application->chooseFirstPicture();
        EXPECT_EQ(ofPrefetchedPictures().held, 0u);
        EXPECT_EQ(uzi.imgpath, application->liveMode ? std::string("assets/black.jpg") : uzi.banks[0][0]);
        application->uziScene = nullptr;
    }, "the start-up's picture loads");
}

INSTANTIATE_TEST_SUITE_P(LiveModeOrNotAndCaps, StartPictures,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(OF_PREFETCH_BYTE_CAP, std::size_t(1))));
