// The application object: start-up, shutdown, reset, scene layers and the window callbacks.

#include "tarvionex.h"

#include <iostream>

#include "agents.h"
#include "auto.h"
#include "cinema.h"
#include "draw.h"
#include "feedback.h"
#include "fractal.h"
#include "freezer.h"
#include "fxShared.h"
#include "glitch.h"
#include "lines.h"
#include "print.h"
#include "uzi.h"

AbstractApp* app = nullptr;

namespace {

// Keeps what is written to standard error in the application's capture stream, bounded so that a
// long performance cannot fill the memory: past the limit only the newest half is kept.
class BoundedCapture : public std::streambuf {
public:
    explicit BoundedCapture(std::stringstream& target) : target(target) {}

protected:
    int overflow(int c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        char ch = static_cast<char>(c);
        xsputn(&ch, 1);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        target.write(s, n);
        trim();
        return n;
    }

private:
    void trim() {
        const std::streamoff limit = 64 * 1024;
        std::streamoff size = target.tellp();
        if (size <= limit) return;
        std::string text = target.str();
        text.erase(0, text.size() - static_cast<size_t>(limit / 2));
        target.str(text);
        target.seekp(0, std::ios::end);
    }
    std::stringstream& target;
};

void printBanner(const char* border, const char* middle) {
    std::cout << std::endl << std::flush;
    std::cout << border << std::endl << std::flush;
    std::cout << middle << std::endl << std::flush;
    std::cout << border << std::endl << std::flush;
    std::cout << std::endl << std::flush;
}

}  // namespace

tarvionex::tarvionex() {}

