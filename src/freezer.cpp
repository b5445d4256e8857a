// Frozen blocks and shifted fragments of the glitch tick.

#include "freezer.h"

#include <algorithm>
#include <cmath>

#include "AbstractApp.h"
#include "kit/ofGraphics.h"
#include "kit/ofMath.h"
#include "kit/ofUtils.h"
#include "parameterSlots.h"

// A null application is not fixed here: owner() looks up the program-wide app again on each call.
Freezer::Freezer(AbstractApp* application) : app(application) {}

AbstractApp* Freezer::owner() const { return app ? app : ::app; }

void Freezer::ablock() {
    AbstractApp* a = owner();
    if (!a) return;
    const int W = a->renderWidth;
    const int H = a->renderHeight;

    // The width runs from 40 up to the render width. The height is a multiple of 10 from 0 to 190,
    // because ofRandom(20) truncates to 0..19.
    const int w = truncToInt(ofRandom(40, static_cast<float>(W)));
    const int h = 10 * truncToInt(ofRandom(20));
    // The block is placed at px - w, so its left edge falls anywhere from -w to W - 1 and it may
    // start off the left side. The top is 10 * py: with H = 720, py is 0..71 and the top is
    // 0..710, on a 10-pixel grid.
    const int px = truncToInt(ofRandom(static_cast<float>(w + W)));
    const int py = truncToInt(ofRandom(static_cast<float>(H / 10)));

    ofColor colour;
    const float saturation = a->parameterValues[P::saturation];
    if (saturation != 0) {
        const float brightness = ofRandom(100);
        const float alpha = ofRandom(100);
        // fromHsb works on the 0..255 scale, so brightness and alpha both stay below 100 of 255.
        // The blocks are dim and let the picture through.
        colour = ofColor::fromHsb(a->parameterValues[P::hue] * 100, saturation * 100, brightness, alpha);
    } else {
        const float r = ofRandom(255);
        const float g = ofRandom(255);
        const float b = ofRandom(255);
        const float alpha = ofRandom(100);
        colour = ofColor(r, g, b, alpha);
    }

    // A height of 0 gives an empty buffer: it draws nothing but still counts as a block.
    auto block = std::make_unique<ofFbo>();
    block->allocate(w, h);
    block->begin(true);
    // The clear leaves the buffer transparent before the fill. Resetting the colour to 255
    // afterwards keeps later draws untinted.
    ofClear(0, 0, 0, 0);
    ofSetColor(colour);
    ofDrawRectangle(0, 0, static_cast<float>(w), static_cast<float>(h));
    ofSetColor(255);
    block->end();

    blocks.push_back(std::move(block));
    blockPositions.push_back(std::make_unique<ofVec2f>(static_cast<float>(px - w), static_cast<float>(10 * py)));
}

void Freezer::shift(ofFbo* source) {
    // With the default 0.4, about four ticks in ten add a fragment. The random draw is spent even
    // when nothing is added.
    if (ofRandom(1.0f) > shiftProbability) return;
    AbstractApp* a = owner();
    if (!a || !source) return;
    const int W = a->renderWidth;
    const int H = a->renderHeight;

    const int w = truncToInt(ofRandom(40, static_cast<float>(W)));
    const int h = 10 * truncToInt(ofRandom(20));
    auto fragment = std::make_unique<ofFbo>();
    fragment->allocate(w, h);

    // Source and destination corners keep the rectangle inside the frame. With W = 1280 and w =
    // 300, both sx and dx fall in 0..980.
    const int sx = truncToInt(ofRandom(0, static_cast<float>(W - w)));
    const int sy = truncToInt(ofRandom(0, static_cast<float>(H - h)));
    const int dx = truncToInt(ofRandom(static_cast<float>(W - w)));
    const int dy = truncToInt(ofRandom(static_cast<float>(H - h)));

    fragment->begin(true);
    ofClear(0, 0, 0, 0);
    // Drawing the source at (-sx, -sy) puts its point (sx, sy) at the fragment's corner.
    source->draw(static_cast<float>(-sx), static_cast<float>(-sy));
    fragment->end();

    fragments.push_back(std::move(fragment));
    fragmentPositions.push_back(std::make_unique<ofVec2f>(static_cast<float>(dx), static_cast<float>(dy)));
}

namespace {

// Removes random entries of a pair of lists until at most `limit` remain (a NaN limit removes all).
template <class A, class B>
void thin(std::vector<A>& items, std::vector<B>& positions, float limit) {
    // Each pass removes one entry at random. With 18 entries and a limit of 15, three go. A limit
    // of 4.7 leaves 4.
    while (!items.empty() && !(static_cast<float>(items.size()) <= limit)) {
        const int count = static_cast<int>(items.size());
        int k = truncToInt(ofRandom(static_cast<float>(count)));
        // The clamp keeps k a valid index even if the draw reaches count.
        k = std::min(std::max(k, 0), count - 1);
        items.erase(items.begin() + k);
        if (k < static_cast<int>(positions.size())) positions.erase(positions.begin() + k);
    }
    // the lists of a pair always have the same length
    if (positions.size() > items.size()) positions.resize(items.size());
}

// min(cap, wanted), a wanted count that is not a number allowing none.
float populationLimit(float cap, float wanted) { return std::isnan(wanted) ? 0.0f : std::min(cap, wanted); }

}  // namespace

void Freezer::update() {
    AbstractApp* a = owner();
    if (!a) return;
    // The cap is 15. A negative nBlocks value removes every block.
    thin(blocks, blockPositions, populationLimit(maxBlocks, a->parameterValues[P::nBlocks]));
    thin(fragments, fragmentPositions, populationLimit(maxFragments, a->parameterValues[P::nFreeze]));
}

void Freezer::display() {
    if (blocks.empty() && fragments.empty()) return;
    // Trimming on every display makes a lowered parameter take effect on the next frame.
    update();
    // Both bounds guard against the two lists of a pair differing in length.
    for (size_t i = 0; i < blocks.size() && i < blockPositions.size(); ++i)
        blocks[i]->draw(blockPositions[i]->x, blockPositions[i]->y);
    for (size_t i = 0; i < fragments.size() && i < fragmentPositions.size(); ++i)
        fragments[i]->draw(fragmentPositions[i]->x, fragmentPositions[i]->y);
}

void Freezer::clear() {
    blocks.clear();
    blockPositions.clear();
    fragments.clear();
    fragmentPositions.clear();
}
