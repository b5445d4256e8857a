// Mouse and dropped files.
// The mouse reaches the scene of the current layer (the Draw scene hears a move twice); with shift or
// command held its x position plays the featured parameter, and in joystick mode it steers the
// tunnel's roll. A drop is handled by its first file: the macro slot map by its exact name, then
// mapping files, macros, movies and pictures by lower-cased extension.

#include <iostream>

#include "fxShared.h"
#include "scenes/cinema.h"
#include "scenes/draw.h"
#include "scenes/feedback.h"
#include "scenes/scene.h"
#include "scenes/uzi.h"
#include "tarvionex.h"

namespace {

bool isOneOf(const std::string& ext, std::initializer_list<const char*> list) {
    for (const char* e : list)
        if (ext == e) return true;
    return false;
}

}  // namespace

void tarvionex::mouseMoved(int x, int y) {
    Scene* scene = currentLayerScene();
    if (scene && drawScene && scene == static_cast<Scene*>(drawScene)) drawScene->mouseMoved(x, y);
    if (scene) scene->mouseMoved(x, y);

    if (featuredParameter >= 0 && featuredParameter < NB_PARAMETERS &&
        (keyStates[OF_KEY_SHIFT] || keyStates[OF_KEY_COMMAND])) {
        const float v = scaleGUIValue(featuredParameter, static_cast<float>(x) / renderWidth);
        parameterValues[featuredParameter] = parameterTargets[featuredParameter] = v;
    }

    if (parameterValues[P::useJoyStick] != 0) {
        float& rollX = parameterTargets[P::omg3D2RollerX];
        float& rollY = parameterTargets[P::omg3D2RollerY];
        rollX += ((static_cast<float>(x) / renderWidth - 0.5f) * 3 - rollX) * 0.1f;
        rollY += ((static_cast<float>(y) / renderHeight - 0.5f) * -3 - rollY) * 0.1f;
    }
}

void tarvionex::mouseDragged(int x, int y, int button) {
    if (Scene* scene = currentLayerScene()) scene->mouseDragged(x, y, button);
}

void tarvionex::mousePressed(int x, int y, int button) {
    if (Scene* scene = currentLayerScene()) scene->mousePressed(x, y, button);
}

void tarvionex::mouseReleased(int, int, int) {}

void tarvionex::dragEvent(ofDragInfo dragInfo) {
    if (dragInfo.files.empty()) return;
    const std::string& path = dragInfo.files[0];
    ofFile file(path, ofFile::Reference);
    const std::string fileName = file.getFileName();

    if (fileName == "macroMap.csv") {
        macroFolder = file.getEnclosingDirectory();
        loadMacroMap();
        return;
    }
    const std::string ext = ofToLower(file.getExtension());
    if (ext == "csv") {
        // only the name is used: the file of that name in "parameterMappings/" beside "config.csv"
        mappingPath = fileName;
        if (!fileName.empty()) loadMappingFiles("parameterMappings/" + fileName, false, true);
    } else if (ext == "xml") {
        loadMacro(file.getAbsolutePath());
    } else if (isOneOf(ext, {"mp4", "webm", "mov", "gif", "avi", "mkv"})) {
        dropMovie(path);
    } else if (isOneOf(ext, {"jpg", "jp2", "jpeg", "bmp", "png", "svg"})) {
        dropPicture(file.getAbsolutePath());
    }
}

void tarvionex::dropMovie(const std::string& path) {
    if (!cinemaScene) return;
    // with the feedback loop in the current layer the movie plays inside the loop
    if (currentLayerScene() == feedbackScene && feedbackScene) {
        cinemaScene->loadDirectMovie(ofFilePath::getFileName(path));
        feedbackScene->nestedScene = cinemaScene;
        return;
    }
    if (currentLayerScene() != cinemaScene) loadSoloScene(cinemaScene);
    cinemaScene->loadDirectMovie(path);
}

void tarvionex::dropPicture(const std::string& absolutePath) {
    if (parameterValues[P::paint] > 0) {
        paintTexture.loadImage(absolutePath);
        return;
    }
    if (!uziScene) return;
    Scene* scene = currentLayerScene();
    if (scene && feedbackScene && scene == static_cast<Scene*>(feedbackScene)) {
        uziScene->loadDirectImage(absolutePath);
        feedbackScene->nestedScene = uziScene;
        return;
    }
    if (scene != static_cast<Scene*>(uziScene)) loadSoloScene(uziScene);
    uziScene->loadDirectImage(absolutePath);
}
