#version 150
#extension GL_ARB_shading_language_420pack : enable
// Screen mix of two clips: the drawn clip (tex0) is screened over the clip drawn before it ("tex1",
// unit 1) and laid over the target with the drawn clip's weight as alpha ("thresh" = 1 - weight), so
// a weight of 1 gives the full screen of the two and a weight near 0 leaves the target as it is.
// "xRatio" and "yRatio" are the drawn clip's size over the earlier clip's size: the earlier clip is
// sampled at the same place of the picture. Ratios of 0 or less (unset) count as 1.
uniform sampler2DRect tex0;
#ifdef GL_ARB_shading_language_420pack
layout(binding = 1) uniform sampler2DRect tex1;
#else
uniform sampler2DRect tex1;
#endif
uniform vec4 globalColor;
uniform float thresh;
uniform float WIDTH;
uniform float xRatio;
uniform float yRatio;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

float ratio(float r) { return (r > 0.0 && !isinf(r)) ? r : 1.0; }

void main() {
    vec4 a = texture(tex0, texCoordVarying) * colorVarying;
    ivec2 s1 = textureSize(tex1);
    vec2 at = texCoordVarying / vec2(ratio(xRatio), ratio(yRatio));
    vec3 b = (s1.x > 1 || s1.y > 1) ? texture(tex1, clamp(at, vec2(0.5), vec2(s1) - 0.5)).rgb : vec3(0.0);
    float t = (isnan(thresh) || isinf(thresh)) ? 0.0 : clamp(thresh, 0.0, 1.0);
    vec3 screened = vec3(1.0) - (vec3(1.0) - a.rgb) * (vec3(1.0) - b);
    fragColor = vec4(screened, a.a * (1.0 - t)) * globalColor;
}