tarvionex::~tarvionex() {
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

std::vector<std::string> tarvionex::splitGuruText(const std::string& text) {
    std::vector<std::string> lines = ofSplitString(text, "\n", false, false);
    if (lines.size() < 2) lines = ofSplitString(text, "\r", false, false);
    if (lines.empty()) lines.push_back("");
    return lines;
}

void tarvionex::setup() {
    // 1
    printBanner("∞∞∞                             ∞∞∞", " ∞  WELCOME TO tarvionex v0.1 !  ∞ ");

    // 2: standard error is kept in memory from here on
    if (!stderrRedirect) {
        stderrRedirect.reset(new BoundedCapture(stderrCapture));
        originalCerrBuffer = std::cerr.rdbuf(stderrRedirect.get());
    }

    // 3: the mask images are read by the first frame that lays one (ensureMaskImages)

    // 4, 5
    initParameterMap();
    initParameters();
    featuredParameter = featuredParameterName.empty() ? -1 : getParameterFromName(featuredParameterName);

    // 6
    for (int i = 0; i < NB_PARAMETERS; i++) {
        parameterTargets[i] = parameterValues[i];
        parameterRates[i] = 1;
    }
    parameterRates[P::autoSwitchImg] = 0;
    parameterRates[P::scale] = 0.7f;

    // 7
    fxShader.load("../shaders/fx");
    trapezeShader.load("../shaders/trapeze");
    mappingMaskShader.load("../shaders/mappingmask");
    keyShader.load("../shaders/key");

    // 8
    if (!overlayFont.loadFont(fontPath, 22, true, false, false, 0.3f, 0))
        overlayFont.loadFont("Arial", 22, true, false, false, 0.3f, 0);

    // 9
    initMidi();
    loadMacroMap();
    initOSC();

    // 10
    freezer = new Freezer(this);
    app = this;

    // 11, 12
    loadSharedPrograms();
    buildSharedFxObjects();

    // 13: from here on every run draws the same random sequence
    ofSeedRandom(static_cast<unsigned>(ofGetFrameNum()));
    initSkewProfile();

    // 14
    loadPaintResources();

    // 15
    sceneSlots.assign(NB_LAYERS, nullptr);

    // 16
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

    // 17
    sceneSlots[0] = feedbackScene;
    feedbackScene->setup();

    // 18
    analyzeMacros();

    // 19
    grabImage.allocate(renderWidth, renderHeight, OF_IMAGE_COLOR);
    audioGrabImage.allocate(truncToInt(audioGrabSize), truncToInt(audioGrabSize), OF_IMAGE_COLOR);

    // 20
    initAudio();

    // 21
    loadShaders();
    noiseCoordShader.load("../shaders/noisecoord");
    saturationSelectionShader.load("../shaders/saturationSelection");
    lcdShader.load("../shaders/lcd");

    // 22
    allocateRoadBuffers();

    // 23
    if (recordMode == 1)
        recordFile.open(ofToDataPath("./record.csv"), std::ios::in);
    else if (recordMode == 0)
        recordFile.open(ofToDataPath("./record.csv"), std::ios::out | std::ios::trunc);

    // 24
    for (bool& k : keyStates) k = false;

    // 25
    ofDirectory brushes;
    brushes.listDir("brushes");
    static const char* kImageMarks[] = {".jpg", ".png", ".gif", ".JPG", ".PNG", ".GIF", ".tiff"};
    for (size_t i = 0; i < brushes.size(); i++) {
        std::string path = brushes.getPath(i);
        bool isImage = false;
        for (const char* mark : kImageMarks)
            if (path.find(mark) != std::string::npos) isImage = true;
        if (!isImage) continue;
        ofImage brush;
        brush.loadImage(path);
        brushImages.push_back(brush);
    }
    for (ofImage& brush : brushImages)
        brush.resize(static_cast<int>(brush.getWidth() / 2), static_cast<int>(brush.getHeight() / 2));

    // 26
    for (int i = 0; i < 10; i++) {
        ofFbo* fbo = new ofFbo();
        fbo->allocate(renderWidth, renderHeight);
        paintFbos.push_back(fbo);
    }
    paintAccumulator.allocate(renderWidth, renderHeight);

    // 27
    // the same bounds as the per-frame cap: at least 1, and a non-finite value keeps the start value
    if (std::isfinite(parameterValues[P::frameRate]))
        frameRateCap = std::max(1.0f, std::min(parameterValues[P::frameRate], maxFrameRate));
    ofSetFrameRate(truncToInt(frameRateCap));

    // 28
    ofLog(OF_LOG_VERBOSE) << "verbose test";

    // 29: the echo ring is made by the first frame that shows echoes (ensureEchoRing)

    // 30
    showPreview = showPreview && dualDisplay;

    // 31
    if (liveMode) {
        uziScene->loadDirectImage("assets/black.jpg");
        sceneSlots[0] = uziScene;
    } else if (ofFile::doesFileExist("./lastMacro.csv") && recordMode == -1) {
        loadMacro("./lastMacro.csv");
    }

    // 32
    quoteLines = splitGuruText(ofBufferFromFile("guru/quotes.txt").getText());
    obliqueLines = splitGuruText(ofBufferFromFile("guru/oblique.txt").getText());

    // 33
    ofSetEscapeQuitsApp(false);

    // 34
    printBanner("∞∞∞             ∞∞∞", " ∞  NOW RUNNING  ∞ ");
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
    auto pad = midiDevices.find("APC Key 25");
    if (pad != midiDevices.end() && pad->second) {
        for (int note = 0; note < 40; note++) padOutput.sendNoteOn(1, note, 0);
    }
    if (recordMode == -1) saveMacro("./lastMacro.csv");
}

void tarvionex::reset() {
    eraseControlMapping(false);
    initMidi();
    loadMacroMap();
    initOSC();
    if (!sceneSlots.empty() && sceneSlots[0]) sceneSlots[0]->setup();
    initParameters();
    analyzeMacros();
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
const int kMaxEdge = 16384;  // GL_MAX_TEXTURE_SIZE of the renderers we run on
}

bool tarvionex::acceptableSize(int width, int height) {
    return width >= 1 && height >= 1 && width <= kMaxEdge && height <= kMaxEdge;
}

void tarvionex::setResolution(int width, int height) {
    if (!acceptableSize(width, height)) {
        std::cout << "resolution " << width << "x" << height << " refused: each side must lie in 1.." << kMaxEdge
                  << std::endl;
        return;
    }
    renderWidth = canvasWidth = width;
    renderHeight = canvasHeight = height;
    outputWidth = static_cast<float>(width);
    outputHeight = static_cast<float>(height);

    grabImage.allocate(renderWidth, renderHeight, OF_IMAGE_COLOR);
    fxFboA.allocate(canvasWidth, canvasHeight);
    fxFboB.allocate(canvasWidth, canvasHeight);
    sideFbo1.allocate(canvasWidth, canvasHeight);
    sideFbo2.allocate(canvasWidth, canvasHeight);

    delete sceneFbo;
    sceneFbo = new ofFbo();
    sceneFbo->allocate(renderWidth, renderHeight);
    for (ofFbo* fbo : {&fxFboA, &fxFboB, &sideFbo1, &sideFbo2, sceneFbo}) clearToBlack(*fbo);

    for (ofFbo* fbo : paintFbos) delete fbo;
    for (ofFbo*& fbo : paintFbos) {
        fbo = new ofFbo();
        fbo->allocate(renderWidth, renderHeight);
    }
    paintAccumulator.allocate(renderWidth, renderHeight);

    // new echo buffers start black, never with whatever the memory held
    for (ofFbo*& fbo : echoFbos) {
        delete fbo;
        fbo = new ofFbo();
        fbo->allocate(renderWidth, renderHeight);
        fbo->begin(true);
        ofClear(0, 0, 0, 255);
        fbo->end();
    }

    // the pixel-sort passes address the sort image by the coordinates of the current canvas
    sortImage.allocate(canvasWidth, canvasHeight, OF_IMAGE_COLOR_ALPHA);
    initSkewProfile();

    // the window holds the output, the preview panel and the mirrored copy, as at start-up
    bool dual = dualDisplay;
    WindowGeometry g = computeWindowGeometry(0, dual, showPreview, mirrorCopy, false, outputWidth, outputHeight,
                                             previewWidth);
    ofSetWindowShape(g.width, g.height);
    if (dualDisplay) ofSetWindowPosition(g.x, g.y);

    if (cinemaScene) cinemaScene->setResolution();
    if (uziScene) uziScene->setResolution();
    if (feedbackScene) feedbackScene->setResolution();
    if (linesScene) linesScene->setResolution();
}
