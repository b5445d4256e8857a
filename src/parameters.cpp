// The parameter table: names, aliases, ranges, defaults, the slots random operations leave alone, and the
// operations that write whole groups of parameters at once (defaults, random state, canned looks, stress
// test).

#include <algorithm>
#include <cmath>

#include "tarvionex.h"

namespace {

// How initParameters treats a named slot.
enum class Default {
    // The row's `value` is written to the parameter bank. For most rows this is the kind, so the
    // table's number is the slot's start-up and reset state.
    Value,         // written with `value`
    // Rows of this kind still register their names and exclusion flag. initParameters skips them,
    // so the slot keeps whatever it held before the call, both at start-up and on later resets.
    Kept,          // left as it is
    // Computed as 1000 divided by the clamped maximum frame rate; the row's own `value` is
    // ignored. For example, at 30 fps ledPeriod becomes 1000 / 30 ≈ 33.33 ms. ledPeriod is the row
    // listed with this kind.
    PerFrameRate,  // one frame period in milliseconds at the maximum frame rate
};

// One row per named parameter. initParameterMap reads every field except `value` and `kind` to
// build the name, alias and exclusion tables. initParameters reads `slot`, `value` and `kind` to
// write defaults.
struct NamedSlot {
    // Index into parameterValues and parameterTargets. slotsAscendAndFit makes the build fail
    // unless each row's slot lies in [0, NB_PARAMETERS) and is strictly greater than the row
    // before it.
    int slot;
    const char* name;        // the name the slot is written back as
    // Stored in parameterMap next to `name`, so both spellings resolve to the slot.
    const char* secondName;  // a further name that resolves to the slot, or null
    // Stored in parameterAliases, not parameterMap. Because of this it never reaches
    // parameterNames, and so never appears in the prompt's completion list or as a written-back
    // name.
    const char* alias;       // short name consulted only when no name matches, or null
    // Read only when `kind` is Value. For the other kinds the number here has no effect.
    float value;
    // Chooses which initParameters branch writes the slot.
    Default kind;
    // initParameterMap gathers these rows into randomExcludedParameters. initParameters still
    // writes their defaults; only randomParameters and stressTestStep skip them.
    bool excluded;           // never touched by random operations
};

// A slot whose GUI fraction maps to something other than the default [0, 1]. `min` may be larger
// than `max`: bw runs from 0 down to -5, so a rising fraction gives a falling value.
struct WideRange {
    int slot;
    float min;
    float max;
};

// Rows must stay in ascending slot order with no slot repeated, or the static_assert below stops
// the build. A new named parameter needs a row here, placed by its slot number, and a matching
// count in P. Names are matched exactly and with case, so a row's spelling is exactly what a
// mapping file or prompt must type.
constexpr NamedSlot kNamedSlots[] = {
    {P::reTintHue, "reTintHue", nullptr, nullptr, 0.0f, Default::Kept, false},
    {P::omg3D, "omg3D", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::omg3D2, "omg3D2", nullptr, "o", 0.0f, Default::Value, false},
    {P::omg3D2Dist, "omg3D2Dist", "oDist", nullptr, 1.0f, Default::Value, false},
    {P::omg3D2Y, "omg3D2Y", nullptr, "oY", 0.0f, Default::Value, false},
    {P::omg3D2Alpha0, "omg3D2Alpha0", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::omg3D2AlphaZ, "omg3D2AlphaZ", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::omg3D2RollerX, "omg3D2RollerX", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::omg3D2RollerY, "omg3D2RollerY", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::omg3D2Symetry, "omg3D2Symetry", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::omg3D2Rotation, "omg3D2Rotation", nullptr, "oRot", 0.0f, Default::Value, false},
    {P::divergence, "divergence", nullptr, "omg3D2Divergence", 0.0f, Default::Value, false},
    {P::omg3D2Speed, "omg3D2Speed", nullptr, nullptr, 0.005f, Default::Value, false},
    {P::omg3D2FreeRotation, "omg3D2FreeRotation", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::omg3D2AvoidCenter, "omg3D2AvoidCenter", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::taijin, "taijin", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::thresholdAfterBall, "thresholdAfterBall", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::kinectScale, "kinectScale", nullptr, nullptr, 1.0f, Default::Value, true},
    {P::kinectMasking, "kinectMasking", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::glowResolution, "glowResolution", nullptr, nullptr, 25.0f, Default::Value, true},
    {P::omg3D2x2, "omg3D2x2", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::whiteSobel, "whiteSobel", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::randHHide, "randHHide", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::randVHide, "randVHide", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::glow, "glow", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::sobel, "sobel", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::sobelMix, "sobelMix", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::gradient, "gradient", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::contrast, "contrast", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::invert, "invert", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::vblur, "vblur", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::hblur, "hblur", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::blurOriginalMix, "blurOriginalMix", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::sharpen, "sharpen", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::sharpenMode, "sharpenMode", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::nBlocks, "nBlocks", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::nFreeze, "nFreeze", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::strobe, "strobe", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::xpixellate, "xpixellate", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::ypixellate, "ypixellate", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::embedUzi, "embedUzi", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::embedCinema, "embedCinema", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::threeDeeScene, "threeDeeScene", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::toLine, "toLine", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::toCircle, "toCircle", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::lineDa, "lineDa", nullptr, nullptr, 0.75f, Default::Value, false},
    {P::lineDx, "lineDx", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::blendType, "blendType", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::flash, "flash", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::camera, "camera", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::oscIn, "oscIn", nullptr, nullptr, 5555.0f, Default::Value, true},
    {P::typhoon, "typhoon", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::sobelPostFX, "sobelPostFX", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::warp, "warp", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::mediaX, "mediaX", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::mediaY, "mediaY", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::mediaZ, "mediaZ", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::mediaRotX, "mediaRotX", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::mediaRotY, "mediaRotY", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::mediaRotZ, "mediaRotZ", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::paint, "paint", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::multiFbos, "multiFbos", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::saturation, "saturation", nullptr, "tintSaturation", 1.0f, Default::Value, false},
    {P::hue, "hue", nullptr, "tintHue", 0.0f, Default::Value, false},
    {P::brightness, "brightness", nullptr, "tintBrightness", 1.0f, Default::Value, true},
    {P::map_mask, "map_mask", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::divergenceZ, "divergenceZ", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::tintAmp, "tintAmp", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::chromaSaturation, "chromaSaturation", nullptr, nullptr, 0.8f, Default::Value, false},
    {P::reTint, "reTint", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::tintMode, "tintMode", nullptr, nullptr, -1.0f, Default::Value, false},
    {P::randomTint, "randomTint", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::bpm, "bpm", nullptr, nullptr, 120.0f, Default::Value, true},
    {P::bpmLock, "bpmLock", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::kalei, "kalei", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::kaleiCopyBorder, "kaleiCopyBorder", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::kaleiNb, "kaleiNb", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::kalei_2, "kalei_2", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::kaleiNb_2, "kaleiNb_2", nullptr, nullptr, 8.0f, Default::Value, false},
    {P::kaleiOffX, "kaleiOffX", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::kaleiOffY, "kaleiOffY", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::skewAmp, "skewAmp", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::skewDAmp, "skewDAmp", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::skewAAmp, "skewAAmp", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::skewVAmp, "skewVAmp", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::skewSpeed, "skewSpeed", nullptr, nullptr, 0.2f, Default::Value, false},
    {P::skewVAmpMi, "skewVAmpMi", nullptr, nullptr, 0.0f, Default::Kept, false},
    {P::skewAmpMi, "skewAmpMi", nullptr, nullptr, 0.0f, Default::Kept, false},
    {P::skewBorderCopy, "skewBorderCopy", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::displaceAmp, "displaceAmp", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::displaceVAmp, "displaceVAmp", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::displaceProba, "displaceProba", nullptr, nullptr, 0.1f, Default::Value, false},
    {P::chromaOffset, "chromaOffset", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::chromaAngle, "chromaAngle", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::chromaHue, "chromaHue", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::chromaSep, "chromaSep", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::chromaSepAlpha, "chromaSepAlpha", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::doubleChroma, "doubleChroma", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::chromaSens, "chromaSens", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::sortXThresh, "sortXThresh", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::sortYThresh, "sortYThresh", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::audio, "audio", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::audioIn, "audioIn", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::selSat, "selSat", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::dualFocus, "dualFocus", nullptr, nullptr, -1.0f, Default::Value, false},
    {P::dualFocusIntensity, "dualFocusIntensity", nullptr, nullptr, 4.0f, Default::Value, false},
    {P::currentScene, "currentScene", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::antiAliasing, "antiAliasing", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::selectiveShading, "selectiveShading", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::loadMacro, "loadMacro", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::skewJumpRate, "skewJumpRate", nullptr, nullptr, 0.4f, Default::Value, true},
    {P::skewHard, "skewHard", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::skewBandingProb, "skewBandingProb", nullptr, nullptr, 0.025f, Default::Value, false},
    {P::skewBandingJumpProb, "skewBandingJumpProb", nullptr, nullptr, 0.25f, Default::Value, false},
    {P::omg3D2HardRotation, "omg3D2HardRotation", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::omg3D2Nb, "omg3D2Nb", nullptr, nullptr, 15.0f, Default::Value, true},
    {P::kaleiCopy, "kaleiCopy", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::kaleiCopyAdjust, "kaleiCopyAdjust", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::jpgGlitch, "jpgGlitch", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::background, "background", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::omg3D2Acc, "omg3D2Acc", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::stressTest, "stressTest", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::stressTestRate, "stressTestRate", nullptr, nullptr, 1.0f, Default::Value, true},
    {P::reSaturate, "reSaturate", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::prollage, "prollage", nullptr, nullptr, 0.02f, Default::Value, false},
    {P::dispose, "dispose", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::disposeFreq, "disposeFreq", nullptr, nullptr, 0.2f, Default::Value, false},
    {P::disposeX, "disposeX", nullptr, nullptr, 0.2f, Default::Value, false},
    {P::leapAutoReco, "leapAutoReco", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::hueShift, "hueShift", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::hueShiftCenter, "hueShiftCenter", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::hueShiftRange, "hueShiftRange", nullptr, nullptr, 0.1f, Default::Value, false},
    {P::hueShiftCrazy, "hueShiftCrazy", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::kaleiMirror, "kaleiMirror", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::omg3D2ZScale, "omg3D2ZScale", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::omg3D2LumaKey, "omg3D2LumaKey", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::invertCircle, "invertCircle", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::debug, "debug", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::agentSpeed, "agentSpeed", nullptr, nullptr, 0.25f, Default::Value, true},
    {P::agentNb, "agentNb", nullptr, nullptr, 25.0f, Default::Value, true},
    {P::agentShapeNb, "agentShapeNb", nullptr, nullptr, 3.0f, Default::Value, true},
    {P::agentShapeNbRand, "agentShapeNbRand", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::agentNbShapes, "agentNbShapes", nullptr, nullptr, 4.0f, Default::Value, true},
    {P::agentFill, "agentFill", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::agentRandDist, "agentRandDist", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::feedBack, "feedBack", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::nbPoints, "nbPoints", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::mediaAlpha, "mediaAlpha", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::blackCenter, "blackCenter", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::customBorders, "customBorders", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::lcd, "lcd", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::feedbackRemanence, "feedbackRemanence", nullptr, nullptr, 1.0f, Default::Value, true},
    {P::noSource, "noSource", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::erode, "erode", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::fastErode, "fastErode", nullptr, nullptr, 1.0f, Default::Value, true},
    {P::threshold, "threshold", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::rot, "rot", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::upRot, "upRot", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::pitchRot, "pitchRot", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::scale, "scale", nullptr, nullptr, 0.95f, Default::Value, false},
    {P::surprise, "surprise", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::scan, "scan", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::pace, "pace", nullptr, nullptr, 0.1f, Default::Value, false},
    {P::f_strobe, "f_strobe", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::f_invertFrame, "f_invertFrame", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::doubleInversion, "doubleInversion", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::backMask, "backMask", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::curShapeRot, "curShapeRot", nullptr, nullptr, 0.1f, Default::Value, false},
    {P::shapeRot, "shapeRot", nullptr, nullptr, 0.1f, Default::Value, false},
    {P::shapeNbPts, "shapeNbPts", nullptr, nullptr, 3.0f, Default::Value, true},
    {P::shapeStyle, "shapeStyle", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::shapeWeight, "shapeWeight", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::randomShapeColor, "randomShapeColor", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::randomText, "randomText", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::seqText, "seqText", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::randomFont, "randomFont", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::txt_randPosition, "txt_randPosition", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::txt_randSize, "txt_randSize", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::nWords, "nWords", nullptr, nullptr, 1.0f, Default::Value, true},
    {P::txt_accumulate, "txt_accumulate", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::txt_fill, "txt_fill", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::fontSize, "fontSize", nullptr, nullptr, 70.0f, Default::Value, false},
    {P::txt_rate, "txt_rate", nullptr, nullptr, 387.0f, Default::Value, true},
    {P::wordLimit, "wordLimit", nullptr, nullptr, 1000.0f, Default::Value, false},
    {P::updateLen, "updateLen", nullptr, nullptr, 200.0f, Default::Value, true},
    {P::speed, "speed", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::lines_yWeight, "lines_yWeight", nullptr, nullptr, 1.0f, Default::Value, true},
    {P::lines_zWeight, "lines_zWeight", nullptr, nullptr, 1.0f, Default::Value, true},
    {P::lines_zSquare, "lines_zSquare", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::lines_ySquare, "lines_ySquare", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::lines_yres, "lines_yres", nullptr, nullptr, 0.1f, Default::Value, true},
    {P::lines_mesh, "lines_mesh", nullptr, nullptr, 1.0f, Default::Value, true},
    {P::crtPos, "crtPos", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::pnoise, "pnoise", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::movieSpeed, "movieSpeed", nullptr, nullptr, 1.0f, Default::Value, true},
    {P::gamma, "gamma", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::adjust, "adjust", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::loopLength, "loopLength", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::loopStart, "loopStart", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::loopMode, "loopMode", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::supZoom, "supZoom", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::supRot, "supRot", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::jumpTo, "jumpTo", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::hMirror, "hMirror", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::vMirror, "vMirror", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::paintResolution, "paintResolution", nullptr, nullptr, 0.01f, Default::Value, false},
    {P::selectedPlayer, "selectedPlayer", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::syncToTempo, "syncToTempo", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::circle, "circle", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::circleSpeed, "circleSpeed", nullptr, nullptr, 0.05f, Default::Value, false},
    {P::circleRotation, "circleRotation", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::circleDist, "circleDist", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::macro, "macro", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::bypassCTRL, "bypassCTRL", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::divergenceY, "divergenceY", nullptr, "omg3D2YDivergence", 0.0f, Default::Value, false},
    {P::doubleFeedback, "doubleFeedback", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::randomSpeed, "randomSpeed", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::paintSizeDelta, "paintSizeDelta", nullptr, nullptr, 0.75f, Default::Value, false},
    {P::switchImg, "switchImg", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::autoSwitchImg, "autoSwitchImg", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::randomUzi, "randomUzi", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::uziPeriod, "uziPeriod", nullptr, nullptr, 4.0f, Default::Value, false},
    {P::macroFade, "macroFade", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::omg3D2X, "omg3D2X", nullptr, "oX", 0.0f, Default::Value, false},
    {P::transluscentUzi, "transluscentUzi", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::mask, "mask", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::resize, "resize", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::ledSaturation, "ledSaturation", nullptr, nullptr, 255.0f, Default::Value, false},
    {P::uvLight, "uvLight", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::hueKalei, "hueKalei", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::noise, "noise", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::hueFilter, "hueFilter", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::psyShift, "psyShift", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::autoRot, "autoRot", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::autoRotFreq, "autoRotFreq", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::ak47Mode, "ak47Mode", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::ak47Frame, "ak47Frame", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::lastAk47Index, "lastAk47Index", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::keying, "keying", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::bwOffset, "bwOffset", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::swapTint, "swapTint", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::draw_recording, "draw_recording", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::draw_maxConnectionLength, "draw_maxConnectionLength", nullptr, nullptr, 80.0f, Default::Value, true},
    {P::draw_minConnectionLength, "draw_minConnectionLength", nullptr, nullptr, 5.0f, Default::Value, true},
    {P::draw_pace, "draw_pace", nullptr, nullptr, 0.05f, Default::Value, true},
    {P::draw_hold, "draw_hold", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::draw_destroy, "draw_destroy", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::draw_destroyMode, "draw_destroyMode", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::draw_recInterval, "draw_recInterval", nullptr, nullptr, 7.0f, Default::Value, true},
    {P::draw_currentDrawing, "draw_currentDrawing", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::draw_random, "draw_random", nullptr, nullptr, 0.1f, Default::Value, true},
    {P::draw_randomRate, "draw_randomRate", nullptr, nullptr, 5.0f, Default::Value, true},
    {P::draw_lines, "draw_lines", nullptr, nullptr, 1.0f, Default::Value, true},
    {P::draw_points, "draw_points", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::draw_fresk, "draw_fresk", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::draw_ox, "draw_ox", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::draw_oy, "draw_oy", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::draw_oz, "draw_oz", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::draw_zSpeed, "draw_zSpeed", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::bw, "bw", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::draw_freskSpeed, "draw_freskSpeed", nullptr, nullptr, 1.0f, Default::Value, true},
    {P::draw_consecutive, "draw_consecutive", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::draw_simplify, "draw_simplify", nullptr, nullptr, 0.0f, Default::Kept, false},
    {P::frameRate, "frameRate", nullptr, nullptr, 30.0f, Default::Value, true},
    {P::draw_destruction, "draw_destruction", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::borderMaskd0, "borderMaskd0", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::otherWorlds, "otherWorlds", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::mediaScaleX, "mediaScaleX", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::mediaScaleY, "mediaScaleY", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::glitch_mode, "glitch_mode ", nullptr, nullptr, 2.0f, Default::Value, true},
    {P::glitch_thresh, "glitch_thresh ", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::map_event, "map_event", nullptr, nullptr, 1.0f, Default::Value, true},
    {P::map_remanence, "map_remanence", nullptr, nullptr, 0.67f, Default::Value, true},
    {P::map_mode, "map_mode", nullptr, nullptr, 101.0f, Default::Value, true},
    {P::map_sync, "map_sync", nullptr, nullptr, 2.0f, Default::Value, true},
    {P::map_pace, "map_pace", nullptr, nullptr, 0.005f, Default::Value, true},
    {P::map_prog, "map_prog", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::mandalaBorder, "mandalaBorder", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::audioGain, "audioGain", nullptr, nullptr, 0.0f, Default::Kept, false},
    {P::post_traitement, "post_traitement", "FXInFeedbackLoop", nullptr, 1.0f, Default::Value, false},
    {P::evolution, "evolution", nullptr, nullptr, 0.0f, Default::Kept, false},
    {P::kinect, "kinect", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::kinectRender, "kinectRender", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::randomJump, "randomJump", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::omg3DAngle, "omg3DAngle", nullptr, nullptr, 60.0f, Default::Value, false},
    {P::echoPeriod, "echoPeriod", nullptr, nullptr, 1000.0f, Default::Value, false},
    {P::echoRandom, "echoRandom", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::echoNb, "echoNb", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::drawBrightDist, "drawBrightDist", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::borderMask, "borderMask", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::kaleiScale, "kaleiScale", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::ledMode, "ledMode", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::ledSync, "ledSync", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::ledPeriod, "ledPeriod", nullptr, nullptr, 0.0f, Default::PerFrameRate, true},
    {P::ledInfo, "ledInfo", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::ledBrightness, "ledBrightness", nullptr, nullptr, 1.0f, Default::Value, true},
    {P::ledEvent, "ledEvent", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::ledTint, "ledTint", nullptr, nullptr, 180.0f, Default::Value, true},
    {P::echoAdjust, "echoAdjust", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::tiles, "tiles", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::omg3D2Strobe, "omg3D2Strobe", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::agentAngleFreq, "agentAngleFreq", nullptr, nullptr, 1.0f, Default::Value, true},
    {P::chromaMode, "chromaMode", nullptr, "chromaSepMode", 0.0f, Default::Value, false},
    {P::user1, "user1", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::user2, "user2", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::user3, "user3", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::user4, "user4", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::user5, "user5", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::omg3D2Depth, "omg3D2Depth", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::pert, "pert", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::pertEvo, "pertEvo", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::pertPersistance, "pertPersistance", nullptr, nullptr, 0.5f, Default::Value, false},
    {P::pertFreq, "pertFreq", nullptr, nullptr, 5.0f, Default::Value, false},
    {P::glitchFreq, "glitchFreq", nullptr, nullptr, 45.0f, Default::Value, false},
    {P::omg3D2ADivergence, "omg3D2ADivergence", nullptr, "aDivergence", 0.0f, Default::Value, false},
    {P::ledStrobe, "ledStrobe", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::ledAuto, "ledAuto", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::fadeOutMode, "fadeOutMode", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::pertEvoAuto, "pertEvoAuto", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::useJoyStick, "useJoyStick", nullptr, nullptr, 0.0f, Default::Value, true},
    {P::mandala, "mandala", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::squareMandala, "squareMandala", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::whitePoint, "whitePoint", nullptr, nullptr, 1.0f, Default::Value, false},
    {P::blackPoint, "blackPoint", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::pertMode, "pertMode", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::pertHue, "pertHue", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::engraving, "engraving", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::omg3D2DOF, "omg3D2DOF", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::tiltShift, "tiltShift", nullptr, nullptr, 0.0f, Default::Value, false},
    {P::illu, "illu", nullptr, nullptr, 0.0f, Default::Value, false},
};

// Slots not listed here get [0, 1] from initParameterMap. Example: omg3D2Rotation with GUI
// fraction 0.75 maps to -720 + (720 − (−720)) × 0.75 = 360.
constexpr WideRange kWideRanges[] = {
    {P::omg3D2Dist, 0.0f, 2.0f},
    {P::omg3D2Rotation, -720.0f, 720.0f},
    {P::divergence, -1.0f, 1.0f},
    {P::omg3D2Speed, -0.1f, 0.1f},
    {P::glow, 0.0f, 3.0f},
    {P::gradient, -1.0f, 1.0f},
    {P::nFreeze, 0.0f, 25.0f},
    {P::xpixellate, 0.0f, 100.0f},
    {P::ypixellate, 0.0f, 100.0f},
    {P::mediaX, -0.5f, 0.5f},
    {P::mediaY, -0.5f, 0.5f},
    {P::mediaZ, -0.5f, 0.5f},
    {P::mediaRotX, -180.0f, 180.0f},
    {P::mediaRotY, -180.0f, 180.0f},
    {P::mediaRotZ, -180.0f, 180.0f},
    {P::kaleiNb, 0.0f, 8.0f},
    {P::omg3D2Nb, 2.0f, 50.0f},
    {P::gamma, 1.0f, 5.0f},
    {P::bw, 0.0f, -5.0f},
    {P::echoNb, 0.0f, 10.0f},
    {P::borderMask, 0.0f, 2.0f},
    {P::omg3D2ADivergence, -1.0f, 1.0f},
    {P::pertEvoAuto, 0.0f, 0.1f},
    {P::mandala, 0.0f, 15.0f},
    {P::whitePoint, 0.5f, 1.0f},
    {P::blackPoint, 0.0f, 0.5f},
};

// Counted from the array itself, so adding or removing a row changes this number without further
// edits.
constexpr int kNamedSlotCount = static_cast<int>(sizeof(kNamedSlots) / sizeof(kNamedSlots[0]));
constexpr int kWideRangeCount = static_cast<int>(sizeof(kWideRanges) / sizeof(kWideRanges[0]));
// Ties the table sizes to the counts in P. A row added here without raising the count there, or
// the reverse, fails to compile instead of leaving a slot silently unnamed.
static_assert(kNamedSlotCount == P::NB_NAMED_SLOTS, "named slot count");
static_assert(kWideRangeCount == P::NB_WIDE_RANGES, "range count");

// Runs at compile time over the constexpr table. The strict `<=` test means a repeated slot fails
// as well as an out-of-order one: rows for slots 7 then 7, or 7 then 5, both return false. Names
// and kWideRanges are not checked here.
constexpr bool slotsAscendAndFit() {
    for (int i = 0; i < kNamedSlotCount; i++) {
        if (kNamedSlots[i].slot < 0 || kNamedSlots[i].slot >= NB_PARAMETERS) return false;
        if (i > 0 && kNamedSlots[i].slot <= kNamedSlots[i - 1].slot) return false;
    }
    return true;
}
static_assert(slotsAscendAndFit(), "named slots are listed once each, in order, inside the banks");

// a * truncate(b) with a in [0, 1) drawn before b in [0, 2): 0 or a, with even odds
float maybeFraction() {
    // The two draws are separate statements so that `a` is drawn before `b`. Inside one expression
    // the order in which operands are evaluated is unspecified, and a different order would pair
    // the random numbers differently.
    float a = ofRandom(0, 1);
    float b = ofRandom(0, 2);
    // trunc(b) is 0 for b in [0, 1) and 1 for b in [1, 2). Examples: b = 1.3 returns a, and b =
    // 0.7 returns 0.
    return a * std::trunc(b);
}

}  // namespace

