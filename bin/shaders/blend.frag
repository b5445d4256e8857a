#version 150
#extension GL_ARB_shading_language_420pack : enable
// Compositing by mode number.
//
// With a second image ("tex1" on unit 1: the picture beneath, a copy of the render target at its
// size, looked up at the fragment's own pixel): the drawn picture a is combined with it, b, by
// "mode" (taken modulo 8: 0 screen, 1 a over b, 2 add, 3 multiply, 4 difference, 5 lighten,
// 6 darken, 7 luma key: b shows where a is dark), weighted by a's alpha, by the luma key "thresh"
// (dark parts of a leave b; 0 = no key) and by "_mix". The result replaces what lies beneath.
// Without a second image (the echo copies, the mirrored feedback copies, the camera): the drawn
// picture comes out as drawn, its alpha lowered by "_mix" and by the luma key "thresh", so that the
// blend mode of the target lays it over what is there.
// "_mix" of 0 or less counts as 1 (a pass that never sets it draws at full strength).
// Feedback copies also use: "invert" (1 turns the colours over), "alpha" (1 takes the alpha from the
// luma as well) and "circleMode" (1 fades out beyond the circle inscribed in WIDTH x HEIGHT).
uniform sampler2DRect tex0;
// The second image is looked up on unit 1 also when no pass has set "tex1" yet (an unset sampler
// would read unit 0, the drawn picture itself).
#ifdef GL_ARB_shading_language_420pack
layout(binding = 1) uniform sampler2DRect tex1;
#else
uniform sampler2DRect tex1;
#endif
uniform vec4 globalColor;
uniform int mode;
uniform float _mix;
uniform float thresh;
uniform float WIDTH;
uniform float HEIGHT;
uniform int invert;
uniform int alpha;
uniform int circleMode;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

const vec3 kLuma = vec3(0.299, 0.587, 0.114);

vec3 combine(int m, vec3 a, vec3 b) {
    if (m == 0) return vec3(1.0) - (vec3(1.0) - a) * (vec3(1.0) - b);
    if (m == 1) return a;
    if (m == 2) return min(a + b, vec3(1.0));
    if (m == 3) return a * b;
    if (m == 4) return abs(a - b);
    if (m == 5) return max(a, b);
    if (m == 6) return min(a, b);
    return mix(b, a, smoothstep(0.05, 0.25, dot(a, kLuma)));
}

void main() {
    // Untextured drawing (a scene's shapes in the dual-scene pass) comes with texture coordinates of
    // exactly (0, 0) everywhere and no picture of its own on unit 0: it takes the vertex colour.
    ivec2 s0 = textureSize(tex0);
    bool textured = s0.x > 0 && s0.y > 0 && texCoordVarying != vec2(0.0);
    vec4 a = (textured ? texture(tex0, texCoordVarying) * colorVarying : colorVarying) * globalColor;
    if (invert != 0) a.rgb = vec3(1.0) - a.rgb;
    float l = dot(a.rgb, kLuma);

    float key = 1.0;
    if (thresh > 0.0 && !isinf(thresh)) {
        float lo = thresh * 0.5;
        key = clamp((l - lo) / max(thresh - lo, 1e-4), 0.0, 1.0);
    }
    if (alpha != 0) key *= l;
    if (circleMode != 0) {
        vec2 size = vec2(s0);
        if (WIDTH > 0.0 && HEIGHT > 0.0) size = vec2(WIDTH, HEIGHT);
        vec2 q = (texCoordVarying - 0.5 * size) / max(0.5 * min(size.x, size.y), 1.0);
        key *= 1.0 - smoothstep(0.9, 1.0, length(q));
    }
    float m = (_mix > 0.0) ? min(_mix, 1.0) : 1.0;

    ivec2 s1 = textureSize(tex1);
    // an empty unit reports a 1 x 1 texture on Mesa (0 x 0 elsewhere): both mean no second image
    if (s1.x > 1 || s1.y > 1) {
        vec2 at = clamp(gl_FragCoord.xy, vec2(0.5), vec2(s1) - vec2(0.5));
        vec4 b = texture(tex1, at);
        int md = mode % 8;
        if (md < 0) md += 8;
        float w = clamp(a.a, 0.0, 1.0) * key * m;
        vec3 c = clamp(combine(md, clamp(a.rgb, 0.0, 1.0), b.rgb), 0.0, 1.0);
        fragColor = vec4(mix(b.rgb, c, w), mix(b.a, 1.0, w));
    } else {
        fragColor = vec4(a.rgb, a.a * key * m);
    }
}
