#pragma once
// The cinema scene, a placeholder that draws nothing (README.md lists what is not built).

#include <string>

#include "placeholderScene.h"

class Cinema : public PlaceholderScene {
public:
    explicit Cinema(AbstractApp* app) : PlaceholderScene(app, "cinema") {}
    void setResolution() {}
    bool drawsMirrored() const override { return true; }
};
