// The mouse (scene events, the featured parameter, joystick mode) and dropped files, the drops made
// by the kit's translation of the drop callback's paths.

#include <gtest/gtest.h>

#include "auto.h"
#include "fxShared.h"
#include "keysApp.h"

namespace {

class Drops : public ::testing::Test {
protected:
    void SetUp() override {
        a = k.a.get();
        std::filesystem::create_directories(k.folder.path() + "dropped");
    }
    // A drop of these paths (relative ones resolve against the working folder, as the kit does).
    void drop(std::vector<std::string> paths) {
        std::vector<const char*> raw;
        for (const std::string& p : paths) raw.push_back(p.c_str());
        a->dragEvent(ofMakeDragInfo(static_cast<int>(raw.size()), raw.data(), ofPoint(3, 4)));
    }
    std::string file(const std::string& name, const std::string& text = "x") {
        const std::string path = k.folder.path() + "dropped/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // A 4x2 PNG.
    std::string picture(const std::string& name) {
        ofPixels p;
        p.allocate(4, 2, 3);
        for (int x = 0; x < 4; x++)
            for (int y = 0; y < 2; y++) p.setColor(x, y, ofColor(x * 60, y * 100, 7));
        const std::string path = k.folder.path() + "dropped/" + name;
        EXPECT_TRUE(ofSaveImage(p, path));
        return path;
    }
    KeysApp k;
    tarvionex* a = nullptr;
};

TEST_F(Drops, MacroFilesAreQueuedFirstFileOnly) {
    const std::string one = file("one.XML");
    drop({one, file("two.xml"), file("three.xml")});
    EXPECT_EQ(a->macroQueue, std::vector<std::string>({one}));
    drop({});
    EXPECT_EQ(a->macroQueue.size(), 1u);
}

TEST_F(Drops, TheKitMakesDroppedPathsAbsolute) {
    const std::string cwd = ofFilePath::getCurrentWorkingDirectory();
    const ofDragInfo info = [] {
        const char* paths[] = {"sub/../m.xml", nullptr, "/x/./y.png"};
        return ofMakeDragInfo(3, paths, ofPoint(1, 2));
    }();
    EXPECT_EQ(info.files, std::vector<std::string>({cwd + "m.xml", "/x/y.png"}));
    drop({"sub/../m.xml"});
    EXPECT_EQ(a->macroQueue, std::vector<std::string>({cwd + "m.xml"}));
}

TEST_F(Drops, SlotMapByExactNameMappingsByExtension) {
    // the slot map: its folder becomes the macro folder
    std::filesystem::create_directories(k.folder.path() + "set");
    const std::string map = k.folder.path() + "set/macroMap.csv";
    std::ofstream(map) << "3,intro\n";
    drop({map});
    EXPECT_EQ(a->macroFolder, k.folder.path() + "set/");
    EXPECT_EQ(a->macroSlotMap[3], "intro");

    // another case is a mapping file, read from "parameterMappings/" beside the configuration
    std::filesystem::create_directories(k.folder.path() + "parameterMappings");
    std::ofstream(k.folder.path() + "parameterMappings/MacroMap.csv") << "CC,scale,0/1,0.5,1,10\n";
    drop({file("MacroMap.csv", "CC,gamma,0/1,1,1,11\n")});
    EXPECT_EQ(a->mappingPath, "MacroMap.csv");
    ASSERT_EQ(a->ccAutos.size(), 1u);
    EXPECT_EQ(a->ccAutos[0]->parameter, a->getParameterFromName("scale"));  // not the dropped file's text
    EXPECT_EQ(a->macroFolder, k.folder.path() + "set/");

    // a name with no file there clears the mapping
    drop({file("elsewhere.CSV", "CC,gamma,0/1,1,1,11\n")});
    EXPECT_EQ(a->mappingPath, "elsewhere.CSV");
    EXPECT_TRUE(a->ccAutos.empty());
}

// A movie (any case of its extension, ".gif" included) puts the Cinema scene alone in layer 0 unless
// the current layer holds it; with the Feedback scene in the current layer it plays inside the loop.
TEST_F(Drops, MoviesGoToTheCinemaScene) {
    for (const char* name : {"clip.MOV", "clip.gif", "a.mkv", "b.webm", "c.avi", "d.mp4"}) {
        a->sceneSlots.assign(NB_LAYERS, nullptr);
        a->sceneSlots[1] = k.lines.get();
        a->parameterValues[P::currentScene] = 1;
        drop({file(name)});
        EXPECT_EQ(a->sceneSlots[0], k.cinema.get()) << name;
        EXPECT_EQ(a->sceneSlots[1], nullptr) << name;
        EXPECT_EQ(a->sceneSlots[2], nullptr) << name;
        EXPECT_TRUE(a->macroQueue.empty());
    }
    a->sceneSlots.assign(NB_LAYERS, nullptr);
    a->sceneSlots[0] = k.feedback.get();
    a->parameterValues[P::currentScene] = 0;
    k.feedback->nestedScene = nullptr;
    drop({file("loop.mp4")});
    EXPECT_EQ(k.feedback->nestedScene, k.cinema.get());
    EXPECT_EQ(a->sceneSlots[0], k.feedback.get());
    k.feedback->nestedScene = nullptr;
    a->sceneSlots.assign(NB_LAYERS, nullptr);
    a->sceneSlots[0] = k.recorder.get();
}

TEST_F(Drops, PicturesByLayerAndPaint) {
    // the Feedback scene in the current layer: the picture plays nested, no layer changes
    a->sceneSlots[2] = k.feedback.get();
    a->parameterValues[P::currentScene] = 2;
    const std::string first = picture("first.PNG");
    drop({first});
    EXPECT_EQ(k.feedback->nestedScene, k.uzi.get());
    EXPECT_EQ(k.uzi->imgpath, first);
    EXPECT_EQ(a->sceneSlots[0], nullptr);
    EXPECT_EQ(a->sceneSlots[2], k.feedback.get());

    // otherwise the Uzi scene alone in layer 0
    a->parameterValues[P::currentScene] = 1;
    a->sceneSlots[1] = k.lines.get();
    const std::string second = picture("second.png");
    drop({second});
    EXPECT_EQ(a->sceneSlots[0], k.uzi.get());
    EXPECT_EQ(a->sceneSlots[1], nullptr);
    EXPECT_EQ(a->sceneSlots[2], nullptr);
    EXPECT_EQ(k.uzi->imgpath, second);

    // with paint on, the picture becomes the paint texture, unresized
    a->parameterValues[P::paint] = 0.5f;
    drop({picture("brush.jpeg")});
    EXPECT_EQ(paintTexture.getWidth(), 4);
    EXPECT_EQ(paintTexture.getHeight(), 2);
    EXPECT_EQ(k.uzi->imgpath, second);

    // unknown kinds do nothing
    a->parameterValues[P::paint] = 0;
    drop({file("notes.txt"), second});
    drop({file("noextension")});
    EXPECT_EQ(k.uzi->imgpath, second);
    EXPECT_TRUE(a->macroQueue.empty());
}

class Mouse : public Drops {};

TEST_F(Mouse, FeaturedParameterFollowsXWithShiftOrCommand) {
    ofSeedRandom(3);
    k.chord({'a'});  // surprise pick: `surprise` is featured
    ASSERT_EQ(a->featuredParameter, P::surprise);
    const auto range = a->parameterRanges[P::surprise];
    struct Case {
        int x;
        float expected;
    };
    const int w = a->renderWidth;
    const std::vector<Case> cases = {
        {0, range.first}, {w / 2, (range.first + range.second) / 2}, {w, range.second}, {w * 3, range.second}};
    for (int modifier : {OF_KEY_SHIFT, OF_KEY_SUPER}) {
        a->keyPressed(modifier);
        for (const Case& c : cases) {
            a->mouseMoved(c.x, 5);
            EXPECT_FLOAT_EQ(a->parameterValues[P::surprise], c.expected) << c.x;
            EXPECT_FLOAT_EQ(a->parameterTargets[P::surprise], c.expected) << c.x;
        }
        a->keyReleased(modifier);
    }
    // without the modifier, or with no featured parameter, the mouse plays nothing
    a->parameterValues[P::surprise] = 0.3f;
    a->mouseMoved(0, 5);
    a->keyPressed(OF_KEY_SHIFT);
    a->featuredParameter = -1;
    a->mouseMoved(w, 5);
    EXPECT_EQ(a->parameterValues[P::surprise], 0.3f);
}

TEST_F(Mouse, JoystickWalksTheRollTargets) {
    a->parameterValues[P::useJoyStick] = 1;
    float x = 0, y = 0;
    for (int i = 0; i < 30; i++) {
        a->mouseMoved(0, 0);
        x += (-1.5f - x) * 0.1f;
        y += (1.5f - y) * 0.1f;
        EXPECT_NEAR(a->parameterTargets[P::omg3D2RollerX], x, 1e-5);
        EXPECT_NEAR(a->parameterTargets[P::omg3D2RollerY], y, 1e-5);
    }
    EXPECT_EQ(a->parameterValues[P::omg3D2RollerX], 0.f);  // the easing moves the values
    a->parameterValues[P::useJoyStick] = 0;
    a->mouseMoved(a->renderWidth, a->renderHeight);
    EXPECT_NEAR(a->parameterTargets[P::omg3D2RollerX], x, 1e-5);
}

TEST_F(Mouse, EventsReachTheSceneOfTheCurrentLayer) {
    a->sceneSlots[1] = k.recorder.get();
    a->parameterValues[P::currentScene] = 1.7f;
    a->mouseMoved(1, 2);
    a->mouseDragged(3, 4, 0);
    a->mousePressed(5, 6, 2);
    a->mouseReleased(7, 8, 0);
    EXPECT_EQ(k.recorder->events, std::vector<std::string>({"moved 1,2", "dragged 3,4 0", "pressed 5,6 2"}));
    a->parameterValues[P::currentScene] = 3;
    a->mouseMoved(1, 2);
    a->mousePressed(1, 2, 0);
    EXPECT_EQ(k.recorder->events.size(), 3u);
}

}  // namespace
