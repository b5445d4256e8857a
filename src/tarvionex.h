#pragma once
// The application object: kit application, MIDI listener and AbstractApp at once.

#include <deque>
#include <fstream>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "AbstractApp.h"
#include "parameterSlots.h"

class Scene;
class Feedback;
class Fractal;
class Cinema;
class Uzi;
class Draw;
class Lines;
class Print;
class Glitch;
class Agents;
class Freezer;

#define NB_MIDI_CHANNELS 17
#define NB_MIDI_NUMBERS 127
#define NB_LAYERS 3
#define NB_MIDI_PORTS 25
#define NB_MACRO_SLOTS 512

// Window geometry worked out by the entry point from the configuration and the monitor count.
struct WindowGeometry {
    int width = 0;
    int height = 0;
    bool move = false;
    int x = 0;
    int y = 0;
};

class tarvionex : public ofBaseApp, public ofxMidiListener, public AbstractApp {
public:
    tarvionex();
    ~tarvionex();
    tarvionex(const tarvionex&) = delete;
    tarvionex& operator=(const tarvionex&) = delete;

    // ---- AbstractApp ----
    ofFbo* getPastFbo(int i) override;
    int getNumberOfAutos() override;
    Auto* getAuto(int i) override;
    void addCommand(std::string command, bool controller) override;
    Auto* createCommand(std::string command) override;
    void setResolution(int size) override;
    void setResolution(int width, int height) override;

    // ---- kit callbacks ----
    void setup() override;
    void update() override;
    void draw() override;
    void exit() override;
    void windowResized(int w, int h) override;
    void keyPressed(int key) override;
    void keyReleased(int key) override;
    void mouseMoved(int x, int y) override;
    void mouseDragged(int x, int y, int button) override;
    void mousePressed(int x, int y, int button) override;
    void mouseReleased(int x, int y, int button) override;
    void dragEvent(ofDragInfo dragInfo) override;
    void audioReceived(float* input, int bufferSize, int nChannels) override;
    void audioRequested(float* output, int bufferSize, int nChannels) override;
    void newMidiMessage(ofxMidiMessage& msg) override;

    // ---- start-up, configuration, shutdown ----
    void loadConfig();
    void loadConfigText(const std::string& text);
    static WindowGeometry computeWindowGeometry(int monitorCount, bool& dualDisplay, bool showPreview,
                                                bool mirrorCopy, bool liveMode, float outputWidth,
                                                float outputHeight, int previewWidth);
    void reset();
    void updateLeap();
    void updateGUI();
    static bool acceptableSize(int width, int height);
    static std::vector<std::string> splitGuruText(const std::string& text);

    // ---- parameters ----
    void niceRandom(int type);
    void doStressTest();

    // ---- scene layers ----
    void loadScene(Scene* scene, int layer);
    void loadSoloScene(Scene* scene);

    // ---- pieces filled in by their own subsystems ----
    void initMidi();
    void updateMidi();
    void parseMidi(ofxMidiMessage msg);
    void loadMacroMap();
    void analyzeMacros();
    void updateMacros();
    void initOSC();
    void manageOSC();
    void initAudio();
    void loadShaders();
    void loadMacro(std::string path);
    void parseMacro(std::string path);
    void saveMacro(std::string path);
    void recordStep();
    void loadSharedPrograms();
    void buildSharedFxObjects();
    void initSkewProfile();
    void loadPaintResources();
    void allocateRoadBuffers();
    void launchCompanion();

    // ---- automations and mapping files ----
    void automationsSanityCheck(std::vector<Auto*>* list);
    void loadMappingFiles(std::string list, bool controller, bool erase);
    void loadMapping(std::string text, bool controller, bool erase);
    void eraseControlMapping(bool controller);

    // ------------------------------------------------------------------
    bool macroNameTyping = false;
    std::string typedMacroName;
    std::vector<std::string> macroQueue;
    Poco::FastMutex macroQueueLock;
    int currentMacroSlot = -1;
    std::string currentMacroPath;
    float bandLevels[10] = {};
    std::stringstream stderrCapture;
    std::string midiMapList = "MIDIMap.csv";
    std::string featuredParameterName;
    std::vector<ofxMidiIn*> midiInputs;
    std::vector<ofxMidiMessage> midiQueue;
    ofxMidiOut padOutput;
    ofxMidiOut faderOutput;
    std::map<std::string, bool> midiDevices;
    bool midiListening = false;
    bool heardPorts[NB_MIDI_PORTS] = {};
    std::string heardPortNames[NB_MIDI_PORTS];
    std::vector<Scene*> sceneSlots;
    std::vector<Scene*> allScenes;
    Feedback* feedbackScene = nullptr;
    Fractal* fractalScene = nullptr;
    Cinema* cinemaScene = nullptr;
    Uzi* uziScene = nullptr;
    Draw* drawScene = nullptr;
    Lines* linesScene = nullptr;
    Print* printScene = nullptr;
    Glitch* glitchScene = nullptr;
    Agents* agentsScene = nullptr;
    Freezer* freezer = nullptr;