// Rebuilds every lookup table from kNamedSlots and kWideRanges: names and aliases, then
// parameterNames from the names, then ranges, then the exclusion list. Each container is cleared
// first, so calling it again yields the same tables with no leftover entries.
void AbstractApp::initParameterMap() {
    parameterMap.clear();
    parameterAliases.clear();
    for (const NamedSlot& s : kNamedSlots) {
        // Names and aliases go into separate maps. getParameterFromName searches names first, so a
        // name always wins over an alias spelled the same way.
        parameterMap[s.name] = s.slot;
        if (s.secondName) parameterMap[s.secondName] = s.slot;
        if (s.alias) parameterAliases[s.alias] = s.slot;
    }

    // walking the map in name order leaves, for a slot with two names, the one that sorts last
    parameterNames.assign(NB_PARAMETERS, std::string());
    // Example of the rule above: post_traitement also answers to FXInFeedbackLoop. 'F' sorts
    // before 'p', so "post_traitement" is written last and kept. Likewise "oDist" sorts before
    // "omg3D2Dist".
    for (const auto& entry : parameterMap) parameterNames[entry.second] = entry.first;

    // Each slot in the banks first gets [0, 1], so every in-bank slot has an entry.
    // scaleGUIValue's "no range" branch is then reached only for slots outside [0, NB_PARAMETERS).
    parameterRanges.clear();
    for (int i = 0; i < NB_PARAMETERS; i++) parameterRanges[i] = std::make_pair(0.0f, 1.0f);
    // Runs after the defaults so that the wide ranges overwrite them.
    for (const WideRange& r : kWideRanges) parameterRanges[r.slot] = std::make_pair(r.min, r.max);

    // Built in table order, so the list comes out in ascending slot order.
    randomExcludedParameters.clear();
    for (const NamedSlot& s : kNamedSlots)
        if (s.excluded) randomExcludedParameters.push_back(s.slot);
}

