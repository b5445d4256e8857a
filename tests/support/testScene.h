#pragma once
// A scene for tests: every operation does nothing; tests override what they watch.

#include <string>

#include "scenes/placeholderScene.h"

class TestScene : public PlaceholderScene {
public:
    TestScene(AbstractApp* app, const std::string& sceneName) : PlaceholderScene(app, sceneName) {}
    virtual ~TestScene() = default;
};
