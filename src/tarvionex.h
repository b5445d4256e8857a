#pragma once
// The application object: kit application, MIDI listener and AbstractApp at once.

#include <atomic>
#include <cstdint>
#include <deque>
#include <fstream>
#include <iostream>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AbstractApp.h"
#include "parameterSlots.h"
#include "utils/latestValue.h"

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
class PictureWriter;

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
    static std::vector<std::string> splitGuruText(const std::string& text);

    // ---- parameters ----
    void niceRandom(int type);
    void doStressTest();

    // ---- scene layers ----
    void loadScene(Scene* scene, int layer);
    void loadSoloScene(Scene* scene);

    // ---- pieces filled in by their own subsystems ----
    // The MIDI map files, then the devices opened; in place (start-up and the reset key open them on
    // the opening thread instead: startMidiInBackground).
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
    void loadSharedPrograms();
    void buildSharedFxObjects();
    void initSkewProfile();
    void loadPaintResources();
    static constexpr const char* kPaintTexture = "textures/paintTex.jpg";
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
    // Written by the key map, read by the listener on the MIDI threads.
    std::atomic<bool> midiListening{false};
    // The ports heard while listening: the listener writes a name, then sets its flag (release); the
    // overlay reads a name only after seeing its flag set (acquire).
    std::atomic<bool> heardPorts[NB_MIDI_PORTS] = {};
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
    // The macro cross-fade: a share of fadeDuration seconds of the kit's elapsed clock since
    // fadeStartMicros (the load), never above 1, so a fade ends on time and on the very targets
    // however unevenly the frames come.
    float fadeDuration = 0;
    float fadeProgress = 1.0f;
    uint64_t fadeStartMicros = 0;
    float fadeStartValues[NB_PARAMETERS] = {};
    float crossFadeProgress() const;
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
    // ---- MIDI input, learn and bus commands (begin) ----
    // Threads: newMidiMessage runs on the MIDI system's threads (and on the main thread for MIDI
    // made from OSC). It holds mappingLock for the whole of its automation walk, the clock step
    // included, and lets go of it before the queue append. The main thread holds mappingLock for
    // its own walks that step automations (bus commands, fader feedback) and for the parameter
    // writes of the reset command; never across a file or device call.
    // The number of MIDI inputs opened (input i on system port i).
    static constexpr int NB_MIDI_INPUTS = 5;
    // Queued messages beyond this are dropped (their automations have run already); only a main
    // thread that stops draining (pause) lets the queue grow that far.
    static constexpr size_t MIDI_QUEUE_LIMIT = 65536;
    // The raw bytes the queue may hold in all: a device streaming system exclusive messages would
    // otherwise fill the message limit with large messages.
    static constexpr size_t MIDI_QUEUE_BYTE_LIMIT = size_t(8) << 20;
    // (Re)opens the inputs, re-creating them first when asked, on the calling thread.
    void openPorts(bool recreate);
    // The rescan (key "m"): openPorts(true) on the opening thread.
    void resetMidi();
    // Closes and releases every input, and drops the clients of the outputs given, all side by side;
    // no callback runs after it returns.
    void closeMidiInputs(const std::vector<ofxMidiOut*>& outputsToo = {});
    // The reset command (control change 104 on channel 8), carried out on the main thread.
    void runMidiReset();
    // Hands every queued message, in arrival order, to parseMidi. The queue lock is held only
    // to take the messages, so the MIDI thread never waits for a learn's file write.
    void drainMidiQueue();
    // One control change per channel-1 controller automation to "BCF2000"; false when a send failed.
    // While an opening runs the positions are sent when it is picked up.
    bool sendFaderFeedback();
    // The MIDI map files (erasing first) and, when asked, "midiLearnt.csv" into the controller mapping.
    void reloadControllerMapping(bool withLearnt);
    // MIDI learn from one message into the controller mapping and the learnt file.
    void learnFromMidi(const ofxMidiMessage& msg);
    // Writes the learnt store to "midiLearnt.csv" (atomically); false when it could not.
    bool writeLearntFile();
    // One message of the inter-application bus.
    void busCommand(const ofxMidiMessage& msg);
    // Steps 6 to 8 of the listener; true when a macro-mapping automation took the message.
    bool driveMidiAutomations(const ofxMidiMessage& msg);
    // Timing clock: the clock automations' restart and the tempo.
    void midiClockStep(const ofxMidiMessage& msg);

    std::vector<std::unique_ptr<ofxMidiIn>> midiInputStore;  // owns what midiInputs points at
    std::vector<ofxMidiMessage> midiQueueDrained;             // main thread: the batch being handled
    size_t midiQueueBytes = 0;                                // under midiQueueLock: raw bytes queued
    std::atomic<bool> midiResetRequested{false};
    std::atomic<int> clockIndex{0};
    std::deque<uint32_t> MIDIClockDates;                      // under mappingLock
    // The learnt automations kept in "midiLearnt.csv": those read from it at start-up and every
    // learn since, newest per parameter and kind, as automation commands.
    struct LearntCommand {
        int kind;
        int parameter;
        std::string command;
    };
    std::vector<LearntCommand> learntCommands;
    std::string learntFileName = "midiLearnt.csv";

    // ---- MIDI input, learn and bus commands (end) ----
    // ---- MIDI device opening (begin) ----
    // The MIDI ports open and close on a thread of their own: start-up's and the reset key's opening
    // (initMidi's outputs, inputs and virtual ports) and the rescan key's (the inputs), so that a MIDI
    // system that answers slowly (under JACK every client is a round trip to the server to make, and
    // two server cycles to drop) never holds up a frame. While an opening runs it owns the ports,
    // midiInputs and midiDevices: every MIDI entry point of the main thread leaves them alone until
    // it ended (the device scan and the reset command wait, pad lights are skipped, the fader
    // feedback is sent afterwards), and an opening asked meanwhile runs after it. The first update
    // after it ended picks it up: its lines are printed then, the pad colours painted.
    enum class MidiOpening { None, Inputs, Devices };  // Devices opens the inputs too
    // initMidi's mapping steps here, its device steps on the opening thread.
    void startMidiInBackground();
    // Runs that opening on the opening thread now, or after the one under way (an opening already
    // waiting there takes in this one).
    void askMidiOpening(MidiOpening what);
    // True when no opening is under way; an opening that has ended is picked up here, and one that
    // waited for it starts (false then).
    bool midiDevicesReady();
    // Waits for the opening under way and every one asked after it, picking each up.
    void finishMidiOpening();
    // Joins the opening thread once it has ended, prints its lines, paints the pads and sends the
    // fader feedback that waited for it; then starts the opening that waited, if any.
    void pickUpMidiOpening();
    // initMidi's device steps (outputs, inputs, virtual ports), then the one line of what MIDI found.
    void openMidiDevices();
    // initMidi's first steps: the MIDI map files and the learnt file; false when the MIDI side failed
    // there (MIDI then stays as it is).
    bool readMidiMappingForStart();

    std::thread midiOpener;
    std::atomic<bool> midiOpenerDone{false};
    MidiOpening midiOpeningAsked = MidiOpening::None;  // to run when the one under way ends
    // Where the port lines go: standard output, or the opening thread's text until it is picked up.
    std::ostream* midiReport = &std::cout;
    std::ostringstream midiOpenerText;
    bool midiOpeningInBackground = false;  // set before the opening thread starts, cleared after it ended
    bool padPaintDue = false;  // the opening found the pad controller: its lights are painted at pick-up
    bool macroAnalysisDue = false;  // analyzeMacros was asked for meanwhile: it runs at pick-up
    bool faderFeedbackDue = false;  // a macro load's fader positions wait for the opening to end
    bool midiReportLineOpen = false;  // the last port line has no line end yet
    // ---- MIDI device opening (end) ----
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
    // Whether the loaded "chroma" (re-tint role) and "saturation" programs leave a picture exactly as
    // it is at their resting values; set by checkRestingPrograms after every load. The re-tint's
    // check was made at the canvas size noted with it (its program is sent the picture's size).
    bool reTintRestsAsCopy = false, saturationRestsAsCopy = false;
    int reTintCheckedWidth = 0, reTintCheckedHeight = 0;
    void checkRestingPrograms();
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
    // The mask picture of `mask` (0 soft round, 1 tube, 2 mapping), read the first time it is laid.
    ofImage& maskImage(int which);
    bool maskImageRead[3] = {false, false, false};
    // True when the layer-0 scene's last draw covered the scene buffer with opaque texels (its own
    // report, Scene::coversOpaque()): the placement then needs no clear below it.
    bool sceneCoveredOpaque = false;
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
    // An effect pass through `program`: begin dstFbo, bind, `setUniforms`, draw srcFbo at (0, 0),
    // unbind, end, swap.
    void effectPass(ofShader& program, const std::function<void(ofShader&)>& setUniforms);
    // srcFbo drawn plainly into dstFbo (default program, colour as set), then the swap. The draw is
    // left out, the swap kept, when srcFbo holds an opaque picture that dstFbo already holds
    // exactly and the colour is white under alpha blending (or none): it would change no texel.
    void plainCopyPass();
    // What the frame's own steps say of the FX pair's pictures, never read from pixels: `opaque`
    // holds an opaque picture, `twin` exactly the same picture. Each fact holds only while its
    // buffer's write count is the one recorded with it.
    struct PairFacts {
        const ofFbo* opaque = nullptr;
        unsigned long long opaqueWrites = 0;
        const ofFbo* twin = nullptr;
        unsigned long long twinWrites = 0;
    } pairFacts;
    bool holdsKnownOpaquePicture(const ofFbo* fbo) const;
    bool holdsTwinOf(const ofFbo* fbo, const ofFbo* other) const;
    // 3D tunnel of frame copies (src/fx/tunnel.cpp): srcFbo drawn as planes flying toward the viewer
    // into dstFbo; swaps the pair itself, does nothing while its three switches are off.
    void doOmg3D2();
    // Front plane of the tunnel's last update (index into zs and its depth).
    int tunnelFront = 0;
    // Paint effect (src/fx/paint.cpp); returns at once while `paint` is 0, else paints into dst and
    // swaps the pair itself.
    void doPaint(ofFbo* src, ofFbo* dst);
    // Stamps one frame's strokes into the current target, sampling `pixels` (GL order, as read
    // back); all stamps of a frame go out in batches through one binding of the "chroma" program.
    void paintPass(float sizeMin, float sizeMax, ofPixels* pixels);
    ofPixels paintPixels;
    // The brushes side by side in one picture, with a one-pixel rim copied from each brush's edge
    // (so a brush samples as on its own); built on first use. Corner of each brush in it.
    ofImage brushAtlas;
    std::vector<ofVec2f> brushAtlasCorners;
    // Pixel sort, distortion and colour steps, in chain order (each holds its own gate).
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
    // The run smears read the picture back without waiting for the graphics pipeline: each frame
    // works on the copy requested the frame before (the very first frame waits for its own).
    ofFboReader smearReaderX, smearReaderY;
    // Kit frame number at which each reader's pending copy was requested.
    uint64_t smearRequestedAt[2] = {0, 0};
    ofPixels smearPixels;
    // Finishing steps, in chain order (each holds its own gate).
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

    // ---- start-up steps (begin) ----
    // setup() runs these in this order, with the device, scene and console steps between them; the
    // test support runs the ones a frame depends on in the same order (tests/support/glApp.h).
    // Standard error into stderrCapture from here on (once; bounded, see BoundedCapture).
    void captureStandardError();
    // Parameter table and defaults, the featured parameter, every target at its value, instant
    // easing except `autoSwitchImg` (0) and `scale` (0.7).
    void startParameters();
    // "fx", "trapeze", "mappingmask" and "key", read once.
    void loadStartupPrograms();
    // The overlay font at 22 points, "Arial" when fontPath does not load.
    void loadOverlayFont();
    // MIDI, the macro slot map, OSC.
    void startDevices();
    // The freezer, this object as `app`, the shared programs and effect objects, the random seed and
    // the skew profile, the paint texture.
    void startEffects();
    // NB_LAYERS empty layers.
    void clearLayers();
    // The nine scenes in their fixed order; Feedback into layer 0, set up.
    void createScenes();
    void allocateGrabImages();
    // The reloadable programs (loadShaders) and "noisecoord", "saturationSelection", "lcd".
    void loadLatePrograms();
    // The road's buffers, and its shortcuts on where the renderer is software.
    void prepareFrameRoad();
    void openRecordFile();
    void loadBrushes();
    // The picture files of "brushes/", which loadBrushes reads.
    static std::vector<std::string> brushFiles();
    void allocatePaintBuffers();
    void applyStartFrameRate();
    // Live mode: the black picture through Uzi in layer 0; otherwise "./lastMacro.csv" queued when
    // it exists and the recorder is off.
    void chooseFirstPicture();
    static constexpr const char* kLiveStartPicture = "assets/black.jpg";
    // The pictures the start-up steps read, in their order: handed to ofPrefetchPictures before the
    // window opens, so that they are decoded meanwhile, as far as the kit's cap on the bytes decoded
    // ahead lets (the Draw scene's folder may hold large photos).
    std::vector<std::string> startPictures() const;
    // ---- start-up steps (end) ----
    // ---- macro files and macro slots (begin) ----
    // Macro files: saveMacro writes the whole state (named parameter values, comments, the macro
    // mapping, the featured and Leap ids, the scene of each layer with its own block) atomically;
    // parseMacro, run only by the macro queue drain of the update, applies one file and prepares the
    // cross-fade. Text is escaped on the way out and decoded by the XML reader on the way in.
    void saveCurrentMacro();
    // The text saveMacro writes for the current state (comments are tidied on the way, as stored).
    std::string macroText();
    // A value as the FX block writes it: the default stream form (six significant digits), with more
    // digits only where that form would not read back as the same float.
    static std::string macroNumber(float value);
    // Pad colour of a macro file (see the colour table of the slots): 0 when the file is missing.
    static int macroColourCode(const std::string& path);
    // The steps of parseMacro: the file's own steps (false when the load ends early), the finishing
    // steps, the exceptions of the cross-fade, the FX entries and the clearing of the pair.
    bool applyMacroFile(const std::string& path);
    void finishMacroLoad();
    void applyCrossFadeExceptions();
    void applyMacroValues(const std::string& text);
    void clearPingPongPair();
    std::string macroComments;
    int leapXParameter = -1, leapYParameter = -1;

    // Macro slots and the pad controller: 160 slots on 4 pages of 40 pads.
    static constexpr int kMacroPadSlots = 160;
    int analysis[kMacroPadSlots] = {};
    // One light message to the pad controller, on channel 1: a note-on (pad, colour) or a control change.
    struct PadLight {
        bool controlChange;
        int number;
        int value;
        bool operator==(const PadLight& o) const {
            return controlChange == o.controlChange && number == o.number && value == o.value;
        }
    };
    // The 40 pads of a page in their colours, then the two page lights.
    static std::vector<PadLight> pageLights(int page, const int* colours);
    // What one update sends at kit frame `frame`: the blinking control light and the current pad.
    static std::vector<PadLight> blinkLights(uint64_t frame, int currentSlot, int page, const int* colours);
    void sendPadLights(const std::vector<PadLight>& lights);
    std::string getMacroFromMIDI(int slot);
    int getMacroPitch(int pad);
    void setMacroPage(int page);
    void paintMacros();
    void setMacroCode(int slot);
    // The pad of a slot gets its colour again (only when the slot lies on the shown page).
    void restoreMacroPad(int slot);
    void loadNextMacro();
    void loadPrevMacro();
    void loadFirstMacro();
    void reloadMacro();
    // A note-on on channel 1 from the pad controller: page keys 64 and 65, next macro 67, pads 0..39.
    void padControllerNote(int pitch, int velocity);
    // ---- macro files and macro slots (end) ----
    // ---- captures, sound, parameter recorder (begin) ----
    // Starts a GIF frame sequence under a new id (one whose folder does not exist yet).
    void startSequenceSave();
    // One tiled export is due at the end of the next drawn frame.
    bool exportRequested = false;
    // The picture writer of the captures (made on first use).
    PictureWriter& captureWriter();
    std::unique_ptr<PictureWriter> pictureWriter;
    // Each GIF sequence and each export is a batch of the writer's of its own, numbered by
    // captureSerial, so that a failure is told by what failed: a frame of the running sequence stops
    // it; a frame of an earlier sequence, a tile or a thumbnail says its path and stops nothing.
    uint64_t captureSerial = 0;
    uint64_t gifSequenceSerial = 0;  // the batch of the running (or last) GIF sequence
    uint64_t gifFailureTold = 0;     // the last GIF sequence whose failure was said
    void reportCaptureFailures();
    // Main-thread microseconds of the last frame's capture step (read-back and hand-over).
    float captureMicros = 0;
    // Waits until every capture handed to the writer is on disk (exit, tests).
    void finishCaptures();
    void captureGifFrame();
    // Stops the GIF sequence; the frames whose copies are still on their way are written.
    void stopSequenceSave();
    // While a GIF sequence runs, the window steps of each frame (picture, echoes, depth points, the
    // band below) draw into one of two window-sized buffers, which is then laid on the window as it
    // is. The capture reads a frame's buffer during the next frame, when the drawing into it is long
    // finished, so the read waits for nothing; the other buffer takes that next frame's drawing.
    ofFbo windowCopies[2];
    int windowCopyIndex = 0;        // the buffer of the frame being drawn
    bool windowCopyDrawn = false;   // the window steps of this frame went into it
    std::string windowCopyNames[2];  // the file each buffer's picture goes to ("" none)
    uint64_t windowCopySequences[2] = {0, 0};  // the GIF sequence of each buffer's picture
    bool beginWindowCopy();
    void endWindowCopy();
    // Hands the pictures of the window buffers to the writer: with `all` both (the current frame's
    // too), otherwise the one of the frame before.
    void writeGifCopies(bool all);
    void writeWindowCopy(int index);
    void exportTiles();
    // Counts the first output callbacks of the sonification, which write nothing.
    int outputWarmup = 0;
    // Pixel cursor of the sonification in the grab square; only the audio thread moves it.
    int coffset = 0;
    // The grab square as the sonification reads it: the road replaces audioGrabImage's pixels every
    // frame, so the audio thread reads a copy handed over whole (publishAudioSquare, main thread).
    LatestValue<ofPixels> audioSquare;
    void publishAudioSquare();
    // Whether the macro mapping holds AUDIO automations, for the sound-input callback: the list itself
    // changes on the main thread. Set wherever audioAutos changes (under mappingLock).
    std::atomic<bool> audioAutosPresent{false};
    void noteAudioAutos() { audioAutosPresent = !audioAutos.empty(); }
    // While set, every drawn frame probes the window for bright lines and circles.
    bool imageAnalysis = false;
    void analyzeAudio();
    bool detectLine(int x1, int y1, int x2, int y2);
    bool detectCircle(int x, int y, int r);
    // One step of the parameter recorder (mode 0) or player (mode 1).
    void checkForParametersChange();
    float lastChangedParameters[NB_PARAMETERS] = {};
    std::vector<std::string> logFileData;
    int logFileDataIndex = -1;
    int nextTimeStamp = 0;
    bool playbackEnded = false;  // the player has called exit once
    // ---- captures, sound, parameter recorder (end) ----

    // ---- start-up and shutdown failures (begin) ----
    // Standard error is kept here from start-up on and still passed on to the terminal (bounded, see
    // stderrCapture.h); the destructor puts the original stream buffer back.
    // ---- OSC (begin) ----
    // Handles one received message by the address rules of the dispatcher (see src/io/osc.cpp), as
    // manageOSC does for every message it takes from the receiver. A message whose numeric arguments
    // in use are not finite numbers changes nothing.
    void dispatchOSC(const ofxOscMessage& message);
    // Sets the value and the target of every parameter named by a comma-separated piece of the
    // address to the argument at the piece's position.
    void manageOSCParam(const ofxOscMessage* message);
    // One message with the given arguments through oscSender.
    void oscout(std::string address, std::string text);
    void oscout(std::string address, float value);
    void oscout(std::string address, std::string* texts, int n);
    // Ports of the start-up announcement and of the ping answer, and the receiver's start port.
    static constexpr int kOscInPort = 5555;
    static constexpr int kOscAnnouncePort = 6666;
    static constexpr int kOscPingReplyPort = 55;
    // At most this many messages are dispatched per update; the rest wait for the next one.
    static constexpr int kOscMessagesPerUpdate = 99;
    // Ping answers are rate-limited (an answer is about 60 times the size of a ping, and the sender's
    // address is not checked): one per host per second, and this many per second in all.
    static constexpr int kOscPingRepliesPerSecond = 8;
    std::map<std::string, uint64_t> oscPingReplyTimes;   // host -> elapsed ms of its last answer
    uint64_t oscPingWindowStart = 0;
    int oscPingWindowReplies = 0;
    // Messages dispatched since start-up (the benchmark and the tests read it).
    uint64_t oscDispatched = 0;
    // The port last asked of the receiver (a failed bind is not tried again every update).
    int oscRequestedPort = 0;
    void answerPing(const ofxOscMessage& ping);
    bool pingAnswerAllowed(const std::string& host);
    // The receive queue under a flood keeps only the newest of messages whose newest one ends where
    // handling them all in order would: a parameter message ("/p/<name>") with one finite number for
    // a parameter that is not a step, and the level of each audio band ("/MIDI/Audio"). Macro loads,
    // notes and control changes (the reset command among them) and pings are never dropped for other
    // messages. Runs on the receive thread: it reads only the parameter names, fixed at start-up.
    ofxOscQueueing oscQueueing(const ofxOscMessage& message);
    // Messages the receive queue still dropped are said on standard output, at most once a second,
    // with their count since the last such line.
    void reportOscDrops();
    uint64_t oscDropsReported = 0;
    uint64_t oscDropReportMillis = 0;
    bool oscDropReported = false;
    // ---- OSC (end) ----
    // ---- keyboard, prompt, mouse, drops, overlay (begin) ----
    // Command prompt: a name part (parameter name, alias or command) with completion, then a value
    // part applied live to the parameter. Closed at start; the strings keep their text after the
    // prompt closes and are cleared when Enter opens it again.
    bool promptOpen = false;
    bool promptValueMode = false;
    std::string promptName;
    std::string promptCompletion;
    int promptCompletionIndex = 0;
    std::string promptValue;
    // The statistics block of the overlay (key "&").
    bool showInfo = false;
    // Applies the value part to the parameter named by the name part, else by the completion.
    void updatePromptValue();
    // The key steps: the prompt and macro-name typing take every key while active; the single-key
    // map; the surprise pick of key "a".
    void promptKey(int key);
    void promptEnter();
    void promptValueCommand();
    void promptCompletionStep();
    void macroNameKey(int key);
    void keyMapCommand(int key);
    void surprisePick();
    // Key "j", "l", "o", "p", "u": the scene leaves layer `layer` when it is there, else comes in.
    void toggleSceneInLayer(Scene* scene, int layer);
    // Quotes and oblique strategies shown by the Print scene (prompt "guru", "oblique").
    void showGuruLine(const std::vector<std::string>& lines);
    // Files opened in their default application, never through a shell.
    void openUziPicture();
    void openMidiMapFiles();
    // The scene the keys and the mouse reach: layer `currentScene` (truncated), null outside 0..2.
    int currentLayer();
    Scene* currentLayerScene();
    // Dropped files, by name then by extension; only the first file of a drop.
    void dropMovie(const std::string& path);
    void dropPicture(const std::string& absolutePath);
    // The overlay's texts, built apart from drawing (also read by the tests and the benchmark).
    std::string overlayPromptText(uint64_t frame);
    std::string overlayStatisticsText();
    std::string surpriseNamesLine();
    // infoColor of the overlay.
    ofColor infoColor{164, 16, 52, 255};
    // ---- keyboard, prompt, mouse, drops, overlay (end) ----

    // standard error goes here from start-up on (bounded, see BoundedCapture)
    std::streambuf* originalCerrBuffer = nullptr;
    std::unique_ptr<std::streambuf> stderrRedirect;
    // Whole text file of the data folder; a missing file gives "" and one line on standard error.
    static std::string readDataText(const std::string& path);
    // Makes again, at the current sizes, the buffers that follow the render size (the steps of a
    // resolution change before the window); false when one of them could not get its memory.
    bool resizeRenderBuffers();
    // ---- start-up and shutdown failures (end) ----
};
