#pragma once
// Random numbers, noise and small maths helpers.
//
// One random generator serves the whole program (a locked mt19937); every
// ofRandom call takes exactly one draw from it and no other kit function
// draws from it.

#ifndef PI
#define PI 3.14159265358979323846
#endif
#ifndef TWO_PI
#define TWO_PI 6.28318530717958647693
#endif
#ifndef HALF_PI
#define HALF_PI 1.57079632679489661923
#endif
#ifndef DEG_TO_RAD
#define DEG_TO_RAD (PI / 180.0)
#endif
#ifndef RAD_TO_DEG
#define RAD_TO_DEG (180.0 / PI)
#endif

void ofSeedRandom(unsigned int seed);
// Seeds from the clock.
void ofSeedRandom();
// Uniform in [0, max); for max < 0 in (max, 0]; 0 for max 0 or not finite.
float ofRandom(float max);
// Uniform in [min(a,b), max(a,b)), never the upper bound; a when a == b;
// 0 when a bound is not finite.
float ofRandom(float a, float b);
float ofRandomf();    // [-1, 1)
float ofRandomuf();   // [0, 1)

// Smooth simplex noise in [0, 1] (our own; values match no other program).
float ofNoise(float x);
float ofNoise(float x, float y);
float ofNoise(float x, float y, float z);
// The same in [-1, 1].
float ofSignedNoise(float x);
float ofSignedNoise(float x, float y);
float ofSignedNoise(float x, float y, float z);

// Linear map of value from [inMin, inMax] to [outMin, outMax]; an empty
// input range gives outMin. With clamp the result stays inside the output range.
float ofMap(float value, float inputMin, float inputMax, float outputMin, float outputMax, bool clamp = false);
float ofClamp(float value, float min, float max);
float ofLerp(float start, float stop, float amt);
float ofNormalize(float value, float min, float max);
bool ofInRange(float t, float min, float max);
float ofDist(float x1, float y1, float x2, float y2);
float ofDistSquared(float x1, float y1, float x2, float y2);
float ofRadToDeg(float radians);
float ofDegToRad(float degrees);
// Wraps into [from, to); an empty range gives from.
float ofWrap(float value, float from, float to);
float ofWrapDegrees(float angle, float from = -180, float to = 180);
float ofWrapRadians(float angle, float from = -PI, float to = PI);
int ofSign(float n);
int ofNextPow2(int input);
