// The application object: start-up, shutdown, reset, scene layers and the window callbacks.

#include "tarvionex.h"
#include "utils/pictureWriter.h"

#include <iostream>

#include "scenes/agents.h"
#include "auto.h"
#include "scenes/cinema.h"
#include "scenes/draw.h"
#include "scenes/feedback.h"
#include "scenes/fractal.h"
#include "freezer.h"
#include "fxShared.h"
#include "kit/ofMemory.h"
#include "scenes/glitch.h"
#include "scenes/lines.h"
#include "scenes/print.h"
#include "sizeLimits.h"
#include "stderrCapture.h"
#include "terminalText.h"
#include "scenes/uzi.h"

AbstractApp* app = nullptr;

namespace {

void printBanner(const char* border, const char* middle) {
    std::cout << std::endl << std::flush;
    std::cout << border << std::endl << std::flush;
    std::cout << middle << std::endl << std::flush;
    std::cout << border << std::endl << std::flush;
    std::cout << std::endl << std::flush;
}

}  // namespace

tarvionex::tarvionex() {
    oscReceiver.setQueueing([this](const ofxOscMessage& message) { return oscQueueing(message); });
}

tarvionex::~tarvionex() {
    if (midiOpener.joinable()) midiOpener.join();
    closeMidiInputs();
    if (originalCerrBuffer) std::cerr.rdbuf(originalCerrBuffer);
}

// ---------------------------------------------------------------------------------------------
// Window geometry of the entry point

WindowGeometry tarvionex::computeWindowGeometry(int monitorCount, bool& dualDisplay, bool showPreview,
                                                bool mirrorCopy, bool liveMode, float outputWidth,
                                                float outputHeight, int previewWidth) {
    if (monitorCount == 1) dualDisplay = false;
    WindowGeometry g;
    g.width = truncToInt(outputWidth);
    if (dualDisplay && showPreview) g.width += previewWidth;
    if (dualDisplay && mirrorCopy) g.width += truncToInt(outputWidth);
    g.height = truncToInt(outputHeight);
    if (liveMode) {
        g.move = true;
        g.x = 0;
        g.y = 0;
    }
    if (dualDisplay) {
        g.move = true;
        g.x = -truncToInt(mirrorCopy ? 2 * outputWidth : outputWidth);
        g.y = 0;
    }
    return g;
}

// ---------------------------------------------------------------------------------------------
// Start-up

std::string tarvionex::readDataText(const std::string& path) {
    if (!ofFile::doesFileExist(path)) {
        std::cerr << "cannot read " << printableText(ofToDataPath(path)) << std::endl;
        return "";
    }
    return ofBufferFromFile(path).getText();
}

std::vector<std::string> tarvionex::splitGuruText(const std::string& text) {
    std::vector<std::string> lines = ofSplitString(text, "\n", false, false);
    if (lines.size() < 2) lines = ofSplitString(text, "\r", false, false);
    if (lines.empty()) lines.push_back("");
    return lines;
}

// Start-up in a fixed order: later steps use what earlier ones made (the parameters before the
// programs and scenes that read them, the shared effect objects before the scenes, the random seed
// before every draw from it). The test support runs the same steps in the same order.
void tarvionex::setup() {
    printBanner("∞∞∞                             ∞∞∞", " ∞  WELCOME TO tarvionex v0.1 !  ∞ ");
    captureStandardError();
    // The programs link when first used or, after the first frame, in the time each frame leaves: the
    // first frame waits only for those it draws with (the effects, most of them off at start, load
    // about eighty).
    ofDeferProgramLinking(true);
    startParameters();
    loadStartupPrograms();
    loadOverlayFont();
    startDevices();
    startEffects();
    clearLayers();
    createScenes();
    analyzeMacros();
    allocateGrabImages();
    initAudio();
    loadLatePrograms();
    prepareFrameRoad();
    openRecordFile();
    for (bool& k : keyStates) k = false;
    loadBrushes();
    allocatePaintBuffers();
    applyStartFrameRate();
    ofLog(OF_LOG_VERBOSE) << "verbose test";
    // without dual display there is no preview panel
    showPreview = showPreview && dualDisplay;
    chooseFirstPicture();
    quoteLines = splitGuruText(readDataText("guru/quotes.txt"));
    obliqueLines = splitGuruText(readDataText("guru/oblique.txt"));
    ofSetEscapeQuitsApp(false);
    ofDeferProgramLinking(false);
    // every start-up picture is loaded by now
    ofDropPrefetchedPictures();
    printBanner("∞∞∞             ∞∞∞", " ∞  NOW RUNNING  ∞ ");
}

