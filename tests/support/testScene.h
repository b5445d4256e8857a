#pragma once
// A scene for tests: every operation does nothing; tests override what they watch.

#include <string>

#include "scene.h"

class TestScene : public Scene {
public:
    TestScene(AbstractApp* app, const std::string& sceneName) : Scene(app) { name = sceneName; }
    virtual ~TestScene() = default;

    void setup() override {}
    void exit() override {}
    void draw() override {}
    void mask() override {}
    void capture(ofFbo*) override {}
    void update() override {}
    void mousePressed(int, int, int) override {}
    void mouseDragged(int, int, int) override {}
    void mouseMoved(int, int) override {}
    void touchMoved(ofTouchEventArgs&) override {}
    void keyPressed(int) override {}
    void midiEvent(ofxMidiMessage&) override {}
    void oscEvent(std::string, std::string) override {}
    void oscEvent(std::string, std::vector<float>) override {}
    void saveMacro(std::stringstream* stream) override { saveEmptyBlock(stream); }
    void loadMacro(TiXmlHandle*) override {}
    std::string getInfo() override { return ""; }
};
