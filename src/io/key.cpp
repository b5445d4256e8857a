// Keyboard: the save shortcuts, the control combinations, macro-name typing and the single-key map.
// The command prompt is in prompt.cpp.
//
// Order of a key press (the first step that takes the key ends it): key-down flag; key 210 (save with
// the positions of the last macro load); control + "p" / "s"; the open prompt; macro-name typing;
// the key map; last the scene of the current layer hears every key but Enter.

#include <iostream>

#include "fxShared.h"
#include "scenes/cinema.h"
#include "scenes/draw.h"
#include "scenes/feedback.h"
#include "scenes/lines.h"
#include "scenes/print.h"
#include "scenes/scene.h"
#include "scenes/uzi.h"
#include "tarvionex.h"
#include "io/typedKeys.h"

namespace {

const int kSaveKey = 210;       // saves with the positions stored at the last macro load
const int kShaderReloadKey = 167;
const int kSurpriseCount = 7;
const int kSurpriseSlotRange = 338;

bool held(const AbstractApp& a, int code) { return code >= 0 && code < NB_KEY_CODES && a.keyStates[code]; }

// The typed name starts out as the folder text, but Backspace can erase it: the name must still begin
// with the whole folder, and what follows must not climb out of it.
bool staysInFolder(const std::string& name, const std::string& folder) {
    if (name.compare(0, folder.size(), folder) != 0) return false;
    return !escapesFolder(name.substr(folder.size()));
}

}  // namespace

int tarvionex::currentLayer() { return truncToInt(parameterValues[P::currentScene]); }

Scene* tarvionex::currentLayerScene() {
    const int layer = currentLayer();
    if (layer < 0 || layer >= NB_LAYERS || layer >= static_cast<int>(sceneSlots.size())) return nullptr;
    return sceneSlots[static_cast<size_t>(layer)];
}

void tarvionex::keyPressed(int key) {
    if (key >= 0 && key < NB_KEY_CODES) keyStates[key] = true;

    if (key == kSaveKey) {
        saveLivePositions = false;
        saveCurrentMacro();
        saveLivePositions = true;
        return;
    }
    if (held(*this, OF_KEY_CONTROL)) {
        if (key == 'p') {
            openUziPicture();
            return;
        }
        if (key == 's') {
            saveLivePositions = !held(*this, OF_KEY_ALT);
            saveCurrentMacro();
            saveLivePositions = true;
            return;
        }
    }
    if (promptOpen) {
        promptKey(key);
        return;
    }
    if (macroNameTyping) {
        macroNameKey(key);
        return;
    }

    keyMapCommand(key);

    if (key == OF_KEY_RETURN) return;
    if (Scene* scene = currentLayerScene()) scene->keyPressed(key);
}

void tarvionex::keyReleased(int key) {
    if (key >= 0 && key < NB_KEY_CODES) keyStates[key] = false;
}

