#pragma once
// The agents scene, a placeholder that draws nothing (README.md lists what is not built).

#include <string>

#include "placeholderScene.h"

class Agents : public PlaceholderScene {
public:
    explicit Agents(AbstractApp* app) : PlaceholderScene(app, "agents") {}
};