void tarvionex::captureStandardError() {
    // standard error is kept in memory from here on, and still reaches the terminal
    if (stderrRedirect) return;
    stderrRedirect.reset(new BoundedCapture(stderrCapture, std::cerr.rdbuf()));
    originalCerrBuffer = std::cerr.rdbuf(stderrRedirect.get());
}


void tarvionex::startParameters() {
    initParameterMap();
    initParameters();
    featuredParameter = featuredParameterName.empty() ? -1 : getParameterFromName(featuredParameterName);
    for (int i = 0; i < NB_PARAMETERS; i++) {
        parameterTargets[i] = parameterValues[i];
        parameterRates[i] = 1;
    }
    parameterRates[P::autoSwitchImg] = 0;
    parameterRates[P::scale] = 0.7f;
}

void tarvionex::loadStartupPrograms() {
    fxShader.load("../shaders/fx");
    trapezeShader.load("../shaders/trapeze");
    mappingMaskShader.load("../shaders/mappingmask");
    keyShader.load("../shaders/key");
}

void tarvionex::loadOverlayFont() {
    // A font file that is not there is said once, with what the overlay uses instead (the kit would
    // only say that it is missing).
    const bool found = !ofTrueTypeFont::resolveFontFile(fontPath).empty();
    if (found && overlayFont.loadFont(fontPath, 22, true, false, false, 0.3f, 0)) return;
    overlayFont.loadFont("Arial", 22, true, false, false, 0.3f, 0);
    std::cerr << "font \"" << printableText(fontPath) << "\" " << (found ? "could not be loaded" : "not found")
              << "; the overlay uses ";
    if (overlayFont.isLoaded())
        std::cerr << "\"" << overlayFont.getFamilyName() << "\" (" << printableText(overlayFont.getFontPath()) << ")";
    else
        std::cerr << "no font (no \"Arial\" or other font found either)";
    std::cerr << std::endl;
}

void tarvionex::startDevices() {
    // the MIDI devices open on a thread of their own: a slow MIDI system does not hold up the first frame
    startMidiInBackground();
    loadMacroMap();
    initOSC();
}

void tarvionex::startEffects() {
    freezer = new Freezer(this);
    app = this;
    loadSharedPrograms();
    buildSharedFxObjects();
    // seeded with the frame number, 0 during start-up: every run draws the same random sequence
    ofSeedRandom(static_cast<unsigned>(ofGetFrameNum()));
    initSkewProfile();
    loadPaintResources();
}

void tarvionex::clearLayers() { sceneSlots.assign(NB_LAYERS, nullptr); }

void tarvionex::createScenes() {
    feedbackScene = new Feedback(this);
    cinemaScene = new Cinema(this);
    uziScene = new Uzi(this);
    fractalScene = new Fractal(this);
    agentsScene = new Agents(this);
    drawScene = new Draw(this);
    printScene = new Print(this);
    linesScene = new Lines(this);
    glitchScene = new Glitch(this);
    allScenes = {feedbackScene, cinemaScene, uziScene, fractalScene, agentsScene,
                 drawScene,     printScene,  linesScene, glitchScene, nullptr};
    // no frame is drawn yet: the scene lock is not needed
    sceneSlots[0] = feedbackScene;
    feedbackScene->setup();
}

