// Captures of the finished picture in a small hidden window: GIF frame sequences (files per drawn
// frame, each holding the picture of the frame it is named after also when the sequence stops, ids
// that never reuse an earlier folder, a folder that cannot be written, a window that shows exactly
// what it shows without a sequence), the tiled export
// (tiles that reassemble to the picture, names that never overwrite, the macro thumbnail), and the
// buffers and scenes after resolution changes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <sstream>

#include "scenes/feedback.h"
#include "fxShared.h"
#include "glApp.h"
#include "glEnvironment.h"
#include "kit/ofDrawLog.h"
#include "scenes/lines.h"
#include "parameterSlots.h"
#include "pictures.h"
#include "testApp.h"
#include "utils/pictureWriter.h"
#include "scenes/uzi.h"

namespace {

namespace fs = std::filesystem;

constexpr int W = 64, H = 36;
// PNG tiles are lossless: the reassembled export equals the picture read from the buffer.
constexpr int kLossless = kExactCopy;
// JPEG frames of flat colour areas stay within a few steps of the picture away from the edges.
constexpr int kJpeg = 12;
// Rows of the status overlay's recording bar, drawn over the top of even frames during a sequence.
constexpr int kRecordingBar = 25;

// True when every pixel within `r` of (x, y) inside the picture has the colour of (x, y).
bool flatAround(const ofPixels& p, int x, int y, int r) {
    for (int dy = -r; dy <= r; dy++)
        for (int dx = -r; dx <= r; dx++) {
            const int u = x + dx, v = y + dy;
            if (u < 0 || v < 0 || u >= p.getWidth() || v >= p.getHeight()) continue;
            if (maxDiff(p.getColor(u, v), p.getColor(x, y)) != 0) return false;
        }
    return true;
}

GlEnvironment& gl = GlEnvironment::install(W, H, "tvx_glcaptures_");

// Makes the write of a picture at `path` fail: a link stands at its name (in place of what an earlier
// test left there), into a folder that cannot be made (a file holds the folder's name). The name
// counts as free: the link leads nowhere.
void blockWrite(const fs::path& path) {
    const fs::path blocker = path.string() + ".blocker";
    fs::remove_all(path);
    std::ofstream(blocker) << "a file where a folder would go";
    fs::create_symlink(blocker.filename() / "picture", path);
}

// A scene whose picture differs from frame to frame: a bar 8 pixels wide that steps 8 pixels to the
// right with each frame number (over 7 places), red in the upper half and blue in the lower half on
// black, so a file holding another frame's picture or the picture upside down shows it.
class MovingBar : public Scene {
public:
    explicit MovingBar(AbstractApp* app) : Scene(app) {}
    void draw() override {
        ofClear(0, 0, 0, 255);
        const float x = static_cast<float>(barLeft(static_cast<int>(ofGetFrameNum())));
        ofSetColor(255, 0, 0);
        ofDrawRectangle(x, 0, 8, H / 2.0f);
        ofSetColor(0, 0, 255);
        ofDrawRectangle(x, H / 2.0f, 8, H / 2.0f);
        ofSetColor(255);
    }
    static int barLeft(int frame) { return (frame % 7) * 8; }
    // What the window shows of frame `frame` with the parameters at their start-up values.
    static ofPixels picture(int frame) {
        ofPixels p = solidPicture(W, H, ofColor(0, 0, 0, 255));
        for (int y = 0; y < H; y++)
            for (int x = barLeft(frame); x < barLeft(frame) + 8; x++)
                p.setColor(x, y, y < H / 2 ? ofColor(255, 0, 0, 255) : ofColor(0, 0, 255, 255));
        return p;
    }
};

class Captures : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(gl.root / "data" / "capture");
        a = freshApp(W, H);
        startRoad(*a);
        a->showPreview = false;
        a->sceneSlots[0] = nullptr;
        ofSetMeasuredFrameRateOverride(30);
    }
    void TearDown() override {
        a->finishCaptures();
        ofSetMeasuredFrameRateOverride(0);
        ofSetFrameNumForTest(0);
        app = nullptr;
        a.reset();
    }
    // One drawn frame whose finished picture is the quadrant picture.
    void frame(int number) {
        ofSetFrameNumForTest(static_cast<uint64_t>(number));
        gl.context->prepareFrame();
        a->srcFbo->begin(true);
        ofClear(0, 0, 0, 255);
        a->srcFbo->end();
        a->draw();
    }
    fs::path data() const { return gl.root / "data"; }
    std::unique_ptr<tarvionex> a;
};

