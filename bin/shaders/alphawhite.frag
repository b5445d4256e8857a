#version 150
#extension GL_ARB_shading_language_420pack : enable
// White-keyed mix of two clips: the drawn clip (tex0) is laid over the target with its weight
// "thresh" as alpha; where it is near white, the clip drawn before it ("tex1", unit 1, at its own
// weight "thresh_pred") shows instead, so white parts of the upper clip become windows onto the lower
// one. "xRatio" and "yRatio" are the drawn clip's size over the earlier clip's size (0 or less, i.e.
// unset, counts as 1). With no white in the drawn clip and "thresh" 1, the clip comes out unchanged.
uniform sampler2DRect tex0;
#ifdef GL_ARB_shading_language_420pack
layout(binding = 1) uniform sampler2DRect tex1;
#else
uniform sampler2DRect tex1;
#endif
uniform vec4 globalColor;
uniform float thresh;
uniform float thresh_pred;
uniform float WIDTH;
uniform float xRatio;
uniform float yRatio;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

float ratio(float r) { return (r > 0.0 && !isinf(r)) ? r : 1.0; }
float unit(float v) { return (isnan(v) || isinf(v)) ? 0.0 : clamp(v, 0.0, 1.0); }

void main() {
    vec4 a = texture(tex0, texCoordVarying) * colorVarying;
    ivec2 s1 = textureSize(tex1);
    vec2 at = texCoordVarying / vec2(ratio(xRatio), ratio(yRatio));
    vec3 b = (s1.x > 1 || s1.y > 1) ? texture(tex1, clamp(at, vec2(0.5), vec2(s1) - 0.5)).rgb : vec3(0.0);
    float white = clamp((min(a.r, min(a.g, a.b)) - 0.85) / 0.1, 0.0, 1.0);
    vec3 c = mix(a.rgb, b * unit(thresh_pred), white);
    fragColor = vec4(c, a.a * unit(thresh)) * globalColor;
}
