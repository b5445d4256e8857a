// The cinema scene without a display: banks, cue files, loads, cues and the segment loop, the player
// step and the macro block, on players whose back end records what the scene asks of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "scenes/cinema.h"
#include "parameterSlots.h"
#include "tempFolder.h"
#include "testApp.h"
#include "utils/xmlText.h"

namespace {

// A player back end that records the calls that change it. A frame count of 1000 and a picture of
// 64x36; `frame` moves only when the scene moves it (or a test does).
// While `holdLoads` is set, a background load stays open (no picture yet) until openHeldLoads().
struct FakeMovie : ofVideoBackend {
    static std::vector<std::string> log;
    static std::vector<FakeMovie*> live;
    static bool holdLoads;
    // what the last draws asked for a picture: the players that have one, and how often one without
    static std::vector<int> drawn;
    static int emptyDraws;
    static int made;
    const int id = ++made;
    std::string path;
    bool playing = false, paused = false;
    bool opening = false;
    int frame = 0;
    bool pastEnd = false;
    float speed = 1, volume = -1;

    FakeMovie() { live.push_back(this); }
    ~FakeMovie() override { live.erase(std::find(live.begin(), live.end(), this)); }
    void note(const std::string& s) { log.push_back(ofFilePath::getFileName(path) + " " + s); }
    static bool isLive(int id) {
        return std::any_of(live.begin(), live.end(), [id](const FakeMovie* m) { return m->id == id; });
    }
    static void openHeldLoads() {
        for (FakeMovie* m : live) m->opening = false;
    }

    bool load(const std::string& p) override {
        path = p;
        note("load");
        return p.find("broken") == std::string::npos;
    }
    bool loadInBackground(const std::string& p) override {
        const bool ok = load(p);
        opening = ok && holdLoads;
        return ok;
    }
    bool isLoading() const override { return opening; }
    void close() override {}
    bool isLoaded() const override { return true; }
    void play() override { playing = true, paused = false, note("play"); }
    void stop() override { playing = false, note("stop"); }
    void setPaused(bool p) override {
        paused = p;
        if (!p) playing = true;
    }
    bool isPaused() const override { return paused; }
    bool isPlaying() const override { return playing; }
    void setSpeed(float s) override { speed = s; }
    float getSpeed() const override { return speed; }
    void setLoopState(ofLoopType) override {}
    ofLoopType getLoopState() const override { return OF_LOOP_NORMAL; }
    bool getIsMovieDone() const override { return false; }
    void update() override {}
    bool isFrameNew() const override { return false; }
    void setPosition(float f) override {
        frame = std::min(999, static_cast<int>(f * 1000));
        pastEnd = f >= 1;
        note("setPosition " + std::to_string(frame));
    }
    float getPosition() const override { return pastEnd ? 1.f : frame / 1000.f; }
    void setFrame(int f) override {
        frame = f;
        pastEnd = false;
        note("setFrame " + std::to_string(f));
    }
    int getCurrentFrame() const override { return frame; }
    void nextFrame() override {
        if (frame == 999) pastEnd = true;
        else ++frame;
    }
    void previousFrame() override {}
    void firstFrame() override {}
    int getTotalNumFrames() const override { return 1000; }
    float getDuration() const override { return 40; }
    void setVolume(float v) override { volume = v; }
    int getWidth() const override { return 64; }
    int getHeight() const override { return 36; }
    ofTexture* getTexture() override {
        if (opening) ++emptyDraws;
        else drawn.push_back(id);
        return nullptr;
    }
    const ofPixels* getPixels() const override { return nullptr; }
};
std::vector<std::string> FakeMovie::log;
std::vector<FakeMovie*> FakeMovie::live;
bool FakeMovie::holdLoads = false;
std::vector<int> FakeMovie::drawn;
int FakeMovie::emptyDraws = 0;
int FakeMovie::made = 0;

FakeMovie& fake(Cinema& c, int i) { return *static_cast<FakeMovie*>(c.players[i]->getBackend()); }

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Two banks and some entries that are not clips:
//   cinema/aDB: drumsound.mov, walk.mov (+ walk.txt: cues 0, 250, 980), .hidden.mov, notes.txt
//   cinema/bDB: drum&bass <1>.mp4 (+ its cue file: "12 start\n", so cues 12, 0), walk.mov
//   cinema/emptyDB; cinema/other (no "DB"); cinema/loose.mov (directly in cinema/)
// The scene's block of a macro, parsed from its text; the handle reads it as the macro reader does.
struct CinemaBlock {
    TiXmlDocument doc;
    explicit CinemaBlock(const char* text) { doc.Parse(text); }
    TiXmlHandle handle() { return TiXmlHandle(&doc).FirstChildElement("cinema"); }
};

class CinemaTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string c = data.path() + "cinema/";
        for (const char* dir : {"aDB", "bDB", "emptyDB", "other"}) ofDirectory::createDirectory(c + dir, false, true);
        for (const char* f : {"aDB/drumsound.mov", "aDB/walk.mov", "aDB/.hidden.mov", "aDB/notes.txt",
                              "bDB/drum&bass <1>.mp4", "bDB/walk.mov", "other/x.mov", "loose.mov"})
            write(c + f, "");
        write(c + "aDB/walk.txt", "0 intro\n250 bridge\n980");
        write(c + "bDB/drum&bass <1>.txt", "12 start\n");
        ofResetFoldersForTest();
        ofSetDataPathRoot(data.path());
        ofSetVideoBackendFactory([] { return std::unique_ptr<ofVideoBackend>(new FakeMovie()); });
        ofSetFrameNumForTest(1);
        ofSeedRandom(7);
        a = freshApp(64, 36);
        cinema.reset(new Cinema(a.get()));
        FakeMovie::log.clear();
    }
    void TearDown() override {
        FakeMovie::holdLoads = false;
        cinema.reset();
        ofSetVideoBackendFactory(nullptr);
        ofResetFoldersForTest();
    }
    void nextFrame() { ofSetFrameNumForTest(++frameNum); }
    void setBoth(int slot, float v) { a->parameterValues[slot] = a->parameterTargets[slot] = v; }

    TempFolder data{"tvx_cinema_"};
    std::unique_ptr<tarvionex> a;
    std::unique_ptr<Cinema> cinema;
    uint64_t frameNum = 1;
};

}  // namespace