TEST_F(Captures, GifSequenceWritesOneJpegPerDrawnFrameIntoAFolderOfItsOwn) {
    a->startSequenceSave();
    ASSERT_TRUE(a->gifCapturing);
    const int first = a->gifSequenceId;
    EXPECT_GE(first, 1);
    EXPECT_LE(first, 99999);
    for (int n = 900; n < 903; n++) frame(n);
    a->gifCapturing = false;
    frame(903);
    a->finishCaptures();
    const fs::path folder = data() / "capture" / ("gif_" + std::to_string(first));
    for (int n = 900; n < 903; n++) EXPECT_TRUE(fs::exists(folder / (std::to_string(n) + ".jpg"))) << n;
    EXPECT_FALSE(fs::exists(folder / "903.jpg"));
    ofPixels saved;
    ASSERT_TRUE(ofLoadImage(saved, (folder / "900.jpg").string()));
    EXPECT_EQ(saved.getWidth(), W);
    EXPECT_EQ(saved.getHeight(), H);

    // a second start never writes into the first folder, also when the random draws repeat
    ofSeedRandom(0);
    a->startSequenceSave();
    const int second = a->gifSequenceId;
    ofSeedRandom(0);
    a->startSequenceSave();
    EXPECT_NE(a->gifSequenceId, first);
    EXPECT_TRUE(fs::exists(data() / "capture" / ("gif_" + std::to_string(second))));
    EXPECT_NE(a->gifSequenceId, second) << "the folder of the second start exists now";
}

// Every way a sequence stops, with either way of copying the window: each drawn frame's file holds
// that frame's picture, up to and including the last frame drawn before the stop, and nothing after.
// While a sequence runs, the window steps draw into a buffer that is then laid on the window: what
// the window shows must be exactly what it shows without a capture, with translucent pictures, echoes,
// the band below the picture and an output size other than the render size, and what a capture file
// holds is that window's top-left corner.
class SeeThroughDiscs : public Scene {
public:
    explicit SeeThroughDiscs(AbstractApp* app) : Scene(app) {}
    void draw() override {
        ofClear(20, 40, 60, 128);
        const float x = static_cast<float>(MovingBar::barLeft(static_cast<int>(ofGetFrameNum())));
        ofSetColor(250, 200, 10, 140);
        ofDrawCircle(x + 6, H / 2.0f, H / 3.0f);
        ofSetColor(10, 220, 250, 200);
        ofDrawRectangle(W - x - 10, 4, 9, H - 8.0f);
        ofSetColor(255);
    }
};

TEST_F(Captures, WindowShowsTheSamePictureWhileASequenceRuns) {
    struct Setting {
        const char* what;
        float outputW, outputH;
        float echoNb;
    };
    const Setting settings[] = {
        {"defaults", W, H, 0},
        {"echoes", W, H, 2},
        {"output smaller than the render size", W * 0.75f, H * 0.5f, 1},
    };
    for (const Setting& z : settings) {
        SCOPED_TRACE(z.what);
        ofPixels shown[2][4];
        for (int capturing = 0; capturing < 2; capturing++) {
            a = freshApp(W, H);
            startRoad(*a);
            a->showPreview = false;
            a->outputWidth = z.outputW;
            a->outputHeight = z.outputH;
            SeeThroughDiscs discs(a.get());
            a->sceneSlots[0] = &discs;
            a->parameterValues[P::echoNb] = z.echoNb;
            a->parameterValues[P::echoPeriod] = 0;
            if (capturing) a->startSequenceSave();
            for (int n = 0; n < 4; n++) {
                ofSetFrameNumForTest(static_cast<uint64_t>(300 + n));
                ofSeedRandom(7 + n);
                gl.context->prepareFrame();
                a->draw();
                ofGetWindowPixels(shown[capturing][n], 0, 0, W, H);
            }
            a->sceneSlots[0] = nullptr;
            if (capturing) a->stopSequenceSave();
            a->finishCaptures();
        }
        // the overlay's recording bar covers the top rows of even frames while a sequence runs
        for (int n = 0; n < 4; n++) {
            const bool barShown = (300 + n) % 2 == 0;
            ofPixels with = shown[1][n], without = shown[0][n];
            if (barShown) {
                with.crop(0, kRecordingBar, W, H - kRecordingBar);
                without.crop(0, kRecordingBar, W, H - kRecordingBar);
            }
            EXPECT_PIXELS_EQ(with, without) << "frame " << n;
        }
    }
}

