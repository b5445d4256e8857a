#pragma once
// An application object for the macro tests: parameters at their defaults, nine stand-in scenes under
// the nine scene names (each keeps one key in its macro block and logs its calls), and a temporary
// folder that is the data folder and the base folder at once.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tarvionex.h"
#include "tempFolder.h"
#include "testScene.h"
#include "utils/xmlText.h"

// A scene with one key, "<key>...</key>", written escaped and read back through the handle.
class KeyScene : public TestScene {
public:
    KeyScene(AbstractApp* app, const std::string& sceneName, std::vector<std::string>* log)
        : TestScene(app, sceneName), log(log) {}
    void setup() override { log->push_back(name + ".setup"); }
    void exit() override { log->push_back(name + ".exit"); }
    void saveMacro(std::stringstream* stream) override {
        *stream << "<" << name << ">\n<key>" << xmlEscaped(key) << "</key>\n</" << name << ">\n";
    }
    void loadMacro(TiXmlHandle* handle) override {
        TiXmlElement* element = handle->FirstChild("key").ToElement();
        const char* text = element ? element->GetText() : nullptr;
        key = text ? text : "";
        log->push_back(name + ".loadMacro " + key);
    }
    std::string key;
    std::vector<std::string>* log;
};

class MacroApp {
public:
    MacroApp() : folder("tvx_macro_") {
        ofSetDataPathRoot(folder.path());
        ofSetBaseFolder(folder.path());
        a.reset(new tarvionex());
        a->initParameterMap();
        a->initParameters();
        for (int i = 0; i < NB_PARAMETERS; i++) a->parameterRates[i] = 1;
        a->sceneSlots.assign(NB_LAYERS, nullptr);
        for (const char* name : {"feedback", "cinema", "uzi", "fractal", "agents", "draw", "print", "lines", "glitch"}) {
            scenes.emplace_back(new KeyScene(a.get(), name, &log));
            a->allScenes.push_back(scenes.back().get());
        }
        a->allScenes.push_back(nullptr);
    }
    ~MacroApp() {
        // the application does not own the stand-in scenes
        a->sceneSlots.assign(NB_LAYERS, nullptr);
        a->allScenes.clear();
        ofResetFoldersForTest();
    }
    KeyScene* scene(const std::string& name) {
        for (auto& s : scenes)
            if (s->name == name) return s.get();
        return nullptr;
    }
    std::string path(const std::string& name) const { return folder.file(name); }
    void write(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories(std::filesystem::path(folder.file(name)).parent_path());
        std::ofstream(folder.file(name), std::ios::binary) << text;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(folder.file(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    TempFolder folder;
    std::unique_ptr<tarvionex> a;
    std::vector<std::unique_ptr<KeyScene>> scenes;
    std::vector<std::string> log;
};
