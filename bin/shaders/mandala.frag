#version 150
// Mandala: a wedge of the picture is mirrored around the centre into a round pattern that turns
// slowly with t. resolution (0..15) sets the number of mirrored pairs (2 plus its whole part); 0
// or less leaves the picture as it is. _border (0..1) darkens a soft ring at the rim of the disc;
// keepBackground (0..1) lets the picture show outside the disc (0: black there). WIDTH and HEIGHT are
// the picture's size (0 means the texture's own).
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float WIDTH;
uniform float HEIGHT;
uniform float t;
uniform float resolution;
uniform float _border;
uniform float keepBackground;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

const float PI = 3.14159265358979;

void main() {
    vec2 size = vec2(WIDTH, HEIGHT);
    if (!(size.x >= 1.0 && size.y >= 1.0)) size = vec2(textureSize(tex0));
    vec2 tc = texCoordVarying;
    vec4 original = texture(tex0, tc) * colorVarying;
    if (!(resolution > 0.0)) {
        fragColor = original * globalColor;
        return;
    }
    float folds = 2.0 + floor(min(resolution, 64.0));
    vec2 centre = 0.5 * size;
    vec2 p = tc - centre;
    float radius = 0.5 * min(size.x, size.y);
    float r = length(p);
    float turn = isnan(t) ? 0.0 : mod(t * 0.004, 2.0 * PI);
    float a = atan(p.y, p.x) + turn;
    float seg = PI / folds;
    a = mod(a, 2.0 * seg);
    if (a > seg) a = 2.0 * seg - a;
    vec2 src = centre + r * vec2(cos(a - 0.5 * seg), sin(a - 0.5 * seg));
    vec4 c = texture(tex0, src) * colorVarying;
    float rim = r / radius;
    float b = isnan(_border) ? 0.0 : clamp(_border, 0.0, 1.0);
    if (b > 0.0) c.rgb *= 1.0 - b * smoothstep(1.0 - 0.25 * b, 1.0, rim) * (1.0 - smoothstep(1.0, 1.02, rim));
    float keep = isnan(keepBackground) ? 0.0 : clamp(keepBackground, 0.0, 1.0);
    float inside = 1.0 - smoothstep(1.0, 1.0 + 1.5 / radius, rim);
    vec4 outside = mix(vec4(0.0, 0.0, 0.0, original.a), original, keep);
    fragColor = mix(outside, c, inside) * globalColor;
}
