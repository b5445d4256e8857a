#pragma once
// A scene for tests: every operation does nothing; tests override what they watch.

#include <string>

#include "scenes/placeholderScene.h"

class TestScene : public PlaceholderScene {
public:
    TestScene(AbstractApp* app, const std::string& sceneName) : PlaceholderScene(app, sceneName) {}
    virtual ~TestScene() = default;
};

// Layer 0 while the scene under test sits in layer 1: an opaque black frame, so that the layer-1
// scene is blended over black (which every blend mode but multiply and darken leaves unchanged)
// rather than over whatever an empty layer 0 left in the scene buffer.
class BlackScene : public TestScene {
public:
    explicit BlackScene(AbstractApp* app) : TestScene(app, "black") {}
    void draw() override { ofClear(0, 0, 0, 255); }
};
