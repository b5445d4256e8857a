#version 150
// Hue craze: the colour wheel is wound n times around itself, so a gentle run of hues becomes n
// rainbows (n = 1 leaves the picture as it is; n between 0 and 1 narrows the hues instead; n of 0
// or less also leaves the picture as it is). Saturation and brightness stay.
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float n;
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
    float k = isnan(n) ? 1.0 : min(n, 64.0);
    if (!(k > 0.0) || k == 1.0) {
        fragColor = c * globalColor;
        return;
    }
    vec3 hsv = rgb2hsv(clamp(c.rgb, 0.0, 1.0));
    // past 1 the winding grows fast: hueKalei 0..1 gives 1 to 8 turns
    float turns = k > 1.0 ? 1.0 + (k - 1.0) * 7.0 : k;
    hsv.x = fract(hsv.x * turns);
    fragColor = vec4(hsv2rgb(hsv), c.a) * globalColor;
}
