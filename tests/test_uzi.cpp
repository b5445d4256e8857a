// The uzi scene without a display: the mesh reader, reading the banks, the switch rules, decoding
// behind the switches, direct pictures, input, exit and the macro block. Pictures are small files
// written into a temporary data folder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/ofFileUtils.h"
#include "kit/ofPixels.h"
#include "parameterSlots.h"
#include "tarvionex.h"
#include "tempFolder.h"
#include "utils/objReader.h"
#include "scenes/uzi.h"

namespace {

// ---- the mesh reader ------------------------------------------------------------------------------

struct ObjCase {
    const char* what;
    const char* text;
    int vertices;
};

TEST(ObjReader, FacesAddTrianglesOnlyInTheFormsTheBanksUse) {
    const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    const ObjCase cases[] = {
        {"v/vt triangle", "f 1/1 2/1 3/1\n", 3},
        {"fourth corner ignored", "f 1/1 2/1 3/1 4/1\n", 3},
        {"third corner of one part", "f 1/1 2/1 3\n", 3},
        {"first corner of one part", "f 1 2/1 3/1\n", 0},
        {"corners of three parts", "f 1/1/1 2/1/1 3/1/1\n", 0},
        {"too few fields", "f 1/1 2/1\n", 0},
        {"position not read yet", "f 1/1 2/1 5/1\n", 0},
        {"position 0 and negative", "f 0/1 2/1 3/1\nf -1/1 2/1 3/1\n", 0},
        {"huge position number", "f 99999999999/1 2/1 3/1\n", 0},
        {"normals and texture lines add nothing", "vn 0 0 1\nvt 0 0\n", 0},
        {"double space makes an empty field", "f  1/1 2/1 3/1\n", 0},
        {"no final line break", "f 1/1 2/1 3/1", 3},
    };
    for (const ObjCase& c : cases) {
        ofMesh mesh;
        readObjMesh(square + c.text, mesh);
        EXPECT_EQ(mesh.getNumVertices(), c.vertices) << c.what;
        EXPECT_EQ(mesh.getMode(), OF_PRIMITIVE_TRIANGLES) << c.what;
    }
}

TEST(ObjReader, PositionsComeFromTheCornersAndDamagedNumbersReadAsZero) {
    ofMesh mesh;
    readObjMesh("v 1 2 3\nv 4 5 6\nv nan inf -inf\nv 7\nf 3/1 1/1 2/1\n", mesh);
    ASSERT_EQ(mesh.getNumVertices(), 3);
    // "v 7" has too few fields and is not a position; the third position's fields are not numbers
    EXPECT_EQ(mesh.getVertex(1), ofVec3f(1, 2, 3));
    EXPECT_EQ(mesh.getVertex(2), ofVec3f(4, 5, 6));
    const ofVec3f damaged = mesh.getVertex(0);
    EXPECT_TRUE(std::isfinite(damaged.x) && std::isfinite(damaged.y) && std::isfinite(damaged.z));
}

TEST(ObjReader, BoundsAndPlanarTextureCoordinates) {
    ofMesh mesh;
    readObjMesh("v -1 -1 0\nv 3 -1 0\nv 3 1 0\nf 1/1 2/1 3/1\n", mesh);
    ofVec3f centre;
    float radius = 0;
    meshBounds(mesh, centre, radius);
    EXPECT_EQ(centre, ofVec3f(1, 0, 0));
    EXPECT_FLOAT_EQ(radius, std::sqrt(5.0f));
    addPlanarTexCoords(mesh, 100, 50);
    ASSERT_EQ(mesh.getNumTexCoords(), 3);
    // model y points up, the picture's first row is on top
    EXPECT_EQ(mesh.getTexCoords()[0], ofVec2f(0, 50));
    EXPECT_EQ(mesh.getTexCoords()[2], ofVec2f(100, 0));

    ofMesh empty;
    meshBounds(empty, centre, radius);
    EXPECT_EQ(radius, 0);
}

// ---- the scene ------------------------------------------------------------------------------------

void writePicture(const std::string& path, int w, int h, unsigned char grey) {
    ofPixels p;
    p.allocate(w, h, 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) p.setColor(x, y, ofColor(grey));
    ASSERT_TRUE(ofSaveImage(p, path));
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

class UziTest : public ::testing::Test {
protected:
    void SetUp() override {
        ofSetDataPathRoot(data.path());
        application.reset(new tarvionex());
        application->initParameterMap();
        application->initParameters();
        application->renderWidth = 64;
        application->renderHeight = 36;
        ofSetFrameNumForTest(100);
    }
    void TearDown() override { ofSetFrameNumForTest(0); }

    // Bank "aDB" of three pictures, one of them round; bank "bDB" of one picture; a folder that is no
    // bank; hidden and foreign files that no bank takes.
    void makeBanks() {
        ofDirectory::createDirectory(data.file("uzi/aDB"), false, true);
        ofDirectory::createDirectory(data.file("uzi/bDB"), false, true);
        ofDirectory::createDirectory(data.file("uzi/other"), false, true);
        writePicture(data.file("uzi/aDB/a1.png"), 8, 4, 10);
        writePicture(data.file("uzi/aDB/a2_round_.png"), 8, 4, 20);
        writePicture(data.file("uzi/aDB/a3.jpg"), 8, 4, 30);
        writePicture(data.file("uzi/aDB/.hidden.png"), 8, 4, 40);
        writeText(data.file("uzi/aDB/notes.txt"), "not a picture");
        writePicture(data.file("uzi/bDB/only.png"), 4, 4, 50);
        writePicture(data.file("uzi/other/elsewhere.png"), 4, 4, 60);
    }

    std::unique_ptr<Uzi> makeScene() {
        std::unique_ptr<Uzi> uzi(new Uzi(application.get()));
        uzi->finishLoads();
        return uzi;
    }

    // One update at frame n, with the picture it starts decoding shown.
    void updateAt(Uzi& uzi, int n) {
        ofSetFrameNumForTest(static_cast<uint64_t>(n));
        uzi.update();
        uzi.finishLoads();
    }

    float& value(int slot) { return application->parameterValues[slot]; }
    float& target(int slot) { return application->parameterTargets[slot]; }

    TempFolder data{"tvx_uzi_"};
    std::unique_ptr<tarvionex> application;
};

TEST_F(UziTest, BanksHoldPicturesAndMeshesOfDbFoldersInListingOrder) {
    makeBanks();
    ofDirectory::createDirectory(data.file("uzi/cDB"), false, true);
    writeText(data.file("uzi/cDB/shape.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2/1 3/1\n");
    writePicture(data.file("uzi/cDB/shape.png"), 4, 4, 200);
    writePicture(data.file("uzi/cDB/shape.jpg"), 6, 6, 100);
    ofDirectory::createDirectory(data.file("uzi/emptyDB"), false, true);
    auto uzi = makeScene();

    ASSERT_EQ(uzi->banks.size(), 4u);  // aDB, bDB, cDB, emptyDB; "other" is no bank
    ASSERT_EQ(uzi->banks[0].size(), 3u);
    EXPECT_EQ(ofFilePath::getFileName(uzi->banks[0][0]), "a1.png");
    EXPECT_EQ(ofFilePath::getFileName(uzi->banks[0][2]), "a3.jpg");
    EXPECT_TRUE(ofFilePath::isAbsolute(uzi->banks[0][0]));
    EXPECT_TRUE(uzi->banks[3].empty());

    ASSERT_EQ(uzi->banks[2].size(), 3u);  // shape.jpg, shape.obj, shape.png
    const std::string mesh = uzi->banks[2][1];
    ASSERT_EQ(uzi->meshes.count(mesh), 1u);
    EXPECT_EQ(uzi->meshes[mesh].getNumVertices(), 3);
    // the ".png" beside the mesh wins over the ".jpg"
    EXPECT_EQ(uzi->meshTextures[&uzi->meshes[mesh]].getWidth(), 4);

    // the first entry of the first bank is showing
    EXPECT_EQ(uzi->imgpath, uzi->banks[0][0]);
    EXPECT_EQ(uzi->naturalImage->getWidth(), 8);
    EXPECT_EQ(uzi->naturalImage->getColor(0, 0).r, 10);
}

TEST_F(UziTest, NoBanksMeansNothingToShowAndNothingHappens) {
    auto uzi = makeScene();
    EXPECT_TRUE(uzi->banks.empty());
    value(P::mask) = target(P::mask) = 1;
    value(P::switchImg) = target(P::switchImg) = 1;
    updateAt(*uzi, 200);
    EXPECT_EQ(target(P::mask), 1) << "a switch with nothing to switch to leaves the mask";
    EXPECT_EQ(uzi->lastSwitchFrame, 0);
    EXPECT_EQ(value(P::switchImg), 0);
    uzi->manualSwitch();
    uzi->manualNext();
    EXPECT_EQ(uzi->currentEntry(), "");
    EXPECT_EQ(uzi->getInfo(), "Media \nname :     \n");
    std::stringstream block;
    uzi->saveMacro(&block);
    EXPECT_EQ(block.str(), "<uzi>\n\t<imgpath></imgpath>\n</uzi>\n");
}

TEST_F(UziTest, AutomaticSwitchFollowsThePeriodAndTheMinimumInterval) {
    makeBanks();
    auto uzi = makeScene();
    target(P::randomUzi) = value(P::randomUzi) = 1;

    struct Case {
        float period;
        std::vector<int> switchFrames;  // frames 300..312 at which the entry changes
    };
    const Case cases[] = {
        {4, {300, 304, 308, 312}},
        {1, {300, 303, 306, 309, 312}},    // fires every frame, switches at most every third
        {0.5f, {300, 303, 306, 309, 312}},
    };
    for (const Case& c : cases) {
        value(P::uziPeriod) = c.period;
        uzi->lastSwitchFrame = 0;
        std::vector<int> switched;
        for (int frame = 300; frame <= 312; frame++) {
            const int before = uzi->lastSwitchFrame;
            updateAt(*uzi, frame);
            if (uzi->lastSwitchFrame != before) switched.push_back(frame);
            EXPECT_EQ(value(P::switchImg), 0) << "a fired trigger is always consumed";
        }
        EXPECT_EQ(switched, c.switchFrames) << "uziPeriod " << c.period;
    }
}

TEST_F(UziTest, SwitchPicksAnotherEntryAndSetsTheRoundMaskFromItsName) {
    makeBanks();
    auto uzi = makeScene();
    int frame = 400;
    bool sawRound = false, sawPlain = false;
    for (int i = 0; i < 30; i++, frame += 3) {
        const int before = uzi->currentImage;
        value(P::switchImg) = target(P::switchImg) = 1;
        updateAt(*uzi, frame);
        EXPECT_NE(uzi->currentImage, before);
        const bool round = uzi->currentEntry().find("_round_") != std::string::npos;
        EXPECT_EQ(value(P::mask), round ? 1 : 0);
        EXPECT_EQ(target(P::mask), round ? 1 : 0);
        EXPECT_EQ(uzi->imgpath, uzi->currentEntry()) << "the switched-to picture is the one showing";
        sawRound = sawRound || round;
        sawPlain = sawPlain || !round;
    }
    EXPECT_TRUE(sawRound && sawPlain);
}

TEST_F(UziTest, OneEntryBankReloadsAndSecondUpdateOfAFrameCannotSwitch) {
    makeBanks();
    auto uzi = makeScene();
    uzi->currentBank = 1;
    value(P::mask) = target(P::mask) = 1;
    value(P::switchImg) = target(P::switchImg) = 1;
    updateAt(*uzi, 500);
    EXPECT_EQ(uzi->currentImage, 0);
    EXPECT_EQ(uzi->lastSwitchFrame, 500);
    EXPECT_EQ(value(P::mask), 0);
    EXPECT_EQ(uzi->naturalImage->getColor(0, 0).r, 50);

    // the scene sits in two layers: the second update of frame 500 meets the interval
    value(P::switchImg) = target(P::switchImg) = 1;
    updateAt(*uzi, 500);
    EXPECT_EQ(uzi->lastSwitchFrame, 500);
    EXPECT_EQ(value(P::switchImg), 0);
}

TEST_F(UziTest, PositionsPastTheBanksFallBackToTheLastEntry) {
    makeBanks();
    auto uzi = makeScene();
    uzi->currentBank = 7;
    uzi->currentImage = -3;
    updateAt(*uzi, 600);
    EXPECT_EQ(uzi->currentBank, 1);
    EXPECT_EQ(uzi->currentImage, 0);
}

TEST_F(UziTest, ManualStepsAndTheSpaceKey) {
    makeBanks();
    auto uzi = makeScene();
    uzi->keyPressed(32);
    uzi->finishLoads();
    EXPECT_EQ(uzi->currentImage, 1);
    EXPECT_EQ(uzi->imgpath, uzi->banks[0][1]);
    uzi->manualNext();
    uzi->manualNext();
    uzi->finishLoads();
    EXPECT_EQ(uzi->currentImage, 0);
    value(P::mask) = target(P::mask) = 0;
    uzi->manualSwitch();
    uzi->finishLoads();
    EXPECT_NE(uzi->currentImage, 0);
    EXPECT_EQ(target(P::mask), 0) << "a manual switch leaves the mask alone";
}

TEST_F(UziTest, DirectPictureSelectsTheBankEntryOfTheSameNameAndKeepsItsOwnPicture) {
    makeBanks();
    auto uzi = makeScene();
    const std::string dropped = data.file("dropped/only.png");
    ofDirectory::createDirectory(data.file("dropped"), false, true);
    writePicture(dropped, 100, 10, 77);  // wider than the render width
    target(P::resize) = 1;
    uzi->loadDirectImage(dropped);
    EXPECT_EQ(uzi->currentBank, 1);
    EXPECT_EQ(uzi->currentImage, 0);
    EXPECT_EQ(uzi->imgpath, dropped);
    EXPECT_EQ(uzi->naturalImage->getColor(0, 0).r, 77);
    EXPECT_EQ(target(P::resize), 0);

    // a macro saved now names the bank entry, escaped for XML
    std::stringstream block;
    uzi->saveMacro(&block);
    EXPECT_EQ(block.str(), "<uzi>\n\t<imgpath>" + uzi->banks[1][0] + "</imgpath>\n</uzi>\n");
}

TEST_F(UziTest, UnreadablePictureLeavesNothingToDraw) {
    makeBanks();
    writeText(data.file("uzi/aDB/a0broken.png"), "this is no png");
    auto uzi = makeScene();
    ASSERT_EQ(ofFilePath::getFileName(uzi->banks[0][0]), "a0broken.png");
    EXPECT_EQ(uzi->fittedImage->getWidth(), 0);
    EXPECT_EQ(uzi->naturalImage->getWidth(), 0);
    // the next entry loads normally
    uzi->manualNext();
    uzi->finishLoads();
    EXPECT_EQ(uzi->naturalImage->getWidth(), 8);
}

TEST_F(UziTest, MacroBlockRoundTripsEntriesWithXmlCharactersInTheirNames) {
    ofDirectory::createDirectory(data.file("uzi/odd names DB"), false, true);
    writePicture(data.file("uzi/odd names DB/plain.png"), 4, 4, 1);
    writePicture(data.file("uzi/odd names DB/rock & <roll>.png"), 4, 4, 2);
    auto uzi = makeScene();
    uzi->manualNext();
    uzi->finishLoads();
    ASSERT_EQ(ofFilePath::getFileName(uzi->currentEntry()), "rock & <roll>.png");
    std::stringstream block;
    uzi->saveMacro(&block);

    auto other = makeScene();
    ASSERT_EQ(other->currentImage, 0);
    TiXmlDocument doc;
    doc.Parse(block.str().c_str());
    ASSERT_FALSE(doc.Error()) << block.str();
    TiXmlHandle handle(doc.FirstChildElement("uzi"));
    other->loadMacro(&handle);
    EXPECT_EQ(other->currentImage, 1);
    EXPECT_TRUE(other->needsLoad);
    updateAt(*other, 700);
    EXPECT_EQ(other->naturalImage->getColor(0, 0).r, 2);

    // no imgpath, or a file that no bank holds: nothing changes
    for (const char* text : {"<uzi></uzi>", "<uzi><imgpath>/nowhere/else.png</imgpath></uzi>"}) {
        TiXmlDocument d;
        d.Parse(text);
        TiXmlHandle h(d.FirstChildElement("uzi"));
        other->needsLoad = false;
        other->loadMacro(&h);
        EXPECT_EQ(other->currentImage, 1) << text;
        EXPECT_FALSE(other->needsLoad) << text;
    }
}

TEST_F(UziTest, MidiMappingOfThePadChannels) {
    makeBanks();
    auto uzi = makeScene();
    auto send = [&](int status, int channel, int number, int data) {
        ofxMidiMessage m;
        m.status = status;
        m.channel = channel;
        if (status == MIDI_CONTROL_CHANGE) {
            m.control = number;
            m.value = data;
        } else {
            m.pitch = number;
            m.velocity = data;
        }
        uzi->midiEvent(m);
    };
    value(P::ak47Mode) = 1;
    send(MIDI_NOTE_ON, 3, 48, 100);
    EXPECT_EQ(target(P::switchImg), 1);
    EXPECT_EQ(target(P::randomUzi), 1);
    EXPECT_EQ(target(P::ak47Frame), 1);
    send(MIDI_NOTE_OFF, 4, 49, 0);
    EXPECT_EQ(target(P::randomUzi), 0);
    EXPECT_EQ(target(P::ak47Frame), 0);
    send(MIDI_NOTE_ON, 4, 44, 100);
    EXPECT_EQ(target(P::randomUzi), 1);
    EXPECT_EQ(target(P::ak47Frame), 1);
    send(MIDI_CONTROL_CHANGE, 3, 9, 127);
    EXPECT_EQ(value(P::uziPeriod), 31);
    EXPECT_EQ(target(P::uziPeriod), 31);
    send(MIDI_CONTROL_CHANGE, 3, 17, 127);
    EXPECT_FLOAT_EQ(value(P::autoRotFreq), 5);
    send(MIDI_CONTROL_CHANGE, 3, 47, 127);
    EXPECT_EQ(value(P::ak47Mode), 0);
    // other channels do nothing
    target(P::randomUzi) = 0;
    send(MIDI_NOTE_ON, 5, 48, 100);
    EXPECT_EQ(target(P::randomUzi), 0);
    // note-off of a bank pad with ak47 mode on: the bank index is capped at the last bank
    value(P::ak47Mode) = 1;
    value(P::lastAk47Index) = 1;
    value(P::randomUzi) = 0;
    target(P::ak47Frame) = 1;
    send(MIDI_NOTE_OFF, 3, 47, 0);
    EXPECT_EQ(target(P::ak47Frame), 0);
}

// ---- decoding behind the switches ---------------------------------------------------------------

// A slow disk: every decode waits until the test lets it finish, one at a time, oldest first.
class GatedDecoder {
public:
    PictureLoader::Decoder decoder() {
        return [this](const std::string& path, ofPixels& pixels) {
            {
                std::unique_lock<std::mutex> guard(lock);
                const int ticket = started++;
                gate.notify_all();
                gate.wait(guard, [&] { return open || released > ticket; });
            }
            return ofLoadImage(pixels, path);
        };
    }
    // Lets the decode waiting at the gate finish, after waiting briefly for one to arrive (the
    // worker may not have reached the gate yet); false when none comes.
    bool releaseOne() {
        std::unique_lock<std::mutex> guard(lock);
        if (!gate.wait_for(guard, std::chrono::milliseconds(500), [&] { return started > released; })) return false;
        released++;
        gate.notify_all();
        return true;
    }
    void openAll() {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
        gate.notify_all();
    }

private:
    std::mutex lock;
    std::condition_variable gate;
    int started = 0, released = 0;
    bool open = false;
};

// Opens the gate when it goes, before the scene whose loader waits for its decode in flight.
struct OpenGateAtEnd {
    GatedDecoder& gate;
    ~OpenGateAtEnd() { gate.openAll(); }
};

// Waits (up to five seconds) until the loader has finished `count` decodes.
bool waitForDecodes(PictureLoader& loader, uint64_t count) {
    for (int i = 0; i < 500 && loader.finishedCount() < count; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return loader.finishedCount() >= count;
}

bool isRound(const std::string& path) { return path.find("_round_") != std::string::npos; }

// Each decode outlasts two switches at the fastest rate: the picture on screen must still change,
// carry its own mask, and the newest request must come through once the switching stops.
TEST_F(UziTest, SlowDecodesStillShowTheNewestPicturesWithTheirMasks) {
    // more pictures than the loader keeps decoded, so switches keep needing decodes
    ofDirectory::createDirectory(data.file("uzi/aDB"), false, true);
    for (int i = 0; i < 9; i++)
        writePicture(data.file("uzi/aDB/p" + std::to_string(i) + (i % 3 == 0 ? "_round_" : "") + ".png"), 4, 4,
                     static_cast<unsigned char>(10 * i));
    GatedDecoder gate;
    std::unique_ptr<Uzi> uzi(new Uzi(application.get(), gate.decoder()));
    OpenGateAtEnd opener{gate};
    PictureLoader& loader = uzi->pictureLoader();
    target(P::randomUzi) = value(P::randomUzi) = 1;
    value(P::uziPeriod) = target(P::uziPeriod) = 1;

    uint64_t finished = 0;
    int changes = 0;
    std::string shown = uzi->imgpath;
    for (int frame = 300; frame < 400; frame++) {
        if (frame % 7 == 0 && gate.releaseOne()) {
            ASSERT_TRUE(waitForDecodes(loader, ++finished));
        }
        ofSetFrameNumForTest(static_cast<uint64_t>(frame));
        uzi->update();
        if (uzi->imgpath != shown) changes++;
        shown = uzi->imgpath;
        // the picture of construction sets no mask; every switched-to picture sets its own
        if (changes == 0) continue;
        EXPECT_EQ(value(P::mask), isRound(shown) ? 1 : 0) << "frame " << frame << " shows " << shown;
        EXPECT_EQ(target(P::mask), value(P::mask));
    }
    EXPECT_GE(changes, 5) << "the picture froze while the switches went on";

    // switching stops: the decode in flight finishes, then the newest request is decoded next
    target(P::randomUzi) = 0;
    const std::string newest = uzi->currentEntry();
    int releases = 0;
    for (int frame = 400; uzi->imgpath != newest && releases < 5; frame++) {
        if (gate.releaseOne()) {
            releases++;
            ASSERT_TRUE(waitForDecodes(loader, ++finished));
        }
        ofSetFrameNumForTest(static_cast<uint64_t>(frame));
        uzi->update();
    }
    EXPECT_EQ(uzi->imgpath, newest);
    EXPECT_LE(releases, 2) << "stale requests were decoded before the newest";
    EXPECT_EQ(value(P::mask), isRound(newest) ? 1 : 0);
}

TEST_F(UziTest, PictureRewrittenOnDiskIsReadAgain) {
    makeBanks();
    auto uzi = makeScene();
    const std::string first = uzi->banks[0][0];
    // round the bank once, so that the first picture is among the decoded ones
    for (int i = 0; i < 3; i++) {
        uzi->manualNext();
        uzi->finishLoads();
    }
    ASSERT_EQ(uzi->imgpath, first);
    EXPECT_EQ(uzi->naturalImage->getColor(0, 0).r, 10);
    uzi->manualNext();
    uzi->finishLoads();

    writePicture(first, 8, 4, 99);
    namespace fs = std::filesystem;
    fs::last_write_time(first, fs::last_write_time(first) + std::chrono::seconds(10));
    uzi->manualNext();
    uzi->manualNext();
    uzi->finishLoads();
    ASSERT_EQ(uzi->imgpath, first);
    EXPECT_EQ(uzi->naturalImage->getColor(0, 0).r, 99);
}

// While the pictures a switch may show next wait decoded, an update that switches nothing looks at no
// file; the switch that shows one of them looks at its file once.
TEST_F(UziTest, AnUpdateThatSwitchesNothingChecksNoFile) {
    makeBanks();
    auto uzi = makeScene();
    PictureLoader& loader = uzi->pictureLoader();
    updateAt(*uzi, 200);
    for (const std::string& entry : uzi->banks[0]) loader.wait(entry);
    const uint64_t checks = loader.fileCheckCount();
    for (int frame = 201; frame < 206; frame++) updateAt(*uzi, frame);
    EXPECT_EQ(loader.fileCheckCount(), checks);

    const std::string shown = uzi->imgpath;
    value(P::switchImg) = target(P::switchImg) = 1;
    updateAt(*uzi, 206);
    EXPECT_NE(uzi->imgpath, shown);
    EXPECT_EQ(loader.fileCheckCount(), checks + 1);
}

TEST_F(UziTest, SwitchInAnEmptyBankChangesNothing) {
    makeBanks();
    ofDirectory::createDirectory(data.file("uzi/cEmptyDB"), false, true);
    auto uzi = makeScene();
    ASSERT_TRUE(uzi->banks[2].empty());
    uzi->currentBank = 2;
    value(P::mask) = target(P::mask) = 1;
    const std::string shown = uzi->imgpath;
    value(P::switchImg) = target(P::switchImg) = 1;
    updateAt(*uzi, 900);
    EXPECT_EQ(target(P::mask), 1);
    EXPECT_EQ(value(P::mask), 1);
    EXPECT_EQ(uzi->lastSwitchFrame, 0);
    EXPECT_EQ(uzi->imgpath, shown);
}

TEST_F(UziTest, MaskPictureIsReadAtConstruction) {
    ofDirectory::createDirectory(data.file("assets"), false, true);
    writePicture(data.file("assets/maskCircle1280x720.png"), 16, 9, 255);
    auto uzi = makeScene();
    EXPECT_EQ(uzi->maskImage.getWidth(), 64);
    EXPECT_EQ(uzi->maskImage.getHeight(), 36);
}

// A direct picture stays on screen through the updates that follow until the next switch: one
// dropped on the window (through the kit's drop event) and live mode's black picture.
TEST_F(UziTest, DirectPictureStaysUntilTheNextSwitch) {
    makeBanks();
    ofDirectory::createDirectory(data.file("dropped"), false, true);
    ofDirectory::createDirectory(data.file("assets"), false, true);
    const std::string dropped = data.file("dropped/drop.png");
    writePicture(dropped, 6, 4, 77);
    writePicture(data.file("assets/black.jpg"), 6, 4, 0);
    auto uzi = makeScene();
    application->uziScene = uzi.get();

    struct Case {
        const char* what;
        std::function<void()> show;
        std::string path;
        unsigned char grey;
    };
    const Case cases[] = {
        {"dropped",
         [&] {
             const char* paths[] = {dropped.c_str()};
             application->dragEvent(ofMakeDragInfo(1, paths, ofPoint(5, 5)));
         },
         dropped, 77},
        {"live mode's black picture", [&] { uzi->loadDirectImage("assets/black.jpg"); }, "assets/black.jpg", 0},
    };
    int frame = 1000;
    for (const Case& c : cases) {
        c.show();
        EXPECT_EQ(application->sceneSlots[0], uzi.get()) << c.what;
        for (int i = 0; i < 5; i++, frame++) {
            updateAt(*uzi, frame);
            EXPECT_EQ(uzi->imgpath, c.path) << c.what << ", update " << i;
            EXPECT_LE(std::abs(uzi->naturalImage->getColor(0, 0).r - c.grey), 2) << c.what << ", update " << i;
        }
        value(P::switchImg) = target(P::switchImg) = 1;
        updateAt(*uzi, frame++);
        EXPECT_EQ(uzi->imgpath, uzi->currentEntry()) << c.what << ": the next switch shows a bank entry";
    }
    application->uziScene = nullptr;
    application->sceneSlots.assign(application->sceneSlots.size(), nullptr);
}

// The program's exit waits for a decode in flight and ends the decoding, so that no decode runs
// while the program's statics are destroyed.
TEST_F(UziTest, ExitWaitsForTheDecodeInFlight) {
    makeBanks();
    std::atomic<bool> decoding{false};
    std::atomic<int> decodes{0};
    auto slow = [&](const std::string& path, ofPixels& pixels) {
        decoding = true;
        decodes++;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const bool ok = ofLoadImage(pixels, path);
        decoding = false;
        return ok;
    };
    std::unique_ptr<Uzi> uzi(new Uzi(application.get(), slow));
    application->uziScene = uzi.get();
    application->recordMode = 1;  // no last-state file
    uzi->manualNext();
    for (int i = 0; i < 500 && !decoding; i++) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(decoding);
    application->exit();
    EXPECT_FALSE(decoding) << "exit returned with a decode still running";
    const int before = decodes;
    uzi->manualNext();
    uzi->update();
    uzi->finishLoads();  // returns at once: nothing decodes any more
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(decodes, before);
    application->uziScene = nullptr;
}

}  // namespace