void tarvionex::keyMapCommand(int key) {
    switch (key) {
    case OF_KEY_TAB:
        cursorVisible = !cursorVisible;
        break;
    case OF_KEY_RETURN:
        promptOpen = true;
        promptValueMode = false;
        promptName.clear();
        promptCompletion.clear();
        promptValue.clear();
        promptCompletionIndex = 0;
        break;
    case '!':
        if (dualDisplay) {
            const float x = mirrorCopy ? -2 * outputWidth : -outputWidth;
            ofSetWindowPosition(truncToInt(x), 0);
        }
        break;
    case '$':
        exportRequested = true;
        break;
    case '&':
        showInfo = !showInfo;
        break;
    case '(':
        randomParameters();
        break;
    case ',':
        parameterValues[P::randomJump] = parameterTargets[P::randomJump] = 1;
        break;
    case '0':
        frameCounter = 0;
        break;
    case '<':
        loadNextMacro();
        break;
    case '=':
        paused = !paused;
        for (Scene* s : sceneSlots)
            if (s && s == cinemaScene) cinemaScene->pause(paused);
        break;
    case '>':
        loadPrevMacro();
        break;
    case '@':
        reset();
        break;
    case 'R':
        niceRandom(0);
        break;
    case 'T':
        niceRandom(1);
        break;
    case 'Y':
        niceRandom(2);
        break;
    case 'a':
        surprisePick();
        break;
    case 'c':
        midiListening.store(!midiListening.load());
        break;
    case 'd':
        frameOffsetTarget.x += 5;
        break;
    case 'q':
        frameOffsetTarget.x -= 5;
        break;
    case 's':
        frameOffsetTarget.y += 5;
        break;
    case 'z':
        frameOffsetTarget.y -= 5;
        break;
    case 'w':
        keystoneAmount -= 0.05f;
        break;
    case 'x':
        keystoneAmount += 0.05f;
        break;
    case 'f':
        fullscreen = !fullscreen;
        ofSetFullscreen(fullscreen);
        break;
    case 'g':
        if (gifCapturing)
            stopSequenceSave();
        else
            startSequenceSave();
        break;
    case 'j':
        toggleSceneInLayer(printScene, currentLayer());
        break;
    case 'l':
        toggleSceneInLayer(linesScene, currentLayer());
        break;
    case 'o':
        toggleSceneInLayer(feedbackScene, currentLayer());
        break;
    case 'p':
        toggleSceneInLayer(cinemaScene, currentLayer());
        break;
    case 'u':
        toggleSceneInLayer(uziScene, currentLayer());
        break;
    case 'k':
        parameterTargets[P::kalei] = parameterTargets[P::kalei] != 0 ? 0.0f : ofRandom(0, 1);
        parameterTargets[P::kaleiNb] = static_cast<float>(truncToInt(ofRandom(-1, 5)));
        break;
    case 'm':
        resetMidi();
        break;
    case 'r':
        macroNameTyping = true;
        typedMacroName = macroFolder;
        break;
    case 'y':
        loadSoloScene(drawScene);
        break;
    case kShaderReloadKey:
        loadShaders();
        break;
    default:
        break;
    }
}

void tarvionex::toggleSceneInLayer(Scene* scene, int layer) {
    if (!scene || layer < 0 || layer >= NB_LAYERS || layer >= static_cast<int>(sceneSlots.size())) return;
    if (sceneSlots[static_cast<size_t>(layer)] == scene)
        loadScene(nullptr, layer);
    else
        loadScene(scene, layer);
}

void tarvionex::surprisePick() {
    surpriseParameters.clear();
    for (int i = 0; i < kSurpriseCount; i++) {
        int k;
        do {
            k = truncToInt(ofRandom(0, kSurpriseSlotRange));
        } while (isRandomExcluded(k));
        surpriseParameters.push_back(k);
    }
    featuredParameter = P::surprise;
}

void tarvionex::macroNameKey(int key) {
    if (key > 1000 || !typesCharacter(key)) return;
    if (key == OF_KEY_BACKSPACE) {
        if (typedMacroName.empty())
            macroNameTyping = false;
        else
            typedMacroName.pop_back();
        return;
    }
    if (key == 'O' || key == OF_KEY_RETURN) {
        typedMacroName += ".xml";
        if (key == 'O') {
            // saves over the current macro; the typed name is dropped
            std::cout << currentMacroPath << std::endl;
            saveMacro(currentMacroPath);
        } else if (!staysInFolder(typedMacroName, macroFolder)) {
            std::cout << "macro not saved: the name leaves the macro folder: " << typedMacroName << std::endl;
        } else {
            saveMacro(typedMacroName);
        }
        typedMacroName = macroFolder;
        macroNameTyping = false;
        return;
    }
    appendTypedByte(typedMacroName, key);
}

void tarvionex::openUziPicture() {
    // no picture shown yet: nothing to open (an empty name would open the data folder itself)
    if (!uziScene || uziScene->imgpath.empty()) return;
    const std::string& imgpath = uziScene->imgpath;
    // bank entries and dropped pictures are absolute already; only a relative name sits in the data folder
    const std::string file = ofFilePath::isAbsolute(imgpath) ? imgpath : ofToDataPath("", true) + imgpath;
    std::cout << "CMD " << "open " + file << std::endl;
    ofOpenWithSystem(file);
}
