#version 150
uniform sampler2DRect tex0;
uniform vec4 globalColor;
in vec2 texCoordVarying;
out vec4 fragColor;
// Colour-channel separation: the red and blue channels come from copies of the picture pushed
// apart along chromasepAngle (turns), by (intensity + chromaOffset) x 5 % of the width. With
// aberration 1 (a negative offset) the push points away from the centre and grows toward the edges.
// The side copies are re-saturated by sidesSaturation and turned by chromasepHue; chromaSepMode
// above 0.5 keeps them whole (two tinted ghosts) instead of one channel each; sepAlpha fades the
// effect. useTexture is not used by this pass. No push leaves the picture unchanged.
uniform float useTexture;
uniform float WIDTH;
uniform float HEIGHT;
uniform float intensity;
uniform float sepAlpha;
uniform float chromasepHue;
uniform float chromaOffset;
uniform float chromasepAngle;
uniform float chromaSepMode;
uniform float sidesSaturation;
uniform int aberration;

vec3 rgb2hsv(vec3 c) {
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));
    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    float e = 1.0e-10;
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);
}

vec3 hsv2rgb(vec3 c) {
    vec3 p = abs(fract(c.xxx + vec3(1.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return c.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), c.y);
}

vec3 side(vec3 c, float hueTurn) {
    vec3 h = rgb2hsv(c);
    h.x = fract(h.x + hueTurn);
    h.y = clamp(h.y * max(sidesSaturation, 0.0), 0.0, 1.0);
    return hsv2rgb(h);
}

void main() {
    vec2 size = vec2(WIDTH, HEIGHT);
    if (size.x < 1.0 || size.y < 1.0) size = vec2(textureSize(tex0));
    vec2 tc = texCoordVarying;
    vec4 c = texture(tex0, tc);

    vec2 push;
    if (aberration == 1) {
        vec2 p = tc - 0.5 * size;
        float r = length(p) / max(0.5 * length(size), 1.0);
        push = (length(p) > 0.0 ? normalize(p) : vec2(0.0)) * r * (intensity + abs(chromaOffset)) * 0.05 * size.x;
    } else {
        float a = chromasepAngle * 6.28318530718;
        push = vec2(cos(a), sin(a)) * (intensity + chromaOffset) * 0.05 * size.x;
    }
    float amount = clamp(length(push) / 4.0, 0.0, 1.0);
    vec3 a1 = texture(tex0, clamp(tc + push, vec2(0.0), size)).rgb;
    vec3 b1 = texture(tex0, clamp(tc - push, vec2(0.0), size)).rgb;
    a1 = mix(a1, side(a1, mod(chromasepHue, 1.0)), amount);
    b1 = mix(b1, side(b1, mod(-chromasepHue, 1.0)), amount);

    vec3 rgb;
    if (chromaSepMode > 0.5) rgb = (a1 * vec3(1.0, 0.5, 0.5) + b1 * vec3(0.5, 0.5, 1.0) + c.rgb) / vec3(2.0, 2.0, 2.0);
    else rgb = vec3(a1.r, c.g, b1.b);
    rgb = mix(c.rgb, rgb, clamp(sepAlpha, 0.0, 1.0));
    fragColor = vec4(rgb, c.a) * globalColor;
}