TEST(CinemaCues, CueFilesGiveOneCuePerLine) {
    struct Case {
        std::string text;
        std::vector<int> cues;
    };
    const Case cases[] = {
        {"0 intro\n250 bridge\n980", {0, 250, 980}},
        {"12 start\n", {12, 0}},  // a final line break adds cue 0
        {"12\r\n40\r", {12, 40}},  // "\r" is harmless
        {"abc\n\n7", {0, 0, 7}},  // no number and an empty line read 0
        {"  5 x", {0}},           // the first piece is the empty text before the first space
        {std::string("\xff\x00junk", 6) + "\n-7 x\n99999999999", {0, -7, 2147483647}},  // junk saturates
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Cinema::parseCues(c.text), c.cues) << c.text;
    EXPECT_EQ(Cinema::cueFilePath("cinema/aDB/walk.mov"), "cinema/aDB/walk.txt");
    EXPECT_EQ(Cinema::cueFilePath("cinema/a.movDB/b.mp4"), "cinema/a.txtDB/b.txt");
}

TEST_F(CinemaTest, BanksAreDbFoldersOfClipsInByteOrder) {
    const std::vector<std::vector<std::string>> banks = {
        {"cinema/aDB/drumsound.mov", "cinema/aDB/walk.mov"},
        {"cinema/bDB/drum&bass <1>.mp4", "cinema/bDB/walk.mov"},
        {},
    };
    EXPECT_EQ(cinema->videoBanks, banks);
    EXPECT_EQ(cinema->cueLists.size(), 2u);
    // construction: clip 0 of bank 0 in player 0, weight 1, with sound (its name says "sound"), stopped
    EXPECT_EQ(cinema->players[0]->getMoviePath(), "cinema/aDB/drumsound.mov");
    EXPECT_EQ(fake(*cinema, 0).volume, 1.f);
    EXPECT_FALSE(cinema->players[0]->isPlaying());
    EXPECT_EQ(cinema->mixWeights[0], 1.f);
    EXPECT_EQ(cinema->getInfo(), "Media \nname :     cinema/aDB/drumsound.mov\nposition : " +
                                     ofToString(cinema->players[0]->getPosition()) + "(f. " +
                                     ofToString(cinema->players[0]->getCurrentFrame()) + ")");
    // entering a layer starts the weighted player on the next update
    cinema->setup();
    cinema->update();
    EXPECT_TRUE(cinema->players[0]->isPlaying());
    EXPECT_FALSE(cinema->players[1]->isPlaying());
}

