#pragma once
// The application as scenes, automations and effect passes see it.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kit/ofMain.h"

#define NB_PARAMETERS 350
#define NB_KEY_CODES 65536

class Auto;

class AbstractApp {
public:
    virtual ofFbo* getPastFbo(int i) = 0;
    virtual int getNumberOfAutos() = 0;
    virtual Auto* getAuto(int i) = 0;
    virtual void addCommand(std::string command, bool controller) = 0;
    virtual Auto* createCommand(std::string command) = 0;
    virtual void setResolution(int size) = 0;
    virtual void setResolution(int width, int height) = 0;
    // the program never deletes the application object; the destructor is virtual so that a delete
    // through this pointer is well defined, and declared after the seven operations to keep their order
    virtual ~AbstractApp() = default;

    // parameter table (names, ranges, defaults)
    void initParameterMap();
    int getParameterFromName(std::string name);
    float scaleGUIValue(int slot, float v);
    void initParameters();
    void randomParameters();

    bool keyStates[NB_KEY_CODES] = {};
    ofxMidiOut virtualMidiOut1, virtualMidiOut2;
    ofVec2f frameOffset{0, 0};
    ofVec2f frameOffsetTarget{0, 0};
    float keystoneAmount = 0;
    std::string mappingPath;
    int renderWidth = 1280, renderHeight = 720;
    int canvasWidth = 1280, canvasHeight = 720;
    float outputWidth = 1280.0f, outputHeight = 720.0f;
    bool multiProjector = false;
    bool liveMode = false;
    bool dualDisplay = false;
    bool mirrorCopy = true;
    bool showPreview = true;
    int previewWidth = 800;
    bool paused = false;
    float parameterValues[NB_PARAMETERS] = {};
    float parameterTargets[NB_PARAMETERS] = {};
    float parameterRates[NB_PARAMETERS] = {};
    std::map<std::string, int> parameterMap;
    std::map<std::string, int> parameterAliases;
    std::vector<std::string> parameterNames;
    std::map<int, std::pair<float, float>> parameterRanges;
    std::vector<int> randomExcludedParameters;
    ofImage grabImage;
    ofImage audioGrabImage;
    int lastGlitchTick = 0;
    bool glitchTick = false;
    float frameRateCap = 30;
    float maxFrameRate = 60;
    bool gifCapturing = false;
    int gifStartFrame = 0;
    int recordMode = -1;
    int recordStartTime = 0;
    int recordStartFrame = 0;
    float audioSensitivity = 1.0f;
    bool externalAudio = false;
    float cinemaMacroPosition = 0;
    bool saveLivePositions = false;
    int featuredParameter = -1;
    int frameCounter = 0;

    // true when the slot is one that random operations never touch
    bool isRandomExcluded(int slot) const;

protected:
    AbstractApp() = default;
};

// The one application object, for free functions (effect passes, freezer).
extern AbstractApp* app;