    // member programs
    ofShader trapezeShader, mappingMaskShader, keyShader, noiseCoordShader, saturationSelectionShader, lcdShader;

    ofFbo fxFboA, fxFboB;
    ofFbo sideFbo1, sideFbo2, psyFbo;
    ofFbo* srcFbo = nullptr;
    ofFbo* dstFbo = nullptr;
    ofFbo* sceneFbo = nullptr;
    ofFbo* tileFbo = nullptr;
    int tileSize = 2000;
    ofxOscReceiver oscReceiver;
    ofxOscSender oscSender;
    bool oscReceived = false;
    ofMesh kinectMesh;
    std::fstream recordFile;
    ofImage softRoundMask, tubeMask, mappingMask;
    bool fullscreen = false;
    bool cursorVisible = false;
    std::vector<ofFbo*> paintFbos;
    ofFbo paintAccumulator;
    std::vector<ofImage> brushImages;
    int gifSequenceId = 0;
    Poco::FastMutex sceneLock;
    Poco::FastMutex midiQueueLock;
    ofTrueTypeFont overlayFont;
    std::string fontPath = "assets/Avenir.ttf";
    std::string macroFolder;
    std::map<int, std::string> macroSlotMap;
    int macroPage = 0;
    std::string macroSlotNames[NB_MACRO_SLOTS];
    std::vector<ofFbo*> echoFbos;
    float renderTime = 0, updateTime = 0, automationTime = 0;
    float timingSmoothing = 0.03f;
    float audioGrabSize = 480;
    Poco::FastMutex renderLock;
    float fadeDuration = 0;
    float fadeProgress = 1.0f;
    float fadeStartValues[NB_PARAMETERS] = {};
    ofShader fxShader;

    // ---- automation mappings (begin) ----
    // Ownership: the lists and tables only point at automations. Each mapping owns its automations
    // in its store (macroAutoStore: the six macro lists; controllerAutoStore: the two controller
    // lists and both tables, where one automation may sit in a list and in many table entries).
    // Erasing a mapping releases each of its automations once. De-duplication of a controller list
    // only takes the automation out of that list (the tables keep driving it); an automation taken
    // out of a macro list is referenced by nothing else and is released at once.
    //
    // Threading: the MIDI driver's thread walks noteOnAutos, ccAutos, the controller lists and the
    // tables while the main thread changes them. Rule: every change to a list, a table or a store
    // (append, de-duplication, clear, release) is made with mappingLock held, and a walk on any
    // thread but the main one holds mappingLock for the whole walk, the update steps of the
    // automations it finds included. The main thread is the only writer, so its own walks need no
    // lock. mappingLock is recursive (a writer may call addCommand or automationsSanityCheck with it
    // held); it is never held across file or device input/output.
    std::vector<Auto*> audioAutos, oscAutos, noteOnAutos, ccAutos, leapAutos, clockAutos;
    std::vector<Auto*> controllerNoteAutos, controllerCcAutos;
    std::vector<Auto*> ccTable[NB_MIDI_CHANNELS][NB_MIDI_NUMBERS];
    std::vector<Auto*> noteTable[NB_MIDI_CHANNELS][NB_MIDI_NUMBERS];
    std::vector<std::shared_ptr<Auto>> macroAutoStore, controllerAutoStore;
    Poco::Mutex mappingLock;
    // The table entry for a channel (0 = any, 1..16) and a note or controller number (1..127);
    // null for anything outside the table.
    std::vector<Auto*>* noteTableEntry(int channel, int number);
    std::vector<Auto*>* ccTableEntry(int channel, int number);
    // Hands a new automation to the store of the controller or the macro mapping (without filing it
    // in a list or table); returns it. MIDI learn uses this for the automations it files itself.
    Auto* adoptAuto(Auto* automation, bool controller);
    // ---- automation mappings (end) ----
    std::string mappingComments;
    bool companionLaunched = false;
    int learnTarget = -1;
    ofFbo backgroundFbo;
    std::vector<ofFbo*> pastFrames;
    int pastFramesSize = 0, pastFramesIndex = 0;
    std::vector<std::string> quoteLines, obliqueLines;
    std::vector<int> surpriseParameters;