TEST_F(CinemaTest, OneLoadPerFrameAndOnlyPlayersZeroAndOne) {
    nextFrame();
    cinema->loadMovie(0, 0, 1, false);
    cinema->loadMovie(1, 1, 0, false);  // same frame: dropped
    EXPECT_EQ(cinema->players[0]->getMoviePath(), "cinema/aDB/walk.mov");
    EXPECT_EQ(cinema->players[1]->getMoviePath(), "");
    EXPECT_EQ(fake(*cinema, 0).volume, 0.f);  // muted: no "sound" in the name

    nextFrame();
    setBoth(P::selectedPlayer, 2);
    cinema->keyPressed(32);  // space on player 2: rejected, and the frame's load is used up
    cinema->loadMovie(1, 1, 0, false);
    EXPECT_EQ(cinema->players[1]->getMoviePath(), "");
    EXPECT_EQ(cinema->players[2]->getMoviePath(), "");

    nextFrame();
    cinema->loadMovie(1, 5, 0, false);  // no such bank
    nextFrame();
    cinema->loadMovie(1, 0, 7, false);  // no such clip
    EXPECT_EQ(cinema->players[1]->getMoviePath(), "");
    nextFrame();
    cinema->startPositions[1] = 0.25f;
    cinema->loadMovie(1, 1, 0, false);
    EXPECT_EQ(cinema->players[1]->getMoviePath(), "cinema/bDB/drum&bass <1>.mp4");
    EXPECT_EQ(cinema->players[1]->getCurrentFrame(), 250);  // the start position, not a cue
    EXPECT_EQ(cinema->currentBank, 1);
}

TEST_F(CinemaTest, RandomCueLoadsLandOnACue) {
    for (int i = 0; i < 20; ++i) {
        nextFrame();
        cinema->loadMovie(0, 0, 1, true);
        const int f = cinema->players[0]->getCurrentFrame();
        EXPECT_TRUE(f == 0 || f == 250 || f == 980) << f;
    }
    // a clip without cues gets a random fraction
    nextFrame();
    cinema->loadMovie(0, 1, 1, true);
    EXPECT_EQ(FakeMovie::log.back().rfind("walk.mov setPosition", 0), 0u) << FakeMovie::log.back();
}

TEST_F(CinemaTest, RandomPositionPicksCuesAndSetsTheSegment) {
    nextFrame();
    cinema->loadMovie(0, 0, 1, false);  // walk.mov: cues 0, 250, 980
    cinema->randomPosition(0.99f);      // index limited to the last cue; its segment runs to the end
    EXPECT_EQ(cinema->players[0]->getCurrentFrame(), 980);
    EXPECT_EQ(a->parameterTargets[P::loopStart], 980);
    EXPECT_EQ(a->parameterTargets[P::loopLength], 19);
    cinema->randomPosition(0.4f);  // index 1
    EXPECT_EQ(cinema->players[0]->getCurrentFrame(), 250);
    EXPECT_EQ(a->parameterTargets[P::loopLength], 730);
    for (int i = 0; i < 10; ++i) {
        const int before = cinema->lastCue;
        cinema->randomPosition(0.4f);  // the same cue again is drawn anew
        EXPECT_NE(cinema->lastCue, before);
    }
    // a clip whose only cues equal the last one does not draw forever
    nextFrame();
    cinema->loadMovie(0, 1, 0, false);  // cues 12, 0
    cinema->lastCue = 12;
    cinema->randomPosition(0.1f);
    EXPECT_EQ(cinema->lastCue, 0);
    write(data.path() + "cinema/bDB/walk.txt", "5\n5");
    Cinema again(a.get());
    nextFrame();
    again.loadMovie(0, 1, 1, false);
    again.lastCue = 5;
    again.randomPosition(0.5f);
    EXPECT_EQ(again.lastCue, 5);
    // no cue list: the fraction itself
    setBoth(P::selectedPlayer, 1);
    again.randomPosition(0.5f);
    EXPECT_EQ(again.players[1]->getCurrentFrame(), 0);  // an empty player ignores the seek
}

