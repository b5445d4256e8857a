#pragma once
// The draw scene. It does not draw yet: its drawing, input and macro block come with its own work.

#include <string>

#include "placeholderScene.h"

class Draw : public PlaceholderScene {
public:
    explicit Draw(AbstractApp* app) : PlaceholderScene(app, "draw") {}
};
