/*
 * Gives the kit its two colour types: ofColor keeps byte channels on a 0..255 scale, ofFloatColor
 * keeps floats on a 0..1 scale. Both build colours from hue, saturation and brightness through one
 * shared helper that works on the 0..255 scale; the float type scales its inputs up by 255 and
 * divides the result back down. Byte results pass through roundByte and ofColor::clampByte. getHsb
 * derives the three components back from the bytes, and setHue, setSaturation and setBrightness
 * read them, replace one component and write the colour back with its alpha kept.
 */
#include "kit/ofColor.h"

#include <algorithm>
#include <cmath>

namespace {
unsigned char toByte(float v) { return ofColor::clampByte(v); }

// NaN fails the v > 0 test and becomes 0, so the result always lies in 0..255.
float clampUnit255(float v) {
    if (!(v > 0.f)) return 0.f;
    return v > 255.f ? 255.f : v;
}

// Hue wraps with the wheel's period of 255.
float wrapHue(float h) {
    // For example, -10 wraps to 245 and 510 to 0; a non-finite hue becomes 0.
    if (!std::isfinite(h)) return 0.f;
    float w = std::fmod(h, 255.f);
    // For a tiny negative remainder, adding 255 can round to exactly 255.0f, which the next line
    // maps back to 0.
    if (w < 0.f) w += 255.f;
    if (w >= 255.f) w = 0.f;
    return w;
}

void hsbToRgb(float hue, float saturation, float brightness, float& r, float& g, float& b) {
    hue = wrapHue(hue);
    saturation = clampUnit255(saturation);
    brightness = clampUnit255(brightness);
    // With no saturation the colour is grey and the hue is ignored.
    if (saturation == 0.f) {
        r = g = b = brightness;
        return;
    }
    // Splits the wheel into six sectors. Hue 100 gives hueSix 2.353, so sector 2 with frac 0.353.
    // The clamp to 5 keeps rounding near 255 inside the switch.
    float hueSix = hue * 6.f / 255.f;
    int sector = static_cast<int>(hueSix);
    if (sector > 5) sector = 5;
    float frac = hueSix - static_cast<float>(sector);
    float sat = saturation / 255.f;
    float v = brightness;
    float p = v * (1.f - sat);
    float q = v * (1.f - sat * frac);
    float t = v * (1.f - sat * (1.f - frac));
    // Hue 0 with saturation and brightness 255 gives t = 0 in sector 0, so (255, 0, 0).
    switch (sector) {
        case 0: r = v; g = t; b = p; break;
        case 1: r = q; g = v; b = p; break;
        case 2: r = p; g = v; b = t; break;
        case 3: r = p; g = q; b = v; break;
        case 4: r = t; g = p; b = v; break;
        default: r = v; g = p; b = q; break;
    }
}

// Rounded to the nearest byte (keeps HSB round trips within one step).
unsigned char roundByte(float v) { return toByte(v + 0.5f); }
}  // namespace

// ---- ofFloatColor ---------------------------------------------------------------
ofFloatColor::ofFloatColor(const ofColor& c) : r(c.r / 255.f), g(c.g / 255.f), b(c.b / 255.f), a(c.a / 255.f) {}

ofFloatColor ofFloatColor::fromHsb(float hue, float saturation, float brightness, float alpha) {
    ofFloatColor c;
    c.setHsb(hue, saturation, brightness, alpha);
    return c;
}

// Takes 0..1 inputs, so a hue of 1.0 wraps to the same colour as 0. Alpha is stored without
// clamping.
void ofFloatColor::setHsb(float hue, float saturation, float brightness, float alpha) {
    float rr, gg, bb;
    hsbToRgb(hue * 255.f, saturation * 255.f, brightness * 255.f, rr, gg, bb);
    r = rr / 255.f;
    g = gg / 255.f;
    b = bb / 255.f;
    a = alpha;
}

