// Effect pass functions and the per-column profiles they feed to their programs.

#include "fx/distortion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "AbstractApp.h"
#include "fxShared.h"
#include "kit/ofMain.h"
#include "parameterSlots.h"

namespace {

// Passes call this for every parameter, so while no app exists each parameter reads as 0.0f, and
// the mode flags that test it, such as omg3D and selectiveShading, take their zero branch.
float value(int slot) { return app ? app->parameterValues[slot] : 0.0f; }

float frameNumber() { return static_cast<float>(ofGetFrameNum()); }

// Entries of the tables the skew and displacement programs read; later columns reuse the last.
constexpr int kProfileEntries = 4096;

// A profile as its program reads it: a one-row table of kProfileEntries floats, the profile's first
// entries followed by zeros, handed to the program on unit 1. A table of uniforms that size would
// exceed what OpenGL guarantees a stage. The table is uploaded only when the profile's values differ
// from the last upload, or the context no longer holds it.
class ProfileTable {
public:
    // Re-uploads only when the cached copy differs, then binds the texture on unit 1 on every
    // call, because the program must see it each time it is bound.
    void bind(ofShader& program, const char* name, const std::vector<float>& profile) {
        if (!current(profile)) upload(profile);
        program.setUniformTexture(name, texture, 1);
    }

private:
    // Matches only when a table is loaded and a full-size copy exists. It compares the profile's
    // leading entries and requires the rest of the copy to be zeros. For a 3000-entry profile,
    // entries 0..2999 must be equal and entries 3000..4095 must be 0. A profile longer than 4096
    // is compared only on its first 4096 entries, which is exactly what upload kept.
    bool current(const std::vector<float>& profile) const {
        if (!texture.holdsLoadedData() || uploaded.size() != static_cast<size_t>(kProfileEntries)) return false;
        const size_t n = std::min(profile.size(), uploaded.size());
        return std::equal(profile.begin(), profile.begin() + static_cast<long>(n), uploaded.begin()) &&
               std::all_of(uploaded.begin() + static_cast<long>(n), uploaded.end(), [](float v) { return v == 0.0f; });
    }
    void upload(const std::vector<float>& profile) {
        // Assigning zeros first pads a short profile, so stale values from a longer earlier
        // profile never remain in the tail.
        uploaded.assign(static_cast<size_t>(kProfileEntries), 0.0f);
        std::copy_n(profile.begin(), std::min(profile.size(), uploaded.size()), uploaded.begin());
        texture.loadData(uploaded.data(), kProfileEntries, 1);
    }

    ofTexture texture;
    std::vector<float> uploaded;
};

// Each pass keeps its own table, so alternating skew and displace does not force either one to
// re-upload.
ProfileTable skewTable, displaceTable;

}  // namespace

void doKalei(ofFbo* src, ofFbo* dst, float mix, float sides, float offsetX, float offsetY) {
    if (!src || !dst) return;
    dst->begin(true);
    kShader.begin();
    kShader.setUniform1f("WIDTH", src->getWidth());
    kShader.setUniform1f("HEIGHT", src->getHeight());
    kShader.setUniform1f("sides", sides);
    kShader.setUniform1f("x", offsetX * src->getWidth());
    kShader.setUniform1f("y", offsetY * src->getHeight());
    kShader.setUniform1f("copy", value(P::kaleiCopy));
    kShader.setUniform1f("copyAdjust", value(P::kaleiCopyAdjust));
    kShader.setUniform1f("copyBorder", value(P::kaleiCopyBorder));
    kShader.setUniform1f("mirror", value(P::kaleiMirror));
    kShader.setUniform1f("scale", value(P::kaleiScale));
    kShader.setUniform1f("t", frameNumber());
    kShader.setUniform1f("_mix", mix);
    src->draw(0, 0);
    kShader.end();
    dst->end();
}

