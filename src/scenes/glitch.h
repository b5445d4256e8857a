#pragma once
// The glitch scene, a placeholder that draws nothing (README.md lists what is not built).

#include <string>

#include "placeholderScene.h"

class Glitch : public PlaceholderScene {
public:
    explicit Glitch(AbstractApp* app) : PlaceholderScene(app, "glitch") {}
};
