#version 150
// Luma key. Each pixel keeps an alpha of (its luma + alphaOffset - 1), clamped to 0..1: at alphaOffset 1
// black is fully transparent and white fully opaque, so a frame drawn over another only covers it where
// it is bright (the feedback loop keeps new shapes visible through the dark parts of the old frame);
// lower values key out more, and at alphaOffset 2 or more the picture passes unchanged.
// invert (0..1) turns the colours over, for a strobe.
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float alphaOffset;
uniform float invert;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

void main() {
    vec4 c = texture(tex0, texCoordVarying) * colorVarying;
    float k = isnan(invert) ? 0.0 : clamp(invert, 0.0, 1.0);
    if (k > 0.0) c.rgb = mix(c.rgb, vec3(1.0) - c.rgb, k);
    float offset = isnan(alphaOffset) ? 1.0 : clamp(alphaOffset, -1.0, 2.0);
    float luma = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    float key = clamp(luma + offset - 1.0, 0.0, 1.0);
    fragColor = vec4(c.rgb, c.a * key) * globalColor;
}
