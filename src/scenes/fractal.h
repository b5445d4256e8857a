#pragma once
// The fractal scene. It does not draw yet: its drawing, input and macro block come with its own work.

#include <string>

#include "placeholderScene.h"

class Fractal : public PlaceholderScene {
public:
    explicit Fractal(AbstractApp* app) : PlaceholderScene(app, "fractal") {}
};
