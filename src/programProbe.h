#pragma once
// Load-time checks of what an effect program really draws. Where the frame leaves a pass out, or
// trusts a picture to be opaque, because of what a program's text promises, that promise is checked
// once per load instead of trusted: the program draws a small probe picture, with the uniforms its
// pass sends, under each blend mode and draw colour given, over a translucent target, and the result
// is read back. Performers edit programs while the show runs; an edit that breaks the promise then
// only costs the shortcut.
//
// What a probe cannot see: edits that depend on where a texel lies (its texture coordinates or
// window position, beyond the probe's few texels) or on uniform values other than those probed.
// Needs a GL context; without one every check fails, which only keeps the full passes running.

#include <functional>
#include <vector>

#include "kit/ofColor.h"
#include "kit/ofGraphics.h"
#include "kit/ofPixels.h"

class ofShader;

// One draw of the probe: the blend mode and draw colour in force, and the uniforms to set once the
// program is bound.
struct ProbeDraw {
    ofBlendMode blend = OF_BLENDMODE_ALPHA;
    ofColor colour = ofColor(255, 255, 255, 255);
    std::function<void(ofShader&)> uniforms;
};

// Every kind of texel the passes meet: black, white and greys, colours across the range, and alphas
// from fully transparent to opaque. With `opaque` every texel has alpha 255 (the input of a pass that
// only ever sees opaque pictures).
ofPixels probePicture(bool opaque);

// True when `program`, bound and given each draw's uniforms, leaves the targets exactly as the
// default program does (same colours, same alpha, same blending). An unloaded program fails.
bool drawsAsPlainCopy(ofShader& program, const std::vector<ProbeDraw>& draws);

// True when every texel `program` writes over the probe `picture` is opaque, for every draw. An
// unloaded program is checked as what its pass then draws: the default program's copy.
bool writesOpaque(ofShader& program, const ofPixels& picture, const std::vector<ProbeDraw>& draws);
