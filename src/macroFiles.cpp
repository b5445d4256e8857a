// Macro files: the writer, the reader and the cross-fade they prepare.

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <iostream>

#include "auto.h"
#include "macroXml.h"
#include "scenes/scene.h"
#include "tarvionex.h"
#include "utils/xmlText.h"

namespace {

// Entries of the FX block whose names are never applied from a file.
const char* const kSkippedNames[] = {"tintBrightness", "draw_recording",      "draw_destroy", "draw_destroyMode",
                                     "draw_currentDrawing", "oscIn", "#comment", ""};

// Parameters that take their new target at once during a cross-fade.
const int kSwitchAtOnce[] = {P::invert, P::strobe, P::blendType, P::hMirror, P::vMirror, P::pertEvo};

// The 3D tunnel's look: kept while the tunnel fades out, shown at once when it fades in.
const int kTunnelGroup[] = {P::omg3D2Rotation, P::omg3D2Dist, P::divergenceY,
                            P::divergence,     P::omg3D2Alpha0, P::omg3D2Nb};

// No macro nests deeper than a few levels; the XML library reads nesting by recursion, so a file that
// nests far deeper would exhaust the stack.
const int kMaxNesting = 64;

std::vector<std::string> splitKeepingEmpty(const std::string& text, const std::string& separator) {
    std::vector<std::string> pieces = ofSplitString(text, separator, false, false);
    if (pieces.empty()) pieces.push_back("");
    return pieces;
}

bool skippedName(const std::string& name) {
    for (const char* skipped : kSkippedNames)
        if (name == skipped) return true;
    return false;
}

// Rough upper bound of the element nesting of a text (self-closing elements close again).
int nestingDepth(const std::string& text) {
    int depth = 0, deepest = 0;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '<' && i + 1 < text.size()) {
            char next = text[i + 1];
            if (next == '/') {
                depth--;
            } else if (next != '!' && next != '?') {
                depth++;
                if (depth > deepest) deepest = depth;
            }
        } else if (text[i] == '>' && i > 0 && text[i - 1] == '/') {
            depth--;
        }
    }
    return deepest;
}

// The entries of the FX text. Written files come back as one line (the reader condenses every line
// end into a space), so they are cut at spaces; there the two names that end in a space are cut in
// two ("glitch_mode" and ",0.5") and are joined again.
std::vector<std::string> fxEntries(const std::string& text) {
    std::vector<std::string> pieces = splitKeepingEmpty(text, "\n");
    if (pieces.size() == 1) pieces = splitKeepingEmpty(text, "\r");
    if (pieces.size() != 1) return pieces;
    pieces = splitKeepingEmpty(text, " ");
    std::vector<std::string> entries;
    entries.reserve(pieces.size());
    for (size_t i = 0; i < pieces.size(); i++) {
        const bool nameAlone = pieces[i].find(',') == std::string::npos;
        if (nameAlone && i + 1 < pieces.size() && !pieces[i + 1].empty() && pieces[i + 1][0] == ',') {
            entries.push_back(pieces[i] + " " + pieces[i + 1]);
            i++;
        } else {
            entries.push_back(pieces[i]);
        }
    }
    return entries;
}

std::string elementText(const TiXmlElement* element) {
    const char* text = element ? element->GetText() : nullptr;
    return text ? text : "";
}

// A stored parameter id: a slot number, or else a parameter name. "-1", a missing element, a number
// outside the table and a name that matches nothing leave `id` as it is.
void readParameterId(const TiXmlElement* element, int& id, AbstractApp& application) {
    if (!element) return;
    const char* attribute = element->Attribute("id");
    if (!attribute) return;
    const std::string text = attribute;
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    const bool isNumber = !text.empty() && end && *end == '\0';
    if (isNumber) {
        if (number >= 0 && number < NB_PARAMETERS) id = static_cast<int>(number);
        return;
    }
    const int slot = application.getParameterFromName(text);
    if (slot >= 0 && slot < NB_PARAMETERS) id = slot;
}

// The macro mapping of a file: its own text, or the mapping files its "path" attribute names.
void applyMacroMapping(tarvionex& a, TiXmlElement* mapping, bool full) {
    std::string text;
    if (mapping) {
        const char* file = mapping->Attribute("path");
        a.mappingPath = file ? file : "";
        text = elementText(mapping);
    }
    if (!a.mappingPath.empty()) {
        a.loadMappingFiles("parameterMappings/" + a.mappingPath, false, full);
    } else {
        a.loadMapping(text, false, full);
    }
}

