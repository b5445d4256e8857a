#pragma once
// A scene whose operations all do nothing: the base of the scenes that do not draw yet, and of the
// scenes that tests make.

#include <string>
#include <vector>

#include "scene.h"

class PlaceholderScene : public Scene {
public:
    PlaceholderScene(AbstractApp* app, const std::string& sceneName) : Scene(app) { name = sceneName; }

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

protected:
    ~PlaceholderScene() = default;
};
