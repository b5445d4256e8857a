#version 150
uniform sampler2DRect tex0;
uniform vec4 globalColor;
in vec2 texCoordVarying;
out vec4 fragColor;
// Kaleidoscope: `sides` mirrored sectors around the centre moved by (x, y) pixels, mixed with the
// picture by `_mix`. copy > 0 repeats the pattern outward (copyAdjust widens the repeat), copyBorder
// folds samples that leave the picture back in (else they stop at the edge), mirror > 0.5 mirrors
// left to right first, scale zooms (0 counts as 1), t turns the pattern slowly while copyAdjust is
// non-zero. sides 0 leaves the geometry alone.
uniform float WIDTH;
uniform float HEIGHT;
uniform float sides;
uniform float x;
uniform float y;
uniform float copy;
uniform float copyAdjust;
uniform float copyBorder;
uniform float mirror;
uniform float scale;
uniform float t;
uniform float _mix;

const float PI = 3.14159265358979;

vec2 fold(vec2 q, vec2 size) {
    vec2 m = mod(q, 2.0 * size);
    return mix(m, 2.0 * size - m, step(size, m));
}

void main() {
    vec2 size = vec2(WIDTH, HEIGHT);
    if (size.x < 1.0 || size.y < 1.0) size = vec2(textureSize(tex0));
    vec2 tc = texCoordVarying;
    vec4 original = texture(tex0, tc);

    vec2 centre = 0.5 * size + vec2(x, y);
    vec2 p = tc - centre;
    if (mirror > 0.5) p.x = -p.x;
    float zoom = abs(scale) > 0.001 ? scale : 1.0;
    float r = length(p) / zoom;
    float a = atan(p.y, p.x) + mod(t * copyAdjust * 0.002, 6.28318530718);

    float n = clamp(sides, 0.0, 64.0);
    if (n >= 0.5) {
        float seg = PI / n;
        a = mod(a, 2.0 * seg);
        if (a > seg) a = 2.0 * seg - a;
    }
    if (copy > 0.0) {
        float period = max(8.0, 0.5 * min(size.x, size.y) / (1.0 + clamp(copy, 0.0, 1.0) * 7.0) * (1.0 + abs(copyAdjust)));
        r = mod(r, period);
    }
    vec2 q = centre + r * vec2(cos(a), sin(a));
    if (copyBorder > 0.5) q = fold(q, size);
    else q = clamp(q, vec2(0.0), size);
    vec4 k = texture(tex0, q);

    fragColor = mix(original, k, clamp(_mix, 0.0, 1.0)) * globalColor;
}