TEST_F(Captures, EveryCapturedFrameHoldsItsOwnPictureUpToTheStop) {
    MovingBar bar(a.get());
    a->sceneSlots[0] = &bar;
    struct Stop {
        const char* how;
        std::function<void(tarvionex&)> stop;
    };
    const Stop stops[] = {
        {"key g", [](tarvionex& app) { app.keyPressed('g'); }},
        {"flag cleared, then a drawn frame",
         [this](tarvionex& app) {
             app.gifCapturing = false;
             frame(1);
         }},
        // the program ends after its exit: the flag left on is never looked at again
        {"program end",
         [](tarvionex& app) {
             app.exit();
             app.gifCapturing = false;
         }},
        {"resolution change", [](tarvionex& app) {
             app.setResolution(W, H);
             app.gifCapturing = false;
         }},
    };
    {
        for (const Stop& s : stops) {
            SCOPED_TRACE(s.how);
            a->startSequenceSave();
            ASSERT_TRUE(a->gifCapturing);
            const fs::path folder = data() / "capture" / ("gif_" + std::to_string(a->gifSequenceId));
            std::map<int, ofPixels> drawn;
            for (int n = 200; n < 205; n++) {
                frame(n);
                drawn[n] = MovingBar::picture(n);
            }
            s.stop(*a);
            EXPECT_FALSE(a->gifCapturing);
            // the stop itself handed every frame to the writer
            a->captureWriter().flush();
            auto files = [&] {
                std::set<std::string> names;
                for (const auto& entry : fs::directory_iterator(folder))
                    names.insert(entry.path().filename().string());
                return names;
            };
            const std::set<std::string> expected{"200.jpg", "201.jpg", "202.jpg", "203.jpg", "204.jpg"};
            EXPECT_EQ(files(), expected);
            frame(205);
            a->finishCaptures();
            EXPECT_EQ(files(), expected) << "nothing after the stop";
            for (const auto& [n, picture] : drawn) {
                ofPixels saved;
                ASSERT_TRUE(ofLoadImage(saved, (folder / (std::to_string(n) + ".jpg")).string())) << n;
                ASSERT_EQ(saved.getWidth(), W);
                ASSERT_EQ(saved.getHeight(), H);
                // JPEG blurs hard edges over its 8x8 blocks: only pixels two or more away from a colour
                // edge are held to the flat-area tolerance
                for (int y = 0; y < H; y++)
                    for (int x = 0; x < W; x++) {
                        if (!flatAround(picture, x, y, 2)) continue;
                        ASSERT_LE(maxDiff(saved.getColor(x, y), picture.getColor(x, y)), kJpeg)
                            << "frame " << n << " at " << x << "," << y;
                    }
            }
        }
    }
    a->sceneSlots[0] = nullptr;
}

