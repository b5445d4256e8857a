#version 150
// Colour threshold with saturation, for the feedback loop.
// Each channel, after "saturation" (1 = unchanged, 0 = grey) and "brightness", is cut into "levels"
// steps; "threshold" moves the cut (0.5 with 2 levels: a channel at or above one half becomes full,
// below it becomes 0). "invert" (0..1) turns the cut picture over; "drywet" mixes the cut picture over
// the original (0 = the original). The result is opaque: the finished frame of the loop is a whole
// picture, and the cut keeps its trails at full strength (a hard-edged tunnel at full drywet).
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float threshold;
uniform float invert;
uniform float drywet;
uniform float brightness;
uniform float levels;
uniform float saturation;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

float finiteOr(float v, float fallback) {
    return (isnan(v) || isinf(v)) ? fallback : v;
}

void main() {
    vec4 c = texture(tex0, texCoordVarying) * colorVarying;
    float sat = finiteOr(saturation, 1.0);
    float bri = finiteOr(brightness, 1.0);
    float luma = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    vec3 s = clamp(mix(vec3(luma), c.rgb, sat) * bri, 0.0, 1.0);
    // fewer than two levels cannot cut: treat them as two
    float steps = max(floor(finiteOr(levels, 2.0)), 2.0) - 1.0;
    steps = min(steps, 255.0);
    float th = clamp(finiteOr(threshold, 0.5), 0.0, 1.0);
    vec3 cut = clamp(floor(s * steps + (1.0 - th)) / steps, 0.0, 1.0);
    float inv = clamp(finiteOr(invert, 0.0), 0.0, 1.0);
    cut = mix(cut, vec3(1.0) - cut, inv);
    float dw = clamp(finiteOr(drywet, 0.0), 0.0, 1.0);
    fragColor = vec4(mix(c.rgb, cut, dw), 1.0) * globalColor;
}