// Any index other than 0, 1 or 2, negative ones included, selects alpha.
float& ofFloatColor::operator[](int i) {
    switch (i) {
        case 0: return r;
        case 1: return g;
        case 2: return b;
        default: return a;
    }
}
float ofFloatColor::operator[](int i) const {
    switch (i) {
        case 0: return r;
        case 1: return g;
        case 2: return b;
        default: return a;
    }
}

// ---- ofColor ------------------------------------------------------------------------
constexpr ofColor ofColor::white(255, 255, 255);
constexpr ofColor ofColor::gray(128, 128, 128);
constexpr ofColor ofColor::black(0, 0, 0);
constexpr ofColor ofColor::red(255, 0, 0);
constexpr ofColor ofColor::green(0, 255, 0);
constexpr ofColor ofColor::blue(0, 0, 255);
constexpr ofColor ofColor::cyan(0, 255, 255);
constexpr ofColor ofColor::magenta(255, 0, 255);
constexpr ofColor ofColor::yellow(255, 255, 0);
constexpr ofColor ofColor::orange(255, 165, 0);

ofColor::ofColor(const ofFloatColor& c)
    : r(roundByte(c.r * 255.f)), g(roundByte(c.g * 255.f)), b(roundByte(c.b * 255.f)), a(roundByte(c.a * 255.f)) {}

ofColor ofColor::fromHsb(float hue, float saturation, float brightness, float alpha) {
    ofColor c;
    c.setHsb(hue, saturation, brightness, alpha);
    return c;
}

ofColor ofColor::fromHex(int hexColor, float alpha) {
    ofColor c;
    c.setHex(hexColor, alpha);
    return c;
}

void ofColor::set(float gray, float alpha) {
    r = g = b = toByte(gray);
    a = toByte(alpha);
}

void ofColor::set(float red, float green, float blue, float alpha) {
    r = toByte(red);
    g = toByte(green);
    b = toByte(blue);
    a = toByte(alpha);
}

// Bits 16..23 give red, 8..15 green and 0..7 blue, and higher bits are ignored; 0xFF8000 gives
// (255, 128, 0).
void ofColor::setHex(int hexColor, float alpha) {
    r = static_cast<unsigned char>((hexColor >> 16) & 0xff);
    g = static_cast<unsigned char>((hexColor >> 8) & 0xff);
    b = static_cast<unsigned char>(hexColor & 0xff);
    a = toByte(alpha);
}

// Alpha is not part of the value.
int ofColor::getHex() const { return (r << 16) | (g << 8) | b; }

void ofColor::setHsb(float hue, float saturation, float brightness, float alpha) {
    float rr, gg, bb;
    hsbToRgb(hue, saturation, brightness, rr, gg, bb);
    r = roundByte(rr);
    g = roundByte(gg);
    b = roundByte(bb);
    a = toByte(alpha);
}

// Keeps the current alpha.
void ofColor::setHsb(float hue, float saturation, float brightness) { setHsb(hue, saturation, brightness, a); }

// Brightness is the largest channel and saturation is (max - min) / max scaled to 255. The hue
// sector follows from which channel is largest: (255, 128, 0) gives h = 0.502 and hue ≈ 21.3.
void ofColor::getHsb(float& hue, float& saturation, float& brightness) const {
    float mx = std::max({r, g, b});
    float mn = std::min({r, g, b});
    brightness = mx;
    if (mx == mn) {
        hue = 0.f;
        saturation = 0.f;
        return;
    }
    saturation = (mx - mn) / mx * 255.f;
    float d = mx - mn;
    float h;
    if (r == mx) h = (static_cast<float>(g) - b) / d;          // -1..1
    else if (g == mx) h = 2.f + (static_cast<float>(b) - r) / d;
    else h = 4.f + (static_cast<float>(r) - g) / d;
    // Red largest with blue above green, e.g. (255, 0, 128), gives h = -0.502, which wraps to
    // 5.498, so hue ≈ 233.7.
    if (h < 0.f) h += 6.f;
    hue = h / 6.f * 255.f;
    if (hue >= 255.f) hue = 0.f;
}