// Exact and case-sensitive. Names are tried first, then aliases, and -1 is returned when neither
// matches. Example: "o" is not a name but is an alias, so it gives omg3D2's slot; "oDist" is a
// name and is found at once. Callers in the overlay and mouse code check the result against [0,
// NB_PARAMETERS) before indexing.
int AbstractApp::getParameterFromName(std::string name) {
    auto it = parameterMap.find(name);
    if (it != parameterMap.end()) return it->second;
    it = parameterAliases.find(name);
    if (it != parameterAliases.end()) return it->second;
    return -1;
}

// Turns a GUI fraction into the slot's value: lo + (hi − lo) × v. Example: gamma [1, 5] with v =
// 0.5 gives 3. Fractions at or below 0 give lo, and at or above 1 give hi.
float AbstractApp::scaleGUIValue(int slot, float v) {
    // a slot without a range maps everything to 0 (the lookup does not add an entry: the tables are
    // read-only once built, and other threads read them)
    auto it = parameterRanges.find(slot);
    if (it == parameterRanges.end()) return 0.0f;
    const float lo = it->second.first;
    const float hi = it->second.second;
    // NaN reads as 0, the start of the range; the ends are returned exactly
    if (std::isnan(v) || v <= 0.0f) return lo;
    if (v >= 1.0f) return hi;
    // The clamp keeps float rounding from stepping outside the range. Taking min and max of lo and
    // hi makes it work for reversed ranges too: bw [0, -5] with v = 0.4 gives -2, which is clamped
    // into [-5, 0] unchanged.
    const float r = lo + (hi - lo) * v;
    return std::min(std::max(r, std::min(lo, hi)), std::max(lo, hi));
}

