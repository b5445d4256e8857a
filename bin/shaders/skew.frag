#version 150
uniform sampler2DRect tex0;
uniform vec4 globalColor;
in vec2 texCoordVarying;
out vec4 fragColor;
// Skew by the per-column profile `skew` (a ramp of values in the hundreds or thousands; a one-row table
// of floats, entry k at texel (k, 0), at most 4096 entries), scrolled by
// `offset` and scaled by `intensity` (pixels per profile unit). Modes: horizontal (rows slide
// sideways), vertical (columns slide), dist (samples move along the radius from the centre) and
// angle (samples turn about the centre, by an arc of that many pixels). Samples wrap around.
uniform float selective;
uniform float WIDTH;
uniform float HEIGHT;
uniform float vertical;
uniform float dist;
uniform float angle;
uniform float offset;
uniform float intensity;
uniform sampler2DRect skew;

float entry(float i, float n) {
    float k = mod(floor(i) + floor(mod(offset, n)), n);
    float last = float(textureSize(skew).x - 1);
    return texelFetch(skew, ivec2(int(clamp(k, 0.0, last)), 0)).r;
}

void main() {
    vec2 size = vec2(WIDTH, HEIGHT);
    if (size.x < 1.0 || size.y < 1.0) size = vec2(textureSize(tex0));
    float n = clamp(floor(size.x), 1.0, 4096.0);
    vec2 tc = texCoordVarying;
    vec4 original = texture(tex0, tc);
    vec2 q = tc;
    if (dist > 0.5 || angle > 0.5) {
        vec2 centre = 0.5 * size;
        vec2 p = tc - centre;
        float r = length(p);
        float a = atan(p.y, p.x);
        float s = entry(r, n) * intensity;
        if (dist > 0.5) r = abs(r + s);
        else a += s / max(r, 1.0);
        q = centre + r * vec2(cos(a), sin(a));
    } else if (vertical > 0.5) {
        q.y += entry(tc.x, n) * intensity;
    } else {
        q.x += entry(tc.y, n) * intensity;
    }
    q = mod(q, size);
    vec4 moved = texture(tex0, q);
    fragColor = moved * globalColor;
}