void tarvionex::allocateGrabImages() {
    grabImage.allocate(renderWidth, renderHeight, OF_IMAGE_COLOR);
    audioGrabImage.allocate(truncToInt(audioGrabSize), truncToInt(audioGrabSize), OF_IMAGE_COLOR);
}

void tarvionex::loadLatePrograms() {
    loadShaders();
    noiseCoordShader.load("../shaders/noisecoord");
    saturationSelectionShader.load("../shaders/saturationSelection");
    lcdShader.load("../shaders/lcd");
}

void tarvionex::prepareFrameRoad() {
    allocateRoadBuffers();
}

void tarvionex::openRecordFile() {
    if (recordMode == 1)
        recordFile.open(ofToDataPath("./record.csv"), std::ios::in);
    else if (recordMode == 0)
        recordFile.open(ofToDataPath("./record.csv"), std::ios::out | std::ios::trunc);
}

void tarvionex::loadBrushes() {
    for (const std::string& path : brushFiles()) {
        ofImage brush;
        brush.loadImage(path);
        brushImages.push_back(brush);
    }
    for (ofImage& brush : brushImages)
        brush.resize(static_cast<int>(brush.getWidth() / 2), static_cast<int>(brush.getHeight() / 2));
}

void tarvionex::allocatePaintBuffers() {
    for (int i = 0; i < 10; i++) {
        ofFbo* fbo = new ofFbo();
        fbo->allocate(renderWidth, renderHeight);
        paintFbos.push_back(fbo);
    }
    paintAccumulator.allocate(renderWidth, renderHeight);
}

void tarvionex::applyStartFrameRate() {
    // the same bounds as the per-frame cap: at least 1, and a non-finite value keeps the start value
    if (std::isfinite(parameterValues[P::frameRate]))
        frameRateCap = std::max(1.0f, std::min(parameterValues[P::frameRate], maxFrameRate));
    ofSetFrameRate(truncToInt(frameRateCap));
}


void tarvionex::chooseFirstPicture() {
    if (liveMode) {
        // the black picture through the Uzi scene, in place of Feedback (no exit or setup call)
        uziScene->loadDirectImage(kLiveStartPicture);
        sceneSlots[0] = uziScene;
    } else if (ofFile::doesFileExist("./lastMacro.csv") && recordMode == -1) {
        // the first update parses it
        loadMacro("./lastMacro.csv");
    }
}

namespace {
// New frame buffers hold whatever the memory held; passes draw over them without clearing.
void clearToBlack(ofFbo& fbo) {
    fbo.begin(true);
    ofClear(0, 0, 0, 255);
    fbo.end();
}
}  // namespace

void tarvionex::allocateRoadBuffers() {
    fxFboA.allocate(canvasWidth, canvasHeight);
    fxFboB.allocate(canvasWidth, canvasHeight);
    sideFbo1.allocate(canvasWidth, canvasHeight);
    sideFbo2.allocate(canvasWidth, canvasHeight);
    psyFbo.allocate(renderWidth, renderHeight);
    backgroundFbo.allocate(renderWidth, renderHeight);
    delete sceneFbo;
    sceneFbo = new ofFbo();
    sceneFbo->allocate(renderWidth, renderHeight);
    // the background layer clears its buffer before each use
    for (ofFbo* fbo : {&fxFboA, &fxFboB, &sideFbo1, &sideFbo2, &psyFbo, sceneFbo}) clearToBlack(*fbo);
    srcFbo = &fxFboA;
    dstFbo = &fxFboB;
    // the tiled export allocates it on first use
    if (!tileFbo) tileFbo = new ofFbo();
}

// ---------------------------------------------------------------------------------------------
// Shutdown and reset

