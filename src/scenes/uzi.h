#pragma once
// The uzi scene. It does not draw yet: its drawing, input and macro block come with its own work.

#include <string>

#include "placeholderScene.h"

class Uzi : public PlaceholderScene {
public:
    explicit Uzi(AbstractApp* app) : PlaceholderScene(app, "uzi") {}
    void setResolution() {}
    void loadDirectImage(std::string) {}
};
