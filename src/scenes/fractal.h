#pragma once
// The fractal scene, a placeholder that draws nothing (README.md lists what is not built).

#include <string>

#include "placeholderScene.h"

class Fractal : public PlaceholderScene {
public:
    explicit Fractal(AbstractApp* app) : PlaceholderScene(app, "fractal") {}
};
