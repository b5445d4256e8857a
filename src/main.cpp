// Entry point: configuration, window geometry, run loop.

#include <GLFW/glfw3.h>

#include "tarvionex.h"

int main() {
    // the window library is started here so that the monitors can be counted before the window exists
    int monitorCount = ofGetMonitorCount();

    tarvionex* application = new tarvionex();
    application->loadConfig();

    WindowGeometry geometry = tarvionex::computeWindowGeometry(
        monitorCount, application->dualDisplay, application->showPreview, application->mirrorCopy,
        application->liveMode, application->outputWidth, application->outputHeight, application->previewWidth);

    ofAppGLFWWindow window;
    if (application->multiProjector) window.setMultiDisplayFullscreen(true);
    ofSetupOpenGL(&window, geometry.width, geometry.height, OF_WINDOW);
    if (geometry.move) ofSetWindowPosition(geometry.x, geometry.y);

    ofRunApp(application);
    // the application object lives until the process ends
    return 0;
}
