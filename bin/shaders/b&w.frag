#version 150
// Black and white. The grey of each pixel (its luma, lifted by `offset`) replaces its colour, mixed in
// by `_mix` (0 leaves the picture unchanged). steps of 2 or more in size cut the greys into that many
// flat tones (a print look); a negative steps value draws them as hard black or white ink over
// |steps| bands of threshold instead. forceSaturation keeps that much of the original colour.
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float _mix;
uniform float steps;
uniform float offset;
uniform float forceSaturation;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

const vec3 kLuma = vec3(0.299, 0.587, 0.114);

void main() {
    vec4 c = texture(tex0, texCoordVarying) * colorVarying;
    float m = isnan(_mix) ? 0.0 : clamp(_mix, 0.0, 1.0);
    if (m == 0.0) {
        fragColor = c * globalColor;
        return;
    }
    float grey = clamp(dot(c.rgb, kLuma) + (isnan(offset) ? 0.0 : clamp(offset, -1.0, 1.0)), 0.0, 1.0);
    float n = isnan(steps) ? 0.0 : floor(clamp(abs(steps), 0.0, 64.0));
    if (n >= 2.0) {
        if (steps < 0.0) {
            // ink: each band of the grey range is cut at its middle
            float band = fract(grey * n * 0.5);
            grey = step(0.5, band) * step(0.001, grey);
            if (grey == 0.0 && dot(c.rgb, kLuma) > 0.999) grey = 1.0;
        } else {
            grey = floor(grey * n) / (n - 1.0);
            grey = clamp(grey, 0.0, 1.0);
        }
    }
    vec3 bw = vec3(grey);
    float keep = isnan(forceSaturation) ? 0.0 : clamp(forceSaturation, 0.0, 1.0);
    bw = mix(bw, c.rgb * (grey / max(dot(c.rgb, kLuma), 0.004)), keep);
    fragColor = vec4(mix(c.rgb, clamp(bw, 0.0, 1.0), m), c.a) * globalColor;
}