TEST_F(Captures, UnwritableFolderStopsTheSequenceWithOneLineAndNothingElse) {
    if (geteuid() == 0) {
        // root writes anywhere: take a place that is a file, so no folder can be made under it
        fs::create_directories(data());
        std::ofstream(data() / "capture") << "not a folder";
    } else {
        fs::create_directories(data() / "capture");
        chmod((data() / "capture").c_str(), 0500);
    }
    testing::internal::CaptureStdout();
    a->startSequenceSave();
    for (int n = 10; n < 14; n++) frame(n);
    a->finishCaptures();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(a->gifCapturing);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    fs::permissions(data() / "capture", fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(data() / "capture");
}

// Tiles of 32 x 32 over a 64 x 36 canvas: four tiles that put the picture back together, the parts
// beyond the canvas transparent, and a thumbnail beside the current macro.
TEST_F(Captures, TiledExportReassemblesToThePicture) {
    ofPixels picture = quadrantPicture(W, H);
    ofImage image;
    image.setFromPixels(picture);
    a->srcFbo->begin(true);
    ofClear(0, 0, 0, 255);
    ofSetColor(255);
    image.draw(0, 0);
    a->srcFbo->end();
    a->tileSize = 32;
    const fs::path macros = data() / "macros";
    fs::create_directories(macros);
    a->currentMacroPath = (macros / "dawn.xml").string();
    a->exportRequested = true;
    ofSeedRandom(3);
    a->captureFinishedFrame();
    a->finishCaptures();
    EXPECT_FALSE(a->exportRequested);

    std::vector<fs::path> tiles;
    for (const auto& entry : fs::directory_iterator(data() / "capture")) tiles.push_back(entry.path());
    ASSERT_EQ(tiles.size(), 4u);
    std::sort(tiles.begin(), tiles.end());
    const std::string first = tiles[0].filename().string();
    const std::string prefix = first.substr(0, first.size() - 5);  // "<id>1.png"
    for (int n = 1; n <= 4; n++) ASSERT_TRUE(fs::exists(data() / "capture" / (prefix + std::to_string(n) + ".png")));

    ofPixels shownPicture = shown(*a->srcFbo);
    for (int n = 1; n <= 4; n++) {
        ofPixels tile;
        ASSERT_TRUE(ofLoadImage(tile, (data() / "capture" / (prefix + std::to_string(n) + ".png")).string()));
        ASSERT_EQ(tile.getWidth(), 32);
        ASSERT_EQ(tile.getHeight(), 32);
        const int x0 = ((n - 1) % 2) * 32, y0 = ((n - 1) / 2) * 32;
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                if (y0 + y >= H) {
                    EXPECT_EQ(tile.getColor(x, y).a, 0) << "beyond the canvas, tile " << n;
                    continue;
                }
                ASSERT_LE(maxDiff(tile.getColor(x, y), shownPicture.getColor(x0 + x, y0 + y)), kLossless)
                    << "tile " << n << " at " << x << "," << y;
            }
    }
    ofPixels thumbnail;
    ASSERT_TRUE(ofLoadImage(thumbnail, (macros / "dawn.jpg").string()));
    EXPECT_EQ(thumbnail.getWidth(), 32);

    // the same draws again never overwrite the first export
    a->exportRequested = true;
    ofSeedRandom(3);
    a->captureFinishedFrame();
    a->finishCaptures();
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(data() / "capture")) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 8u);

    // a macro path that is not an XML file gets no thumbnail, so it is never overwritten
    std::ofstream(data() / "last.csv") << "keep";
    a->currentMacroPath = (data() / "last.csv").string();
    a->exportRequested = true;
    a->captureFinishedFrame();
    a->finishCaptures();
    std::ifstream kept(data() / "last.csv");
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "keep");
}

// The first prefix an export draws after `seed`.
std::string exportPrefixAfterSeed(int seed) {
    ofSeedRandom(seed);
    return std::to_string(truncToInt(ofRandom(1, 100000)));
}