TEST_F(CinemaTest, SegmentLoopJumpsOrBounces) {
    cinema->setMixer(0, 1);
    setBoth(P::loopStart, 100);
    setBoth(P::loopLength, 50);
    setBoth(P::movieSpeed, 1);
    FakeMovie& p = fake(*cinema, 0);
    struct Step {
        float mode;
        int frame;
        int frameAfter;
        float speedAfter;
    };
    const Step steps[] = {
        {0, 149, 149, 1},   // inside the segment
        {0, 150, 100, 1},   // past its end: back to its start
        {1, 150, 150, -1},  // bounce: reverses
        {1, 60, 60, -1},    // inside the bounce range below the start
        {1, 49, 49, 1},     // below start - length: forward again
    };
    for (const Step& s : steps) {
        setBoth(P::loopMode, s.mode);
        p.frame = s.frame;
        cinema->update();
        EXPECT_EQ(p.frame, s.frameAfter) << "mode " << s.mode << " frame " << s.frame;
        EXPECT_EQ(a->parameterValues[P::movieSpeed], s.speedAfter) << "frame " << s.frame;
        EXPECT_EQ(p.speed, s.speedAfter);  // the mixed player follows movieSpeed
    }
}

TEST_F(CinemaTest, GifCaptureStepsOneFramePerUpdateAndWraps) {
    cinema->setMixer(0, 1);
    FakeMovie& p = fake(*cinema, 0);
    p.frame = 998;
    a->gifCapturing = true;
    setBoth(P::movieSpeed, 3);
    const int expected[] = {999, 999, 0, 1};  // 999, then past the end (position 1), then the start
    for (int want : expected) {
        cinema->update();
        EXPECT_EQ(p.frame, want);
        EXPECT_TRUE(p.paused);
    }
    a->gifCapturing = false;
    cinema->update();
    EXPECT_FALSE(p.paused);
}

TEST_F(CinemaTest, MixerStartsAndStopsPlayersZeroAndOne) {
    cinema->setMixer(1, 0.5f);
    EXPECT_EQ(cinema->mixWeights[1], 0.5f);
    cinema->setMixer(2, 1);
    EXPECT_EQ(cinema->mixWeights[2], 0.f);
    cinema->setMixer(0, 1);
    EXPECT_TRUE(cinema->players[0]->isPlaying());
    cinema->setMixer(0, 0);
    EXPECT_FALSE(cinema->players[0]->isPlaying());
    cinema->pause(true);
    EXPECT_TRUE(fake(*cinema, 0).paused);
    // leaving the layer stops everything unless the scene is embedded
    cinema->setMixer(0, 1);
    setBoth(P::embedCinema, 1);
    cinema->exit();
    EXPECT_TRUE(cinema->players[0]->isPlaying());
    setBoth(P::embedCinema, 0);
    cinema->exit();
    EXPECT_FALSE(cinema->players[0]->isPlaying());
}

TEST_F(CinemaTest, DroppedNamesPlayBankClipsAndPathsPlayThemselves) {
    nextFrame();
    cinema->loadDirectMovie("walk.mov");  // the first bank clip of that name, at a cue
    EXPECT_EQ(cinema->players[0]->getMoviePath(), "cinema/aDB/walk.mov");
    const int f = cinema->players[0]->getCurrentFrame();
    EXPECT_TRUE(f == 0 || f == 250 || f == 980);

    const std::string full = data.path() + "cinema/aDB/walk.mov";  // a full path never matches a bank clip
    cinema->loadDirectMovie(full);
    EXPECT_EQ(cinema->players[0]->getMoviePath(), full);
    EXPECT_EQ(fake(*cinema, 0).volume, 0.f);
    EXPECT_FALSE(cinema->players[0]->isPlaying());  // the update starts it
    cinema->update();
    EXPECT_TRUE(cinema->players[0]->isPlaying());

    cinema->loadDirectMovie(data.path() + "broken sound.mov");  // fails: the player stays empty
    EXPECT_EQ(cinema->players[0]->getWidth(), 0.f);
    cinema->update();
}

