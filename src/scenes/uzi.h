#pragma once
// The uzi scene flashes still pictures. Its image banks are the sub-folders of "uzi/" in the data
// folder whose path holds "DB"; one entry of the current bank shows at a time, fitted to the render
// size or at its own size, placed, scaled and turned by the media parameters. `switchImg` jumps to a
// random other entry (automatically every `uziPeriod` frames while `randomUzi` is on), at most once
// every `minSwitchInterval` frames. A bank may also hold Wavefront meshes, read at construction
// with a texture each. An entry whose path holds "_round_" switches the round mask on.
//
// Loading: pictures reached by switching are decoded on a worker thread (the next random and the
// next sequential entry are decoded ahead), and a decoded picture is uploaded in the first update
// that finds it ready, switching or not, so a switch never stalls the frame on a file; the previous
// picture stays on screen until then. The newest requested picture is the one that ends on screen:
// a finished decode shows only when it is newer than the picture showing, requests it overtook are
// dropped before they are decoded, and a switch sets `mask` when its picture shows, so the mask always
// belongs to the picture on screen. Pictures shown directly (a drop, live mode's black picture,
// construction) load at once and stay until the next switch or step. The decoding stops, waiting for
// the picture in flight, when the program exits (stopLoading).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scenes/scene.h"
#include "utils/pictureLoader.h"

class Uzi : public Scene {
public:
    // `decoder` reads the pictures reached by switching (null: the kit's image loader).
    explicit Uzi(AbstractApp* app, PictureLoader::Decoder decoder = nullptr);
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
    // The banks as load() finds them: entry paths per bank, without reading a file.
    static std::vector<std::vector<std::string>> listBanks();
    // The texture read with a mesh: the picture of the same name, else the default texture.
    static std::string meshTexturePath(const std::string& meshPath);
    // The pictures construction reads, in its order: the mask, the meshes' textures, the first entry.
    static std::vector<std::string> startPictures();
    static constexpr const char* kMaskPicture = "assets/maskCircle1280x720.png";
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

    // Waits for the newest requested picture to be decoded, then shows it (tests and benchmarks).
    void finishLoads();
    // Ends the decoding for good, waiting for the picture in flight (program exit).
    void stopLoading();
    // The decoding of switched-to pictures, for tests and benchmarks that watch it.
    PictureLoader& pictureLoader() { return loader; }
    // The current entry's path, or "" when there is none.
    std::string currentEntry() const;

    std::string imgpath;
    ofImage maskImage;  // read at construction, at the render size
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
    // Pictures put on screen since construction, by any way (tests and benchmarks count them).
    uint64_t shownPictures = 0;

private:
    // Period of the automatic switch and of the depth pulse, in frames (at least 1).
    int period() const;
    // The frame number as the switch rules count it.
    int frameNumber() const;
    // A random index of the current bank other than `from` (unchanged with fewer than two entries).
    int randomOtherIndex(int from) const;
    // Shows entry `e`: from the preload cache or as a mesh at once, otherwise by asking for its
    // decode. `setsMask`: a switch's entry, whose showing sets `mask` from its name.
    void showEntry(const std::string& e, bool setsMask);
    // The switch step: a new entry, or a trigger refused by the minimum interval (false).
    bool switchEntry(int frame);
    // Both pictures from decoded pixels; "ok" as after a load from disk.
    void takePixels(const std::string& path, const ofPixels& pixels);
    // Shows the newest requested picture whose decode has finished and drops the requests older than it.
    void showFinishedDecodes();
    // Hands the loader what is wanted now: the newest request first, then the entries a switch or a
    // step may show next; requests overtaken and dropped by the loader are forgotten.
    void scheduleDecodes();
    // Counts a picture put on screen; a switch's picture sets `mask` from its name.
    void pictureShown(const std::string& path, bool setsMask);
    bool hasCurrentEntry() const;
    // First bank entry whose file name equals that of `path`; false when none.
    bool findEntryByFileName(const std::string& path, int& bank, int& index) const;
    void drawMesh(const ofMesh& mesh);
    // The picture at its own size (the fitted picture's texture while both hold the same picture).
    void drawNatural();

    // A picture asked for display and not shown yet.
    struct DisplayRequest {
        std::string path;
        bool setsMask;
    };

    PictureLoader loader;
    std::vector<DisplayRequest> requests;  // oldest first; every one is newer than the picture shown
    bool switchSetsMask = false;           // the entry `needsLoad` shows next comes from a switch
    int nextRandomIndex = -1;    // index the next switch takes, drawn ahead so it can be decoded ahead
    bool naturalSharesFitted = false;  // naturalImage holds no texture: the fitted one shows for it
};
