#pragma once
// The fractal scene: the picture of one program, "../shaders/fractals", drawn over the whole frame on
// black. The program's text decides the picture entirely: it receives only the float "mode" (0) and
// the kit's matrices and texture coordinates of a render-size frame buffer that nothing draws into.
// The program is rebuilt whenever its files change, so an edit shows at the next drawn frame; a
// program that is missing or does not compile leaves the frame black (reported once per change).
// Nothing to update, no files of its own, an empty macro block.

#include <string>
#include <vector>

#include "scenes/scene.h"

class Fractal : public Scene {
public:
    explicit Fractal(AbstractApp* app);
    virtual ~Fractal() = default;

    void draw() override;

    ofShader fractalShader;
    // render size of construction time; a later resolution change does not reach it
    ofFbo sourceFbo;

private:
    // Rebuilds the program when the text of either file differs from the text it was built from (and
    // on the first drawn frame).
    void reloadWhenChanged();

    bool builtOnce = false;
    std::string builtVertText, builtFragText;
};