void sobelContours(ofFbo* src, ofFbo* dst, float intensity, float mix, float white) {
    if (!src || !dst) return;
    // A non-zero omg3D selects sobelShader; zero, including when no app exists, selects
    // sobelHDShader.
    ofShader& program = value(P::omg3D) != 0 ? sobelShader : sobelHDShader;
    dst->begin(true);
    program.begin();
    program.setUniform1f("intensity", intensity);
    program.setUniform1f("mix_", mix);
    program.setUniform1f("white", white);
    ofClear(0, 0, 0, 255);
    src->draw(0, 0);
    program.end();
    dst->end();
}

void displace(ofFbo* src, ofFbo* dst, float intensity, float probability, bool vertical) {
    if (!src || !dst) return;
    // The walk is redrawn on every call, so the displacement table usually differs and is
    // re-uploaded each frame. The skew table changes only when skewVector is refilled.
    displaceProfileWalk(displaceVector.data(), displaceVector.size(), probability);
    const float selective = value(P::selectiveShading);
    ofShader& program = selective != 0 ? displaceShader_sel : displaceShader;
    dst->begin(true);
    program.begin();
    program.setUniform1f("selective", selective);
    program.setUniform1i("WIDTH", truncToInt(src->getWidth()));
    program.setUniform1i("HEIGHT", truncToInt(src->getHeight()));
    program.setUniform1f("vertical", vertical ? 1.0f : 0.0f);
    program.setUniform1f("intensity", intensity);
    displaceTable.bind(program, "displace", displaceVector);
    src->draw(0, 0);
    program.end();
    dst->end();
}

void skew(ofFbo* src, ofFbo* dst, float intensity, float offset, int mode) {
    if (!src || !dst) return;
    const float selective = value(P::selectiveShading);
    ofShader& program = selective != 0 ? skewShader_sel : skewShader;
    dst->begin(true);
    program.begin();
    program.setUniform1f("selective", selective);
    program.setUniform1f("WIDTH", src->getWidth());
    program.setUniform1f("HEIGHT", src->getHeight());
    // The mode turns on at most one of three flags. Mode 2, for example, gives vertical 0, dist 1
    // and angle 0, while mode 0 leaves all three at 0.
    program.setUniform1f("vertical", mode == 1 ? 1.0f : 0.0f);
    program.setUniform1f("dist", mode == 2 ? 1.0f : 0.0f);
    program.setUniform1f("angle", mode == 3 ? 1.0f : 0.0f);
    program.setUniform1f("offset", offset);
    program.setUniform1f("intensity", intensity);
    skewTable.bind(program, "skew", skewVector);
    src->draw(0, 0);
    program.end();
    dst->end();
}

void blur(ofFbo* src, ofFbo* dst, float distance, float sourceMix, bool vertical, float tiltShift) {
    if (!src || !dst) return;
    dst->begin(true);
    gBlurHor.begin();
    gBlurHor.setUniform1f("vertical", vertical ? 1.0f : 0.0f);
    gBlurHor.setUniform1i("resolution", 10);
    gBlurHor.setUniform1f("blurDistance", distance);
    gBlurHor.setUniform1f("originalMix", sourceMix);
    gBlurHor.setUniform1f("brightness", 1.0f);
    gBlurHor.setUniform1f("tiltShift", tiltShift);
    // When an app exists, the render size is used rather than the source's own size.
    gBlurHor.setUniform1f("WIDTH", app ? static_cast<float>(app->renderWidth) : src->getWidth());
    gBlurHor.setUniform1f("HEIGHT", app ? static_cast<float>(app->renderHeight) : src->getHeight());
    src->draw(0, 0);
    gBlurHor.end();
    dst->end();
}

