#version 150
// The Mandelbrot set, stood on end: the main cardioid in the upper middle of the frame, the
// period-two bulb and the antenna hanging below it toward the bottom edge. Escape-time bands in a
// smooth cosine palette around a black set, with a soft glow where orbits pass close to the origin.
//
// The frame is the drawn texture's rectangle: texture coordinates in pixels, y growing upward (a frame
// buffer is drawn with its rows turned, so the top of the screen has the largest y).
// "mode" shifts the palette (0 = the stage colours); any value, unset included, gives a finite picture.
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float mode;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

const int kMaxIterations = 120;
const float kEscape = 256.0;

vec3 palette(float t) {
    return vec3(0.5) + vec3(0.5) * cos(6.2831853 * (vec3(1.0, 1.0, 1.0) * t + vec3(0.0, 0.15, 0.35)));
}

void main() {
    vec2 size = vec2(textureSize(tex0));
    if (size.x < 2.0 || size.y < 2.0) size = vec2(1280.0, 720.0);
    // y up, height 1 across the frame, origin in the centre
    vec2 p = (texCoordVarying - 0.5 * size) / size.y;
    // the real axis runs up the frame: the antenna (negative real part) hangs at the bottom
    vec2 c = vec2(-0.62 + p.y * 2.7, p.x * 2.7);

    vec2 z = vec2(0.0);
    float trap = 1e9;
    int n = 0;
    for (int i = 0; i < kMaxIterations; i++) {
        z = vec2(z.x * z.x - z.y * z.y, 2.0 * z.x * z.y) + c;
        trap = min(trap, dot(z, z));
        if (dot(z, z) > kEscape) break;
        n++;
    }
    float shift = isnan(mode) || isinf(mode) ? 0.0 : fract(mode * 0.1);
    vec3 rgb;
    if (n >= kMaxIterations) {
        // inside: black, with a faint glow from the orbit trap
        rgb = vec3(0.05, 0.02, 0.12) * clamp(1.0 - sqrt(trap) * 2.0, 0.0, 1.0);
    } else {
        // smooth iteration count, then a slow palette walk
        float smoothN = float(n) + 1.0 - log2(max(log2(dot(z, z)) * 0.5, 1e-6));
        float t = smoothN * 0.035 + shift;
        float fade = clamp(smoothN / 6.0, 0.0, 1.0);
        rgb = palette(t) * fade + vec3(0.9, 0.8, 1.0) * 0.25 * exp(-trap * 4.0);
    }
    fragColor = vec4(clamp(rgb, 0.0, 1.0), 1.0) * colorVarying * globalColor;
}
