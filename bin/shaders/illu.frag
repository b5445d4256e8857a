#version 150
// Illustration: flat colour areas with dark outlines, like an inked drawing. levels (0..1) sets the
// strength: more strength, fewer tones (from 16 down to 2) and darker outlines; 0 leaves the picture
// unchanged. gradient (-1..1) turns the hues of the flat areas by their brightness.
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float gradient;
uniform float levels;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

const vec3 kLuma = vec3(0.299, 0.587, 0.114);

vec3 rgb2hsv(vec3 c) {
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));
    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + 1e-10)), d / (q.x + 1e-10), q.x);
}
vec3 hsv2rgb(vec3 c) {
    vec3 p = abs(fract(c.xxx + vec3(1.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return c.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), c.y);
}

void main() {
    vec2 tc = texCoordVarying;
    vec4 c = texture(tex0, tc) * colorVarying;
    float s = isnan(levels) ? 0.0 : clamp(abs(levels), 0.0, 1.0);
    if (s == 0.0) {
        fragColor = c * globalColor;
        return;
    }
    float n = floor(mix(16.0, 2.0, s) + 0.5);
    vec3 hsv = rgb2hsv(clamp(c.rgb, 0.0, 1.0));
    hsv.z = (floor(hsv.z * n) + 0.5) / n;
    hsv.y = (floor(hsv.y * n) + 0.5) / n;
    float g = isnan(gradient) ? 0.0 : clamp(gradient, -1.0, 1.0);
    hsv.x = fract(hsv.x + g * hsv.z);
    vec3 flat_ = hsv2rgb(hsv);

    // outlines where the brightness changes fast
    float l = dot(texture(tex0, tc + vec2(-1.0, 0.0)).rgb, kLuma);
    float r = dot(texture(tex0, tc + vec2(1.0, 0.0)).rgb, kLuma);
    float u = dot(texture(tex0, tc + vec2(0.0, -1.0)).rgb, kLuma);
    float d = dot(texture(tex0, tc + vec2(0.0, 1.0)).rgb, kLuma);
    float edge = length(vec2(r - l, d - u));
    float ink = smoothstep(0.08, 0.3, edge * (0.5 + s));
    fragColor = vec4(flat_ * (1.0 - ink), c.a) * globalColor;
}
