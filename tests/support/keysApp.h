#pragma once
// An application object for the keyboard, prompt, mouse and drop tests: parameters as start-up leaves
// them at 64x36, the Print, Lines, Feedback, Cinema, Uzi and Draw scenes built (not set up, no layer
// holds them), a recording scene that notes what reaches it, and a temporary folder that is the data
// folder and the base folder at once. A stub "xdg-open" first on PATH writes its arguments, one per
// line, into a file of its own in launched/.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "scenes/cinema.h"
#include "scenes/draw.h"
#include "scenes/feedback.h"
#include "scenes/lines.h"
#include "scenes/print.h"
#include "scenes/uzi.h"
#include "tempFolder.h"
#include "testApp.h"
#include "testScene.h"

// Notes every key and mouse event; its macro block records the save mode at the time of the save.
class RecordingScene : public TestScene {
public:
    explicit RecordingScene(AbstractApp* app) : TestScene(app, "glitch") {}
    void keyPressed(int key) override { keys.push_back(key); }
    void mouseMoved(int x, int y) override { events.push_back("moved " + xy(x, y)); }
    void mouseDragged(int x, int y, int b) override { events.push_back("dragged " + xy(x, y) + " " + std::to_string(b)); }
    void mousePressed(int x, int y, int b) override { events.push_back("pressed " + xy(x, y) + " " + std::to_string(b)); }
    void saveMacro(std::stringstream* stream) override {
        savedLivePositions.push_back(application->saveLivePositions);
        saveEmptyBlock(stream);
    }
    static std::string xy(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
    std::vector<int> keys;
    std::vector<std::string> events;
    std::vector<bool> savedLivePositions;
};

class KeysApp {
public:
    KeysApp() : folder("tvx_keys_") {
        ofSetDataPathRoot(folder.path());
        ofSetBaseFolder(folder.path());
        a = freshApp(64, 36);
        for (int i = 0; i < NB_PARAMETERS; i++) a->parameterRates[i] = 1;
        print.reset(new Print(a.get()));
        lines.reset(new Lines(a.get()));
        feedback.reset(new Feedback(a.get()));
        cinema.reset(new Cinema(a.get()));
        uzi.reset(new Uzi(a.get()));
        draw.reset(new Draw(a.get()));
        recorder.reset(new RecordingScene(a.get()));
        a->printScene = print.get();
        a->linesScene = lines.get();
        a->feedbackScene = feedback.get();
        a->cinemaScene = cinema.get();
        a->uziScene = uzi.get();
        a->drawScene = draw.get();
        a->macroFolder = folder.path() + "macros/";
        std::filesystem::create_directories(a->macroFolder);
        a->currentMacroPath = a->macroFolder + "current.xml";

        std::filesystem::create_directories(folder.path() + "stub");
        const std::string stub = folder.path() + "stub/xdg-open";
        // each launch writes a file of its own, complete when it appears (launches run side by side)
        std::filesystem::create_directories(launched());
        std::ofstream(stub) << "#!/bin/sh\nf='" << launched() << "/'$$\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$f.tmp\"; done\n"
                            << "touch \"$f.tmp\"\nmv \"$f.tmp\" \"$f\"\n";
        std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
        const char* path = getenv("PATH");
        oldPath = path ? path : "";
        setenv("PATH", (folder.path() + "stub:" + oldPath).c_str(), 1);
    }
    ~KeysApp() {
        setenv("PATH", oldPath.c_str(), 1);
        // the application does not own these scenes
        a->sceneSlots.assign(NB_LAYERS, nullptr);
        a->printScene = nullptr;
        a->linesScene = nullptr;
        a->feedbackScene = nullptr;
        a->cinemaScene = nullptr;
        a->uziScene = nullptr;
        a->drawScene = nullptr;
        ofResetFoldersForTest();
    }

    // Key presses, then releases in reverse order, as a chord: {control, 's'}.
    void chord(std::initializer_list<int> keys) {
        for (int k : keys) a->keyPressed(k);
        std::vector<int> held(keys);
        for (auto it = held.rbegin(); it != held.rend(); ++it) a->keyReleased(*it);
    }
    // Each byte of the text pressed and released.
    void type(const std::string& text) {
        for (unsigned char c : text) chord({c});
    }

    std::string launched() const { return folder.path() + "launched"; }
    // What the stub received: the arguments of each launch, oldest first; waits up to `waitMs` for
    // `count` launches.
    std::vector<std::vector<std::string>> launches(size_t count, int waitMs = 5000) const {
        namespace fs = std::filesystem;
        std::vector<std::vector<std::string>> out;
        for (int i = 0; i <= waitMs / 10; i++) {
            std::vector<std::pair<fs::file_time_type, fs::path>> files;
            for (const auto& e : fs::directory_iterator(launched()))
                if (e.path().extension() != ".tmp") files.push_back({e.last_write_time(), e.path()});
            std::sort(files.begin(), files.end());
            out.clear();
            for (const auto& f : files) {
                std::ifstream in(f.second);
                std::vector<std::string> args;
                for (std::string line; std::getline(in, line);) args.push_back(line);
                out.push_back(args);
            }
            if (out.size() >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return out;
    }
    bool exists(const std::string& path) const { return std::filesystem::exists(path); }

    TempFolder folder;
    std::unique_ptr<tarvionex> a;
    std::unique_ptr<Print> print;
    std::unique_ptr<Lines> lines;
    std::unique_ptr<Feedback> feedback;
    std::unique_ptr<Cinema> cinema;
    std::unique_ptr<Uzi> uzi;
    std::unique_ptr<Draw> draw;
    std::unique_ptr<RecordingScene> recorder;
    std::string oldPath;
};
