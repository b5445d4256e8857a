#pragma once
// Effect pass functions shared by the FX chain and the 3D tunnel, and the two per-column profiles
// they hand to their programs.
//
// Every pass has the same shape: begin dst (screen set-up of dst's size), bind one shared program,
// set its uniforms, draw src at (0, 0) at its own size over whatever dst holds (only sobelContours
// clears dst first, to opaque black), unbind, end. None swaps the pair, allocates or reports
// failure; a program that did not load copies src unchanged.

#include <cstddef>

class ofBuffer;
class ofFbo;

// Kaleidoscope ("kalei"): `sides` mirrored sectors around (offsetX, offsetY) (fractions of the
// source size), mixed with the source by `mix`; copy, mirror and scale come from the parameters.
void doKalei(ofFbo* src, ofFbo* dst, float mix, float sides, float offsetX, float offsetY);
// Edge contours ("sobel" while omg3D is non-zero, else "sobelHD"), mixed with the source by `mix`.
void sobelContours(ofFbo* src, ofFbo* dst, float intensity, float mix, float white);
// Random per-column displacement: refills displaceVector, then "displace" (or "displace_selective").
void displace(ofFbo* src, ofFbo* dst, float intensity, float probability, bool vertical);
// Skew by the fixed per-column profile skewVector; mode 0 horizontal, 1 vertical, 2 distance,
// 3 angle (any other value acts as 0).
void skew(ofFbo* src, ofFbo* dst, float intensity, float offset, int mode);
// One-direction gaussian blur ("gblurHD"); WIDTH and HEIGHT come from the render size.
void blur(ofFbo* src, ofFbo* dst, float distance, float sourceMix, bool vertical, float tiltShift);
// Colour-channel separation ("chromaSepOnly"); a negative offset switches to radial aberration.
void chromaSeparation(ofFbo* src, ofFbo* dst, float intensity, float hue, float angle, float offset,
                      float sidesSaturation, float alpha);

// ---- profiles ----
// The skew walk over `count` columns: a piecewise-linear ramp with small jitter, drawn from the
// program's random generator (same seed, same profile).
void skewProfileWalk(float* values, std::size_t count);
// The displacement walk over `count` columns: each column keeps its left neighbour's value, except
// that with chance `probability` it starts a new one in [-1, 1).
void displaceProfileWalk(float* values, std::size_t count, float probability);
// Fills the whole shared skewVector by the skew walk (start-up and after each resolution change).
void fillSkewProfile();

// ---- databending ----
// Overwrites n + 1 bytes of encoded image data with random values, n = |amount| truncated (never
// more writes than there are bytes); the first 5 % of the data, where the header lies, stays intact.
void damageEncodedImage(ofBuffer& data, float amount);
