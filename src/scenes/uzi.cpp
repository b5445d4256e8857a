// The uzi scene: banks, switching, loading ahead, drawing, input and its macro block.

#include "scenes/uzi.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "parameterSlots.h"
#include "utils/objReader.h"
#include "utils/xmlText.h"

namespace {

// Picture entries are recognised by these fragments anywhere in the path, in the case written.
bool isImgPath(const std::string& path) {
    // Matching is by substring, not by extension: "a.png.txt" counts as a picture, while ".Png" or
    // ".jpeg" never matches.
    static const char* const kinds[] = {".jpg", ".jp2", ".png", ".bmp", ".gif", ".JPG", ".PNG", ".GIF"};
    for (const char* kind : kinds)
        if (path.find(kind) != std::string::npos) return true;
    return false;
}

// A string shorter than the prefix compares unequal, so "" never starts with anything but "".
bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

bool isPictureEntry(const std::string& path) {
    // Names starting with "." are skipped, so a hidden "._photo.jpg" beside "photo.jpg" stays out
    // of the banks.
    return isImgPath(path) && !startsWith(ofFilePath::getFileName(path), ".");
}

// Mesh entries are the other ones holding ".obj" anywhere in the path.
bool isMeshEntry(const std::string& path) {
    // Pictures win over meshes: "car.obj.png" is a picture entry.
    return !isPictureEntry(path) && path.find(".obj") != std::string::npos;
}

bool endsWith(const std::string& s, const std::string& suffix) {
    // The size check comes first so the start offset cannot underflow on a short string.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A mesh fills this share of the render height (its bounding radius), so any model shows whole.
constexpr float kMeshScreenShare = 0.4f;
// Degrees a shown mesh turns per frame about its vertical axis, so a still model reads as 3D.
constexpr float kMeshSpinPerFrame = 0.5f;

}  // namespace

Uzi::Uzi(AbstractApp* app, PictureLoader::Decoder decoder) : Scene(app), loader(4, std::move(decoder)) {
    name = "uzi";
    // read now, so a missing file is reported at start-up rather than in the frame that first masks
    if (maskImage.loadImage(kMaskPicture))
        maskImage.resize(application->renderWidth, application->renderHeight);
    // Meshes are read before the first entry loads, so a first entry ending in ".obj" finds its
    // mesh already filled in `meshes`.
    load();
    fittedImage.reset(new ofImage());
    // Until an entry loads, this blank frame is what draw() sizes against.
    fittedImage->allocate(application->renderWidth, application->renderHeight, OF_IMAGE_COLOR);
    naturalImage.reset(new ofImage());
    // With no bank, or an empty first bank, nothing is shown and draw() returns early on the
    // zero-sized picture.
    if (!banks.empty() && !banks[0].empty()) {
        imgpath = banks[0][0];
        loadImage(banks[0][0]);
    }
    swapTintShader.load("../shaders/swapTint");
    depthMapShader.load("../shaders/depthMap");
    blendShader.load("../shaders/blend");
}

Uzi::~Uzi() = default;

// ---- banks and loading ------------------------------------------------------------------------

void Uzi::load() {
    // Empty banks are kept too, so bank indices match listBanks(); update() and hasCurrentEntry()
    // cope with a bank of no entries.
    for (const std::vector<std::string>& bank : listBanks()) {
        for (const std::string& entry : bank)
            if (isMeshEntry(entry)) loadMesh(entry);
        banks.push_back(bank);
    }
}

std::vector<std::vector<std::string>> Uzi::listBanks() {
    std::vector<std::vector<std::string>> found;
    ofDirectory root;
    root.listDir("uzi/");
    for (size_t i = 0; i < root.size(); i++) {
        const std::string bankPath = root.getPath(i);
        // Only folders whose path holds "DB" (case as written) become banks; other folders and
        // loose files under "uzi/" are ignored.
        if (bankPath.find("DB") == std::string::npos) continue;
        ofDirectory bankDir;
        bankDir.listDir(bankPath);
        // Entries are absolute paths; findEntryByFileName compares only file names, so absolute
        // and relative spellings still match.
        const std::string folder = ofFilePath::removeTrailingSlash(bankDir.getAbsolutePath());
        std::vector<std::string> bank;
        for (size_t k = 0; k < bankDir.size(); k++) {
            const std::string full = folder + "/" + bankDir.getName(k);
            if (isPictureEntry(full) || isMeshEntry(full)) bank.push_back(full);
        }
        found.push_back(bank);
    }
    return found;
}

std::string Uzi::meshTexturePath(const std::string& meshPath) {
    std::string texturePath = meshPath;
    // Every ".obj" in the path becomes ".png", then every ".png" becomes ".jpg": "uzi/aDB/car.obj"
    // tries "car.png", then "car.jpg", then the default texture.
    ofStringReplace(texturePath, ".obj", ".png");
    if (!ofFile::doesFileExist(texturePath)) {
        ofStringReplace(texturePath, ".png", ".jpg");
        if (!ofFile::doesFileExist(texturePath)) texturePath = "uzi/zzzzDB/default_texture.png";
    }
    return texturePath;
}

std::vector<std::string> Uzi::startPictures() {
    std::vector<std::string> pictures = {kMaskPicture};
    const std::vector<std::vector<std::string>> found = listBanks();
    for (const std::vector<std::string>& bank : found)
        for (const std::string& entry : bank)
            if (isMeshEntry(entry)) pictures.push_back(meshTexturePath(entry));
    // The first entry is listed only when it is not a mesh, matching the constructor, where a mesh
    // entry reads no file.
    if (!found.empty() && !found[0].empty() && !endsWith(found[0][0], ".obj")) pictures.push_back(found[0][0]);
    return pictures;
}

void Uzi::loadMesh(std::string path) {
    // Reloading a path reuses its map node and clears it, so faces are not appended twice; the
    // node's address stays valid and keys `meshTextures`.
    ofMesh& mesh = meshes[path];
    mesh.clear();
    readObjMesh(ofBufferFromFile(path).getText(), mesh);

    ofImage& texture = meshTextures[&mesh];
    texture.loadImage(meshTexturePath(path));
    // Texture coordinates are made from the texture's pixel size, after the texture is read.
    addPlanarTexCoords(mesh, texture.getWidth(), texture.getHeight());
}

void Uzi::loadImage(std::string path) {
    std::cout << "loading img " << path << "..." << std::endl;
    // what is shown now overtakes every picture still decoding
    requests.clear();
    // A mesh entry only becomes current; operator[] makes an empty mesh and texture for an unread
    // path, which drawMesh then skips or draws untextured. `imgpath` and `shownPictures` are left
    // alone here.
    if (endsWith(path, ".obj")) {
        currentMesh = &meshes[path];
        meshTextures[currentMesh];
        return;
    }
    currentMesh = nullptr;
    naturalSharesFitted = false;
    // Both pictures are emptied first, so a failed read leaves a zero-sized picture and draw()
    // shows nothing new rather than the previous picture.
    fittedImage->clear();
    naturalImage->clear();
    if (fittedImage->loadImage(path)) {
        std::cout << "ok" << std::endl;
        *naturalImage = *fittedImage;
    }
    imgpath = path;
    ++shownPictures;
    // Only a path starting with "preload_" fills the cache: every picture in its folder is read
    // now, keyed by absolute path, so later bank entries from that folder show at once in
    // showEntry.
    if (startsWith(path, "preload_")) {
        preloadCache.clear();
        ofDirectory folder;
        folder.listDir(ofFilePath::getEnclosingDirectory(path));
        for (size_t i = 0; i < folder.size(); i++) {
            const std::string full = ofFilePath::getAbsolutePath(folder.getPath(i));
            if (isImgPath(full)) preloadCache[full].loadImage(full);
        }
    }
}

void Uzi::takePixels(const std::string& path, const ofPixels& pixels) {
    currentMesh = nullptr;
    naturalSharesFitted = false;
    fittedImage->clear();
    naturalImage->clear();
    // Unallocated pixels (a failed decode) leave both pictures empty.
    if (pixels.isAllocated()) {
        fittedImage->setFromPixels(pixels);
        // the natural-size picture is the same picture: draw() shows the fitted one's texture at its
        // own size, so a switch costs one upload, not two
        naturalImage->setUseTexture(false);
        naturalImage->setFromPixels(pixels);
        naturalSharesFitted = true;
        std::cout << "ok" << std::endl;
    }
    // Counting and the mask are left to pictureShown, which every caller runs next.
    imgpath = path;
}

void Uzi::pictureShown(const std::string& path, bool setsMask) {
    ++shownPictures;
    if (!setsMask) return;
    float* v = application->parameterValues;
    float* t = application->parameterTargets;
    // Value and target are set together from the name: "city_round_3.jpg" gives 1, any other name
    // 0.
    v[P::mask] = t[P::mask] = path.find("_round_") != std::string::npos ? 1.0f : 0.0f;
}

void Uzi::showEntry(const std::string& e, bool setsMask) {
    // An empty path (no current entry) shows nothing and counts nothing.
    if (e.empty()) return;
    auto cached = preloadCache.find(e);
    // A cache hit shows synchronously; clearing `requests` keeps an older decode from replacing it
    // afterwards.
    if (cached != preloadCache.end()) {
        requests.clear();
        currentMesh = nullptr;
        naturalSharesFitted = false;
        *fittedImage = cached->second;
        *naturalImage = cached->second;
        imgpath = e;
        pictureShown(e, setsMask);
        return;
    }
    if (endsWith(e, ".obj")) {
        loadImage(e);
        pictureShown(e, setsMask);
        return;
    }
    std::cout << "loading img " << e << "..." << std::endl;
    // The request is queued, handed to the loader as the newest wish, and shown at once if it was
    // already decoded ahead.
    requests.push_back({e, setsMask});
    scheduleDecodes();
    showFinishedDecodes();
}

void Uzi::showFinishedDecodes() {
    // Newest first: the first finished request found is the newest ready one. With [A, B, C] and B
    // ready, B shows and [C] remains.
    for (size_t i = requests.size(); i-- > 0;) {
        ofPixels pixels;
        if (!loader.take(requests[i].path, pixels)) continue;
        // Copied before the erase, which invalidates the element.
        const DisplayRequest shown = requests[i];
        requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        takePixels(shown.path, pixels);
        pictureShown(shown.path, shown.setsMask);
        return;
    }
}

void Uzi::scheduleDecodes() {
    std::vector<std::string> wanted;
    if (!requests.empty()) wanted.push_back(requests.back().path);
    if (hasCurrentEntry() && banks[currentBank].size() >= 2) {
        const std::vector<std::string>& bank = banks[currentBank];
        if (nextRandomIndex < 0 || nextRandomIndex >= static_cast<int>(bank.size()) ||
            nextRandomIndex == currentImage)
            nextRandomIndex = randomOtherIndex(currentImage);
        // The next random and next sequential entries are decoded ahead; meshes and cached
        // pictures show without decoding and are left out.
        for (const std::string& e : {bank[nextRandomIndex], bank[(currentImage + 1) % bank.size()]})
            if (!endsWith(e, ".obj") && !preloadCache.count(e)) wanted.push_back(e);
    }
    // The order is the priority: the newest request first, then the look-ahead entries.
    loader.want(wanted);
    // an older request the loader no longer holds was dropped unread: it can never show
    if (requests.size() > 1)
        requests.erase(std::remove_if(requests.begin(), requests.end() - 1,
                                      [&](const DisplayRequest& r) { return !loader.isKnown(r.path); }),
                       requests.end() - 1);
}

void Uzi::finishLoads() {
    if (requests.empty()) return;
    loader.wait(requests.back().path);
    showFinishedDecodes();
}

void Uzi::stopLoading() {
    // Requests are cleared after the stop, since no decode will finish them.
    loader.stop();
    requests.clear();
}

void Uzi::loadDirectImage(std::string path) {
    // shown until the next switch or step: the current entry is not loaded over it
    loadImage(path);
    // Clearing `needsLoad` stops a pending switch from loading its entry over this picture.
    needsLoad = false;
    switchSetsMask = false;
    // A picture wider than the render targets the natural-size path of draw() once `resize`
    // follows its target.
    if (naturalImage->getWidth() > application->renderWidth) application->parameterTargets[P::resize] = 0;
    imgpath = path;
    int bank = 0, index = 0;
    // Only the file name must match: "/tmp/a.jpg" makes "uzi/xDB/a.jpg" current. The look-ahead is
    // redrawn for the new position.
    if (findEntryByFileName(path, bank, index)) {
        currentBank = bank;
        currentImage = index;
        nextRandomIndex = -1;
    }
}

bool Uzi::findEntryByFileName(const std::string& path, int& bank, int& index) const {
    const std::string fileName = ofFilePath::getFileName(path);
    // With duplicate file names, the first bank in order wins, then the first entry in it.
    for (size_t b = 0; b < banks.size(); b++)
        for (size_t i = 0; i < banks[b].size(); i++)
            if (ofFilePath::getFileName(banks[b][i]) == fileName) {
                bank = static_cast<int>(b);
                index = static_cast<int>(i);
                return true;
            }
    return false;
}

void Uzi::setResolution() {
    // The new fitted picture holds no picture, so the natural one must draw from its own texture
    // again.
    naturalSharesFitted = false;
    fittedImage.reset(new ofImage());
    fittedImage->allocate(application->renderWidth, application->renderHeight, OF_IMAGE_COLOR);
}

// ---- switching ---------------------------------------------------------------------------------

int Uzi::period() const {
    const float p = application->parameterValues[P::uziPeriod];
    // A period of 1 or less, or NaN, gives 1; 2.7 gives 2.
    return p > 1 ? std::max(truncToInt(p), 1) : 1;
}

// The top bit is masked off, so the frame number stays non-negative and the modulo in update() and
// draw() stays in range.
int Uzi::frameNumber() const { return static_cast<int>(ofGetFrameNum() & 0x7fffffff); }

bool Uzi::hasCurrentEntry() const {
    return currentBank >= 0 && currentBank < static_cast<int>(banks.size()) && currentImage >= 0 &&
           currentImage < static_cast<int>(banks[currentBank].size());
}

std::string Uzi::currentEntry() const { return hasCurrentEntry() ? banks[currentBank][currentImage] : std::string(); }

int Uzi::randomOtherIndex(int from) const {
    const int size = hasCurrentEntry() ? static_cast<int>(banks[currentBank].size()) : 0;
    if (size < 2) return from;
    int index = from;
    while (index == from) index = std::min(truncToInt(ofRandom(static_cast<float>(size))), size - 1);
    return index;
}

bool Uzi::switchEntry(int frame) {
    float* v = application->parameterValues;
    float* t = application->parameterTargets;
    // The trigger is consumed even when refused; a pending `needsLoad` is what carries over.
    v[P::switchImg] = t[P::switchImg] = 0;
    // With `lastSwitchFrame` 100 and interval 3, frames 101 and 102 are refused and 103 switches.
    if (frame - lastSwitchFrame < minSwitchInterval) return false;
    // with no current entry there is nothing to switch to: the mask stays as it is
    if (!hasCurrentEntry()) return true;
    // A one-entry bank reloads the same entry and still sets the mask from it.
    if (banks[currentBank].size() >= 2) {
        const int size = static_cast<int>(banks[currentBank].size());
        // The pre-drawn index is used so the entry decoded ahead is the one that shows.
        currentImage = nextRandomIndex >= 0 && nextRandomIndex < size && nextRandomIndex != currentImage
                           ? nextRandomIndex
                           : randomOtherIndex(currentImage);
        nextRandomIndex = -1;
    }
    lastSwitchFrame = frame;
    needsLoad = true;
    switchSetsMask = true;
    return true;
}

void Uzi::update() {
    float* v = application->parameterValues;
    float* t = application->parameterTargets;
    const int frame = frameNumber();

    // With period 4 the automatic trigger fires on frames 0, 4, 8 while the `randomUzi` target is
    // nonzero.
    if (t[P::randomUzi] != 0 && frame % period() == 0) v[P::switchImg] = t[P::switchImg] = 1;

    if (!banks.empty()) {
        // Out-of-range indices are pulled to the last bank and last entry; an empty bank leaves
        // `currentImage` as it is, and hasCurrentEntry stays false.
        if (currentBank < 0 || currentBank >= static_cast<int>(banks.size()))
            currentBank = static_cast<int>(banks.size()) - 1;
        const int last = static_cast<int>(banks[currentBank].size()) - 1;
        if (last >= 0 && (currentImage < 0 || currentImage > last)) currentImage = last;
    }

    // a refused trigger leaves the entry to load for the next update, but a picture that finished
    // decoding still shows now
    const bool refused = v[P::switchImg] != 0 && !switchEntry(frame);
    // `needsLoad` starts true, so the first update asks for the current entry through showEntry
    // even though the constructor loaded it.
    if (!refused && needsLoad) {
        showEntry(currentEntry(), switchSetsMask);
        needsLoad = false;
        switchSetsMask = false;
    }
    // Finished decodes are taken before scheduleDecodes narrows what the loader keeps and forgets
    // older requests.
    showFinishedDecodes();
    scheduleDecodes();
}

void Uzi::manualSwitch() {
    if (!hasCurrentEntry()) return;
    const int size = static_cast<int>(banks[currentBank].size());
    // The same choice as a switch, but without the interval and without touching the mask.
    currentImage = nextRandomIndex >= 0 && nextRandomIndex < size && nextRandomIndex != currentImage
                       ? nextRandomIndex
                       : randomOtherIndex(currentImage);
    nextRandomIndex = -1;
    showEntry(currentEntry(), false);
}

void Uzi::manualNext() {
    if (!hasCurrentEntry()) return;
    // Wraps to the start: with 5 entries, index 4 goes to 0.
    currentImage = (currentImage + 1) % static_cast<int>(banks[currentBank].size());
    nextRandomIndex = -1;
    showEntry(currentEntry(), false);
}

// ---- drawing -----------------------------------------------------------------------------------

void Uzi::draw() {
    const float* v = application->parameterValues;
    const int W = truncToInt(fittedImage->getWidth()), H = truncToInt(fittedImage->getHeight());
    if (W == 0 || H == 0) return;
    const int rw = application->renderWidth, rh = application->renderHeight;

    // A square picture takes the height rule on both edges, so it is never stretched.
    int w = rw, h = rh;
    if (v[P::resize] != 0) {
        // Render 1280x720: a 1000x500 picture gives 1280x640, a 500x1000 picture 360x720, a square
        // 800x800 picture 720x720.
        w = W > H ? rw : truncToInt(static_cast<float>(rh) * W / H);
        h = H >= W ? rh : truncToInt(static_cast<float>(rw) * H / W);
    }

    ofPushMatrix();
    ofTranslate(static_cast<float>(rw / 2), static_cast<float>(rh / 2), 0);
    if (v[P::randomUzi] > 1) {
        const int p = period();
        // A sawtooth in depth: `randomUzi` 3 and period 4 give z 0, 0.75, 1.5 and 2.25 over four
        // frames.
        ofTranslate(0, 0, v[P::randomUzi] * static_cast<float>(frameNumber() % p) / static_cast<float>(p));
    }
    if (v[P::vMirror] != 0) ofScale(1, -1, 1);
    if (v[P::hMirror] != 0) ofScale(-1, 1, 1);
    ofClear(0, 0, 0, 255);
    ofSetColor(255);
    if (!currentMesh) {
        ofPushMatrix();
        ofScale(v[P::mediaZ] + 1, v[P::mediaZ] + 1, 1);
        // `mediaX` moves in whole natural widths and `mediaY` in half natural heights; `mediaZ` 0
        // leaves the scale at 1.
        ofTranslate(v[P::mediaX] * naturalImage->getWidth(), v[P::mediaY] * naturalImage->getHeight() * 0.5f, 0);
        ofRotateX(v[P::mediaRotX]);
        ofRotateY(v[P::mediaRotY]);
        ofRotateZ(v[P::mediaRotZ]);
        if (v[P::resize] != 0)
            fittedImage->draw(static_cast<float>(-(w / 2)), static_cast<float>(-(h / 2)), static_cast<float>(w),
                              static_cast<float>(h));
        else
            drawNatural();
        ofPopMatrix();
    } else {
        drawMesh(*currentMesh);
    }
    ofPopMatrix();
}

void Uzi::drawNatural() {
    // The size comes from the natural picture even while sharing, since it still holds the pixels.
    const float w = naturalImage->getWidth(), h = naturalImage->getHeight();
    if (naturalSharesFitted) {
        fittedImage->draw(-0.5f * w, -0.5f * h, w, h);
        return;
    }
    // The texture is uploaded at the first draw after sharing ended.
    if (!naturalImage->isUsingTexture()) naturalImage->setUseTexture(true);
    naturalImage->draw(-0.5f * w, -0.5f * h);
}

void Uzi::drawMesh(const ofMesh& mesh) {
    const float* v = application->parameterValues;
    ofVec3f centre;
    float radius = 0;
    meshBounds(mesh, centre, radius);
    if (radius <= 0) return;
    // The bounding radius maps to 0.4 of the render height: radius 2 at height 720 gives scale
    // 144, so the radius spans 288 pixels.
    const float size = kMeshScreenShare * application->renderHeight / radius * (v[P::mediaZ] + 1);
    ofPushMatrix();
    // Meshes move in render heights, not in picture sizes as pictures do.
    ofTranslate(v[P::mediaX] * application->renderHeight, v[P::mediaY] * application->renderHeight * 0.5f, 0);
    ofRotateX(v[P::mediaRotX]);
    // One turn takes 720 frames; the modulo keeps the angle bounded.
    ofRotateY(v[P::mediaRotY] + kMeshSpinPerFrame * static_cast<float>(frameNumber() % 720));
    ofRotateZ(v[P::mediaRotZ]);
    // model space has y up; the screen has y down
    ofScale(size, -size, size);
    // Applied first to the vertices: the mesh's centre is moved to the origin before scaling and
    // turning.
    ofTranslate(-centre.x, -centre.y, -centre.z);
    ofEnableDepthTest();
    auto texture = meshTextures.find(&mesh);
    // A texture that failed to read, or one made empty by loadImage, is skipped and the mesh draws
    // untextured.
    const bool textured = texture != meshTextures.end() && texture->second.isAllocated();
    if (textured) texture->second.getTexture().bind();
    mesh.draw();
    if (textured) texture->second.getTexture().unbind();
    ofDisableDepthTest();
    ofPopMatrix();
}

void Uzi::mask() {
    if (application->parameterValues[P::backMask] == 0) return;
    maskImage.draw(0, 0, static_cast<float>(application->renderWidth), static_cast<float>(application->renderHeight));
}

// ---- input and macro block ---------------------------------------------------------------------

void Uzi::keyPressed(int key) {
    if (key == 32) manualNext();
}

void Uzi::midiEvent(ofxMidiMessage& msg) {
    float* v = application->parameterValues;
    float* t = application->parameterTargets;
    // Pads send on channels 3 and 4; only the CC 105 switch is taken from channel 1.
    const bool pads = msg.channel == 3 || msg.channel == 4;
    if (msg.channel == 1 && msg.status == MIDI_CONTROL_CHANGE && msg.control == 105 && msg.value > 0) {
        manualSwitch();
        return;
    }
    if (!pads) return;
    if (msg.status == MIDI_NOTE_ON) {
        if (msg.pitch == 49) {
            manualSwitch();
        } else if (msg.pitch == 48) {
            // Pitch 48 sets targets only; its note-off clears `randomUzi` and `ak47Frame` again.
            t[P::switchImg] = t[P::randomUzi] = 1;
            if (v[P::ak47Mode] != 0) t[P::ak47Frame] = 1;
        } else if (msg.pitch == 44) {
            t[P::randomUzi] = t[P::randomUzi] == 0 ? 1.0f : 0.0f;
            if (v[P::ak47Mode] != 0) t[P::ak47Frame] = t[P::randomUzi];
        }
    } else if (msg.status == MIDI_NOTE_OFF) {
        if (msg.pitch == 48 || msg.pitch == 49) {
            t[P::randomUzi] = t[P::ak47Frame] = 0;
        } else if (msg.pitch >= 36 && msg.pitch <= 47 && v[P::ak47Mode] != 0) {
            // Pitches 36 to 47 give 0 to 11, clamped to the last bank index (-1 with no banks).
            const int k = std::min(msg.pitch - 36, static_cast<int>(banks.size()) - 1);
            if (v[P::lastAk47Index] == k && v[P::randomUzi] == 0) t[P::ak47Frame] = 0;
        }
    } else if (msg.status == MIDI_CONTROL_CHANGE) {
        const float value = static_cast<float>(msg.value);
        if (msg.control == 9) {
            // 0 to 127 gives a period of 1 to 31: 64 gives 16, 127 gives 31.
            v[P::uziPeriod] = t[P::uziPeriod] = static_cast<float>(truncToInt(value * 30 / 127) + 1);
        } else if (msg.control == 16) {
            v[P::autoRot] = value / 127;
        } else if (msg.control == 17) {
            v[P::autoRotFreq] = value / 127 * 5;
        } else if (msg.control == 47 && msg.value == 127) {
            // Toggles only at the full value 127.
            v[P::ak47Mode] = v[P::ak47Mode] == 0 ? 1.0f : 0.0f;
        }
    }
}

void Uzi::saveMacro(std::stringstream* stream) {
    // with no current entry the element stays, empty: loading it finds no bank entry and changes nothing
    *stream << "<uzi>" << std::endl
            << "\t<imgpath>" << xmlEscaped(currentEntry()) << "</imgpath>" << std::endl
            << "</uzi>" << std::endl;
}

void Uzi::loadMacro(TiXmlHandle* handle) {
    if (!handle) return;
    TiXmlElement* element = handle->FirstChildElement("imgpath").ToElement();
    // A missing or empty element leaves the scene unchanged.
    if (!element || !element->GetText()) return;
    const std::string text = element->GetText();
    int bank = 0, index = 0;
    // Matched by file name only, so a path saved under another folder still finds the entry of
    // that name.
    if (!findEntryByFileName(text, bank, index)) return;
    currentBank = bank;
    currentImage = index;
    nextRandomIndex = -1;
    imgpath = text;
    // The entry loads at the next update, through showEntry.
    needsLoad = true;
}

std::string Uzi::getInfo() { return "Media \nname :     " + currentEntry() + "\n"; }
