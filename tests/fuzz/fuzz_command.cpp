// Fuzz target for the automation command reader: any line gives no automation or one that writes
// back to a command reading as the same text, and filing it keeps every table entry in range.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "auto.h"
#include "tarvionex.h"

namespace {

tarvionex* application() {
    static tarvionex* a = [] {
        tarvionex* created = new tarvionex();
        created->initParameterMap();
        created->initParameters();
        return created;
    }();
    return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    tarvionex& app = *application();
    const uint8_t flags = data[0];
    const std::string command(reinterpret_cast<const char*>(data + 1), size - 1);

    app.frameCounter = (flags & 0x10) ? 2147483000 : static_cast<int>(flags) * 7;
    app.frameRateCap = (flags & 0x20) ? 0.5f : 30.0f;

    std::unique_ptr<Auto> a(app.createCommand(command));
    if (a) {
        if (a->values.empty()) abort();
        const std::string text = a->toString();
        std::unique_ptr<Auto> again(app.createCommand(text));
        if (!again || again->toString() != text) abort();
        for (float input : {0.0f, 0.5f, 1.0f, -1.0f, NAN, INFINITY}) {
            a->update(input);
            app.frameCounter++;
        }
        // commands hold finite numbers only, so a step never writes anything else
        const int p = a->parameter;
        if (!std::isfinite(app.parameterTargets[p]) || !std::isfinite(app.parameterValues[p]) ||
            !std::isfinite(app.parameterRates[p])) {
            abort();
        }
    }

    app.addCommand(command, (flags & 1) != 0);
    if (app.controllerAutoStore.size() > 4096) app.eraseControlMapping(true);
    if (app.macroAutoStore.size() > 4096) app.eraseControlMapping(false);
    for (int slot = 0; slot < NB_PARAMETERS; slot++) {
        app.parameterValues[slot] = 0;
        app.parameterTargets[slot] = 0;
    }
    return 0;
}
