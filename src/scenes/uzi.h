#pragma once
// The uzi scene, a placeholder that draws nothing (README.md lists what is not built).

#include <string>

#include "placeholderScene.h"

class Uzi : public PlaceholderScene {
public:
    explicit Uzi(AbstractApp* app) : PlaceholderScene(app, "uzi") {}
    void setResolution() {}
    void loadDirectImage(std::string) {}
};
