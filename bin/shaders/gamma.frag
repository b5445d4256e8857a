#version 150
// Gamma and contrast. gamma above 1 lifts the shadows (each channel to the power 1 / gamma);
// contrast above 0 spreads the tones away from mid grey, below 0 pulls them toward it (-1 gives flat
// grey). (contrast 0, gamma 1) leaves the picture unchanged; a gamma of 0 or less counts as 1.
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float contrast;
uniform float gamma;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

void main() {
    vec4 c = texture(tex0, texCoordVarying) * colorVarying;
    vec3 rgb = c.rgb;
    if (gamma > 0.0 && gamma != 1.0 && !isinf(gamma)) rgb = pow(max(rgb, vec3(0.0)), vec3(1.0 / clamp(gamma, 0.05, 20.0)));
    if (contrast != 0.0 && !isnan(contrast)) rgb = (rgb - 0.5) * clamp(1.0 + contrast, 0.0, 10.0) + 0.5;
    fragColor = vec4(clamp(rgb, 0.0, 1.0), c.a) * globalColor;
}