// The first three blocks of `scenes` fill their layers; the layers no block names are emptied.
void applyMacroScenes(tarvionex& a, TiXmlElement* scenes) {
    bool named[NB_LAYERS] = {};
    int blocks = 0;
    for (TiXmlNode* block = scenes->FirstChild(); block && blocks < NB_LAYERS; block = block->NextSibling(), blocks++) {
        int layer = 0;
        if (TiXmlElement* element = block->ToElement()) {
            const char* attribute = element->Attribute("layer");
            const std::string value = attribute ? attribute : "";
            if (value == "1") layer = 1;
            if (value == "2") layer = 2;
        }
        TiXmlElement* sceneElement = block->FirstChildElement();
        Scene* scene = nullptr;
        if (sceneElement) {
            for (Scene* candidate : a.allScenes)
                if (candidate && candidate->name == sceneElement->ValueStr()) {
                    scene = candidate;
                    break;
                }
        }
        a.loadScene(scene, layer);
        named[layer] = true;
        if (scene && layer < static_cast<int>(a.sceneSlots.size()) && a.sceneSlots[layer] == scene) {
            TiXmlHandle handle(sceneElement);
            scene->loadMacro(&handle);
        }
    }
    for (int layer = 0; layer < NB_LAYERS; layer++)
        if (!named[layer]) a.loadScene(nullptr, layer);
}

}  // namespace

bool readMacroDocument(const std::string& path, TiXmlDocument& doc) {
    if (path.empty()) return false;
    ofFile file(path, ofFile::Reference);
    if (!file.isFile()) return false;
    const std::string text = ofBufferFromFile(path).getText();
    if (nestingDepth(text) > kMaxNesting) {
        std::cout << "not a macro file (nested too deep): " << path << std::endl;
        return true;
    }
    TiXmlBase::SetCondenseWhiteSpace(true);
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writing


std::string tarvionex::macroNumber(float value) {
    // the default stream form (six significant digits) wherever it reads back as the same number
    char buffer[32];
    for (int digits = 6; digits <= 9; digits++) {
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, static_cast<double>(value));
        if (ofToFloat(buffer) == value) break;
    }
    return buffer;
}

std::string tarvionex::macroText() {
    std::stringstream out;
    out << "<xml version=\"v3\">\n";

    out << "<FX>\n";
    for (int slot = 0; slot < NB_PARAMETERS && slot < static_cast<int>(parameterNames.size()); slot++) {
        if (parameterNames[slot].empty()) continue;
        out << xmlEscaped(parameterNames[slot]) << "," << macroNumber(parameterValues[slot]) << "\n";
    }
    out << "</FX>\n";

    ofStringReplace(macroComments, "\n\n\n", "");
    out << "<comments>\n" << xmlEscaped(macroComments) << "\n</comments>\n";

    out << "<parameterMapping>\n";
    for (std::vector<Auto*>* list : {&audioAutos, &ccAutos, &noteOnAutos, &leapAutos, &oscAutos, &clockAutos}) {
        for (Auto* automation : *list)
            if (automation) out << xmlEscaped(automation->toString()) << ";\n";
    }
    ofStringReplace(mappingComments, "\n\n", "\n");
    out << xmlEscaped(mappingComments);
    if (!mappingComments.empty() && mappingComments.back() != '\n') out << "\n";
    out << "</parameterMapping>\n";

    out << "<featuredParameter id=\"" << featuredParameter << "\"/>\n";
    out << "<leapXParameter id=\"" << leapXParameter << "\"/>\n";
    out << "<leapYParameter id=\"" << leapYParameter << "\"/>\n";

    out << "<scenes>\n";
    for (int layer = 0; layer < NB_LAYERS && layer < static_cast<int>(sceneSlots.size()); layer++) {
        Scene* scene = sceneSlots[layer];
        if (!scene) continue;
        out << "<scene layer=\"" << layer << "\">\n";
        scene->saveMacro(&out);
        out << "</scene>\n";
    }
    out << "</scenes>\n";
    out << "</xml>\n";
    return out.str();
}

void tarvionex::saveMacro(std::string path) {
    currentMacroPath = path;
    if (parameterValues[P::stressTest] != 0) return;

    // the file is replaced whole or not at all: a cut-off macro would lose the state it held
    if (!ofAtomicWrite(path, macroText()))
        std::cout << "macro not saved, the file on disk is unchanged: " << path << std::endl;

    analyzeMacros();
    if (recordMode == 0) recordStartTime = static_cast<int>(ofGetElapsedTimeMillis());
}

void tarvionex::saveCurrentMacro() { saveMacro(currentMacroPath); }

// ---------------------------------------------------------------------------------------------
// Reading

void tarvionex::parseMacro(std::string path) {
    std::cout << "PARSING MACRO " << path << std::endl;
    if (path.empty() || !ofFile(path, ofFile::Reference).isFile()) {
        // a slot whose file is gone must not jump the picture: nothing changes
        std::cout << "macro file missing, nothing changed: " << path << std::endl;
        return;
    }
    if (!applyMacroFile(path)) return;
    finishMacroLoad();
}

