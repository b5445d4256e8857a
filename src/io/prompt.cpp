// The command prompt: Enter opens it; a name part (a parameter name, an alias or a command) with
// completion over the parameter names, then Enter and a value part that is applied to the parameter
// at every typed byte; Enter again closes it. The overlay draws its state.

#include <iostream>

#include "scenes/cinema.h"
#include "scenes/print.h"
#include "scenes/scene.h"
#include "tarvionex.h"
#include "io/typedKeys.h"

// Keys reach the prompt one at a time. A modifier on its own neither types nor edits anything, and
// Return hands over to promptEnter.
void tarvionex::promptKey(int key) {
    if (isModifierCode(key)) return;
    if (key == OF_KEY_RETURN) {
        promptEnter();
        return;
    }
    if (key == OF_KEY_BACKSPACE) {
        // Backspace on an empty name closes the prompt. In value mode it removes the last byte and
        // applies the shortened value again. In name mode a shown completion first becomes the
        // typed name, so the trim acts on what is displayed.
        if (promptName.empty()) {
            promptOpen = false;
        } else if (promptValueMode) {
            if (!promptValue.empty()) promptValue.pop_back();
            updatePromptValue();
        } else {
            if (!promptCompletion.empty()) {
                promptName = promptCompletion;
                promptCompletion.clear();
            }
            promptName.pop_back();
        }
        return;
    }
    if (promptValueMode) {
        appendTypedByte(promptValue, key);
        updatePromptValue();
        return;
    }
    if (key == OF_KEY_DOWN || key == OF_KEY_TAB) {
        // Down and Tab start at the first match when no completion is shown and step forward
        // otherwise; Up steps back. An index of -1 is read as 0, and an index past the last match
        // shows nothing, so the next step starts over at 0.
        promptCompletionIndex = promptCompletion.empty() ? 0 : promptCompletionIndex + 1;
        promptCompletionStep();
    } else if (key == OF_KEY_UP) {
        promptCompletionIndex = promptCompletion.empty() ? 0 : promptCompletionIndex - 1;
        promptCompletionStep();
    } else {
        appendTypedByte(promptName, key);
    }
}

// Counts prefix matches through parameterMap and then parameterAliases, each in its map's key
// order, and shows the match at the wanted index. Example: with three matches, index 3 leaves
// promptCompletion empty.
void tarvionex::promptCompletionStep() {
    promptCompletion.clear();
    int match = 0;
    const int wanted = promptCompletionIndex < 0 ? 0 : promptCompletionIndex;
    for (const std::map<std::string, int>* names : {&parameterMap, &parameterAliases}) {
        for (const auto& entry : *names) {
            if (entry.first.compare(0, promptName.size(), promptName) != 0) continue;
            if (match++ == wanted) {
                promptCompletion = entry.first;
                return;
            }
        }
    }
}

// On the first Enter, commands with a name act at once; any other name switches to value mode.
// "map" keeps the prompt open. On the second Enter, a shown completion replaces the name, and a
// parameter takes the value while other names run as value commands.
void tarvionex::promptEnter() {
    if (promptName.empty()) {
        promptOpen = false;
    } else if (promptName == "save") {
        saveCurrentMacro();
        promptOpen = false;
    } else if (promptName == "guru" || promptName == "oblique") {
        showGuruLine(promptName == "guru" ? quoteLines : obliqueLines);
        promptOpen = false;
    } else if (promptName == "open") {
        if (!currentMacroPath.empty() && ofFile::doesFileExist(currentMacroPath))
            ofOpenWithSystem(ofFilePath::getAbsolutePath(currentMacroPath));
        promptOpen = false;
    } else if (promptName == "map") {
        openMidiMapFiles();
    } else if (promptName == "MIDI" && promptValueMode) {
        const int slot = getParameterFromName(promptValue);
        if (slot >= 0) learnTarget = slot;
        promptOpen = false;
    } else if (!promptValueMode) {
        promptValueMode = true;
        promptValue.clear();
    } else {
        promptOpen = false;
        if (!promptCompletion.empty()) promptName = promptCompletion;
        if (getParameterFromName(promptName) >= 0)
            updatePromptValue();
        else
            promptValueCommand();
    }
}

void tarvionex::promptValueCommand() {
    // An unknown name does nothing.
    if (promptName == "featuredParameter" || promptName == "fp") {
        featuredParameter = getParameterFromName(promptValue);
    } else if (promptName == "txt") {
        if (!printScene) return;
        printScene->currentText = promptValue;
        printScene->analyzeCurrentText();
    } else if (promptName == "CMD") {
        addCommand(promptValue, false);
    } else if (promptName == "BPM") {
        // Example: "120" becomes "BPM,120,0/1,4", and "120,1/4" becomes "BPM,120,1/4,4".
        if (promptValue.find(',') != std::string::npos)
            addCommand("BPM," + promptValue + ",4", false);
        else
            addCommand("BPM," + promptValue + ",0/1,4", false);
    } else if (promptName == "moviePos") {
        if (cinemaScene) cinemaScene->setPosition(ofToFloat(promptValue));
    } else if (promptName == "HD") {
        setResolution(ofToInt(promptValue));
    }
}

// Setting both the value and the target applies the number at once; text that ofToFloat cannot
// read gives whatever number it returns.
void tarvionex::updatePromptValue() {
    int slot = getParameterFromName(promptName);
    if (slot < 0) slot = getParameterFromName(promptCompletion);
    if (slot < 0 || slot >= NB_PARAMETERS) return;
    float v = ofToFloat(promptValue);
    if (slot == P::ledTint && promptValue == "hue") v = parameterTargets[P::hue];
    parameterValues[slot] = parameterTargets[slot] = v;
}

void tarvionex::showGuruLine(const std::vector<std::string>& lines) {
    if (lines.empty() || !printScene) return;
    loadScene(printScene, 0);
    std::string line = lines[static_cast<size_t>(truncToInt(ofRandom(0, static_cast<float>(lines.size()))))
                             % lines.size()];
    ofStringReplace(line, "//", "\n");
    printScene->currentText = line;
    printScene->analyzeCurrentText();
    parameterTargets[P::fontSize] = 22;
    parameterTargets[P::randomFont] = 0;
    printScene->updateFont();
}

void tarvionex::openMidiMapFiles() {
    // midiMapList is colon-separated; an empty entry, as in "a.csv::b.csv", is skipped.
    for (const std::string& name : ofSplitString(midiMapList, ":")) {
        if (name.empty()) continue;
        // the list names files beside "config.csv"; a name that would leave that folder is not opened
        if (escapesFolder(name)) {
            std::cout << "not opened, the name leaves the program's folder: " << name << std::endl;
            continue;
        }
        const std::string path = ofGetBaseFolder() + name;
        if (ofFile::doesFileExist(path)) ofOpenWithSystem(ofFilePath::getAbsolutePath(path));
    }
}