void tarvionex::exit() {
    if (recordMode == 0 && recordFile.is_open()) recordFile.close();
    // saved before the pad lights go out: a save paints the pads again
    if (recordMode == -1) saveMacro("./lastMacro.csv");
    // an opening under way ends first; one still waiting to run is of no use any more
    midiOpeningAsked = MidiOpening::None;
    finishMidiOpening();
    auto pad = midiDevices.find("APC Key 25");
    if (pad != midiDevices.end() && pad->second) {
        for (int note = 0; note < 40; note++) padOutput.sendNoteOn(1, note, 0);
    }
    // the stroke being drawn reaches its file before the program ends
    if (drawScene) drawScene->flushFiles();
    // captures still being written reach the disk before the program ends
    finishCaptures();
    // no picture decode may still run when the program's statics are destroyed after this
    if (uziScene) uziScene->stopLoading();
}

void tarvionex::reset() {
    eraseControlMapping(false);
    // initMidi, its ports opened and closed on the opening thread
    startMidiInBackground();
    loadMacroMap();
    initOSC();
    if (!sceneSlots.empty() && sceneSlots[0]) sceneSlots[0]->setup();
    // the parameter writes under the mapping lock, as the reset command's: the MIDI listener reads
    // them under it
    {
        Poco::Mutex::ScopedLock lock(mappingLock);
        initParameters();
    }
    analyzeMacros();
    Poco::Mutex::ScopedLock lock(mappingLock);
    for (int i = 0; i < NB_PARAMETERS; i++) parameterTargets[i] = parameterValues[i];
}

// ---------------------------------------------------------------------------------------------
// Scene layers

void tarvionex::loadScene(Scene* scene, int layer) {
    Poco::FastMutex::ScopedLock lock(sceneLock);
    if (layer < 0 || layer >= static_cast<int>(sceneSlots.size()) || layer >= NB_LAYERS) return;
    Scene* leaving = sceneSlots[layer];
    if (leaving && leaving != scene) leaving->exit();
    sceneSlots[layer] = scene;
    if (scene) scene->setup();
}

