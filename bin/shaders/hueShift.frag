#version 150
// Hue shift: the colours whose hue lies within `range` of `center` (fractions of the colour wheel)
// turn by `intensity` of the wheel, fading out toward the edge of the range; other hues and greys
// stay. intensity 0 leaves the picture as it is. crazyMode (0..1) makes the turn grow with the
// brightness of each pixel, up to ten times, which breaks smooth areas into bands of colour.
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float center;
uniform float intensity;
uniform float range;
uniform float crazyMode;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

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
    float k = isnan(intensity) ? 0.0 : clamp(intensity, -16.0, 16.0);
    if (k == 0.0) {
        fragColor = c * globalColor;
        return;
    }
    vec3 hsv = rgb2hsv(clamp(c.rgb, 0.0, 1.0));
    float centre = isnan(center) ? 0.0 : fract(center);
    float d = abs(hsv.x - centre);
    d = min(d, 1.0 - d);
    float r = clamp(isnan(range) ? 0.0 : abs(range), 0.0, 0.5);
    float w = r > 0.0 ? 1.0 - smoothstep(0.5 * r, r, d) : 0.0;
    float crazy = isnan(crazyMode) ? 0.0 : clamp(crazyMode, 0.0, 1.0);
    float turn = k * w * mix(1.0, 10.0 * hsv.z, crazy);
    hsv.x = fract(hsv.x + turn);
    vec3 rgb = w > 0.0 ? hsv2rgb(hsv) : c.rgb;
    fragColor = vec4(rgb, c.a) * globalColor;
}
