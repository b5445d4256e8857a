#version 150
// Hue filter: only the colours near `hue` (a fraction of the colour wheel; within about a tenth of
// it, softly) keep their colour; everything else turns grey. hue 0 or less leaves the picture as it
// is (values from 1 on wrap around the wheel).
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float hue;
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
    vec4 c = texture(tex0, texCoordVarying) * colorVarying;
    if (!(hue > 0.0) || isinf(hue)) {
        fragColor = c * globalColor;
        return;
    }
    vec3 hsv = rgb2hsv(clamp(c.rgb, 0.0, 1.0));
    float d = abs(hsv.x - fract(hue));
    d = min(d, 1.0 - d);
    float keep = (1.0 - smoothstep(0.05, 0.1, d)) * smoothstep(0.05, 0.15, hsv.y);
    vec3 grey = vec3(dot(c.rgb, kLuma));
    fragColor = vec4(mix(grey, c.rgb, keep), c.a) * globalColor;
}