// Keeps the writer's workers busy for a while, each encoding a large picture of noise, so that what is
// handed over next waits in its queue.
void occupyWriter(PictureWriter& writer, const fs::path& folder) {
    ofPixels noise;
    noise.allocate(1200, 1200, 4);
    unsigned int x = 12345;
    for (size_t i = 0; i < noise.size(); i++) {
        x = x * 1103515245u + 12345u;
        noise.getData()[i] = static_cast<unsigned char>(x >> 24);
    }
    for (int i = 0; i < 4; i++) writer.write((folder / ("busy" + std::to_string(i) + ".png")).string(), noise);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Failures are counted per batch (a kind of capture and a sequence within it) and handed back once,
// with their paths.
TEST_F(Captures, WriterCountsFailuresPerBatch) {
    std::ofstream(data() / "aFile") << "not a folder";
    const std::string bad = (data() / "aFile" / "x.png").string(), good = (data() / "fine.png").string();
    PictureWriter writer;
    const ofPixels picture = solidPicture(4, 4, ofColor(10, 20, 30, 255));
    writer.write(bad, picture, false, {1, 7});
    writer.write(good, picture, false, {1, 8});
    writer.write(bad, picture, false, {2, 7});
    writer.write(bad, picture, false, {2, 7});
    writer.flush();
    EXPECT_EQ(writer.failures({1, 7}), 1);
    EXPECT_EQ(writer.failures({1, 8}), 0);
    EXPECT_EQ(writer.failures({2, 7}), 2);
    const std::vector<PictureWriter::Failure> failed = writer.takeFailures();
    ASSERT_EQ(failed.size(), 3u);
    for (const PictureWriter::Failure& f : failed) EXPECT_EQ(f.path, bad);
    EXPECT_TRUE(writer.takeFailures().empty()) << "each failure is handed back once";
    EXPECT_TRUE(fs::exists(good));
}

// A tile and the thumbnail of an export that cannot be written each say their own path; the GIF sequence running meanwhile goes on, every frame
// written, and the other tiles are written.
TEST_F(Captures, AFailedTileOrThumbnailSaysItsPathAndStopsNothingElse) {
    a->tileSize = 32;  // four tiles
    const fs::path macros = data() / "macros";
    fs::create_directories(macros);
    a->currentMacroPath = (macros / "dawn.xml").string();
    const std::string prefix = exportPrefixAfterSeed(3);
    fs::create_directories(data() / "capture");
    blockWrite(data() / "capture" / (prefix + "1.png"));
    blockWrite(macros / "dawn.jpg");

    testing::internal::CaptureStdout();
    a->startSequenceSave();
    ASSERT_TRUE(a->gifCapturing);
    const fs::path folder = data() / "capture" / ("gif_" + std::to_string(a->gifSequenceId));
    for (int n = 700; n < 703; n++) frame(n);
    a->exportRequested = true;
    ofSeedRandom(3);
    frame(703);
    for (int n = 704; n < 706; n++) frame(n);
    a->captureWriter().flush();
    for (int n = 706; n < 708; n++) frame(n);
    EXPECT_TRUE(a->gifCapturing) << "the sequence runs on";
    a->stopSequenceSave();
    a->finishCaptures();
    const std::vector<std::string> said = lines(testing::internal::GetCapturedStdout());

    ASSERT_EQ(said.size(), 2u) << testing::PrintToString(said);
    EXPECT_EQ(said[0].rfind("export tile not written: ", 0), 0u) << said[0];
    EXPECT_NE(said[0].find("capture/" + prefix + "1.png"), std::string::npos) << said[0];
    EXPECT_EQ(said[1].rfind("macro thumbnail not written: ", 0), 0u) << said[1];
    EXPECT_NE(said[1].find("macros/dawn.jpg"), std::string::npos) << said[1];
    for (int n = 700; n < 708; n++) EXPECT_TRUE(fs::exists(folder / (std::to_string(n) + ".jpg"))) << n;
    EXPECT_FALSE(fs::exists(data() / "capture" / (prefix + "1.png")));
    for (int n = 2; n <= 4; n++) EXPECT_TRUE(fs::exists(data() / "capture" / (prefix + std::to_string(n) + ".png"))) << n;
}

// A frame of a stopped sequence that fails while the next sequence runs says its path once and leaves
// the new sequence running.
TEST_F(Captures, AFailureStillInFlightNeverStopsANewerSequence) {
    a->startSequenceSave();
    const fs::path first = data() / "capture" / ("gif_" + std::to_string(a->gifSequenceId));
    blockWrite(first / "500.jpg");
    blockWrite(first / "501.jpg");
    occupyWriter(a->captureWriter(), data());
    frame(500);
    frame(501);
    a->stopSequenceSave();  // frames 500 and 501 wait behind the busy workers

    testing::internal::CaptureStdout();
    a->startSequenceSave();
    const fs::path second = data() / "capture" / ("gif_" + std::to_string(a->gifSequenceId));
    frame(600);
    frame(601);
    a->captureWriter().flush();  // the first sequence's frames have failed by now
    frame(602);
    frame(603);
    EXPECT_TRUE(a->gifCapturing);
    a->stopSequenceSave();
    a->finishCaptures();
    const std::vector<std::string> said = lines(testing::internal::GetCapturedStdout());
    ASSERT_EQ(said.size(), 1u) << testing::PrintToString(said);
    EXPECT_EQ(said[0].rfind("capture frame not written: ", 0), 0u) << said[0];
    EXPECT_NE(said[0].find("/500.jpg"), std::string::npos) << said[0];
    for (int n = 600; n < 604; n++) EXPECT_TRUE(fs::exists(second / (std::to_string(n) + ".jpg"))) << n;
}

// The tile number follows the prefix's digits directly: tile 11 of prefix P and tile 1 of prefix P1
// are both "P11.png". An export takes a prefix only when none of its tile names is on disk or still
// on its way there.
TEST_F(Captures, ExportChecksEveryTileNameItWillWrite) {
    a->tileSize = 8;  // 8 x 5 tiles over 64 x 36: tile names 1 to 40
    fs::create_directories(data() / "capture");
    const std::string prefix = exportPrefixAfterSeed(5);
    const fs::path earlier = data() / "capture" / (prefix + "11.png");
    std::ofstream(earlier) << "an earlier export's tile";
    a->exportRequested = true;
    ofSeedRandom(5);
    a->captureFinishedFrame();
    a->finishCaptures();
    std::ifstream kept(earlier);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "an earlier export's tile");
    EXPECT_FALSE(fs::exists(data() / "capture" / (prefix + "1.png"))) << "another prefix was drawn";

    // a tile name still waiting for the writer is taken as well
    const std::string next = exportPrefixAfterSeed(6);
    occupyWriter(a->captureWriter(), data());
    const ofPixels marker = solidPicture(3, 3, ofColor(1, 2, 3, 255));
    a->captureWriter().write("./capture/" + next + "27.png", marker);
    a->exportRequested = true;
    ofSeedRandom(6);
    a->captureFinishedFrame();
    a->finishCaptures();
    ofPixels written;
    ASSERT_TRUE(ofLoadImage(written, (data() / "capture" / (next + "27.png")).string()));
    EXPECT_EQ(written.getWidth(), 3) << "the waiting picture was not overwritten by a tile";
    EXPECT_FALSE(fs::exists(data() / "capture" / (next + "1.png"))) << "another prefix was drawn";
}