void chromaSeparation(ofFbo* src, ofFbo* dst, float intensity, float hue, float angle, float offset,
                      float sidesSaturation, float alpha) {
    if (!src || !dst) return;
    dst->begin(true);
    chromaSepShader.begin();
    chromaSepShader.setUniform1f("useTexture", 0.0f);
    chromaSepShader.setUniform1f("WIDTH", src->getWidth());
    chromaSepShader.setUniform1f("HEIGHT", src->getHeight());
    chromaSepShader.setUniform1f("intensity", intensity);
    chromaSepShader.setUniform1f("sepAlpha", alpha);
    chromaSepShader.setUniform1f("chromasepHue", hue);
    chromaSepShader.setUniform1f("chromaOffset", offset);
    chromaSepShader.setUniform1f("chromasepAngle", angle);
    chromaSepShader.setUniform1f("chromaSepMode", value(P::chromaMode));
    chromaSepShader.setUniform1f("sidesSaturation", sidesSaturation);
    // Only the sign of offset sets this flag; its magnitude still goes through chromaOffset.
    chromaSepShader.setUniform1i("aberration", offset < 0 ? 1 : 0);
    src->draw(0, 0);
    chromaSepShader.end();
    dst->end();
}

// ---- profiles ----

void skewProfileWalk(float* values, std::size_t count) {
    // The three chances are drawn once per walk, so one profile may reset often while another
    // hardly ever starts a slope.
    const float resetChance = ofRandom(0.013f);
    const float startChance = ofRandom(0.55f);
    const float slopeChance = ofRandom(0.25f);
    float base = 0, slope = 0;
    bool first = true;
    for (std::size_t i = 0; i < count; ++i) {
        // A column without a slope may start one, with probability startChance.
        if (slope == 0) {
            if (startChance > ofRandom(1.0f)) slope = ofRandom(-50, 50);
        }
        // The first column always gets a slope added. Later columns that carry a slope change it
        // with probability slopeChance.
        if (slope != 0 || first) {
            if (slopeChance > ofRandom(1.0f) || first) slope += ofRandom(-50, 50);
            first = false;
        }
        // Because base carries the previous value, the slope accumulates across columns. With a
        // slope of 10 and no jitter, columns read 10, 20, 30 and so on until a reset.
        const float v = base + ofRandom(-1, 1) + slope;
        values[i] = v;
        // A reset drops the walk back to jitter plus slope around zero.
        base = resetChance > ofRandom(1.0f) ? 0 : v;
    }
}

void displaceProfileWalk(float* values, std::size_t count, float probability) {
    // Columns before the first change stay 0. A probability of 0 leaves the whole profile zero; a
    // probability of 1 or more redraws every column.
    float held = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
        if (probability > ofRandom(1.0f)) held = ofRandom(-1, 1);
        values[i] = held;
    }
}

void fillSkewProfile() { skewProfileWalk(skewVector.data(), skewVector.size()); }

// ---- databending ----

void damageEncodedImage(ofBuffer& data, float amount) {
    const std::size_t size = data.size();
    if (size == 0) return;
    const int n = truncToInt(std::fabs(amount));
    // For amount -3.7 and 100 bytes, n is 3, giving 4 writes. For amount 500, writes is capped at
    // 100.
    const std::size_t writes = std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), size - 1) + 1;
    // The highest index is held to the int range, so the clamp on the later line cannot overflow.
    const int last = static_cast<int>(std::min<std::size_t>(size - 1, static_cast<std::size_t>(INT32_MAX)));
    char* bytes = data.getData();
    for (std::size_t k = 0; k < writes; ++k) {
        // Positions run from 5% of the size up to the full size. For 1000 bytes, that is 50 up to
        // just under 1000, truncated. Any value that reaches 1000 is clamped to 999 on the next
        // line.
        const int position = truncToInt(ofRandom(size * 5.0f / 100.0f, size * 100.0f / 100.0f));
        // The byte value is a truncated draw below 255, so it lies in 0..254.
        const int byte = truncToInt(ofRandom(255));
        bytes[std::max(0, std::min(position, last))] = static_cast<char>(byte);
    }
}
