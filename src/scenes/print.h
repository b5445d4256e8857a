#pragma once
// The print scene, a placeholder that draws nothing (README.md lists what is not built).

#include <string>

#include "placeholderScene.h"

class Print : public PlaceholderScene {
public:
    explicit Print(AbstractApp* app) : PlaceholderScene(app, "print") {}
};