void tarvionex::loadSoloScene(Scene* scene) {
    Poco::FastMutex::ScopedLock lock(sceneLock);
    if (sceneSlots.size() < NB_LAYERS) sceneSlots.resize(NB_LAYERS, nullptr);
    Scene* leaving = sceneSlots[0];
    if (leaving && leaving != scene) leaving->exit();
    sceneSlots[0] = scene;
    if (scene) scene->setup();
    for (int layer = 1; layer < NB_LAYERS; layer++) {
        Scene* other = sceneSlots[layer];
        if (other && other != scene) other->exit();
        sceneSlots[layer] = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// AbstractApp

ofFbo* tarvionex::getPastFbo(int i) {
    // nothing fills the ring of past frames, so it always answers null
    if (pastFrames.empty() || pastFramesSize <= 0 || i < 0) return nullptr;
    return pastFrames[static_cast<size_t>((i + pastFramesIndex) % pastFramesSize)];
}

void tarvionex::setResolution(int size) { setResolution(size, size); }

void tarvionex::windowResized(int, int) {}

void tarvionex::updateLeap() {}

void tarvionex::updateGUI() {}

// ---------------------------------------------------------------------------------------------
// Resolution

namespace {
// A buffer that was asked for and did not get its memory (with a context, also its GL objects).
bool missing(const ofFbo& fbo) { return !fbo.isAllocated() || (ofgl::ready() && fbo.getFboName() == 0); }
}  // namespace

void tarvionex::setResolution(int width, int height) {
    const int oldRenderWidth = renderWidth, oldRenderHeight = renderHeight;
    const int oldCanvasWidth = canvasWidth, oldCanvasHeight = canvasHeight;
    const float oldOutputWidth = outputWidth, oldOutputHeight = outputHeight;
    const uint64_t held =
        sizeMemoryBytes(renderWidth, renderHeight, truncToInt(outputWidth), truncToInt(outputHeight));
    const std::string why = sizeRefusal(width, height, width, height, held);
    if (!why.empty()) {
        std::cout << "resolution " << width << "x" << height << " refused: " << why << std::endl;
        return;
    }

    // GIF frames copied at the old size reach their files before the window changes
    writeGifCopies(true);
    renderWidth = canvasWidth = width;
    renderHeight = canvasHeight = height;
    outputWidth = static_cast<float>(width);
    outputHeight = static_cast<float>(height);
    if (!resizeRenderBuffers()) {
        // the previous size stays: its buffers are made again (their pictures start black)
        std::cout << "resolution " << width << "x" << height << " refused: its buffers cannot be allocated; "
                  << "staying at " << oldRenderWidth << "x" << oldRenderHeight << std::endl;
        renderWidth = oldRenderWidth;
        renderHeight = oldRenderHeight;
        canvasWidth = oldCanvasWidth;
        canvasHeight = oldCanvasHeight;
        outputWidth = oldOutputWidth;
        outputHeight = oldOutputHeight;
        if (!resizeRenderBuffers())
            std::cout << "resolution " << renderWidth << "x" << renderHeight
                      << ": some buffers could not be allocated again" << std::endl;
    }
    // the heap keeps what it frees; the buffers of the old size are gone for good, so their memory
    // goes back to the system, once per change
    ofReleaseFreedMemory();
    // the re-tint's program is sent the picture's size: its resting check is made again for the new one
    checkRestingPrograms();

    // the window holds the output, the preview panel and the mirrored copy, as at start-up
    bool dual = dualDisplay;
    WindowGeometry g = computeWindowGeometry(0, dual, showPreview, mirrorCopy, false, outputWidth, outputHeight,
                                             previewWidth);
    ofSetWindowShape(g.width, g.height);
    if (dualDisplay) ofSetWindowPosition(g.x, g.y);
}

bool tarvionex::resizeRenderBuffers() {
    try {
        // let go of the pictures of the old size first: a smaller picture would keep the larger buffer
        grabImage.clear();
        sortImage.clear();
        grabImage.allocate(renderWidth, renderHeight, OF_IMAGE_COLOR);
        fxFboA.allocate(canvasWidth, canvasHeight);
        fxFboB.allocate(canvasWidth, canvasHeight);
        sideFbo1.allocate(canvasWidth, canvasHeight);
        sideFbo2.allocate(canvasWidth, canvasHeight);

        delete sceneFbo;
        sceneFbo = nullptr;
        sceneFbo = new ofFbo();
        sceneFbo->allocate(renderWidth, renderHeight);
        for (ofFbo* fbo : {&fxFboA, &fxFboB, &sideFbo1, &sideFbo2, sceneFbo}) clearToBlack(*fbo);

        for (ofFbo*& fbo : paintFbos) {
            delete fbo;
            fbo = nullptr;
            fbo = new ofFbo();
            fbo->allocate(renderWidth, renderHeight);
        }
        paintAccumulator.allocate(renderWidth, renderHeight);

        // new echo buffers start black, never with whatever the memory held
        for (ofFbo*& fbo : echoFbos) {
            delete fbo;
            fbo = nullptr;
            fbo = new ofFbo();
            fbo->allocate(renderWidth, renderHeight);
            fbo->begin(true);
            ofClear(0, 0, 0, 255);
            fbo->end();
        }

        // the pixel-sort passes address the sort image by the coordinates of the current canvas
        sortImage.allocate(canvasWidth, canvasHeight, OF_IMAGE_COLOR_ALPHA);
        initSkewProfile();

        if (cinemaScene) cinemaScene->setResolution();
        if (uziScene) uziScene->setResolution();
        if (feedbackScene) feedbackScene->setResolution();
        if (linesScene) linesScene->setResolution();
    } catch (const std::bad_alloc&) {
        return false;
    }
    bool complete = grabImage.isAllocated() && sortImage.isAllocated() && !missing(paintAccumulator);
    for (const ofFbo* fbo : {&fxFboA, &fxFboB, &sideFbo1, &sideFbo2, sceneFbo})
        complete = complete && fbo && !missing(*fbo);
    for (const ofFbo* fbo : paintFbos) complete = complete && fbo && !missing(*fbo);
    for (const ofFbo* fbo : echoFbos) complete = complete && fbo && !missing(*fbo);
    return complete;
}
