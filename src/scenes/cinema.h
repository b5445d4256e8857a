#pragma once
// The cinema scene. It does not draw yet: its drawing, input and macro block come with its own work.

#include <string>

#include "placeholderScene.h"

class Cinema : public PlaceholderScene {
public:
    explicit Cinema(AbstractApp* app) : PlaceholderScene(app, "cinema") {}
    void setResolution() {}
};
