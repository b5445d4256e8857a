#pragma once
// Test helper: opens a hidden GLFW window with a 3.2 core context (default 64 x 64), makes it current
// and prepares it as the kit's window (viewport, perspective screen). Needs an X display (Xvfb).
//
//   ofTestContext ctx(64, 36);
//   if (!ctx.ok()) GTEST_SKIP();

class ofTestContext {
public:
    explicit ofTestContext(int w = 64, int h = 64, bool visible = false);
    ~ofTestContext();
    ofTestContext(const ofTestContext&) = delete;
    ofTestContext& operator=(const ofTestContext&) = delete;

    bool ok() const { return window != nullptr; }
    // Binds the window as target with its viewport and perspective screen; clears opaque black when
    // the background auto flag is on.
    void prepareFrame();
    void swap();
    void* glfwWindow() const { return window; }

private:
    void* window = nullptr;
};
