// Entry point: configuration, window geometry, run loop.

#include <iostream>
#include <new>

#include "kit/ofMemory.h"
#include "kit/ofPixels.h"
#include "sizeLimits.h"
#include "tarvionex.h"
#include "terminalText.h"

namespace {

// Sizes the configuration gave that the renderer of the open window cannot hold (its texture limit is
// known only now) fall back to the start sizes, with one line; the window follows.
void fitSizesToRenderer(tarvionex& application, const WindowGeometry& opened) {
    const std::string why = sizeRefusal(application.renderWidth, application.renderHeight,
                                        truncToInt(application.outputWidth), truncToInt(application.outputHeight));
    if (why.empty()) return;
    std::cout << "resolution " << application.renderWidth << "x" << application.renderHeight << " (output "
              << truncToInt(application.outputWidth) << "x" << truncToInt(application.outputHeight)
              << ") refused: " << why << "; using 1280x720" << std::endl;
    application.renderWidth = application.canvasWidth = 1280;
    application.renderHeight = application.canvasHeight = 720;
    application.outputWidth = 1280;
    application.outputHeight = 720;
    bool dual = application.dualDisplay;
    WindowGeometry g = tarvionex::computeWindowGeometry(0, dual, application.showPreview, application.mirrorCopy,
                                                        false, application.outputWidth, application.outputHeight,
                                                        application.previewWidth);
    if (g.width != opened.width || g.height != opened.height) ofSetWindowShape(g.width, g.height);
}

}  // namespace

int main() {
    // before anything else: a close request during start-up must still end the run through its exit steps
    ofInstallCloseRequestHandlers();

    // the window library is started here so that the monitors can be counted before the window exists
    int monitorCount = ofGetMonitorCount();

    tarvionex* application = new tarvionex();
    application->loadConfig();
    // before the window opens: the driver's start-up memory comes from the reserve too
    ofReserveHeap(startMemoryBytes(application->renderWidth, application->renderHeight,
                                   truncToInt(application->outputWidth), truncToInt(application->outputHeight)));
    // the start-up's pictures are decoded on other threads while the window opens
    ofPrefetchPictures(application->startPictures());
    if (!ofDirectory::doesDirectoryExist(ofGetDataPathRoot(), false))
        std::cerr << "no data folder at " << printableText(ofGetDataPathRoot())
                  << ": pictures, fonts, brushes and texts will be missing" << std::endl;

    WindowGeometry geometry = tarvionex::computeWindowGeometry(
        monitorCount, application->dualDisplay, application->showPreview, application->mirrorCopy,
        application->liveMode, application->outputWidth, application->outputHeight, application->previewWidth);

    ofAppGLFWWindow window;
    window.setWindowTitle("tarvionex");
    if (application->multiProjector) window.setMultiDisplayFullscreen(true);
    ofSetupOpenGL(&window, geometry.width, geometry.height, OF_WINDOW);
    if (!ofWindowIsOpen()) return 1;  // the kit said why
    if (geometry.move) ofSetWindowPosition(geometry.x, geometry.y);
    fitSizesToRenderer(*application, geometry);

    // the application object lives until the process ends
    try {
        return ofRunApp(application);
    } catch (const std::bad_alloc&) {
        std::cerr << "tarvionex: out of memory, stopping" << std::endl;
        return 1;
    }
}
