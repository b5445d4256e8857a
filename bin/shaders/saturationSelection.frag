#version 150
uniform sampler2DRect tex0;
uniform vec4 globalColor;
in vec2 texCoordVarying;
out vec4 fragColor;
// Selective saturation: thresh below 0 keeps the colour of pixels whose saturation is above
// -thresh and turns the others grey; thresh above 0 keeps the dull ones (saturation below thresh)
// and greys the vivid ones. thresh 0 changes nothing.
uniform float thresh;

void main() {
    vec4 c = texture(tex0, texCoordVarying);
    float mx = max(c.r, max(c.g, c.b));
    float mn = min(c.r, min(c.g, c.b));
    float sat = mx > 0.0 ? (mx - mn) / mx : 0.0;
    float t = abs(thresh);
    float keep = 1.0;
    if (thresh < 0.0) keep = smoothstep(t - 0.05, t + 0.05, sat);
    else if (thresh > 0.0) keep = 1.0 - smoothstep(t - 0.05, t + 0.05, sat);
    vec3 grey = vec3(dot(c.rgb, vec3(0.299, 0.587, 0.114)));
    fragColor = vec4(mix(grey, c.rgb, keep), c.a) * globalColor;
}