// Consulted by randomParameters for every slot and by stressTestStep for its single pick.
bool AbstractApp::isRandomExcluded(int slot) const {
    // a slot outside the banks is never a target for random writes either
    if (slot < 0 || slot >= NB_PARAMETERS) return true;
    // 106 ints: a linear scan costs next to nothing and always agrees with the list
    return std::find(randomExcludedParameters.begin(), randomExcludedParameters.end(), slot) !=
           randomExcludedParameters.end();
}

// Writes the defaults from kNamedSlots, then copies values to targets. This leaves no gap between
// a slot's value and its target after a reset. Kept slots and slots without a row are copied as
// they stand.
void AbstractApp::initParameters() {
    // a maximum frame rate below 1 (never set so) would give an endless period
    const float fps = (std::isfinite(maxFrameRate) && maxFrameRate >= 1.0f) ? maxFrameRate : 1.0f;
    for (const NamedSlot& s : kNamedSlots) {
        switch (s.kind) {
            case Default::Value: parameterValues[s.slot] = s.value; break;
            // With maxFrameRate NaN, infinite or 0.5, fps falls back to 1 and the period becomes
            // 1000 ms.
            case Default::PerFrameRate: parameterValues[s.slot] = 1000.0f / fps; break;
            case Default::Kept: break;
        }
    }
    // Without this copy the targets would still hold their old numbers, and anything that moves
    // values toward targets would pull the fresh defaults straight back.
    std::copy(parameterValues, parameterValues + NB_PARAMETERS, parameterTargets);
}

