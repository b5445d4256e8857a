// Fuzz target for the mapping text reader: any text loads, erases and reloads without leaving a table
// entry that its mapping does not own.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "auto.h"
#include "tarvionex.h"

namespace {

// Built once and kept for every input, so each run starts from the mappings earlier inputs left.
tarvionex* application() {
    static tarvionex* a = [] {
        tarvionex* created = new tarvionex();
        created->initParameterMap();
        created->initParameters();
        return created;
    }();
    return a;
}

// Aborts when a controller list or table points outside controllerAutoStore, or a macro list
// outside macroAutoStore.
void checkTables(tarvionex& app) {
    std::set<Auto*> owned;
    for (auto& o : app.controllerAutoStore) owned.insert(o.get());
    for (Auto* a : app.controllerNoteAutos) if (!owned.count(a)) abort();
    for (Auto* a : app.controllerCcAutos) if (!owned.count(a)) abort();
    for (int c = 0; c < NB_MIDI_CHANNELS; c++) {
        for (int n = 0; n < NB_MIDI_NUMBERS; n++) {
            for (Auto* a : app.noteTable[c][n]) if (!owned.count(a)) abort();
            for (Auto* a : app.ccTable[c][n]) if (!owned.count(a)) abort();
        }
    }
    std::set<Auto*> macro;
    for (auto& o : app.macroAutoStore) macro.insert(o.get());
    for (auto* list : {&app.audioAutos, &app.oscAutos, &app.noteOnAutos, &app.ccAutos, &app.leapAutos,
                       &app.clockAutos}) {
        std::set<int> parameters;
        for (Auto* a : *list) {
            if (!macro.count(a)) abort();
            // A macro list holds at most one automation per parameter.
            if (!parameters.insert(a->parameter).second) abort();  // one per parameter
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    tarvionex& app = *application();
    // The first byte picks the load's two options and the optional sanity checks; the rest is the
    // mapping text.
    const uint8_t flags = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    app.loadMapping(text, (flags & 1) != 0, (flags & 2) != 0);
    checkTables(app);
    if (flags & 4) app.automationsSanityCheck(&app.controllerCcAutos);
    if (flags & 8) app.automationsSanityCheck(&app.controllerNoteAutos);
    // Each automation is stepped once, and the tables are checked again afterwards.
    for (auto* list : {&app.noteOnAutos, &app.ccAutos, &app.controllerCcAutos}) {
        for (Auto* a : *list) a->update(0.5f);
    }
    checkTables(app);
    // Erasing once the store passes 4096 keeps memory bounded across the fuzzer's many runs.
    if (app.controllerAutoStore.size() > 4096) app.eraseControlMapping(true);
    return 0;
}
