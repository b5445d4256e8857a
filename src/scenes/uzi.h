#pragma once
// The uzi scene flashes still pictures. Its image banks are the sub-folders of "uzi/" in the data
// folder whose path holds "DB"; one entry of the current bank shows at a time, fitted to the render
// size or at its own size, placed, scaled and turned by the media parameters. `switchImg` jumps to a
// random other entry (automatically every `uziPeriod` frames while `randomUzi` is on), at most once
// every `minSwitchInterval` frames. A bank may also hold Wavefront meshes, read at construction
// with a texture each. An entry whose path holds "_round_" switches the round mask on.
//
// Loading: pictures reached by switching are decoded on a worker thread (the next random and the
// next sequential entry are decoded ahead), and the decoded picture is uploaded in the update that
// finds it ready, so a switch never stalls the frame on a file; the previous picture stays on screen
// until then. Pictures shown directly (a drop, live mode's first picture, construction) load at once.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scenes/scene.h"
#include "utils/pictureLoader.h"

class Uzi : public Scene {
public:
    explicit Uzi(AbstractApp* app);
    ~Uzi() override;

    void draw() override;
    void mask() override;
    void update() override;
    void keyPressed(int key) override;
    void midiEvent(ofxMidiMessage& msg) override;
    void saveMacro(std::stringstream* stream) override;
    void loadMacro(TiXmlHandle* handle) override;
    std::string getInfo() override;

    // Reads the banks under "uzi/" (meshes are read as they are met).
    void load();
    // Loads one entry now: a picture into both pictures, or a mesh entry made current.
    void loadImage(std::string path);
    // Reads one mesh and its texture into `meshes` and `meshTextures`.
    void loadMesh(std::string path);
    // Shows the picture at `path` now and makes the bank entry of the same file name current.
    void loadDirectImage(std::string path);
    // Jumps now to a random other entry (manualSwitch) or to the next entry (manualNext).
    void manualSwitch();
    void manualNext();
    // The fitted picture follows a new render size (blank until the next entry loads).
    void setResolution();

    // Waits for the picture being decoded for display, then shows it (tests and benchmarks).
    void finishLoads();
    // The current entry's path, or "" when there is none.
    std::string currentEntry() const;

    std::string imgpath;
    ofImage maskImage;
    bool maskImageRead = false;  // the mask picture is read by the first mask()
    std::vector<std::vector<std::string>> banks;
    int currentBank = 0, currentImage = 0;
    std::unique_ptr<ofImage> fittedImage;
    std::unique_ptr<ofImage> naturalImage;
    std::map<std::string, ofMesh> meshes;
    std::map<const ofMesh*, ofImage> meshTextures;
    ofMesh* currentMesh = nullptr;
    bool needsLoad = true;
    int lastSwitchFrame = 0;
    int minSwitchInterval = 3;
    std::map<std::string, ofImage> preloadCache;
    ofShader swapTintShader, depthMapShader, blendShader;

private:
    // Period of the automatic switch and of the depth pulse, in frames (at least 1).
    int period() const;
    // The frame number as the switch rules count it.
    int frameNumber() const;
    // A random index of the current bank other than `from` (unchanged with fewer than two entries).
    int randomOtherIndex(int from) const;
    // Shows entry `e`: from the preload cache, from a finished decode, or by starting one.
    void showEntry(const std::string& e);
    // Both pictures from decoded pixels; "ok" as after a load from disk.
    void takePixels(const std::string& path, const ofPixels& pixels);
    // Uploads the picture waiting for display when its decode has finished.
    void applyPendingPicture();
    // Starts decoding the entries a switch or a step may show next.
    void decodeAhead();
    bool hasCurrentEntry() const;
    // First bank entry whose file name equals that of `path`; false when none.
    bool findEntryByFileName(const std::string& path, int& bank, int& index) const;
    void drawMesh(const ofMesh& mesh);
    // The picture at its own size (the fitted picture's texture while both hold the same picture).
    void drawNatural();

    PictureLoader loader;
    std::string pendingPicture;  // decoding for display; "" when nothing waits
    int nextRandomIndex = -1;    // index the next switch takes, drawn ahead so it can be decoded ahead
    bool naturalSharesFitted = false;  // naturalImage holds no texture: the fitted one shows for it
};