// Up and down again: every buffer that follows the render size has it, the ones that keep their
// start-up size keep it, the scenes follow, and frames still draw.
TEST_F(Captures, ResolutionUpAndDownKeepsBuffersAndScenesConsistent) {
    Feedback feedback(a.get());
    Uzi uzi(a.get());
    a->feedbackScene = &feedback;
    a->uziScene = &uzi;
    a->sceneSlots[0] = &feedback;
    const float tmpWidth = tmpFbo.getWidth();
    struct Size {
        int w, h;
    };
    for (Size s : {Size{96, 54}, Size{32, 18}, Size{W, H}}) {
        a->setResolution(s.w, s.h);
        ASSERT_EQ(a->renderWidth, s.w);
        EXPECT_EQ(a->canvasHeight, s.h);
        EXPECT_EQ(a->outputWidth, s.w);
        for (ofFbo* fbo : {&a->fxFboA, &a->fxFboB, &a->sideFbo1, &a->sideFbo2, a->sceneFbo}) {
            EXPECT_EQ(fbo->getWidth(), s.w);
            EXPECT_EQ(fbo->getHeight(), s.h);
        }
        for (ofFbo* fbo : a->echoFbos) EXPECT_EQ(fbo->getWidth(), s.w);
        for (ofFbo* fbo : a->paintFbos) EXPECT_EQ(fbo->getWidth(), s.w);
        EXPECT_EQ(a->grabImage.getWidth(), s.w);
        EXPECT_EQ(feedback.loopFbo->getWidth(), s.w);
        EXPECT_EQ(uzi.fittedImage->getWidth(), s.w);
        EXPECT_EQ(tmpFbo.getWidth(), tmpWidth) << "kept at its start-up size";
        gl.context->prepareFrame();
        a->draw();
        // the re-tint at rest stays a copy at the new size (its program is checked for that size)
        ofDrawLogEnable(true);
        a->draw();
        bool reTintBound = false;
        for (const ofDrawLogEntry& e : ofDrawLogFilter(ofDrawLogKind::ProgramBind)) reTintBound |= e.name == "chroma";
        ofDrawLogEnable(false);
        EXPECT_FALSE(reTintBound);
    }
    a->feedbackScene = nullptr;
    a->uziScene = nullptr;
    a->sceneSlots[0] = nullptr;
}

}  // namespace
