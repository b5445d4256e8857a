/*
 * Opens a GLFW window with a 3.2 core, forward-compatible context, loads GL entry points through
 * GLEW and tells ofgl the window's size. Each failed step returns early with window still null, so
 * ok() reports the failure and the destructor, prepareFrame and swap do nothing. A context that
 * succeeds gets its first frame prepared before the constructor returns.
 */
#include "kit/ofTestContext.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <iostream>

#include "kit/ofDrawLog.h"
#include "kit/ofGraphics.h"

ofTestContext::ofTestContext(int w, int h, bool visible) {
    if (glfwInit() != GLFW_TRUE) return;
    // Sizes below 1 become 1 because GLFW does not create windows with a zero or negative size.
    w = std::max(w, 1);
    h = std::max(h, 1);
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, visible ? GLFW_TRUE : GLFW_FALSE);
    GLFWwindow* win = glfwCreateWindow(w, h, "kit test", nullptr, nullptr);
    if (!win) return;
    glfwMakeContextCurrent(win);
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) {
        glfwMakeContextCurrent(nullptr);
        glfwDestroyWindow(win);
        return;
    }
    // Clears an error flag glewInit can leave behind, so later error checks see only their own
    // errors.
    glGetError();
    glfwSwapInterval(0);
    window = win;
    int ww = w, wh = h;
    // The window may be granted a size other than the one requested, and ofgl is given the granted
    // size.
    glfwGetWindowSize(win, &ww, &wh);
    ofgl::contextCreated(ww, wh);
    prepareFrame();
}

ofTestContext::~ofTestContext() {
    if (!window) return;
    ofgl::contextDestroying();
    glfwMakeContextCurrent(nullptr);
    glfwDestroyWindow(static_cast<GLFWwindow*>(window));
}

void ofTestContext::prepareFrame() {
    if (window) ofgl::prepareWindowFrame();
}

void ofTestContext::swap() {
    if (!window) return;
    glfwSwapBuffers(static_cast<GLFWwindow*>(window));
    if (ofDrawLogIsEnabled()) ofDrawLogDetail::add(ofDrawLogEntry{ofDrawLogKind::Swap, "", "", "", {}, 0, 0, 0});
}
