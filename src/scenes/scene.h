#pragma once
// A visual scene: draws the picture of one layer, keeps its own state and its own macro block.

#include <sstream>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "AbstractApp.h"

class Scene {
public:
    explicit Scene(AbstractApp* app) : application(app) {}

    virtual void setup() = 0;
    virtual void exit() = 0;
    virtual void draw() = 0;
    virtual void mask() = 0;
    virtual void capture(ofFbo* fbo) = 0;
    virtual void update() = 0;
    virtual void mousePressed(int x, int y, int button) = 0;
    virtual void mouseDragged(int x, int y, int button) = 0;
    virtual void mouseMoved(int x, int y) = 0;
    virtual void touchMoved(ofTouchEventArgs& touch) = 0;
    virtual void keyPressed(int key) = 0;
    virtual void midiEvent(ofxMidiMessage& msg) = 0;
    virtual void oscEvent(std::string address, std::string value) = 0;
    virtual void oscEvent(std::string address, std::vector<float> values) = 0;
    virtual void saveMacro(std::stringstream* stream) = 0;
    virtual void loadMacro(TiXmlHandle* handle) = 0;
    virtual std::string getInfo() = 0;
    // after the operations, so that their slot order stays as it is
    virtual ~Scene() = default;
    // True when the last draw() covered the whole target it was given with opaque texels, replacing
    // what was there: the frame road then needs no clear below it. A scene says so only where its
    // own passes make it so by construction.
    virtual bool coversOpaque() const { return false; }

    AbstractApp* application;
    std::string name;

protected:
    // "<name>" and "</name>" around nothing: the block of a scene without keys
    void saveEmptyBlock(std::stringstream* stream) const {
        *stream << "<" << name << ">" << std::endl << "</" << name << ">" << std::endl;
    }
};