bool tarvionex::applyMacroFile(const std::string& path) {
    try {
        clearPingPongPair();

        fadeDuration = parameterValues[P::macroFade];
        if (fadeDuration > 0) std::copy(parameterTargets, parameterTargets + NB_PARAMETERS, fadeStartValues);

        TiXmlDocument doc;
        readMacroDocument(path, doc);
        TiXmlNode* root = macroRoot(doc);
        auto child = [root](const char* name) -> TiXmlElement* {
            return root ? root->FirstChildElement(name) : nullptr;
        };
        const float keptBrightness = parameterValues[P::brightness];

        // a full macro replaces the whole state, a partial one only adds to it
        const bool full = child("scenes") || child("scene");
        if (full) {
            initParameters();
            currentMacroPath = path;
            macroComments = elementText(child("comments"));
        }

        applyMacroMapping(*this, child("parameterMapping"), full);

        TiXmlElement* fx = child("FX");
        if (!fx) return false;
        applyMacroValues(elementText(fx));

        parameterValues[P::brightness] = keptBrightness;
        parameterTargets[P::brightness] = keptBrightness;

        readParameterId(child("featuredParameter"), featuredParameter, *this);
        readParameterId(child("leapXParameter"), leapXParameter, *this);
        readParameterId(child("leapYParameter"), leapYParameter, *this);

        if (full) {
            if (TiXmlElement* scenes = child("scenes")) applyMacroScenes(*this, scenes);
        }
        return true;
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    } catch (...) {
        std::cout << "unknown error while loading " << path << std::endl;
    }
    return false;
}

void tarvionex::clearPingPongPair() {
    for (ofFbo* fbo : {&fxFboA, &fxFboB}) {
        if (!fbo->isAllocated()) continue;
        fbo->begin(true);
        if (fbo->getWidth() <= renderWidth && fbo->getHeight() <= renderHeight) {
            ofClear(0, 0, 0, 255);
        } else {
            ofSetColor(0, 0, 0, 255);
            ofDrawRectangle(0, 0, static_cast<float>(renderWidth), static_cast<float>(renderHeight));
            ofSetColor(255, 255, 255, 255);
        }
        fbo->end();
    }
}

void tarvionex::applyMacroValues(const std::string& text) {
    for (const std::string& entry : fxEntries(text)) {
        std::vector<std::string> fields = splitKeepingEmpty(entry, ",");
        if (fields.size() != 2) continue;
        if (skippedName(fields[0])) continue;
        const int slot = getParameterFromName(fields[0]);
        if (slot < 0 || slot >= NB_PARAMETERS) continue;
        float value = ofToFloat(fields[1]);
        if (!std::isfinite(value)) continue;
        if (slot == P::ledTint && value > 1) value /= 255;
        parameterTargets[slot] = value;
    }
}

void tarvionex::finishMacroLoad() {
    try {
        if (parameterTargets[P::kalei] > 1) parameterTargets[P::kalei] = 1;

        if (fadeDuration > 0) {
            fadeProgress = 0;
            fadeStartMicros = ofGetElapsedTimeMicros();
            applyCrossFadeExceptions();
        } else {
            std::copy(parameterTargets, parameterTargets + NB_PARAMETERS, parameterValues);
        }

        // a fader box that could not take the feedback ends the load here
        if (!sendFaderFeedback()) return;

        if (recordMode == 1) {
            recordStartTime = static_cast<int>(ofGetElapsedTimeMillis());
            recordStartFrame = static_cast<int>(ofGetFrameNum());
            startSequenceSave();
        }
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    } catch (...) {
        std::cout << "unknown error while finishing a macro load" << std::endl;
    }
}

void tarvionex::applyCrossFadeExceptions() {
    float* start = fadeStartValues;
    float* target = parameterTargets;
    for (int slot : kSwitchAtOnce) start[slot] = target[slot];

    if (start[P::kaleiNb] <= 1 || target[P::kaleiNb] <= 1) start[P::kaleiNb] = target[P::kaleiNb];

    if (start[P::omg3D2] > 0 && target[P::omg3D2] == 0) {
        for (int slot : kTunnelGroup) target[slot] = start[slot];
    } else if (start[P::omg3D2] == 0 && target[P::omg3D2] > 0) {
        for (int slot : kTunnelGroup) start[slot] = target[slot];
    }

    if (start[P::saturation] > 0 && target[P::saturation] == 0) {
        target[P::hue] = start[P::hue];
    } else if (start[P::saturation] == 0 && target[P::saturation] > 0) {
        start[P::hue] = target[P::hue];
    }
}