float ofColor::getHue() const {
    float h, s, v;
    getHsb(h, s, v);
    return h;
}
float ofColor::getHueAngle() const { return getHue() * 360.f / 255.f; }
float ofColor::getSaturation() const {
    float h, s, v;
    getHsb(h, s, v);
    return s;
}
float ofColor::getBrightness() const { return std::max({r, g, b}); }
float ofColor::getLightness() const { return (static_cast<float>(r) + g + b) / 3.f; }

// On a grey colour, saturation reads as 0, so a new hue leaves the colour unchanged.
void ofColor::setHue(float hue) {
    float h, s, v;
    getHsb(h, s, v);
    setHsb(hue, s, v);
}
void ofColor::setSaturation(float saturation) {
    float h, s, v;
    getHsb(h, s, v);
    setHsb(h, saturation, v);
}
void ofColor::setBrightness(float brightness) {
    float h, s, v;
    getHsb(h, s, v);
    setHsb(h, s, brightness);
}

ofColor& ofColor::invert() {
    r = static_cast<unsigned char>(255 - r);
    g = static_cast<unsigned char>(255 - g);
    b = static_cast<unsigned char>(255 - b);
    return *this;
}
ofColor ofColor::getInverted() const {
    ofColor c = *this;
    return c.invert();
}

ofColor& ofColor::lerp(const ofColor& target, float amount) {
    // A non-finite amount counts as 0 and leaves the colour unchanged. Halfway from 0 to 255 gives
    // 127.5 before rounding.
    float t = std::isfinite(amount) ? std::clamp(amount, 0.f, 1.f) : 0.f;
    r = roundByte(r + (target.r - r) * t);
    g = roundByte(g + (target.g - g) * t);
    b = roundByte(b + (target.b - b) * t);
    a = roundByte(a + (target.a - a) * t);
    return *this;
}
ofColor ofColor::getLerped(const ofColor& target, float amount) const {
    ofColor c = *this;
    return c.lerp(target, amount);
}

// Scales so the largest channel reaches 255 and passes alpha through set unchanged: (100, 50, 0)
// becomes (255, 127.5, 0) before conversion. Black is left as it is.
ofColor& ofColor::normalize() {
    float mx = getBrightness();
    if (mx > 0.f) {
        float k = 255.f / mx;
        set(r * k, g * k, b * k, a);
    }
    return *this;
}

// Sums go through the float constructor, so results above 255 or below 0 are handed to its
// clamping. The alpha is always the left operand's.
ofColor ofColor::operator+(const ofColor& o) const {
    return ofColor(static_cast<float>(r) + o.r, static_cast<float>(g) + o.g, static_cast<float>(b) + o.b, a);
}
ofColor ofColor::operator-(const ofColor& o) const {
    return ofColor(static_cast<float>(r) - o.r, static_cast<float>(g) - o.g, static_cast<float>(b) - o.b, a);
}
// Each channel is scaled by the other's channel / 255, e.g. 200 × 128/255 ≈ 100.4.
ofColor ofColor::operator*(const ofColor& o) const {
    return ofColor(r * (o.r / 255.f), g * (o.g / 255.f), b * (o.b / 255.f), a);
}
ofColor ofColor::operator*(float f) const { return ofColor(r * f, g * f, b * f, a); }
ofColor ofColor::operator/(float f) const {
    // Dividing by zero returns an unchanged copy.
    if (f == 0.f) return *this;
    return ofColor(r / f, g / f, b / f, a);
}

unsigned char& ofColor::operator[](int i) {
    switch (i) {
        case 0: return r;
        case 1: return g;
        case 2: return b;
        default: return a;
    }
}
unsigned char ofColor::operator[](int i) const {
    switch (i) {
        case 0: return r;
        case 1: return g;
        case 2: return b;
        default: return a;
    }
}

std::ostream& operator<<(std::ostream& os, const ofColor& c) {
    // Casts to int so the channels print as numbers rather than characters.
    return os << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a);
}
std::ostream& operator<<(std::ostream& os, const ofFloatColor& c) {
    return os << c.r << ", " << c.g << ", " << c.b << ", " << c.a;
}