// Excluded slots end with their defaults from initParameters. Every other slot gets 0 with 90%
// odds (not its default). With 10% odds it gets a random value: in [0.5, 1.5) for saturation and
// gamma, in [0, 1) for the rest.
void AbstractApp::randomParameters() {
    initParameters();
    for (int i = 0; i < NB_PARAMETERS; i++) {
        if (isRandomExcluded(i)) continue;
        float number = 0.0f;
        // One draw per non-excluded slot, plus a second draw when it passes, so the sequence of
        // random numbers depends on how many slots are excluded.
        if (ofRandom(1) < 0.1f) {
            if (i == P::saturation || i == P::gamma)
                number = 1.0f + ofRandom(-0.5f, 0.5f);
            else
                number = ofRandom(1);
        }
        // Values and targets get the same number, so the new state holds at once instead of being
        // approached over time.
        parameterValues[i] = number;
        parameterTargets[i] = number;
    }
    // Whatever the loop drew for gamma, it ends at 1 in both banks.
    parameterValues[P::gamma] = 1.0f;
    parameterTargets[P::gamma] = 1.0f;
}

void applyNiceRandom(AbstractApp& a, int type) {
    float* t = a.parameterTargets;
    t[P::skewAmp] = 0;
    t[P::reTint] = 0;
    t[P::saturation] = 1;
    t[P::displaceAmp] = 0;
    t[P::hueShift] = 0;
    t[P::omg3D2] = 0;
    t[P::kalei] = 0;
    t[P::pert] = 0;
    t[P::nFreeze] = 0;

    // every draw is its own statement: the order of draws is part of the behaviour
    switch (type) {
        // Type 0 sets rates of 0.3 for the three slots it moves, with a tunnel and kaleidoscope
        // look.
        case 0:
            a.parameterRates[P::mediaRotZ] = 0.3f;
            // Adds to the current target instead of replacing it, so repeated calls keep turning
            // mediaRotZ by up to 120 degrees each way.
            t[P::mediaRotZ] += ofRandom(-120, 120);
            a.parameterRates[P::mediaZ] = 0.3f;
            t[P::mediaZ] = ofRandom(0, 0.3f);
            t[P::omg3D2] = 1;
            t[P::omg3D2Dist] = ofRandom(0.5f, 1);
            // trunc of a draw in [0, 12) gives 0 to 11, so the rotation is a multiple of 45 from 0
            // to 495.
            t[P::omg3D2Rotation] = 45 * std::trunc(ofRandom(0, 12));
            t[P::omg3D2HardRotation] = 1;
            a.parameterRates[P::kalei] = 0.3f;
            t[P::kalei] = ofRandom(0, 1);
            // Whole numbers 0 to 4.
            t[P::kaleiNb] = std::trunc(ofRandom(0, 5));
            break;
        // Type 1: each maybeFraction call gives sobel, pert and skewAmp an even chance of staying
        // at 0.
        case 1:
            t[P::sobel] = maybeFraction();
            t[P::pert] = maybeFraction();
            t[P::pertEvoAuto] = ofRandom(0, 0.2f);
            t[P::pertFreq] = ofRandom(1, 10);
            t[P::skewAmp] = maybeFraction();
            break;
        case 2: {
            t[P::hue] = ofRandom(0, 1);
            t[P::reTint] = ofRandom(0, 1);
            t[P::hueShift] = ofRandom(0, 1);
            // trunc of a draw in [0, 2) switches hueShiftCrazy to 0 or 1 with even odds.
            t[P::hueShiftCrazy] = std::trunc(ofRandom(0, 2));
            t[P::sobel] = maybeFraction();
            t[P::pert] = maybeFraction();
            t[P::displaceAmp] = maybeFraction();
            // Cubing pushes the probability toward small values: r = 0.5 gives 0.125, and r = 0.9
            // gives about 0.73.
            const float r = ofRandom(0, 1);
            t[P::displaceProba] = r * r * r;
            // Same pattern as maybeFraction, scaled to [0, 6). `m` and `b` are separate statements
            // so `m` is drawn first. nFreeze ends at 0 or at m, with even odds.
            const float m = ofRandom(0, 6);
            const float b = ofRandom(0, 2);
            t[P::nFreeze] = m * std::trunc(b);
            break;
        }
        // Any other type leaves only the reset above.
        default:
            break;
    }
}

