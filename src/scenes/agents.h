#pragma once
// The agents scene. It does not draw yet: its drawing, input and macro block come with its own work.

#include <string>

#include "placeholderScene.h"

class Agents : public PlaceholderScene {
public:
    explicit Agents(AbstractApp* app) : PlaceholderScene(app, "agents") {}
};
