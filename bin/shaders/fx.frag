#version 150
// Output pass: a light edge-aware anti-aliasing of tDiffuse, then a fade by "alpha" (0..1):
// alphaMode 0.5 or more fades the colours to black, below 0.5 fades the picture to transparent.
// At alpha 1 only the anti-aliasing changes the picture. Honours the draw colour.
uniform sampler2DRect tDiffuse;
uniform vec4 globalColor;
uniform float alpha;
uniform float alphaMode;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

float luma(vec4 c) { return dot(c.rgb, vec3(0.299, 0.587, 0.114)); }

void main() {
    vec2 p = texCoordVarying;
    vec4 c = texture(tDiffuse, p);
    // half-pixel diagonal taps: each one averages four pixels through the linear filter
    vec4 a = texture(tDiffuse, p + vec2(-0.5, -0.5));
    vec4 b = texture(tDiffuse, p + vec2(0.5, -0.5));
    vec4 d = texture(tDiffuse, p + vec2(-0.5, 0.5));
    vec4 e = texture(tDiffuse, p + vec2(0.5, 0.5));
    float lc = luma(c);
    float lo = min(min(luma(a), luma(b)), min(min(luma(d), luma(e)), lc));
    float hi = max(max(luma(a), luma(b)), max(max(luma(d), luma(e)), lc));
    float w = smoothstep(0.06, 0.35, hi - lo) * 0.6;
    c = mix(c, (a + b + d + e) * 0.25, w);

    float f = isnan(alpha) ? 1.0 : clamp(alpha, 0.0, 1.0);
    if (isnan(alphaMode) || alphaMode >= 0.5)
        c.rgb *= f;
    else
        c.a *= f;
    fragColor = c * colorVarying * globalColor;
}
