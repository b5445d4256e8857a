#pragma once
// The draw scene, a placeholder that draws nothing (README.md lists what is not built).

#include <string>

#include "placeholderScene.h"

class Draw : public PlaceholderScene {
public:
    explicit Draw(AbstractApp* app) : PlaceholderScene(app, "draw") {}
};
