#pragma once
// A scene that draws nothing: the base of the scenes that are not built (README.md), and of the scenes that
// tests make. Every other operation keeps the Scene default.

#include <string>

#include "scenes/scene.h"

class PlaceholderScene : public Scene {
public:
    PlaceholderScene(AbstractApp* app, const std::string& sceneName) : Scene(app) { name = sceneName; }
    void draw() override {}

protected:
    ~PlaceholderScene() = default;
};
