#pragma once
// The lines scene. It does not draw yet: its drawing, input and macro block come with its own work.

#include <string>

#include "placeholderScene.h"

class Lines : public PlaceholderScene {
public:
    explicit Lines(AbstractApp* app) : PlaceholderScene(app, "lines") {}
    void setResolution() {}
};
