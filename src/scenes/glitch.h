#pragma once
// The glitch scene. It does not draw yet: its drawing, input and macro block come with its own work.

#include <string>

#include "placeholderScene.h"

class Glitch : public PlaceholderScene {
public:
    explicit Glitch(AbstractApp* app) : PlaceholderScene(app, "glitch") {}
};
