#pragma once
// The print scene. It does not draw yet: its drawing, input and macro block come with its own work.

#include <string>

#include "placeholderScene.h"

class Print : public PlaceholderScene {
public:
    explicit Print(AbstractApp* app) : PlaceholderScene(app, "print") {}
};