// Does nothing while stressTest is 0. Otherwise each call picks one slot at random and may change
// its target. If the pick is excluded, the call ends with no further draw. If not, the slot is
// changed with probability stressTestRate, e.g. about a quarter of non-excluded picks at 0.25, and
// every time at 1 or above. A change sets the target to 0 or to a random value in [0, 1), with
// even odds.
void stressTestStep(AbstractApp& a) {
    if (a.parameterValues[P::stressTest] == 0) return;
    // the draw lies below 350; the clamp only guards the bank bounds
    const int k = std::min(std::max(truncToInt(ofRandom(NB_PARAMETERS)), 0), NB_PARAMETERS - 1);
    // Excluded picks simply waste the call, so the real rate of change falls as more slots are
    // excluded.
    if (a.isRandomExcluded(k)) return;
    if (ofRandom(1) < a.parameterValues[P::stressTestRate]) {
        // Only the target moves; the value is left for whatever moves values toward targets.
        if (ofRandom(1) < 0.5f)
            a.parameterTargets[k] = 0;
        else
            a.parameterTargets[k] = ofRandom(1);
    }
}

// Forwards to the free function, so the looks can be applied to any AbstractApp.
void tarvionex::niceRandom(int type) { applyNiceRandom(*this, type); }

// Forwards to stressTestStep; it changes at most one target per call.
void tarvionex::doStressTest() { stressTestStep(*this); }