    // ---- frame road, shared programs, dual scene (begin) ----
    // Member programs that loadShaders reads (again on every shader reload), in loading order.
    ofShader lineShader, mandalaShader, squareMandalaShader, sharpenShader, saturationShader, blendShader,
        disposeShader, hueShiftShader, hueCrazeShader, dmaskShader, hueFilterShader, chromaPointShader, bwShader,
        illuShader;
    // Ring position of the newest echo frame in echoFbos.
    int echoIndex = 0;
    // The layer-1 scene blended over the picture; one swap of the pair.
    void displayDualScenes();
    // Keystone (while keystoneAmount is non-zero) and mask; one swap of the pair.
    void applyPostProcess();
    // Lays the mask image chosen by `mask` over the current target; no swap.
    void applyMask();
    // The status overlay, drawn last in each frame.
    void displayInfo(int width, int height);
    // Captures of the finished picture (GIF frames, tiled export).
    void captureFinishedFrame();
    // The named steps of draw(), in road order; each leaves the pair as the next one expects it.
    void decideGlitchTick();
    void drawSceneIntoBuffer();
    void placeSceneOnCanvas();
    void handOverBeforeEffects();
    void runEffectChain();
    void drawBackgroundLayer();
    void handOverAfterEffects();
    void applySaturationPass();
    void applyOutputPass();
    void showOnWindow();
    void captureEcho();
    void releaseIdleFreezer();
    void playEchoes();
    void drawDepthPoints();
    void drawBandBelowPicture();
    void grabAudioSquare();
    void drawPreviewAndOverlay();
    // Makes sure the echo ring holds its five frames, opaque black when new: the ring is made on
    // the first frame that shows echoes, not at start-up.
    void ensureEchoRing();
    // The mask images are read on the first frame that lays one: start-up does not wait for them.
    void ensureMaskImages();
    bool maskImagesLoaded = false;
    // True when the layer-0 scene's last draw covered the scene buffer with opaque texels (its own
    // report, Scene::coversOpaque()): the placement then needs no clear below it.
    bool sceneCoveredOpaque = false;
    // True for the scenes that draw their frame mirrored top to bottom (Cinema, Feedback): the scene
    // buffer shows them through its flip flag, the dual-scene pass turns them back.
    bool drawsMirrored(const Scene* scene) const;
    // ---- frame road, shared programs, dual scene (end) ----

    // ---- FX chain (begin) ----
    // The effect chain of the frame road: srcFbo in, srcFbo out (see src/fxChain.cpp).
    void applyFXChain();
    // srcFbo and dstFbo change places after a pass.
    void swapFxFbos();
    // Steps of the opening part and of the glitch-tick block that are more than one pass.
    void jpegDatabendStep();
    void freezerStep();
    void otherWorldsStep();
    // Last picture decoded by the databending step (upside down, as encoded) and its decode target.
    ofPixels databendDecoded, databendScratch;
    bool databendHasPicture = false;
    // 3D tunnel of frame copies; swaps the pair itself. Its effect comes with the tunnel.
    void doOmg3D2();
    // Paint effect; returns at once while `paint` is 0, else paints into dst and swaps the pair
    // itself. Its effect comes with the paint effect.
    void doPaint(ofFbo* src, ofFbo* dst);
    // Pixel sort, distortion and colour steps, in chain order (each holds its own gate).
    // Their effects come with those steps; today they do nothing.
    void runSmearStep();
    void perturbationStep();
    void perlinNoiseStep();
    void typhoonStep();
    void warpStep();
    void toLineStep();
    void toCircleStep();
    void psyShiftBlendBackStep();
    void pixellateStep();
    void verticalBlurStep();
    void horizontalBlurStep();
    void gammaContrastStep();
    void whiteBlackPointStep();
    void fourCopyFoldStep();
    void blackAndWhiteStep();
    void illustrationStep();
    void hueStep();
    void reTintStep();
    void squareMandalaStep();
    void mandalaStep();
    void sharpenStep();
    void disposeStep();
    void edgesStep();
    void hueFilterStep();
    void hueShiftStep();
    void hueCrazeStep();
    void chromaSeparationStep();
    // Finishing steps, in chain order (each holds its own gate); their effects come with them.
    void borderMaskStep();
    void customBordersStep();
    void glowStep();
    void invertStep();
    void strobeStep();
    void hidingBarsStep();
    void scanLineStep();
    void secondKaleidoscopeStep();
    void mappingMask1Step();
    void mappingMask2Step();
    void negativeEdgesStep();
    // ---- FX chain (end) ----

    // standard error goes here from start-up on (bounded, see BoundedCapture)
    std::streambuf* originalCerrBuffer = nullptr;
    std::unique_ptr<std::streambuf> stderrRedirect;
};
