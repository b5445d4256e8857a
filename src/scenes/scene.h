#pragma once
// A visual scene: draws the picture of one layer, keeps its own state and its own macro block.
//
// Contract: draw() is the one operation every scene writes. Every other operation has a default that
// does nothing (saveMacro writes the empty block "<name>" "</name>", getInfo gives ""), so a scene
// overrides only what it does. The operations keep their slot order; the destructor comes after them.

#include <sstream>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "AbstractApp.h"

class Scene {
public:
    explicit Scene(AbstractApp* app) : application(app) {}

    virtual void setup() {}
    virtual void exit() {}
    virtual void draw() = 0;
    virtual void mask() {}
    virtual void capture(ofFbo*) {}
    virtual void update() {}
    virtual void mousePressed(int, int, int) {}
    virtual void mouseDragged(int, int, int) {}
    virtual void mouseMoved(int, int) {}
    virtual void touchMoved(ofTouchEventArgs&) {}
    virtual void keyPressed(int) {}
    virtual void midiEvent(ofxMidiMessage&) {}
    virtual void oscEvent(std::string, std::string) {}
    virtual void oscEvent(std::string, std::vector<float>) {}
    virtual void saveMacro(std::stringstream* stream) { saveEmptyBlock(stream); }
    virtual void loadMacro(TiXmlHandle*) {}
    virtual std::string getInfo() { return ""; }
    // after the operations, so that their slot order stays as it is
    virtual ~Scene() = default;
    // True when the last draw() covered the whole target it was given with opaque texels, replacing
    // what was there: the frame road then needs no clear below it. A scene says so only where its
    // own passes make it so by construction.
    virtual bool coversOpaque() const { return false; }

    // True for a scene that draws its frame mirrored top to bottom (Cinema, Feedback). Wherever such a
    // frame is shown it is turned back: the road's scene buffer shows it through an unflipped texture,
    // the dual-scene pass and the Feedback scene's nesting mirror it while drawing.
    virtual bool drawsMirrored() const { return false; }

    AbstractApp* application;
    std::string name;

protected:
    // "<name>" and "</name>" around nothing: the block of a scene without keys
    void saveEmptyBlock(std::stringstream* stream) const {
        *stream << "<" << name << ">" << std::endl << "</" << name << ">" << std::endl;
    }
};