// The block is written, read by TinyXML as the macro reader reads it, and loaded into a fresh scene.
TEST_F(CinemaTest, MacroBlockRoundTripsThroughXml) {
    nextFrame();
    cinema->loadMovie(0, 1, 0, false);  // "drum&bass <1>.mp4": a name that needs escaping
    nextFrame();
    cinema->loadMovie(1, 0, 1, false);
    cinema->setMixer(1, 0.333333f);
    a->cinemaMacroPosition = 0.5f;
    std::stringstream block;
    cinema->saveMacro(&block);
    const std::string text = block.str();
    EXPECT_NE(text.find("\t<playerIntensities1>0.333333</playerIntensities1>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\t<vidPosition2>0.5</vidPosition2>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("<vidPath0>cinema/bDB/drum&amp;bass &lt;1&gt;.mp4</vidPath0>"), std::string::npos) << text;
    EXPECT_EQ(text.find("player3"), std::string::npos);
    EXPECT_EQ(text.rfind("<cinema>\n", 0), 0u);

    TiXmlDocument doc;
    doc.Parse(("<scene layer=\"0\">" + text + "</scene>").c_str());
    ASSERT_FALSE(doc.Error()) << doc.ErrorDesc();
    TiXmlHandle handle = TiXmlHandle(&doc).FirstChildElement("scene").FirstChildElement("cinema");

    Cinema fresh(a.get());
    nextFrame();
    fresh.loadMacro(&handle);
    EXPECT_EQ(fresh.players[0]->getMoviePath(), "cinema/bDB/drum&bass <1>.mp4");  // found again by name
    EXPECT_EQ(fresh.players[0]->getCurrentFrame(), 500);  // the stored position
    EXPECT_FLOAT_EQ(fresh.mixWeights[1], 0.333333f);
    EXPECT_EQ(fresh.players[1]->getMoviePath(), "");  // its load came second in the frame: it waits
    EXPECT_EQ(fresh.startPositions[1], 0.5f);
    EXPECT_EQ(a->cinemaMacroPosition, 0.5f);

    // the same clip again: only a seek, no load
    FakeMovie::log.clear();
    a->cinemaMacroPosition = 0.25f;
    std::stringstream second;
    cinema->saveMacro(&second);
    TiXmlDocument doc2;
    doc2.Parse(("<scene>" + second.str() + "</scene>").c_str());
    TiXmlHandle handle2 = TiXmlHandle(&doc2).FirstChildElement("scene").FirstChildElement("cinema");
    nextFrame();
    fresh.loadMacro(&handle2);
    EXPECT_EQ(FakeMovie::log.at(0), "drum&bass <1>.mp4 setPosition 250");
    EXPECT_EQ(std::count(FakeMovie::log.begin(), FakeMovie::log.end(), "drum&bass <1>.mp4 load"), 0);
    EXPECT_EQ(fresh.players[1]->getMoviePath(), "cinema/aDB/walk.mov");  // now in a frame of its own
}

TEST_F(CinemaTest, MacroBlockWithGapsChangesOnlyWhatItNames) {
    CinemaBlock block("<cinema><playerIntensities0>0.5</playerIntensities0><vidPath1></vidPath1>"
                      "<playerIntensities1>1</playerIntensities1><vidPath2>elsewhere/nothing.mov</vidPath2>"
                      "<playerIntensities2>junk</playerIntensities2></cinema>");
    ASSERT_FALSE(block.doc.Error());
    TiXmlHandle handle = block.handle();
    cinema->mixWeights[1] = 0.7f;
    nextFrame();
    cinema->loadMacro(&handle);
    EXPECT_EQ(cinema->mixWeights[0], 1.f);  // no path: the weight is reset, the clip kept
    EXPECT_EQ(cinema->players[0]->getMoviePath(), "cinema/aDB/drumsound.mov");
    EXPECT_EQ(cinema->mixWeights[1], 0.f);
    EXPECT_EQ(cinema->mixWeights[2], 0.f);  // junk reads 0
    EXPECT_EQ(cinema->players[2]->getMoviePath(), "");
}

// Start-up: the scene is made in frame 0 and the first update recalls "./lastMacro.csv" in that same
// frame. The constructor's load leaves that frame's load to the macro, and the macro's second clip,
// refused in frame 0, loads in a later frame instead of being dropped.
TEST_F(CinemaTest, LastMacroAtStartUpRestoresTheClipsOfBothPlayers) {
    ofSetFrameNumForTest(0);
    Cinema fresh(a.get());
    EXPECT_EQ(fresh.players[0]->getMoviePath(), "cinema/aDB/drumsound.mov");  // bank 0's first clip
    CinemaBlock block("<cinema><playerIntensities0>1</playerIntensities0><vidPath0>cinema/aDB/walk.mov</vidPath0>"
                      "<vidPosition0>0.5</vidPosition0><playerIntensities1>0.5</playerIntensities1>"
                      "<vidPath1>cinema/aDB/drumsound.mov</vidPath1><vidPosition1>0.25</vidPosition1></cinema>");
    ASSERT_FALSE(block.doc.Error());
    TiXmlHandle handle = block.handle();
    fresh.loadMacro(&handle);
    fresh.update();
    for (uint64_t frame = 1; frame <= 3; ++frame) {
        ofSetFrameNumForTest(frame);
        fresh.update();
    }
    EXPECT_EQ(fresh.players[0]->getMoviePath(), "cinema/aDB/walk.mov");
    EXPECT_EQ(fresh.players[0]->getCurrentFrame(), 500);
    EXPECT_EQ(fresh.players[1]->getMoviePath(), "cinema/aDB/drumsound.mov");
    EXPECT_EQ(fresh.players[1]->getCurrentFrame(), 250);
    EXPECT_EQ(fresh.mixWeights[1], 0.5f);

    // a newer load for a player wins over a macro load still waiting for it
    ofSetFrameNumForTest(10);
    fresh.loadMovie(0, 1, 1, false);
    CinemaBlock again("<cinema><playerIntensities1>1</playerIntensities1><vidPath1>cinema/aDB/walk.mov</vidPath1></cinema>");
    TiXmlHandle againHandle = again.handle();
    fresh.loadMacro(&againHandle);  // refused in frame 10: waits
    ofSetFrameNumForTest(11);
    fresh.loadMovie(1, 1, 0, false);
    ofSetFrameNumForTest(12);
    fresh.update();
    EXPECT_EQ(fresh.players[1]->getMoviePath(), "cinema/bDB/drum&bass <1>.mp4");
}

namespace {

// The ways a performer changes a player's clip.
enum class Change { Load, Space, Macro, DropName, DropPath };

// The file name of a bank clip other than the one `player` was last asked for.
std::string otherClipName(Cinema& c, int player) {
    const std::string now = ofFilePath::getFileName(c.players[player]->getMoviePath());
    for (const char* name : {"drumsound.mov", "drum&bass <1>.mp4", "walk.mov"})
        if (now != name) return name;
    return "";
}

void change(Cinema& c, int player, Change how, const std::string& dataPath) {
    switch (how) {
    case Change::Load:
        c.loadMovie(player, 0, 1, true);
        break;
    case Change::Space:
        c.keyPressed(32);
        break;
    case Change::Macro: {
        const std::string n = std::to_string(player);
        const std::string text = "<cinema><playerIntensities" + n + ">1</playerIntensities" + n + "><vidPath" + n +
                                 ">cinema/x/" + xmlEscaped(otherClipName(c, player)) + "</vidPath" + n + "></cinema>";
        CinemaBlock block(text.c_str());
        TiXmlHandle handle = block.handle();
        c.loadMacro(&handle);
        break;
    }
    case Change::DropName:
        c.loadDirectMovie(otherClipName(c, player));
        break;
    case Change::DropPath:
        c.loadDirectMovie(dataPath + "cinema/aDB/walk.mov");
        break;
    }
}

}  // namespace

// Clip changes quicker than the clips open, whatever asks for them and in either player: the picture
// on screen stays until the newest clip has its first frame (no draw of a player without one), a clip
// overtaken while it opens is closed at once, and the player ends on the newest clip.
TEST_F(CinemaTest, QuickClipChangesKeepThePictureUntilTheNewestClipShows) {
    struct Case {
        const char* what;
        int player;
        std::vector<Change> changes;
    };
    const Case cases[] = {
        {"two loads, player 0", 0, {Change::Load, Change::Load}},
        {"three loads, player 0", 0, {Change::Load, Change::Load, Change::Load}},
        {"space, macro, dropped path", 0, {Change::Space, Change::Macro, Change::DropPath}},
        {"dropped name, dropped path, space", 0, {Change::DropName, Change::DropPath, Change::Space}},
        {"two loads, player 1", 1, {Change::Space, Change::Macro}},
        {"three loads, player 1", 1, {Change::Macro, Change::Load, Change::Space}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMovie::holdLoads = false;
        Cinema scene(a.get());
        setBoth(P::selectedPlayer, static_cast<float>(c.player));
        nextFrame();
        scene.loadMovie(c.player, 1, 1, false);  // the clip on screen, ready at once
        scene.setMixer(c.player, 1);
        scene.update();
        const int onScreen = fake(scene, c.player).id;
        FakeMovie::holdLoads = true;
        std::vector<int> asked;
        for (Change how : c.changes) {
            nextFrame();
            change(scene, c.player, how, data.path());
            const int newest = fake(scene, c.player).id;
            ASSERT_NE(newest, asked.empty() ? onScreen : asked.back()) << "no clip change";
            for (int id : asked) EXPECT_FALSE(FakeMovie::isLive(id)) << "a clip overtaken while it opens stays";
            asked.push_back(newest);
            scene.update();
            FakeMovie::drawn.clear();
            FakeMovie::emptyDraws = 0;
            scene.draw();
            EXPECT_EQ(FakeMovie::emptyDraws, 0) << "a player without a picture was drawn";
            EXPECT_EQ(std::count(FakeMovie::drawn.begin(), FakeMovie::drawn.end(), onScreen), 1)
                << "the picture on screen went away";
        }
        FakeMovie::openHeldLoads();
        scene.update();
        FakeMovie::drawn.clear();
        scene.draw();
        EXPECT_EQ(std::count(FakeMovie::drawn.begin(), FakeMovie::drawn.end(), asked.back()), 1);
        EXPECT_EQ(std::count(FakeMovie::drawn.begin(), FakeMovie::drawn.end(), onScreen), 0);
        EXPECT_FALSE(FakeMovie::isLive(onScreen));
        EXPECT_EQ(fake(scene, c.player).id, asked.back());
    }
}

// A macro's clip load still waiting for a later frame is dropped when the scene leaves its layer: it
// does not load when the scene comes back later. An embedded scene plays on, and its load follows.
TEST_F(CinemaTest, WaitingMacroLoadIsDroppedWhenTheSceneLeaves) {
    for (float embedded : {0.f, 1.f}) {
        SCOPED_TRACE(embedded != 0 ? "embedded" : "not embedded");
        setBoth(P::embedCinema, embedded);
        Cinema scene(a.get());
        nextFrame();
        scene.loadMovie(0, 1, 1, false);  // this frame's load
        CinemaBlock block("<cinema><playerIntensities1>1</playerIntensities1>"
                          "<vidPath1>cinema/aDB/walk.mov</vidPath1></cinema>");
        TiXmlHandle handle = block.handle();
        scene.loadMacro(&handle);  // refused in this frame: waits
        scene.exit();
        nextFrame();
        scene.setup();
        scene.update();
        nextFrame();
        scene.update();
        EXPECT_EQ(scene.players[1]->getMoviePath(), embedded != 0 ? "cinema/aDB/walk.mov" : "");
    }
}
