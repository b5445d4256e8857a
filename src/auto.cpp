// Automation step and text form.

#include "auto.h"

#include <cmath>
#include <cstdint>

#include "AbstractApp.h"
#include "parameterSlots.h"

namespace {

const char* const kindWords[] = {"AUDIO", "OSC", "NOTEON", "CC", "LEAP", "DUR", "BPM"};
const int nbKinds = 7;

// A random pick farther than 0.2 from the previous one takes about two draws; the bound only keeps
// a broken generator from hanging the caller.
const int maxRandomDraws = 10000;

}  // namespace

Auto::Auto(AbstractApp* application, int parameter) : application(application), parameter(parameter) {}

std::string Auto::kindWord(int kind) {
    if (kind < 0 || kind >= nbKinds) return "";
    return kindWords[kind];
}

int Auto::kindFromWord(const std::string& word) {
    for (int k = 0; k < nbKinds; k++) {
        if (word == kindWords[k]) return k;
    }
    return -1;
}

float Auto::lookup(float u) const {
    const int n = static_cast<int>(values.size());
    if (n == 0) return 0;
    if (n == 1) return values[0];
    if (!(u >= 0)) return values[0];  // below 0, or not a number
    if (u > 1) return values[n - 1];

    const float g = static_cast<float>(n - 1);
    int i = truncToInt(u * g);
    if (i < 0) i = 0;
    if (i > n - 1) i = n - 1;
    const int j = (i + 1 < n - 1) ? i + 1 : n - 1;
    if (i == j) return values[n - 1];

    // The line through (i / g, yi) and (j / g, yj) at u; in double so that values near the float
    // limits cannot overflow into infinities.
    const double yi = values[i];
    const double yj = values[j];
    const double xi = static_cast<double>(i) / g;
    const double xj = static_cast<double>(j) / g;
    double y = yi + (yj - yi) * (static_cast<double>(u) - xi) / (xj - xi);
    const double lo = yi < yj ? yi : yj;
    const double hi = yi < yj ? yj : yi;
    if (!(y >= lo)) y = lo;
    if (y > hi) y = hi;
    return static_cast<float>(y);
}

void Auto::update(float input) {
    if (!application || parameter < 0 || parameter >= NB_PARAMETERS) return;
    AbstractApp& a = *application;
    const int p = parameter;

    // the easing rate, on every step (a "saw" automation jumps while its input is positive)
    a.parameterRates[p] = (sawMode && input > 0) ? 1.0f : rate;

    // the LED event only counts steps
    if (p == P::ledEvent) {
        a.parameterValues[p] += 1;
        a.parameterTargets[p] += 1;
        return;
    }

    // "bin": the input is on or off
    if (binMode) input = input >= 0.0001f ? 1.0f : 0.0f;

    float out;
    if (kind == DUR || kind == BPM) {
        // DUR and BPM: a clock on the count of drawn frames, assuming they come at the frame-rate cap
        float cap = a.frameRateCap;
        if (!(cap >= 1)) cap = 1;
        const int64_t frames = static_cast<int64_t>(a.frameCounter) * 1000;
        const float now = static_cast<float>(frames) / cap;
        if (lastClock != -1) {
            clockPosition = truncToInt(static_cast<float>(clockPosition) +
                                       static_cast<float>(direction) * (now - static_cast<float>(lastClock)));
        }
        if (clockPosition < 0) {
            direction = 1;
            clockPosition = 0;
        }
        lastClock = truncToInt(now);

        // Four beats to the bar. A clock without a period of at least one millisecond (a duration
        // of 0, negative bars, no tempo) stands still and writes nothing.
        int period = duration;
        if (bars != 0) {
            const float bpm = a.parameterValues[P::bpm];
            if (!(bpm > 0)) return;
            period = truncToInt(bars * 240000.0f / bpm);
        }
        if (period < 1) return;

        float u = static_cast<float>(clockPosition) / static_cast<float>(period);
        if (u < 0) u = 0;
        if (u > 1) u = 1;
        out = lookup(u);

        bool periodOver = false;
        if (loopMode == 2) {
            if (clockPosition > period) {
                periodOver = true;
                direction = -1;
            }
        } else if (clockPosition >= period) {
            periodOver = true;
            clockPosition = clockPosition % period;
        }

        if (randomMode > 0) {
            if (!periodOver) return;
            out = lookup(ofRandom(1));
            if (binMode) out = out > 0 ? 1.0f : 0.0f;
            if (intMode) out = std::ceil(out);
            a.parameterValues[p] = out;
            a.parameterTargets[p] = out;
            return;
        }
    } else if (invertMode) {
        // "invert": a toggle, whatever the input
        out = a.parameterTargets[p] == 0 ? 1.0f : 0.0f;
    } else if (randomMode != 0) {
        // "random": a new point, well away from the previous one
        if (!(input > 0)) return;
        float pick = ofRandom(1);
        for (int draws = 1; !(std::fabs(pick - lastRandom) > 0.2f) && draws < maxRandomDraws; draws++) {
            pick = ofRandom(1);
        }
        lastRandom = pick;
        out = lookup(pick);
    } else {
        // the input mapped through the value list
        out = lookup(input);
    }

    // shaped by "bin" and "int", into the target ("transcient": into the value only)
    if (binMode) out = out > 0 ? 1.0f : 0.0f;
    if (intMode) out = std::ceil(out);
    if (transientMode) {
        a.parameterValues[p] = out;
    } else {
        a.parameterTargets[p] = out;
    }
}

std::string Auto::getCoreStr() {
    std::string s;
    if (application && parameter >= 0 && parameter < static_cast<int>(application->parameterNames.size())) {
        s = application->parameterNames[parameter];
    }
    s += ",";
    for (size_t i = 0; i < values.size(); i++) {
        if (i > 0) s += "/";
        s += ofToString(values[i]);
    }
    if (kind != DUR && kind != BPM) s += "," + ofToString(rate);
    return s;
}

std::string Auto::toString() {
    std::string s = kindWord(kind) + "," + getCoreStr();
    switch (kind) {
    case AUDIO:
        s += "," + ofToString(channel);
        break;
    case OSC:
        s += "," + oscAddress;
        break;
    case NOTEON:
        s += "," + ofToString(channel) + "," + ofToString(lowNumber);
        if (highNumber != lowNumber) s += "/" + ofToString(highNumber);
        break;
    case CC:
        s += "," + ofToString(channel) + "," + ofToString(lowNumber);
        break;
    case LEAP:
        s += "," + leapAxis;
        break;
    case DUR:
        s += "," + ofToString(duration);
        break;
    case BPM:
        s += "," + ofToString(bars);
        break;
    default:
        break;
    }
    return s + " " + optionWord;
}
