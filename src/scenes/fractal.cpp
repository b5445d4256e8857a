#include "scenes/fractal.h"

#include <filesystem>

namespace {
const char* const kProgram = "../shaders/fractals";

// The whole text of a program file, "" when it cannot be read. The ".." of "../shaders/" is resolved
// in the name, as the kit does when it loads a program, so the files are found also when the data
// folder itself does not exist.
std::string fileText(const std::string& path) {
    const std::string file = std::filesystem::path(ofToDataPath(path, true)).lexically_normal().string();
    if (!ofFile::doesFileExist(file)) return "";
    return ofBufferFromFile(file).getText();
}
}  // namespace

Fractal::Fractal(AbstractApp* app) : Scene(app) {
    name = "fractal";
    fractalShader.load(kProgram);
    if (fractalShader.isLoaded()) {
        builtOnce = true;
        builtVertText = fileText(std::string(kProgram) + ".vert");
        builtFragText = fileText(std::string(kProgram) + ".frag");
    }
    sourceFbo.allocate(application->renderWidth, application->renderHeight, 0x1908 /*GL_RGBA*/);
}

void Fractal::reloadWhenChanged() {
    // Comparing two small texts costs far less than a compile every frame, and it keeps a broken file
    // from reporting itself on every frame.
    std::string vert = fileText(std::string(kProgram) + ".vert");
    std::string frag = fileText(std::string(kProgram) + ".frag");
    if (builtOnce && vert == builtVertText && frag == builtFragText) return;
    fractalShader.load(kProgram);
    builtOnce = true;
    builtVertText.swap(vert);
    builtFragText.swap(frag);
}

void Fractal::draw() {
    const float W = static_cast<float>(application->renderWidth);
    const float H = static_cast<float>(application->renderHeight);
    ofSetColor(0);
    ofDrawRectangle(0, 0, W, H);
    ofSetColor(255);
    reloadWhenChanged();
    fractalShader.begin();
    fractalShader.setUniform1f("mode", 0);
    sourceFbo.draw(0, 0);
    fractalShader.end();
}
