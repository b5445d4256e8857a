#version 150
// Tint swap of the picture-bank scene: turns the colour channels round by `amount` (0 leaves the
// picture as it is, 1 takes red to green, green to blue and blue to red; values between mix).
uniform sampler2DRect tex0;
uniform vec4 globalColor;
uniform float amount;
in vec2 texCoordVarying;
in vec4 colorVarying;
out vec4 fragColor;

void main() {
    vec4 c = texture(tex0, texCoordVarying) * colorVarying;
    float a = isnan(amount) ? 0.0 : clamp(amount, 0.0, 1.0);
    fragColor = vec4(mix(c.rgb, c.brg, a), c.a) * globalColor;
}
