#pragma once
// Colours. ofColor holds r, g, b, a on 0..255; every setter clamps.
// Hue, saturation and brightness are on the same 0..255 scale: the hue wheel
// has a period of 255 (0 red, 85 green, 127.5 cyan, 170 blue, 255 red
// again); a hue outside 0..255 wraps modulo 255. Brightness = max(r, g, b).

#include <ostream>

class ofColor;

// 0..1 floats (not clamped, as meshes may carry any value).
class ofFloatColor {
public:
    float r = 1, g = 1, b = 1, a = 1;

    ofFloatColor() = default;
    explicit ofFloatColor(float gray, float alpha = 1.f) : r(gray), g(gray), b(gray), a(alpha) {}
    ofFloatColor(float red, float green, float blue, float alpha = 1.f) : r(red), g(green), b(blue), a(alpha) {}
    ofFloatColor(const ofColor& c);  // NOLINT: implicit on purpose

    void set(float gray, float alpha = 1.f) { r = g = b = gray; a = alpha; }
    void set(float red, float green, float blue, float alpha = 1.f) { r = red; g = green; b = blue; a = alpha; }
    // h, s, v on 0..1 (hue period 1).
    static ofFloatColor fromHsb(float hue, float saturation, float brightness, float alpha = 1.f);
    void setHsb(float hue, float saturation, float brightness, float alpha = 1.f);

    float& operator[](int i);
    float operator[](int i) const;
    bool operator==(const ofFloatColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const ofFloatColor& o) const { return !(*this == o); }
    const float* data() const { return &r; }
};

class ofColor {
public:
    unsigned char r = 255, g = 255, b = 255, a = 255;

    // Constant-initialised (the named colours below are usable from any
    // other static initialiser). NaN reads as 0.
    static constexpr unsigned char clampByte(float v) {
        return !(v > 0.f) ? 0 : (v >= 255.f ? 255 : static_cast<unsigned char>(v));
    }

    constexpr ofColor() = default;
    constexpr ofColor(float gray, float alpha = 255.f)  // NOLINT: `ofColor c = 0;` is used
        : r(clampByte(gray)), g(clampByte(gray)), b(clampByte(gray)), a(clampByte(alpha)) {}
    constexpr ofColor(float red, float green, float blue, float alpha = 255.f)
        : r(clampByte(red)), g(clampByte(green)), b(clampByte(blue)), a(clampByte(alpha)) {}
    constexpr ofColor(const ofColor& color, float alpha) : r(color.r), g(color.g), b(color.b), a(clampByte(alpha)) {}
    ofColor(const ofFloatColor& c);            // NOLINT: 0..1 -> 0..255
    constexpr ofColor(const ofColor&) = default;
    ofColor& operator=(const ofColor&) = default;

    static ofColor fromHsb(float hue, float saturation, float brightness, float alpha = 255.f);
    static ofColor fromHex(int hexColor, float alpha = 255.f);   // 0xRRGGBB

    void set(float gray, float alpha = 255.f);
    void set(float red, float green, float blue, float alpha = 255.f);
    void set(const ofColor& color) { *this = color; }
    void setHex(int hexColor, float alpha = 255.f);
    int getHex() const;

    void setHsb(float hue, float saturation, float brightness, float alpha);
    void setHsb(float hue, float saturation, float brightness);   // keeps alpha
    void setHue(float hue);                 // keeps saturation and brightness
    void setSaturation(float saturation);   // keeps hue and brightness
    void setBrightness(float brightness);   // keeps hue and saturation
    float getHue() const;                   // 0..255 (0 for greys)
    float getHueAngle() const;              // degrees 0..360
    float getSaturation() const;            // 0..255
    float getBrightness() const;            // max(r, g, b)
    float getLightness() const;             // (r + g + b) / 3
    void getHsb(float& hue, float& saturation, float& brightness) const;

    ofColor& invert();                      // alpha kept
    ofColor getInverted() const;
    ofColor& lerp(const ofColor& target, float amount);
    ofColor getLerped(const ofColor& target, float amount) const;
    ofColor& normalize();
    ofColor& clamp() { return *this; }      // components are always in range

    bool operator==(const ofColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const ofColor& o) const { return !(*this == o); }
    // Arithmetic works on r, g, b (alpha kept) and clamps.
    ofColor operator+(const ofColor& o) const;
    ofColor operator-(const ofColor& o) const;
    ofColor operator*(const ofColor& o) const;   // per channel, /255
    ofColor operator*(float f) const;
    ofColor operator/(float f) const;            // /0 leaves the colour
    ofColor& operator+=(const ofColor& o) { return *this = *this + o; }
    ofColor& operator-=(const ofColor& o) { return *this = *this - o; }
    ofColor& operator*=(const ofColor& o) { return *this = *this * o; }
    ofColor& operator*=(float f) { return *this = *this * f; }
    ofColor& operator/=(float f) { return *this = *this / f; }
    unsigned char& operator[](int i);
    unsigned char operator[](int i) const;

    static float limit() { return 255.f; }

    static const ofColor white, gray, black, red, green, blue, cyan, magenta, yellow, orange;
};

std::ostream& operator<<(std::ostream& os, const ofColor& c);       // "r, g, b, a"
std::ostream& operator<<(std::ostream& os, const ofFloatColor& c);
