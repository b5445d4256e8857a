#pragma once
// The lines scene, a placeholder that draws nothing (README.md lists what is not built).

#include <string>

#include "placeholderScene.h"

class Lines : public PlaceholderScene {
public:
    explicit Lines(AbstractApp* app) : PlaceholderScene(app, "lines") {}
    void setResolution() {}
};
