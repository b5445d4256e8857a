// Macro benchmark: the update that parses a macro (330 named values, a 40-entry mapping, scene blocks
// for three layers) at 1280x720, against an update without one; also a save, and the pad colours of
// 160 slots. Needs an X display (run under xvfb-run). Nothing here opens a socket.
//
//   bench_macro [runs] [folder holding bin/shaders]

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scenes/agents.h"
#include "benchCommon.h"
#include "scenes/cinema.h"
#include "scenes/draw.h"
#include "scenes/feedback.h"
#include "scenes/fractal.h"
#include "glApp.h"
#include "scenes/glitch.h"
#include "scenes/lines.h"
#include "macroXml.h"
#include "scenes/print.h"
#include "tarvionex.h"
#include "scenes/uzi.h"

namespace {

// The nine scenes as start-up makes them.
void makeScenes(tarvionex& a) {
    // Each scene is built with the application pointer, but only the Feedback scene is set up
    // here; the other eight are created and not set up.
    a.feedbackScene = new Feedback(&a);
    a.cinemaScene = new Cinema(&a);
    a.uziScene = new Uzi(&a);
    a.fractalScene = new Fractal(&a);
    a.agentsScene = new Agents(&a);
    a.drawScene = new Draw(&a);
    a.printScene = new Print(&a);
    a.linesScene = new Lines(&a);
    a.glitchScene = new Glitch(&a);
    // allScenes holds ten entries, the last a null pointer. sceneSlots holds three scenes, and
    // those three are what the saved macro describes.
    a.allScenes = {a.feedbackScene, a.cinemaScene, a.uziScene,   a.fractalScene, a.agentsScene,
                   a.drawScene,     a.printScene,  a.linesScene, a.glitchScene,  nullptr};
    a.sceneSlots = {a.feedbackScene, a.cinemaScene, a.printScene};
    a.feedbackScene->setup();
}

// Forty automations of every kind, each on a parameter of its own.
void addMapping(tarvionex& a) {
    int made = 0;
    // The loop stops at 40 automations or at the end of the parameter table, whichever comes
    // first. Empty names, names ending in a space, and the two macro parameters are skipped, so no
    // automation drives a macro load.
    for (int slot = 0; slot < NB_PARAMETERS && made < 40; slot++) {
        const std::string& name = a.parameterNames[slot];
        if (name.empty() || name.back() == ' ' || name == "loadMacro" || name == "macro") continue;
        const std::string n = std::to_string(made);
        // The kinds cycle through made % 5, so 40 automations give eight each of CC, NOTEON,
        // AUDIO, DUR and OSC. For example, made = 7 lands in case 2 and becomes an AUDIO
        // automation with last field 7 % 10 = 7.
        switch (made % 5) {
        case 0: a.addCommand("CC," + name + ",0/1,0.7,1," + std::to_string(made + 1), false); break;
        case 1: a.addCommand("NOTEON," + name + ",0/1,1,0,36/48 hold", false); break;
        case 2: a.addCommand("AUDIO," + name + ",0/1,1," + std::to_string(made % 10), false); break;
        case 3: a.addCommand("DUR," + name + ",0/1/0,4000 loop", false); break;
        default: a.addCommand("OSC," + name + ",0/1,1,/x/" + n, false); break;
        }
        // made counts only automations that were added, so skipped slots do not use up a kind or a
        // number.
        made++;
    }
}

// Five untimed warm-up calls come first. Each timed call is read in microseconds, divided by 1000
// to give milliseconds, and the median of those values is returned.
double medianOf(int runs, const std::function<void()>& step) {
    for (int i = 0; i < 5; i++) step();
    std::vector<double> times;
    for (int i = 0; i < runs; i++) {
        const uint64_t t0 = ofGetElapsedTimeMicros();
        step();
        times.push_back((ofGetElapsedTimeMicros() - t0) / 1000.0);
    }
    return median(times);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 0;
    // Any failure of the arguments or of the GL context exits with code 2.
    if (!benchArguments(argc, argv, "colorthresholdsaturation.frag", runs)) return 2;
    ofTestContext ctx(1280, 720);
    if (!contextReady(ctx)) return 2;
    ofSetMeasuredFrameRateOverride(30);
    auto* a = new tarvionex();
    startRoad(*a);
    makeScenes(*a);
    addMapping(*a);
    // The ampersand must be escaped as an entity in the saved XML, so both the save and the parse
    // handle it.
    a->macroComments = "benchmark & co";

    // mkdtemp rewrites the six X characters in place, so the template must be a writable array; it
    // returns null on failure.
    char folder[] = "/tmp/tvx_bench_macro_XXXXXX";
    if (!mkdtemp(folder)) return 2;
    const std::string dir = std::string(folder) + "/";
    const std::string path = dir + "bench.xml";
    // The macro is saved once before any timing. This way the path exists for the loads, and text
    // holds the bytes that the FX step and the pad copies reuse.
    a->saveMacro(path);
    const std::string text = ofBufferFromFile(path).getText();

    // the whole update with a queued macro, and the same update without one
    const double plain = medianOf(runs, [&] { a->update(); glFinish(); });
    // The macro is loaded inside every timed step, so every update has one to parse. The
    // difference from plain is printed as the macro's own share.
    const double parsed = medianOf(runs, [&] {
        a->loadMacro(path);
        a->update();
        glFinish();
    });
    const double clearPair = medianOf(runs, [&] { a->clearPingPongPair(); glFinish(); });
    const double xml = medianOf(runs, [&] { TiXmlDocument d; readMacroDocument(path, d); });
    const double fx = medianOf(runs, [&] { a->applyMacroValues(text); });
    const double save = medianOf(runs, [&] { a->saveMacro(path); });

    // pad colours: 160 slots, each naming a copy of the macro
    a->midiDevices["APC Key 25"] = true;
    a->macroFolder = dir;
    for (int slot = 0; slot < tarvionex::kMacroPadSlots; slot++) {
        a->macroSlotMap[slot] = "s" + std::to_string(slot);
        ofAtomicWrite(dir + "s" + std::to_string(slot) + ".xml", text);
    }
    // Each call reads all 160 copies, so this uses runs / 20 timed calls with a minimum of one.
    // For example, 100 runs give 5 timed calls after the five warm-ups.
    const double colours = medianOf(std::max(1, runs / 20), [&] { a->analyzeMacros(); });

    std::printf("macro of %zu bytes (330 values, %d automations, 3 scene blocks), 1280x720, median of %d runs, ms\n",
                text.size(), a->getNumberOfAutos() + static_cast<int>(a->oscAutos.size()), runs);
    std::printf("%-36s %8.3f\n", "update without a macro", plain);
    std::printf("%-36s %8.3f\n", "update that parses the macro", parsed);
    std::printf("%-36s %8.3f\n", "  of which the macro", parsed - plain);
    std::printf("%-36s %8.3f\n", "  clearing the pair (GL finished)", clearPair);
    std::printf("%-36s %8.3f\n", "  reading the file as XML", xml);
    std::printf("%-36s %8.3f\n", "  applying the FX entries", fx);
    std::printf("%-36s %8.3f\n", "save (atomic, synced)", save);
    std::printf("%-36s %8.3f\n", "pad colours of 160 slots", colours);

    // All 160 copies and bench.xml are removed first, since rmdir removes only an empty folder.
    for (int slot = 0; slot < tarvionex::kMacroPadSlots; slot++) std::remove((dir + "s" + std::to_string(slot) + ".xml").c_str());
    std::remove(path.c_str());
    rmdir(folder);
    return 0;
}
